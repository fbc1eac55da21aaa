// The main window: construction, start-up in its prescribed order, message dispatch and shutdown.
#include "VelaPlayerDlg2.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QWindow>
#include <filesystem>

#include "EventWnd.h"
#include "ListCtrlOp.h"
#include "MovieWndDlg.h"
#include "MapDlg.h"
#include "ThemeClass/ProgramPictures.h"
#include "ThemeClass/ThemeConfig.h"
#include "ThemeClass/ThemeListBox.h"
#include "platform/Profile.h"
#include "platform/Trace.h"
#include "rules/LayoutRules.h"
#include "rules/PathText.h"
#include "rules/ShellRules.h"

namespace {

CVelaPlayerDlg2* g_pMainWnd = nullptr;

// SEI user data arrives on a decoding thread: the unit is queued and posted, no widget is touched.
void OnSeiUserData(void* ctx, int count) { static_cast<CVelaPlayerDlg2*>(ctx)->QueueSeiUnit(count); }

}  // namespace

CVelaPlayerDlg2* MainWindow() { return g_pMainWnd; }

CVelaPlayerDlg2::CVelaPlayerDlg2(QWidget* parent)
    : CThemeDialog(&MainDlgTemplate(), parent), m_pPlayer(std::make_unique<KFFMpegPlayer>()) {
  g_pMainWnd = this;
  setWindowIcon(ProgramIcon());
  setAttribute(Qt::WA_DeleteOnClose, false);
  // A main window: it has a task bar entry and minimises like one.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setMouseTracking(true);
}

CVelaPlayerDlg2::~CVelaPlayerDlg2() {
  Shutdown();
  if (g_pMainWnd == this) g_pMainWnd = nullptr;
}

BOOL CVelaPlayerDlg2::OnInitDialog() {
  // 1. The icon, large and small.
  setWindowIcon(ProgramIcon());
  // 2. SEI user data from the players only posts to this window.
  m_pPlayer->SetUserDataCallback(&OnSeiUserData, this);
  // 3. The expander picture of the folded panel (no XP variant here).
  m_strExpandArrow = "IDB_BTN_DISPLAY_ARROW.bmp";
  // 4. The title the player system and a second start find this window by.
  SetWindowText(QString::fromLatin1(kProductName));
  // 5. The executable's path.
  TRACE("GetModuleFileName %s\n", QCoreApplication::applicationFilePath().toLocal8Bit().constData());
  // 7. Theme.
  LoadThemePath();
  m_bPlacesItself = true;  // SetDefaultWindowPos takes the work area when the theme's size does not fit
  LoadDialogTheme(QStringLiteral("DlgConfig"));
  // 8. Themed controls by name.
  for (int i = 0; i < kMainDlgControlCount; ++i)
    CreateThemeControl(kMainDlgControls[i].id, QString::fromLatin1(kMainDlgControls[i].name));
  if (QWidget* hidden = findChild<QWidget*>(QString::number(IDC_STATIC_1085))) hidden->hide();
  // 6, 13, 14. The file list with its background picture, the filter list, the magnifier's picture.
  m_pPicLowLight = new QLabel(this);
  m_pPicLowLight->setObjectName(QStringLiteral("PicLowLight"));
  m_pPicLowLight->setGeometry(864, 72, 300, 300);
  m_pPicLowLight->setStyleSheet(QStringLiteral("background: black;"));
  m_pPicLowLight->hide();
  SetupFileList();
  ComputeHeaderZones();
  // 9. Sliders, GPS view, channel background.
  if (auto* s = GetThemeSlider(IDC_SLIDER_VOLUME)) {
    s->SetRange(0, 128);
    s->SetPos(m_nVolume);
    connect(s, &CThemeSlider::valueChangedByMouse, this, [this](int v) { OnVolumeSliderMoved(v); });
  }
  m_pPlayer->SetVolume(m_nMuteState == 4 ? 0 : m_nVolume);
  if (auto* s = GetThemeSlider(IDC_SLIDER_RATE)) {
    s->SetRange(0, 60);
    s->SetPos(m_nRatePos);
    connect(s, &CThemeSlider::valueChangedByMouse, this, [this](int v) { OnRateSliderMoved(v); });
  }
  if (auto* s = GetThemeSlider(IDC_SLIDER_SEEKTIME)) {
    s->SetRange(0, 0);
    s->SetPos(0);
    // 12. The seek slider's presses and releases come to this window.
    s->installEventFilter(this);
    connect(s, &CThemeSlider::released, this, [this](int v) { OnSeekReleased(v); });
  }
  if (auto* st = GetThemeStatic(IDC_STATIC_NOWPOSITION)) st->SetCaption(QStringLiteral("00:00:00  /  00:00:00"));
  std::string value;
  ReadIniString(GetIniFolder() + "info.ini", "Environment", "GpsPopup", value);
  m_bGpsPopup = m_bGpsView = shell::GpsPopupFromProfile(value) ? 1 : 0;
  LoadTripTimelineSetting();
  m_readouts.LoadSetting();
  SetChannelBackground(0);
  // 10. Version.
  if (auto* st = GetThemeStatic(IDC_STATIC_VERVAL)) st->SetCaption(QString::fromLatin1(kVersionText));
  // 11. The catalogue is ready at construction.
  m_FileManage.Init();
  // 13. The filter list.
  CreateFilterList();
  // 15. Drops.
  setAcceptDrops(true);
  // 16. From now on size changes lay the window out.
  m_bInitialized = 1;
  // 17. The channel windows, and the player notifications to this window.
  m_pPlayer->Create(this);
  set_notification_receiver(this);
  for (int ch = 0; ch < 4; ++ch)
    if (QWidget* w = m_pPlayer->GetMovieWnd(ch)) w->installEventFilter(this);
  // 18. The profile's folder.
  ReadIniString(GetIniFolder() + "info.ini", "Environment", "GpsPopup", value);
  m_bGpsPopup = shell::GpsPopupFromProfile(value) ? 1 : 0;
  // A folder named on the command line takes the place of the last one, as the folder command would.
  std::string last = m_strStartupFolder;
  if (!last.empty())
    WriteIniString(GetIniFolder() + "info.ini", "Theme", "LastPlayFolder", shell::WithTrailingSeparator(last));
  else
    ReadIniString(GetIniFolder() + "info.ini", "Theme", "LastPlayFolder", last);
  if (!last.empty()) {
    last = shell::WithTrailingSeparator(last);
    LoadFileList(last);
    m_strCurFolder = last;
  }
  // 19. Row 0, the first placement, the restore rectangle.
  SetDefaultWindowPos();
  m_rcRestore = geometry();
  LayoutControls();
  // 20. The magnifier's buffers.
  AllocConverterBuffers();
  InitTelemetry();
  StartCardWatch();
  // 21. Newest first.
  if (m_FileManage.GetCount() > 0) PostMessage(this, WM_USER_SORT_FILE_LIST, 0, 1);
  if (!last.empty()) m_index.StartSoon();
  // Keys reach this window before any control (the list keeps Up/Down).
  qApp->installEventFilter(this);
  m_videoExport.InstallKey();
  return TRUE;
}

void CVelaPlayerDlg2::OpenPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& p : paths) {
    if (p.empty()) continue;
    std::error_code ec;
    // Bytes as given: a name need not be UTF-8.
    const std::string absolute = std::filesystem::absolute(p, ec).lexically_normal().string();
    if (ec) continue;
    if (std::filesystem::is_directory(p, ec))
      LoadFolder(shell::WithTrailingSeparator(absolute), true);
    else
      files.push_back(absolute);
  }
  if (!files.empty()) AddDroppedFiles(files);
}

void CVelaPlayerDlg2::RestoreAndRaise() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  if (QWindow* w = windowHandle()) w->requestActivate();
}

void CVelaPlayerDlg2::SetButtonPicture(CThemeButton* b, const char* picture) {
  if (b && picture) b->SetBackImage(ResolveImagePath(picture));
}

QSize CVelaPlayerDlg2::MinTrackSizeNow() const { return layout::MinTrackSize(m_minTrack, !m_bWindowExpanded); }

// --- messages ------------------------------------------------------------------------------------

LRESULT CVelaPlayerDlg2::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_USER_SORT_FILE_LIST: SortFilelistByName(static_cast<int>(wParam), static_cast<int>(lParam)); return 0;
    case WM_USER_GPS_DATA: return OnUserGpsData(wParam);
    case WM_USER_SHOW_POPUP: PopupListbox(static_cast<int>(wParam), static_cast<int>(lParam)); return 0;
    case WM_USER_LIST_DBLCLK: OnListDblClk(static_cast<int>(lParam)); return 0;
    case WM_USER_LIST_CLICK: return 0;
    case WM_USER_LIST_COLUMN_CLICK: OnListColumnClick(static_cast<int>(lParam)); return 0;
    case WM_USER_VIDEO_MOUSEMOVE:
      OnVideoMouseMove(static_cast<int>(static_cast<intptr_t>(wParam)), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_USER_VIDEO_LBUTTONDOWN:
      OnVideoLButtonDown(static_cast<int>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_USER_VIDEO_LBUTTONUP: return 0;
    case WM_USER_FILE_CLOSE: OnUserFileClose(); return 0;
    case WM_USER_RESET_RENDERER: OnResetRenderer(); return 0;
    case WM_USER_PLAY_NEXT: OnPlayNext(); return 0;
    case WM_USER_CONVERTER_PICTURE: OnConverterPicture(); return 0;
    default: return CThemeDialog::WindowProc(msg, wParam, lParam);
  }
}

bool CVelaPlayerDlg2::OnCommand(int id, int code) {
  // Any click on another control hides the popup list.
  if (id != IDC_LIST_POPUP && id != IDC_LIST_FILTER && m_pPopupList && m_pPopupList->isVisible()) m_pPopupList->hide();
  switch (id) {
    case IDC_BTN_EXIT: OnBnClickedBtnExit(); return true;
    case IDC_BTN_MIN: OnBnClickedBtnMin(); return true;
    case IDC_BTN_FILEOPEN: OnBnClickedBtnFileOpen(); return true;
    case IDC_BTN_MOVIEPLAY: OnBnClickedBtnMoviePlay(); return true;
    case IDC_BTN_MOVIESTOP: HidePopupLists(); MovieStop(true); return true;
    case IDC_BTN_MOVIEPREV: OnBnClickedBtnMoviePrev(); return true;
    case IDC_BTN_MOVIENEXT: OnBnClickedBtnMovieNext(); return true;
    case IDC_BTN_ONOFF: OnBnClickedBtnOnOff(); return true;
    case IDC_BTN_RESIZE: OnBnClickedBtnResize(); return true;
    case IDC_BTN_LOWRESIZE: OnBnClickedBtnLowResize(); return true;
    case IDC_BTN_CAPTURE: OnBnClickedBtnCapture(); return true;
    case IDC_BTN_DEL: OnBnClickedBtnDel(); return true;
    case IDC_BTN_DELALL: OnBnClickedBtnDelAll(); return true;
    case IDC_BTN_FULLSCREEN: OnBnClickedBtnFullscreen(); return true;
    case IDC_BTN_MUTE: OnBnClickedBtnMute(); return true;
    case IDC_BTN_RATE: OnBnClickedBtnRate(); return true;
    case IDC_BTN_SETTINGS: OnBnClickedBtnSettings(); return true;
    case IDC_BTN_EXPAND: OnBnClickedBtnExpand(); return true;
    case IDC_BTN_CHLAYOUT: OnBnClickedBtnChLayout(); return true;
    case IDC_BTN_CH1: ShowOneChannel(0); return true;
    case IDC_BTN_CH2: ShowOneChannel(1); return true;
    case IDC_BTN_CH3: ShowOneChannel(2); return true;
    case IDC_BTN_CH4: ShowOneChannel(3); return true;
    case ID_DELETE_MAP_DLG: OnDeleteMapDlg(); return true;
    case IDC_LIST_POPUP:
      if (code == LBN_SELCHANGE && m_pPopupList) OnPopupSelected(m_pPopupList->GetCurSel());
      return true;
    case IDC_LIST_FILTER:
      if (code == LBN_SELCHANGE && m_pFilterList) OnFilterSelected(m_pFilterList->GetCurSel());
      return true;
    default: return CThemeDialog::OnCommand(id, code);
  }
}

void CVelaPlayerDlg2::OnTimer(UINT id) {
  switch (id) {
    case kTimerPosition: OnPositionTimer(); return;
    case kTimerNotice: OnNoticeTimer(); return;
    case kTimerNoGps: OnNoGpsTimer(); return;
    default: CThemeDialog::OnTimer(id); return;
  }
}

bool CVelaPlayerDlg2::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // Keys of this window and its controls; the pop-up lists and other windows keep theirs.
      auto* w = qobject_cast<QWidget*>(watched);
      if (!w || w->window() != this) break;
      auto* k = static_cast<QKeyEvent*>(event);
      if (event->type() == QEvent::KeyPress) {
        if (!PreTranslateKeyPress(k)) break;
        if (std::find(m_keysTaken.begin(), m_keysTaken.end(), k->key()) == m_keysTaken.end())
          m_keysTaken.push_back(k->key());
        return true;
      }
      // A key the window took never also reaches the focused control on its release.
      const auto taken = std::find(m_keysTaken.begin(), m_keysTaken.end(), k->key());
      const bool wasTaken = taken != m_keysTaken.end();
      if (wasTaken && !k->isAutoRepeat()) m_keysTaken.erase(taken);
      if (PreTranslateKeyRelease(k) || wasTaken) return true;
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
      if (watched == GetThemeSlider(IDC_SLIDER_SEEKTIME) && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (event->type() == QEvent::MouseButtonPress)
          OnSeekPressed();
        else
          OnSeekReleasedMouse();
      }
      break;
    case QEvent::Wheel:
      for (int ch = 0; ch < 4; ++ch)
        if (watched == static_cast<QObject*>(m_pPlayer->GetMovieWnd(ch))) {
          OnWheelOverVideo(static_cast<QWheelEvent*>(event)->angleDelta().y());
          return true;
        }
      break;
    default: break;
  }
  return CThemeDialog::eventFilter(watched, event);
}

// --- window events -------------------------------------------------------------------------------

void CVelaPlayerDlg2::resizeEvent(QResizeEvent* e) {
  CThemeDialog::resizeEvent(e);
  OnSize();
  PlaceCardBar();
}

void CVelaPlayerDlg2::moveEvent(QMoveEvent* e) {
  CThemeDialog::moveEvent(e);
  if (!m_bInitialized) return;
  PlaceDockedMap();
  ApplyChannelView();
}

void CVelaPlayerDlg2::changeEvent(QEvent* e) {
  CThemeDialog::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && !isMinimized()) OnSize();
}

void CVelaPlayerDlg2::paintEvent(QPaintEvent* e) {
  CThemeDialog::paintEvent(e);
  PaintIdleText();
  // The start-up benchmark waits for this line.
  if (!m_bFirstListPaintTraced && m_pListPlay && m_pListPlay->GetItemCount() > 0) {
    m_bFirstListPaintTraced = true;
    TRACE("First paint with %d rows\n", m_pListPlay->GetItemCount());
  }
}

void CVelaPlayerDlg2::closeEvent(QCloseEvent* e) {
  // The window manager's close is the exit button.
  OnBnClickedBtnExit();
  e->accept();
}

void CVelaPlayerDlg2::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CVelaPlayerDlg2::dropEvent(QDropEvent* e) {
  // The list's own bytes: QUrl would turn a name that is not UTF-8 into another one.
  const QByteArray list = e->mimeData()->data(QStringLiteral("text/uri-list"));
  std::vector<std::string> paths = pathtext::LocalFilesFromUriList(std::string_view(list.constData(), static_cast<size_t>(list.size())));
  if (list.isEmpty())
    for (const QUrl& url : e->mimeData()->urls())
      if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  AddDroppedFiles(paths);
  e->acceptProposedAction();
}

// --- shutdown ------------------------------------------------------------------------------------

void CVelaPlayerDlg2::OnBnClickedBtnExit() {
  StopConverter();
  CloseMapWindow();
  DestroyEventMarkers();
  m_pPlayer->CloseAll();
  done(IDOK);
}

void CVelaPlayerDlg2::OnBnClickedBtnMin() {
  HidePopupLists();
  if (m_nPlayState == 0) MoviePause();
  showMinimized();
}

void CVelaPlayerDlg2::Shutdown() {
  if (m_bShutDown) return;
  m_bShutDown = 1;
  qApp->removeEventFilter(this);
  StopCardWatch();
  // Watchers of the children go before the dialog's base hides them: the window is no longer whole then.
  delete m_pTelemetryWatch;
  m_pTelemetryWatch = nullptr;
  set_notification_receiver(nullptr);
  m_pPlayer->SetUserDataCallback(nullptr, nullptr);
  // Reads of records under way are told to stop; their results find no window.
  DropClipRecords();
  m_recordReads.CancelAll();
  m_trip.Cancel();
  m_index.Cancel();
  StopConverter();
  m_magnifier.JoinThread();
  m_sections.WaitForSave();
  m_videoExport.Stop();
  CloseMapWindow();
  DestroyEventMarkers();
  KillTimer(kTimerPosition);
  KillTimer(kTimerNotice);
  KillTimer(kTimerNoGps);
  m_pPlayer->CloseAll();
  m_pPlayer->Shutdown();
  delete m_pFilterList;
  m_pFilterList = nullptr;
  delete m_pPopupList;
  m_pPopupList = nullptr;
}
