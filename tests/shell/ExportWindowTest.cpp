// Exporting a video from the main window: Ctrl+Shift+S opens the dialog for the clip on show, the
// export runs with its progress box while the window stays free, and Cancel leaves nothing behind.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <filesystem>

#include "PlayingWindowFixture.h"
#include "ThemeClass/ThemeButton.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

namespace fs = std::filesystem;

int CountPictures(const std::string& path) {
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(ic, nullptr);
  int pictures = 0;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(ic, pkt) >= 0) {
    pictures += ic->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&ic);
  return pictures;
}

class ExportWindowTest : public PlayingWindowTest {
 protected:
  static QString Notice(CVelaPlayerDlg2& dlg) { return dlg.GetThemeStatic(IDC_STATIC_NOTICE)->GetCaption(); }
  static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

  // Ctrl+Shift+S; the dialog gets `out`, `sizeIndex` and `qualityIndex`, then Export is clicked.
  void ExportKey(CVelaPlayerDlg2& dlg, const fs::path& out, int sizeIndex, int qualityIndex, QString* proposed) {
    bool seen = false;
    OnNextModal([&](QWidget* w) {
      seen = true;
      ASSERT_EQ(w->objectName(), QStringLiteral("ExportVideoDialog"));
      auto* file = w->findChild<QLineEdit*>(QStringLiteral("file"));
      auto* layout = w->findChild<QComboBox*>(QStringLiteral("layout"));
      auto* size = w->findChild<QComboBox*>(QStringLiteral("size"));
      auto* quality = w->findChild<QComboBox*>(QStringLiteral("quality"));
      ASSERT_TRUE(file && layout && size && quality);
      if (proposed) *proposed = file->text();
      EXPECT_EQ(layout->currentIndex(), 1) << "a front and a rear: picture in picture";
      file->setText(QString::fromStdString(out.string()));
      size->setCurrentIndex(sizeIndex);
      quality->setCurrentIndex(qualityIndex);
      Click(static_cast<CThemeDialog*>(w)->GetThemeButton(1));
    });
    dlg.activateWindow();
    (void)QTest::qWaitForWindowActive(&dlg);
    QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return seen; }));
  }
};

TEST_F(ExportWindowTest, TheKeysDialogExportsTheClipWithItsProgressBox) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string front = CopyClip("NOML/NOML0005_20240501_101830_f.mp4", "card/NOML/NOML0005_20240501_101830_f.mp4");
  const std::string rear = CopyClip("NOML/NOML0005_20240501_101830_r.mp4", "card/NOML/NOML0005_20240501_101830_r.mp4");
  ASSERT_TRUE(Play(dlg, front, rear));
  const fs::path out = dir_ / "exports" / "piece.mp4";
  fs::create_directories(out.parent_path());
  QString proposed;
  ExportKey(dlg, out, 2, 0, &proposed);  // the front's own size, fast
  EXPECT_TRUE(proposed.contains(QStringLiteral("NOML0005_20240501_101830_f")) && proposed.endsWith(".mp4"))
      << proposed.toStdString();
  ASSERT_TRUE(dlg.VideoExport().Running() || dlg.VideoExport().LastResult().ok);
  // The box shows while the window stays free: no modal dialog holds it.
  if (dlg.VideoExport().Running()) {
    ASSERT_NE(dlg.VideoExport().ProgressBox(), nullptr);
    EXPECT_TRUE(dlg.VideoExport().ProgressBox()->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  ASSERT_TRUE(WaitFor([&] { return !dlg.VideoExport().Running(); }, 60000));
  const clipexport::ExportResult& r = dlg.VideoExport().LastResult();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.output, out.string());
  EXPECT_NEAR(CountPictures(out.string()), 60, 1);  // the whole 2 s clip: nothing was marked
  EXPECT_TRUE(fs::exists(dir_ / "exports" / "piece.gpx"));
  EXPECT_EQ(Notice(dlg), QStringLiteral("Video exported"));
  EXPECT_TRUE(WaitFor([&] {
    const CThemeDialog* box = dlg.VideoExport().ProgressBox();
    return !box || !box->isVisible();
  }));
}

TEST_F(ExportWindowTest, CancelInTheProgressBoxLeavesNoFile) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string front = CopyClip("NOML/NOML0005_20240501_101830_f.mp4", "card/NOML/NOML0005_20240501_101830_f.mp4");
  const std::string rear = CopyClip("NOML/NOML0005_20240501_101830_r.mp4", "card/NOML/NOML0005_20240501_101830_r.mp4");
  ASSERT_TRUE(Play(dlg, front, rear));
  const fs::path folder = dir_ / "cancelled";
  fs::create_directories(folder);
  ExportKey(dlg, folder / "piece.mp4", 0, 2, nullptr);  // 1080p, small file: slow enough to cancel
  ASSERT_TRUE(dlg.VideoExport().Running()) << dlg.VideoExport().LastResult().error;
  auto* box = dlg.VideoExport().ProgressBox();
  ASSERT_NE(box, nullptr);
  Click(box->GetThemeButton(2));
  ASSERT_TRUE(WaitFor([&] { return !dlg.VideoExport().Running(); }, 60000));
  EXPECT_TRUE(dlg.VideoExport().LastResult().cancelled) << dlg.VideoExport().LastResult().error;
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(Notice(dlg), QStringLiteral("Export cancelled"));
}

}  // namespace
