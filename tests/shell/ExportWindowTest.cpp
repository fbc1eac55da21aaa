// Exporting a video from the main window: Ctrl+Shift+S opens the dialog for the clip on show, the
// export runs with its progress box while the window stays free, and Cancel leaves nothing behind.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QScreen>
#include <QGuiApplication>
#include <fstream>
#include <filesystem>

#include "ExportDialogDriver.h"
#include "PlayingWindowFixture.h"
#include "ViewerProcess.h"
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
  // The Videos folder the dialog proposes lies inside the test folder, never the user's own.
  void SetUp() override {
    PlayingWindowTest::SetUp();
    KeepVideosInTheTestFolder();
  }
  static QString Notice(CVelaPlayerDlg2& dlg) { return dlg.GetThemeStatic(IDC_STATIC_NOTICE)->GetCaption(); }
  static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

  // Ctrl+Shift+S; the dialog gets `out`, `sizeIndex` and `qualityIndex`, then Export is clicked.
  void ExportKey(CVelaPlayerDlg2& dlg, const fs::path& out, int sizeIndex, int qualityIndex, QString* proposed) {
    bool seen = false;
    OnNextModal([&](QWidget* w) {
      seen = true;
      auto* layout = w->findChild<QComboBox*>(QStringLiteral("layout"));
      EXPECT_TRUE(layout && layout->currentIndex() == 1) << "a front and a rear: picture in picture";
      FillExportDialog(w, out, -1, sizeIndex, qualityIndex, proposed);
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

// The real program under real X events: Ctrl+Shift+S opens the dialog, a click on Export starts the
// export with its progress box, a click on the box's Cancel stops it, and nothing is left behind.
class ExportProgramTest : public MainWindowTest, protected ViewerProcess {
 protected:
  void TearDown() override {
    StopViewer();
    MainWindowTest::TearDown();
  }
  // The first visible window of the viewer with this title (empty after `ms`).
  QString WaitWindow(const QString& title, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      const QString id = Command("xdotool", {"search", "--all", "--onlyvisible", "--pid",
                                             QString::number(proc_.processId()), "--name", "^" + title + "$"})
                             .split('\n', Qt::SkipEmptyParts)
                             .value(0);
      if (!id.isEmpty()) return id;
      QTest::qWait(100);
    }
    return {};
  }
  // The middle of the orange (accepting) button in the lower part of window `id`, in its coordinates.
  static QPoint OrangeButton(const QString& id) {
    static const QRegularExpression re(QStringLiteral("X=(\\d+)\\nY=(\\d+)\\nWIDTH=(\\d+)\\nHEIGHT=(\\d+)"));
    const auto m = re.match(Command("xdotool", {"getwindowgeometry", "--shell", id}));
    if (!m.hasMatch()) return {};
    const QRect r(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    QRect found;
    for (int y = shot.height() * 3 / 4; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb c = shot.pixel(x, y);
        if (qRed(c) > 190 && qGreen(c) > 80 && qGreen(c) < 150 && qBlue(c) < 80) found |= QRect(x, y, 1, 1);
      }
    return found.width() > 20 && found.height() > 10 ? found.center() : QPoint();
  }
};

TEST_F(ExportProgramTest, TheDialogsExportRunsWithItsProgressBoxAndCancelStopsIt) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
  if (Command("sh", {"-c", "command -v xdotool"}).isEmpty()) GTEST_SKIP() << "needs xdotool";
  const fs::path card = dir_ / "card";
  fs::create_directories(card / "NOML");
  // Long enough that the export is still running when Cancel is clicked.
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=640x360:r=25:d=40 -c:v libx264 "
                          "-preset ultrafast -g 25 -pix_fmt yuv420p '" + (card / "NOML" / "NOML0001_20240501_120000_f.mp4").string() + "'";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "ffmpeg cannot make the clip";
  KeepVideosInTheTestFolder();
  CVelaPlayerDlg2& ref = Open();
  const QSize size = ref.geometry().size();
  dlg_.reset();
  Launch(dir_, card.string(), size);
  if (HasFatalFailure()) return;
  qsizetype from = err_.size();
  Command("xdotool", {"key", "--window", wid_, "space"});
  ASSERT_GE(WaitTrace("clip records in", from, 20000), 0) << err_.mid(from).toStdString();
  // A shortcut needs the window to have the keyboard: focus it, then type as a user does.
  Command("xdotool", {"windowfocus", "--sync", wid_});
  Command("xdotool", {"key", "ctrl+shift+s"});
  const QString dialog = WaitWindow("Export video");
  ASSERT_FALSE(dialog.isEmpty()) << "no dialog";
  QTest::qWait(300);

  from = err_.size();
  // The dialog's Export button: the orange one at its foot, found on the screen as a user finds it.
  const QPoint exportAt = OrangeButton(dialog);
  ASSERT_FALSE(exportAt.isNull()) << "no Export button on the screen";
  Command("xdotool", {"mousemove", "--window", dialog, QString::number(exportAt.x()), QString::number(exportAt.y()),
                      "click", "1"});

  ASSERT_GE(WaitTrace("export: started, " + QString::fromStdString((dir_ / "Videos").string()), from, 10000), 0)
      << err_.mid(from).toStdString();
  const QString box = WaitWindow("Exporting video");
  ASSERT_FALSE(box.isEmpty()) << "no progress box";
  // The window stays usable meanwhile: the dialog paused the clip, Space plays it on.
  const qsizetype paused = err_.size();
  Command("xdotool", {"key", "--window", wid_, "space"});
  EXPECT_GE(WaitTrace("UpdatePosition> Position", paused, 5000), 0) << "the clip did not play on";
  // Escape in the box cancels, as its Cancel button does.
  Command("xdotool", {"windowfocus", "--sync", box});
  Command("xdotool", {"key", "Escape"});
  ASSERT_GE(WaitTrace("export: cancelled", from, 20000), 0) << err_.mid(from).toStdString();
  EXPECT_TRUE(WaitWindow("Exporting video", 2000).isEmpty()) << "the box stayed";
  EXPECT_TRUE(fs::is_empty(dir_ / "Videos")) << "something was left behind";
  EXPECT_EQ(proc_.state(), QProcess::Running);
}

}  // namespace
