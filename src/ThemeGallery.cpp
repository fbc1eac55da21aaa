// ovrano-viewer --theme-gallery [THEME_FOLDER] [--quit-after MS]
// Shows the bundled theme (or the given one) on a window laid out like the main window, with every
// themed control kind, the list box, the list header, an animated picture, the map window's section
// and both message boxes, for looking at a theme and for screenshots.
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include "MainDlgTemplate.h"
#include "MsgBoxDlg.h"
#include "MsgBoxDlg3.h"
#include "MultiMon/Monitors.h"
#include "ThemeClass/ProgramPictures.h"
#include "ThemeClass/SkinHeaderCtrl.h"
#include "ThemeClass/ThemeDialog.h"
#include "ThemeClass/ThemeListBox.h"
#include "ThemeClass/ThemePaint.h"
#include "ViewerModes.h"
#include "platform/Profile.h"

namespace {

// An event marker as the seek bar shows it: two colour parts under a magenta-keyed overlay.
class MarkerPreview : public QWidget {
 public:
  // The fixed 17 by 20 size holds two 17 by 10 parts stacked one above the other, with the keyed
  // overlay drawn at its own size from the top-left corner.
  explicit MarkerPreview(QWidget* parent) : QWidget(parent) { setFixedSize(17, 20); }

 protected:
  // The two colour parts are drawn first and the magenta-keyed overlay last, so that the overlay
  // lies on top of both.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(QRect(0, 0, 17, 10), LoadProgramBitmap(170));
    p.drawImage(QRect(0, 10, 17, 10), LoadProgramBitmap(171));
    p.drawImage(QPoint(0, 0), MagentaKeyed(LoadProgramBitmap(161)));
  }
};

// A themed dialog built from the main window's template, filled with sample states. Its commands
// only swap pictures, visibility and positions; no player is involved.
class CGalleryDlg : public CThemeDialog {
 public:
  // The DlgConfig section is loaded before the controls named in kMainDlgControls are created, the
  // same order the main window's OnInitDialog uses.
  CGalleryDlg() : CThemeDialog(&MainDlgTemplate(), nullptr) {
    SetWindowText(QStringLiteral("Ovrano Viewer Z7 - Theme Gallery"));
    setWindowIcon(ProgramIcon());
    LoadDialogTheme(QStringLiteral("DlgConfig"));
    for (int i = 0; i < kMainDlgControlCount; ++i)
      CreateThemeControl(kMainDlgControls[i].id, QString::fromLatin1(kMainDlgControls[i].name));

    // A four-camera clip: every channel button is shown.
    if (auto* pic = GetThemePicture(IDC_STATIC_CHDISPLAY)) pic->Load(ResolveImagePath("IDB_BG_4CH.bmp"));
    // Each Get call is guarded because it yields null for a control the theme does not create.
    if (auto* b = GetThemeButton(IDC_BTN_CHLAYOUT)) b->SetBackImage(ResolveImagePath("IDB_BTN_4CH.bmp"));
    if (auto* b = GetThemeButton(IDC_BTN_ONOFF)) b->SetBackImage(ResolveImagePath("IDB_BTN_ON.bmp"));
    if (auto* b = GetThemeButton(IDC_BTN_RESIZE)) b->SetBackImage(ResolveImagePath("IDB_BTN_RESIZE1.bmp"));
    // A range of 0 to 180 with position 83 matches the caption below: 83 s is 00:01:23 and 180 s
    // is 00:03:00.
    if (auto* s = GetThemeSlider(IDC_SLIDER_SEEKTIME)) {
      s->SetRange(0, 180);
      s->SetPos(83);
    }
    if (auto* s = GetThemeSlider(IDC_SLIDER_VOLUME)) s->SetPos(96);
    if (auto* s = GetThemeStatic(IDC_STATIC_NOWPOSITION)) s->SetCaption(QStringLiteral("00:01:23  /  00:03:00"));
    if (auto* s = GetThemeStatic(IDC_STATIC_NOTICE)) s->SetCaption(QStringLiteral("NOML0003_20240501_083512_FR.MP4"));

    // The magnifier's picture area shows the animated picture.
    m_busy = AddThemePicture(2001, QRect(width() - 306 + 100, 72 + 100, 100, 100), QStringLiteral("PictureBusy"));
    // The picture sits 100 pixels in from the file list's left edge (width() - 306) and at y 172.
    // resizeEvent moves it to width() - 206, which is the same place.
    m_busy->SetBackImageFillType(3);
    m_busy->SetBackImageAlignFormat(5);
    m_busy->SetClearColor(RGB(9, 10, 12));
    m_busy->Load(ResolveImagePath("IDB_ANI_BUSY.gif"));

    BuildFileList();
    BuildPopupList();

    // The marker is made after the controls so that PlaceMarker finds the seek slider. The marker
    // is still null during any earlier resize, so PlaceMarker returns early then.
    m_marker = new MarkerPreview(this);
    PlaceMarker();
    if (auto* b = GetThemeButton(IDC_BTN_MOVIEPLAY)) {
      b->OnMouseHover();  // show the hover look
    }
  }

 protected:
  // Ids not listed return false, so the base dialog never sees them.
  bool OnCommand(int id, int) override {
    switch (id) {
      case IDC_BTN_EXIT: OnCancel(); return true;
      case IDC_BTN_MIN: OnMinimize(); return true;
      case IDC_BTN_FULLSCREEN:
        OnMaximizeToggle();
        // The picture is chosen from the state after the toggle. A maximized window shows the
        // return picture.
        GetThemeButton(IDC_BTN_FULLSCREEN)->SetBackImage(ResolveImagePath(isMaximized() ? "IDB_BTN_RETURNSCREEN.bmp" : "IDB_BTN_FULLSCREEN.bmp"));
        return true;
      case IDC_BTN_MOVIEPLAY:
        m_playing = !m_playing;
        GetThemeButton(IDC_BTN_MOVIEPLAY)->SetBackImage(ResolveImagePath(m_playing ? "IDB_BTN_MOVIE_PAUSE.bmp" : "IDB_BTN_MOVIE_PLAY.bmp"));
        return true;
      case IDC_BTN_MUTE:
        m_muted = !m_muted;
        GetThemeButton(IDC_BTN_MUTE)->SetBackImage(ResolveImagePath(m_muted ? "IDB_BTN_VOLUME_MUTE.bmp" : "IDB_BTN_VOLUME.bmp"));
        return true;
      case IDC_BTN_EXPAND:
        // The panel state is read again after it is set. The panel's buttons, the file list and
        // the busy picture all follow that new state.
        SetPanelShown(!IsPanelShown());
        GetThemeButton(IDC_BTN_EXPAND)->SetBackImage(ResolveImagePath(IsPanelShown() ? "IDB_BTN_HIDE_ARROW.bmp" : "IDB_BTN_DISPLAY_ARROW.bmp"));
        for (int idc : {IDC_BTN_ONOFF, IDC_BTN_RESIZE, IDC_BTN_LOWRESIZE, IDC_BTN_DEL, IDC_BTN_DELALL})
          if (auto* b = GetThemeButton(idc)) b->setVisible(IsPanelShown());
        m_list->setVisible(IsPanelShown());
        m_busy->setVisible(IsPanelShown());
        return true;
      // Example: CH2 gives index id - IDC_BTN_CH1 = 1, so x = 170. CH4 maps to index 3 directly.
      // The layout button uses x 74. Every case moves the picture to height() - 135.
      case IDC_BTN_CH1: case IDC_BTN_CH2: case IDC_BTN_CH3: case IDC_BTN_CH4: case IDC_BTN_CHLAYOUT: {
        static const int xs[] = {124, 170, 216, 262};
        const int x = id == IDC_BTN_CHLAYOUT ? 74 : xs[id == IDC_BTN_CH4 ? 3 : id - IDC_BTN_CH1];
        if (auto* p = GetThemePicture(IDC_PIC_CHPOS)) p->move(x, height() - 135);
        return true;
      }
      default:
        return false;
    }
  }
  // The base handler runs first. Dragging starts only when the window is not maximized.
  void OnLButtonDown(const QPoint& pt) override {
    CThemeDialog::OnLButtonDown(pt);
    if (!isMaximized()) BeginWindowDrag(pt);
  }
  // The comparison is strict. With a work area starting at 0, a left edge at 15 snaps to 0, while
  // one at 20 stays where it is. An empty work area means no snapping at all.
  void OnMoving(QRect& r, const QPoint&) override {
    // Edges within 20 pixels of the work area snap onto it.
    const QRect work = NearestWorkArea(this);
    if (work.isEmpty()) return;
    if (std::abs(r.left() - work.left()) < 20) r.moveLeft(work.left());
    if (std::abs(r.top() - work.top()) < 20) r.moveTop(work.top());
    if (std::abs(r.right() - work.right()) < 20) r.moveRight(work.right());
    if (std::abs(r.bottom() - work.bottom()) < 20) r.moveBottom(work.bottom());
  }
  // The null checks matter because resizes can arrive before BuildFileList and the busy picture
  // exist. The geometry repeats BuildFileList's own: a height of 800 gives the list 800 - 423 =
  // 377 pixels.
  void resizeEvent(QResizeEvent* e) override {
    CThemeDialog::resizeEvent(e);
    if (m_list) m_list->setGeometry(width() - 306, 375, 305, height() - 423);
    if (m_busy) m_busy->move(width() - 206, 172);
    PlaceMarker();
  }

 private:
  // The seek slider maps value 52 to a pixel. Subtracting 8 centres the 17-pixel marker on that
  // point, and y - 22 puts its 20 pixels just above the slider. raise keeps it over the slider.
  void PlaceMarker() {
    auto* seek = GetThemeSlider(IDC_SLIDER_SEEKTIME);
    if (!seek || !m_marker) return;
    m_marker->move(seek->x() + seek->PositionFromValue(52) - 8, seek->y() - 22);
    m_marker->raise();
  }

  // The skinned header is set before the column count and labels, so that they apply to it.
  void BuildFileList() {
    m_list = new QTreeWidget(this);
    auto* header = new CSkinHeaderCtrl(Qt::Horizontal, m_list);
    m_list->setHeader(header);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({QStringLiteral("No"), QStringLiteral("File name"), QStringLiteral("Kind")});
    m_list->setRootIsDecorated(false);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setGeometry(width() - 306, 375, 305, height() - 423);
    m_list->setColumnWidth(0, 36);
    m_list->setColumnWidth(1, 214);
    m_list->setColumnWidth(2, 50);
    m_list->setStyleSheet(QStringLiteral(
        "QTreeWidget { background: #16171b; color: #d2d6de; border: none; font-family: 'MS Gothic'; font-size: 12px; }"
        "QTreeWidget::item { height: 22px; }"
        "QTreeWidget::item:selected { background: #22382c; color: #ff7800; }"));
    const char* kinds[] = {"NOML", "NOML", "EVGS", "NOML", "NOML", "EVSW", "NOML", "NOML", "NOML", "EVGS", "NOML", "NOML"};
    for (int i = 0; i < 12; ++i) {
      auto* item = new QTreeWidgetItem(m_list);
      item->setText(0, QString::number(i + 1));
      // Example: i = 2 gives kind EVGS, number 0003, minutes 30 + 2 = 32 and seconds (2 * 17) % 60
      // = 34.
      item->setText(1, QString::asprintf("%s%04d_20240501_08%02d%02d_FR.MP4", kinds[i], i + 1, 30 + i, (i * 17) % 60));
      item->setText(2, QString::fromLatin1(kinds[i]));
      // Only kinds starting with 'E' get the orange text in the kind column.
      if (kinds[i][0] == 'E') item->setForeground(2, QColor(255, 150, 50));
    }
    // Row index 2 is selected, which is the first EVGS row.
    m_list->setCurrentItem(m_list->topLevelItem(2));
  }

  // The list gets four strings. SetCurSel(3) selects Capture. The mouse at y 30 with 23-pixel rows
  // falls in row 30 / 23 = 1, so Pause shows the hover colour.
  void BuildPopupList() {
    m_popup = new CThemeListBox();
    m_popup->Create(0, QRect(460, 300, 81, 94), this, 500);
    m_popup->SetTextFormat(5);
    m_popup->SetNotifyWindow(this);
    m_popup->SetFontSize(12);
    m_popup->SetBackBitmap(165);
    m_popup->SetItemBitmap(168);
    m_popup->SetTextMargin(5);
    m_popup->SetItemHeight(23);
    m_popup->SetVScroll(FALSE);
    m_popup->SetTextColors(RGB(246, 246, 246), RGB(255, 120, 0), RGB(255, 120, 0));
    for (const char* s : {"Play", "Pause", "Stop", "Capture"}) m_popup->AddString(QString::fromLatin1(s));
    m_popup->SetCurSel(3);
    m_popup->OnMouseMove(QPoint(20, 30));  // the second row under the mouse
    m_popup->show();
  }

  CThemePicture* m_busy = nullptr;
  QTreeWidget* m_list = nullptr;
  CThemeListBox* m_popup = nullptr;
  MarkerPreview* m_marker = nullptr;
  // These flags only choose which button picture is shown.
  bool m_playing = false;
  bool m_muted = false;
};

// The map window's section without its browser: the theme's look of the title bar and info strip.
const DialogTemplate& GpsTemplate() {
  // The built-in ids here are the same ones CGpsPreview pairs with theme names. The static table
  // is built once and returned by reference.
  static const DialogTemplate t{145, 334, 182, {
      {1000, "Button", 310, 3, 20, 16, "", 0}, {1001, "Button", 270, 3, 20, 16, "", 0},
      {1045, "Button", 290, 3, 20, 16, "", 0}, {1068, "Button", 180, 155, 100, 22, "", 0},
      {1067, "Button", 290, 155, 26, 22, "", 0}, {1074, "Static", 0, 0, 246, 22, "", SS_NOTIFY},
      {1069, "Static", 8, 152, 52, 11, "", 0}, {1070, "Static", 8, 165, 52, 11, "", 0},
      {1077, "Static", 60, 152, 110, 11, "", 0}, {1084, "Static", 60, 165, 110, 11, "", 0},
  }};
  return t;
}

class CGpsPreview : public CThemeDialog {
 public:
  explicit CGpsPreview(QWidget* owner) : CThemeDialog(&GpsTemplate(), owner) {
    LoadDialogTheme(QStringLiteral("DlgGps"));
    // Each id in GpsTemplate is given the control name the DlgGps section uses for it.
    const MainDlgControlName items[] = {{1000, "BtnExit"}, {1001, "BtnMin"}, {1045, "BtnFull"}, {1068, "BtnSpeed"},
                               {1067, "BtnRepos"}, {1074, "StaticTitle"}, {1069, "StaticLat"}, {1070, "StaticLong"},
                               {1077, "StaticLatValue"}, {1084, "StaticLongValue"}};
    for (const MainDlgControlName& it : items) CreateThemeControl(it.id, QString::fromLatin1(it.name));
    SetWindowText(QStringLiteral("Ovrano Viewer GPS"));
    if (auto* s = GetThemeStatic(1077)) s->SetCaption(QStringLiteral("37 24'43.75\" N"));
    if (auto* s = GetThemeStatic(1084)) s->SetCaption(QStringLiteral("127 6'22.51\" E"));
    if (auto* b = GetThemeButton(1068)) b->SetCaption(QStringLiteral("         62 km/h"));
  }

 protected:
  // The exit button hides the preview rather than closing it. Other ids return false without
  // reaching the base class.
  bool OnCommand(int id, int) override {
    if (id == 1000) {
      hide();
      return true;
    }
    if (id == 1001) {
      OnMinimize();
      return true;
    }
    return false;
  }
  // The placeholder is painted after the base, so it covers the themed background in that area. At
  // 400 by 360 the area is 394 by 274 from (2, 36). Grid lines fall every 32 pixels, and the route
  // ends at the area's centre shifted 20 pixels right, marked with a 6-pixel dot.
  void paintEvent(QPaintEvent* e) override {
    CThemeDialog::paintEvent(e);
    // Where the map page goes: a quiet placeholder grid.
    QPainter p(this);
    const QRect area(2, 36, width() - 6, height() - 86);
    p.fillRect(area, QColor(28, 31, 36));
    p.setPen(QColor(38, 42, 49));
    for (int x = area.left(); x < area.right(); x += 32) p.drawLine(x, area.top(), x, area.bottom());
    for (int y = area.top(); y < area.bottom(); y += 32) p.drawLine(area.left(), y, area.right(), y);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 128, 16), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF pts[] = {{area.left() + 40.0, area.bottom() - 30.0}, {area.left() + 120.0, area.bottom() - 90.0},
                           {area.left() + 180.0, area.bottom() - 100.0}, {area.center().x() + 20.0, area.center().y() + 0.0}};
    p.drawPolyline(pts, 4);
    p.setBrush(QColor(255, 128, 16));
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(pts[3], 6, 6);
  }
};

}  // namespace

// --quit-after takes the next argument as milliseconds, and toInt gives 0 for text, which sets no
// timer. Any other argument becomes the theme folder, and the last one wins.
int RunThemeGallery(const QStringList& args) {
  QString theme;
  int quitAfter = 0;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--quit-after") && i + 1 < args.size())
      quitAfter = args[++i].toInt();
    else
      theme = args[i];
  }
  // The theme root is set before any dialog is built, since the constructors load their theme
  // sections.
  SetThemeRootPath(theme.isEmpty() ? std::string(kBundledThemeRelPath) : theme.toStdString());
  QApplication::setWindowIcon(ProgramIcon());

  // The main window goes to (0, 0). The two message boxes and the map preview are stacked 16
  // pixels to its right, at y 24, 248 and 432.
  CGalleryDlg main;
  main.move(0, 0);
  main.show();

  CMsgBoxDlg box;
  box.SetSection(QStringLiteral("DlgMsgBox_Corrupted"));
  box.setModal(false);
  // OnInitDialog is called directly because the box is shown modeless instead of through DoModal.
  box.OnInitDialog();
  box.move(main.geometry().right() + 16, 24);
  box.show();

  CMsgBoxDlg3 ask;
  ask.SetSection(QStringLiteral("DlgMsgBox_DeleteFile"));
  ask.setModal(false);
  ask.OnInitDialog();
  ask.move(main.geometry().right() + 16, 248);
  ask.show();

  CGpsPreview gps(nullptr);
  gps.resize(400, 360);
  gps.move(main.geometry().right() + 16, 432);
  gps.show();

  // After 900 ms the play button's tooltip is shown 26 pixels above its centre. Using main as the
  // context drops the call if main is gone.
  QTimer::singleShot(900, &main, [&main] {
    if (auto* b = main.GetThemeButton(IDC_BTN_MOVIEPLAY))
      QToolTip::showText(b->mapToGlobal(QPoint(b->width() / 2, -26)), b->GetToolTipText(), b);
  });
  // Any finish of main quits the event loop. The --quit-after timer reaches it through done(0),
  // which emits finished.
  QObject::connect(&main, &QDialog::finished, qApp, &QCoreApplication::quit);
  if (quitAfter > 0) QTimer::singleShot(quitAfter, &main, [&main] { main.done(0); });
  return QApplication::exec();
}
