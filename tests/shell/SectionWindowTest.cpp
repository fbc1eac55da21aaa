// Sections of the playing clip: I and O mark the pictures on show, Ctrl+S proposes a name from the
// clip and the marks and saves the section of every channel's file in the background.
#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <filesystem>

#include "PlayingWindowFixture.h"
#include "ffplay/FFMpegPlayer.h"
#include "rules/SectionRules.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

namespace fs = std::filesystem;

// Video pictures and sound packets of a file, -1 when it does not open.
std::pair<int, int> CountPackets(const std::string& path) {
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return {-1, -1};
  avformat_find_stream_info(ic, nullptr);
  int video = 0, sound = 0;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(ic, pkt) >= 0) {
    const AVMediaType t = ic->streams[pkt->stream_index]->codecpar->codec_type;
    video += t == AVMEDIA_TYPE_VIDEO;
    sound += t == AVMEDIA_TYPE_AUDIO;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&ic);
  return {video, sound};
}

class SectionWindowTest : public PlayingWindowTest {
 protected:
  static QString Notice(CVelaPlayerDlg2& dlg) { return dlg.GetThemeStatic(IDC_STATIC_NOTICE)->GetCaption(); }
  // Ctrl+S; the save dialog that opens gets `fn`.
  void SaveKey(CVelaPlayerDlg2& dlg, const std::function<void(QFileDialog*)>& fn) {
    WithFileDialog([&] { QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier); }, fn);
  }
  static double Shown(CVelaPlayerDlg2& dlg) { return player_shown_pts(dlg.Player().GetPlayer(0)); }
  // Steps forward until the picture on show has moved `pictures` on.
  void StepOn(CVelaPlayerDlg2& dlg, int pictures) {
    for (int i = 0; i < pictures; ++i) {
      const double before = Shown(dlg);
      QTest::keyClick(&dlg, Qt::Key_Period);
      ASSERT_TRUE(WaitFor([&] { return Shown(dlg) > before; })) << i;
    }
  }
};

// A front/rear pair in two files: Ctrl+S proposes a name from the clip and the marks; both sections
// are saved, the front one where chosen, the rear one beside it under its own name; each from the
// key picture before I to the picture at O.
TEST_F(SectionWindowTest, MarksSaveBothCamerasSectionsBesideEachOther) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string front = CopyClip("NOML/NOML0005_20240501_101830_f.mp4", "card/NOML/NOML0005_20240501_101830_f.mp4");
  const std::string rear = CopyClip("NOML/NOML0005_20240501_101830_r.mp4", "card/NOML/NOML0005_20240501_101830_r.mp4");
  ASSERT_TRUE(Play(dlg, front, rear));  // paused after the first pictures
  dlg.m_nPlayState = 1;
  const double picture = player_picture_duration(dlg.Player().GetPlayer(0));
  StepOn(dlg, 3);
  QTest::keyClick(&dlg, Qt::Key_I);
  const double in = dlg.Sections().MarkIn();
  ASSERT_GE(in, 0);
  EXPECT_TRUE(Notice(dlg).startsWith("Section from")) << Notice(dlg).toStdString();
  StepOn(dlg, 20);
  QTest::keyClick(&dlg, Qt::Key_O);
  const double out = dlg.Sections().MarkOut();
  EXPECT_NEAR(out - in, 20 * picture, picture / 2);

  const fs::path saved = dir_ / "saved" / "front.mov";
  fs::create_directories(saved.parent_path());
  SaveKey(dlg, [&](QFileDialog* d) {
    EXPECT_EQ(QFileInfo(d->selectedFiles().value(0)).fileName().toStdString(),
              section::FileName("NOML0005_20240501_101830_f.mp4", in, out));
    static_cast<QDialog*>(d)->reject();
  });
  EXPECT_EQ(dlg.PlayState(), 1);
  EXPECT_FALSE(dlg.Sections().Saving());
  // What the dialog's Save button does with the file chosen.
  ASSERT_TRUE(dlg.SaveSectionTo(saved.string()));
  ASSERT_TRUE(WaitFor([&] { return Notice(dlg) == "Section saved"; })) << Notice(dlg).toStdString();
  // Key pictures every half second on the test card.
  const double key = std::floor(in / 0.5 + 1e-6) * 0.5;
  const int pictures = static_cast<int>(std::lround((out - key) / picture)) + 1;
  const auto [fv, fs_] = CountPackets(saved.string());
  EXPECT_EQ(fv, pictures) << "marks " << in << " .. " << out << ", key picture " << key;
  EXPECT_GT(fs_, 0);
  const fs::path rearSaved = saved.parent_path() / section::FileName("NOML0005_20240501_101830_r.mp4", in, out);
  const auto [rv, rs] = CountPackets(rearSaved.string());
  EXPECT_EQ(rv, pictures);
  EXPECT_GE(rs, 0);
  std::size_t parts = 0;
  for (const auto& e : fs::directory_iterator(saved.parent_path())) parts += e.path().extension() == ".part";
  EXPECT_EQ(parts, 0u);

  // Saved again over the chosen file (the dialog asked about that one): the rear camera's earlier
  // file nobody asked about stays, the new one takes a free name beside it.
  const auto rearBefore = fs::file_size(rearSaved);
  fs::resize_file(rearSaved, rearBefore + 1);
  ASSERT_TRUE(dlg.SaveSectionTo(saved.string()));
  ASSERT_TRUE(WaitFor([&] { return Notice(dlg) == "Section saved" && !dlg.Sections().Saving(); }));
  EXPECT_EQ(fs::file_size(rearSaved), rearBefore + 1);
  const fs::path rearAgain = saved.parent_path() / (rearSaved.stem().string() + " (2).mov");
  EXPECT_EQ(CountPackets(rearAgain.string()).first, pictures);

  // A folder that cannot be written: a notice, and nothing left there.
  ASSERT_TRUE(dlg.SaveSectionTo((dir_ / "missing" / "x.mov").string()));
  EXPECT_TRUE(WaitFor([&] { return Notice(dlg) == "Section not saved"; })) << Notice(dlg).toStdString();
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// Marks belong to their clip: with another clip playing, Ctrl+S proposes the whole of it.
TEST_F(SectionWindowTest, MarksOfAnotherClipAreNotUsed) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string a = CopyClip("NOML/NOML0005_20240501_101830_f.mp4", "card/NOML/NOML0005_20240501_101830_f.mp4");
  const std::string b = CopyClip("NOML/NOML0004_20240501_101800_f.mp4", "card/NOML/NOML0004_20240501_101800_f.mp4");
  ASSERT_TRUE(Play(dlg, a));
  dlg.m_nPlayState = 1;
  StepOn(dlg, 2);
  QTest::keyClick(&dlg, Qt::Key_I);
  StepOn(dlg, 2);
  QTest::keyClick(&dlg, Qt::Key_O);
  ASSERT_TRUE(Play(dlg, b));
  dlg.m_nPlayState = 1;
  SaveKey(dlg, [&](QFileDialog* d) {
    EXPECT_EQ(QFileInfo(d->selectedFiles().value(0)).fileName().toStdString(),
              "NOML0004_20240501_101800_f_0m00s-0m02s.mov");
    static_cast<QDialog*>(d)->reject();
  });
  EXPECT_FALSE(dlg.Sections().Saving());
}

}  // namespace
