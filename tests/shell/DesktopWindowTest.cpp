// The window as a desktop treats it, with real X requests and pointer events: dragging it by its
// caption, minimising and restoring, and a second start bringing back a minimised first window.
// window.cmake runs these on the bare X server and again under openbox; where a window manager is
// needed for something to happen (iconifying), the test checks that it did happen under one.
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include "MainWindowFixture.h"
#include "ViewerProcess.h"

namespace {

QString RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(20000);
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

bool HaveTools() { return RunTool("sh", {"-c", "command -v xdotool && command -v xwininfo && command -v xprop"}).count('\n') >= 3; }

bool WindowManagerRuns() { return RunTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"); }

// "IsViewable", "IsUnMapped" or "IsUnviewable", as the X server has the window.
QString MapState(const QString& wid) {
  static const QRegularExpression re(QStringLiteral("Map State:\\s+(\\w+)"));
  return re.match(RunTool("xwininfo", {"-id", wid})).captured(1);
}

class DesktopWindowTest : public MainWindowTest, protected ViewerProcess {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    if (!HaveTools()) GTEST_SKIP() << "needs xdotool, xwininfo and xprop";
    MainWindowTest::SetUp();
  }
  void TearDown() override {
    StopViewer();
    MainWindowTest::TearDown();
  }
  static bool Wait(const std::function<bool()>& cond, int ms = 5000) { return WaitFor(cond, ms); }
};

TEST_F(DesktopWindowTest, DraggingTheCaptionMovesTheWindow) {
  CVelaPlayerDlg2& dlg = Open();
  const QPoint before = dlg.pos();
  const QPoint grab = dlg.mapToGlobal(QPoint(dlg.width() / 2, 12));
  const QPoint by(-70, 55);
  RunTool("xdotool", {"mousemove", QString::number(grab.x()), QString::number(grab.y())});
  QTest::qWait(100);
  RunTool("xdotool", {"mousedown", "1"});
  QTest::qWait(200);
  for (int i = 1; i <= 5; ++i) {
    const QPoint p = grab + by * i / 5;
    RunTool("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())});
    QTest::qWait(80);
  }
  RunTool("xdotool", {"mouseup", "1"});
  ASSERT_TRUE(Wait([&] { return dlg.pos() == before + by; })) << dlg.x() << "," << dlg.y();
  // The X server has it there too.
  const QString out = RunTool("xdotool", {"getwindowgeometry", QString::number(dlg.winId())});
  EXPECT_TRUE(out.contains(QStringLiteral("Position: %1,%2").arg(before.x() + by.x()).arg(before.y() + by.y())))
      << out.toStdString();
}

TEST_F(DesktopWindowTest, MinimiseButtonAndRestoreKeepTheGeometry) {
  CVelaPlayerDlg2& dlg = Open();
  const QString wid = QString::number(dlg.winId());
  const QRect before = dlg.geometry();
  QTest::mouseClick(dlg.GetThemeButton(IDC_BTN_MIN), Qt::LeftButton);
  ASSERT_TRUE(Wait([&] { return dlg.isMinimized(); }));
  if (WindowManagerRuns()) {
    EXPECT_TRUE(Wait([&] { return MapState(wid) != "IsViewable"; })) << "iconified";
  }
  dlg.RestoreAndRaise();
  EXPECT_TRUE(Wait([&] { return MapState(wid) == "IsViewable" && !dlg.isMinimized(); }));
  EXPECT_TRUE(Wait([&] { return dlg.geometry() == before; })) << dlg.x() << "," << dlg.y();
}

TEST_F(DesktopWindowTest, ASecondStartBringsBackAMinimisedFirstWindow) {
  Launch(dir_, OVRANO_TEST_CARD_DIR, QSize(1170, 800));
  RunTool("xdotool", {"windowminimize", wid_});
  if (WindowManagerRuns()) {
    ASSERT_TRUE(Wait([&] { return MapState(wid_) != "IsViewable"; })) << "iconified";
  }
  QProcess second;
  QProcessEnvironment env = proc_.processEnvironment();
  second.setProcessEnvironment(env);
  second.start(OVRANO_VIEWER_EXE, {QStringLiteral(OVRANO_TEST_CARD_DIR)});
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 0);
  ASSERT_GE(WaitTrace("Second start: 1 path(s)"), 0) << err_.toStdString();
  EXPECT_TRUE(Wait([&] { return MapState(wid_) == "IsViewable"; })) << MapState(wid_).toStdString();
}

}  // namespace
