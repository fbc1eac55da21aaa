/*
 * Shows the GPS map window: a CGoogle_map browser child holding either the configured map page
 * (online) or a local offline page, driven by script strings built in mapdlg. Fixes come in
 * through SetGpsData, which keeps the formatted coordinates and posts a single
 * WM_USER_UPDATE_GPS_INFO; WindowProc hands it to OnUpdateGpsInfo, which runs refreshMap() or the
 * position update and then fills the latitude, longitude and speed texts. Scripts run only while
 * the page reports ready state 4, so the trip track and event markers are kept and replayed from
 * OnMapLoaded. A one-second connection timer lays the window out again while offline and hides it
 * once the connection returns. SetViewerPos creates the browser, so no script runs before it.
 */
#include "MapDlg.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Google_map.h"
#include "SpeedUnitSetting.h"
#include "ThemeClass/ThemeConfig.h"
#include "platform/Connectivity.h"
#include "platform/Profile.h"
#include "platform/Trace.h"
#include "rules/LayoutRules.h"

namespace {

constexpr const char* kMapCaption = "Ovrano Viewer GPS";
// Theme section that LoadDialogTheme reads in Create.
constexpr const char* kThemeSection = "DlgGps";

// Template 145, 334 x 182 dialog units; the theme places the controls ("(Pos)" keys).
const DialogTemplate& MapTemplate() {
  // Built once on first use and kept for the program's life, since the dialog is given a pointer
  // to it.
  static const DialogTemplate tmpl{
      IDD_MAP_DLG,
      334,
      182,
      {
          {IDC_MAP_STATIC_TITLE, "Static", 0, 0, 246, 22, "", SS_NOTIFY},
          {IDC_MAP_BTN_REPOS, "Button", 260, 4, 16, 15, "", BS_PUSHBUTTON},
          {IDC_MAP_BTN_MIN, "Button", 278, 4, 16, 15, "", BS_PUSHBUTTON},
          {IDC_MAP_BTN_FULL, "Button", 296, 4, 16, 15, "", BS_PUSHBUTTON},
          {IDC_MAP_BTN_EXIT, "Button", 314, 4, 16, 15, "", BS_PUSHBUTTON},
          {IDC_MAP_STATIC_LAT, "Static", 7, 155, 47, 11, "Latitude", 0},
          {IDC_MAP_STATIC_LAT_VALUE, "Static", 53, 155, 107, 11, "", 0},
          {IDC_MAP_STATIC_LONG, "Static", 7, 167, 47, 11, "Longitude", 0},
          {IDC_MAP_STATIC_LONG_VALUE, "Static", 53, 167, 107, 11, "", 0},
          {IDC_MAP_BTN_SPEED, "Button", 200, 155, 127, 23, "", BS_PUSHBUTTON},
      }};
  return tmpl;
}

// Pairs a control id with its theme key, which CreateThemeControl uses to place and skin the
// control.
struct ControlName {
  int id;
  const char* name;
};
constexpr ControlName kControls[] = {
    {IDC_MAP_BTN_EXIT, "BtnExit"},           {IDC_MAP_BTN_MIN, "BtnMin"},
    {IDC_MAP_BTN_FULL, "BtnFull"},           {IDC_MAP_BTN_SPEED, "BtnSpeed"},
    {IDC_MAP_BTN_REPOS, "BtnRepos"},         {IDC_MAP_STATIC_TITLE, "StaticTitle"},
    {IDC_MAP_STATIC_LAT, "StaticLat"},       {IDC_MAP_STATIC_LONG, "StaticLong"},
    {IDC_MAP_STATIC_LAT_VALUE, "StaticLatValue"}, {IDC_MAP_STATIC_LONG_VALUE, "StaticLongValue"},
};

// Leading spaces and '+' are skipped because from_chars accepts neither; trailing text is ignored.
// " +12.5" gives 12.5, "12.5x" gives 12.5, and "abc" or an infinite result gives 0.
double ParseNumber(const std::string& text) {
  double v = 0.0;
  const char* begin = text.data();
  while (begin < text.data() + text.size() && (*begin == ' ' || *begin == '+')) ++begin;
  auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), v);
  (void)ptr;
  if (ec != std::errc() || !std::isfinite(v)) return 0.0;
  return v;
}

}  // namespace

namespace mapdlg {

// Returns the magnitude only, as the sign travels separately in the south/west flags. -33.5 gives
// "33.500000"; NaN, or 95 against a limit of 90, gives "0.000000". Commas become dots in case the
// C locale prints a comma as the decimal separator.
std::string FormatCoord(double value, double limit) {
  if (!std::isfinite(value) || std::fabs(value) > limit) value = 0.0;
  char text[50] = {};
  std::snprintf(text, sizeof text, "%lf", std::fabs(value));
  for (char& c : text)
    if (c == ',') c = '.';
  return text;
}

// follow=true, south=true, lat "33.500000", west=false, lon "151.200000" gives
// updateMap1('-33.500000', '151.200000'); follow=false picks updateMap2, and an empty string is
// sent as 0.0.
QString UpdateScript(bool follow, bool south, bool west, const std::string& lat, const std::string& lon) {
  const QString la = QString::fromLatin1(lat.empty() ? "0.0" : lat.c_str());
  const QString lo = QString::fromLatin1(lon.empty() ? "0.0" : lon.c_str());
  return QStringLiteral("%1('%2%3', '%4%5')")
      .arg(follow ? "updateMap1" : "updateMap2", south ? "-" : "", la, west ? "-" : "", lo);
}

// Turns an unsigned decimal degree string into degrees, minutes and seconds with the hemisphere
// letter. "33.500000" with negative=true: d=33, m=30.0, mi=30, s=0, giving 33 30'0.00" S.
std::string DmsText(const std::string& value, bool negative, char posLetter, char negLetter) {
  const double v = ParseNumber(value);
  const int d = static_cast<int>(v);
  const double m = (v - d) * 60.0;
  const int mi = static_cast<int>(m);
  const double s = (m - mi) * 60.0;
  char text[64] = {};
  std::snprintf(text, sizeof text, "%d %d'%.2lf\" %c", d, mi, s, negative ? negLetter : posLetter);
  for (char& c : text)
    if (c == ',') c = '.';
  return text;
}

// No text when ConvertSpeed gives no value; a non-finite speed is shown as 0. The leading spaces
// are part of the button caption.
std::optional<std::string> SpeedText(int speedUnit, double speed, telemetry::SpeedUnit display) {
  if (!std::isfinite(speed)) speed = 0.0;
  const std::optional<double> shown = telemetry::ConvertSpeed(speed, speedUnit, display);
  if (!shown) return std::nullopt;
  char text[64] = {};
  std::snprintf(text, sizeof text, display == telemetry::SpeedUnit::Mph ? "         %d mph" : "         %d km/h",
                telemetry::WholeSpeed(*shown));
  return std::string(text);
}

// Marks with a non-finite or out-of-range coordinate are dropped. Each label is cut to 40 bytes,
// then filtered, so {48.1, 11.5, "Stop #1"} gives setEventMarkers([[48.100000,11.500000,"Stop
// 1"]]).
QString EventMarkersScript(const std::vector<EventMark>& marks) {
  std::string text = "setEventMarkers([";
  char buf[64];
  auto number = [&](double v) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    text.append(buf, r.ptr);
  };
  bool first = true;
  for (const EventMark& m : marks) {
    if (!std::isfinite(m.lat) || !std::isfinite(m.lon) || std::fabs(m.lat) > 90.0 || std::fabs(m.lon) > 180.0) continue;
    text += first ? "[" : ",[";
    first = false;
    number(m.lat);
    text += ',';
    number(m.lon);
    text += ",\"";
    // The label goes into the page's script: only characters that need no quoting there.
    for (char ch : m.label.substr(0, 40))
      if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
          (ch != '\0' && std::strchr(" .,:/-+", ch)))
        text += ch;
    text += "\"]";
  }
  text += "])";
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A break before a later valid point becomes one null. A, break, break, B gives
// setTripTrack([[A],null,[B]]); a leading or trailing break writes nothing. An invalid point right
// after a break leaves the break pending for the next valid point.
QString TripTrackScript(const std::vector<telemetry::GeoPoint>& points) {
  std::string text = "setTripTrack([";
  // About 26 characters per point: two six-decimal numbers, brackets and commas.
  text.reserve(text.size() + points.size() * 26 + 2);
  char buf[64];
  auto number = [&](double v) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    text.append(buf, r.ptr);
  };
  bool first = true, broken = false;
  for (const telemetry::GeoPoint& p : points) {
    if (p.IsBreak()) {
      broken = !first;  // a break between two positions; leading and repeated ones say nothing
      continue;
    }
    if (!std::isfinite(p.lat) || !std::isfinite(p.lon) || std::fabs(p.lat) > 90.0 || std::fabs(p.lon) > 180.0)
      continue;
    if (broken) text += ",null";
    broken = false;
    text += first ? "[" : ",[";
    first = false;
    number(p.lat);
    text += ',';
    number(p.lon);
    text += ']';
  }
  text += "])";
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Both sizes go to the page quoted as strings, for example change_screen('494', '214').
QString ChangeScreenScript(int width, int height) {
  return QStringLiteral("change_screen('%1', '%2')").arg(width).arg(height);
}

QRect SnapMovingRect(const QRect& proposed, const QPoint& cursor, const QPoint& grip, const QRect& workArea) {
  return layout::SnapMovingRect(proposed, cursor, grip, workArea);
}

}  // namespace mapdlg

// Reads the map settings, points the connectivity probe at the map's probe URL and records the
// online state. The browser is only made later, by SetViewerPos.
CMapDlg::CMapDlg(QWidget* owner) : CThemeDialog(&MapTemplate(), owner) {
  const MapSettings settings = MapSettings::FromProfile();
  m_mapUrl = MapPageUrl(settings);
  ovrano::Connectivity::SetProbeTargetFromUrl(MapProbeUrl(settings).toString());
  m_bOnline = ovrano::Connectivity::IsOnline();
}

CMapDlg::~CMapDlg() = default;

BOOL CMapDlg::Create() {
  LoadThemePath();
  LoadDialogTheme(kThemeSection);
  // Each control in kControls is made and placed from the theme.
  for (const ControlName& c : kControls) CreateThemeControl(c.id, c.name);
  // The title takes the full 36 px band above the browser, which MoveBrowser places at y=36.
  if (CThemeStatic* title = GetThemeStatic(IDC_MAP_STATIC_TITLE)) title->setGeometry(0, 0, 370, 36);
  SetWindowText(kMapCaption);
  // A right click on the speed read-out switches km/h and mph; every window showing a speed follows.
  if (CThemeButton* speed = GetThemeButton(IDC_MAP_BTN_SPEED)) {
    speed->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(speed, &QWidget::customContextMenuRequested, this, [this] { OnSpeedContextMenu(); });
  }
  // The speed unit is shared; the last fix's speed is converted again in the new unit.
  connect(&SpeedUnitSetting::Instance(), &SpeedUnitSetting::changed, this, [this] {
    // Only a read-out that shows a speed changes; an empty one (offline, no fix yet) stays empty.
    if (!GetSpeedText().isEmpty())
      if (auto speed = mapdlg::SpeedText(m_lastFix.speedUnit, m_dSpeed, SpeedUnitSetting::Instance().Unit()))
        SetItemText(IDC_MAP_BTN_SPEED, QString::fromStdString(*speed));
  });
  return TRUE;
}

// Live connection state, unlike m_bOnline, which holds the state the page was last chosen for.
bool CMapDlg::IsConnected() { return ovrano::Connectivity::IsOnline(); }

// Fails without a browser or before ready state 4, so a script sent while a page loads is lost
// unless a caller replays it. The try/catch keeps a throwing script inside the page.
bool CMapDlg::ExecuteJScript(const QString& script) {
  if (!m_pBrowser) {
    TRACE("GetControlUnknown() == NULL\n");
    return false;
  }
  const int state = m_pBrowser->GetReadyState();
  if (state != 4) {
    TRACE("get_ReadyState=%d\n", state);
    return false;
  }
  if (!m_pBrowser->RunScript(QStringLiteral("try {%1;} catch (e) {}").arg(script))) {
    TRACE("execScript error: %#x\n", static_cast<unsigned>(E_FAIL));
    return false;
  }
  return true;
}

// Keeps a 2 px left margin, the 36 px title band and 86 px below for the texts. A 500x300 window
// gives a 494x214 browser at (2,36); needs m_pBrowser set.
void CMapDlg::MoveBrowser(int right, int bottom) {
  m_pBrowser->setGeometry(2, 36, std::max(0, right - 6), std::max(0, bottom - 86));
}

// Clearing m_bMapPageShown makes the next online layout load the map page again.
void CMapDlg::ShowOfflinePage() {
  const QString path = QString::fromStdString(GetProgramFolder()) + "GuiConfig/notconnect.htm";
  const QUrl url = QUrl::fromLocalFile(path);
  // Laid out again every second while offline: open the page once, not on every tick.
  if (!m_bMapPageShown && m_pBrowser->GetUrl() == url && m_pBrowser->GetReadyState() != 0) return;
  TRACE("Navigate '%s'\n", qPrintable(path));
  m_bMapPageShown = false;
  m_pBrowser->Navigate(url);
}

// left and top are ignored. The first call makes the browser; each call picks the map or offline
// page from the live connection state and clears the texts while offline.
void CMapDlg::SetViewerPos(int left, int top, int right, int bottom) {
  (void)left;
  (void)top;
  if (!m_pBrowser) {
    m_pBrowser = new CGoogle_map(this, IDC_MAP_BROWSER);
    m_pBrowser->setGeometry(0, 0, std::max(0, right), std::max(0, bottom));
    m_pBrowser->show();
    connect(m_pBrowser, &CGoogle_map::readyStateChanged, this, &CMapDlg::OnMapLoaded);
  }
  m_bOnline = IsConnected();
  MoveBrowser(right, bottom);
  if (m_bOnline) {
    // The map page, unless it is already there (a new browser, or the offline page before).
    if (!m_bMapPageShown) {
      TRACE("Navigate '%s'\n", qPrintable(m_mapUrl.toString()));
      m_bMapPageShown = true;
      m_pBrowser->Navigate(m_mapUrl);
    }
  } else {
    ShowOfflinePage();
    SetItemText(IDC_MAP_STATIC_LAT_VALUE, QString());
    SetItemText(IDC_MAP_STATIC_LONG_VALUE, QString());
    SetItemText(IDC_MAP_BTN_SPEED, QString());
  }
}

// Only a loaded map page gets these scripts; the offline page gets none.
void CMapDlg::OnMapLoaded(int readyState) {
  // The page's map area starts at a fixed size; give it the browser's.
  if (readyState == 4 && m_bMapPageShown && m_pBrowser) {
    ExecuteJScript(mapdlg::ChangeScreenScript(m_pBrowser->width(), m_pBrowser->height()));
    RunTripScript();  // a new page knows no trip yet
  }
}

// The script is kept so a later page load can run it again.
void CMapDlg::SetTripTrack(const std::vector<telemetry::GeoPoint>& points, unsigned serial) {
  m_nTripSerial = serial;
  m_tripScript = mapdlg::TripTrackScript(points);
  RunTripScript();
}

// The script is kept so a later page load can run it again.
void CMapDlg::SetEventMarkers(const std::vector<mapdlg::EventMark>& marks, uint64_t key) {
  m_nEventsKey = key;
  m_eventsScript = mapdlg::EventMarkersScript(marks);
  RunTripScript();
}

// Runs both kept scripts; the trip track goes first.
void CMapDlg::RunTripScript() {
  // Before the page is there the scripts wait for OnMapLoaded.
  if (!m_bOnline || !m_bMapPageShown || !m_pBrowser || m_pBrowser->GetReadyState() != 4) return;
  if (!m_tripScript.isEmpty()) ExecuteJScript(m_tripScript);
  if (!m_eventsScript.isEmpty()) ExecuteJScript(m_eventsScript);
}

void CMapDlg::OnSpeedContextMenu() {
  const telemetry::SpeedUnit unit = SpeedUnitSetting::Instance().Toggle();
  TRACE("speed unit %s\n", telemetry::SpeedUnitName(unit));
}

// Offline, the fix is stored but the shown position and speed become 0. m_bUpdatePosted takes
// PostMessage's result, so a failed post leaves it false and the next fix tries again.
void CMapDlg::SetGpsData(const GpsFixMessage* fix) {
  if (!fix) return;
  m_lastFix = *fix;
  double lat = 0.0, lon = 0.0, speed = 0.0;
  if (m_bOnline) {
    lat = fix->latitude;
    lon = fix->longitude;
    speed = fix->speed;
    // A fix that is no position on the earth is kept as none (0, 0), which the page does not draw.
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0)
      lat = lon = 0.0;
    if (!std::isfinite(speed)) speed = 0.0;
  }
  m_bLatSouth = lat < 0;
  m_bLonWest = lon < 0;
  const std::string la = mapdlg::FormatCoord(lat, 90.0);
  const std::string lo = mapdlg::FormatCoord(lon, 180.0);
  std::snprintf(m_szLat, sizeof m_szLat, "%s", la.c_str());
  std::snprintf(m_szLon, sizeof m_szLon, "%s", lo.c_str());
  m_dSpeed = speed;
  // A burst of fixes before the page caught up is drawn once, with the latest fix.
  if (!m_bUpdatePosted) m_bUpdatePosted = PostMessage(this, WM_USER_UPDATE_GPS_INFO, 0, 0);
}

// In follow mode refreshMap() runs at once through the posted message; otherwise the next update
// message runs it in place of a position update.
void CMapDlg::NotifyMovieFileChange() {
  if (m_bFollow) {
    TRACE("RequestReinit()\n");
    PostMessage(this, WM_USER_REINIT_MAP, 0, 0);
  } else {
    TRACE("RequestRefresh()\n");
    m_bRefreshPending = true;
  }
}

// Follow mode clears the page's overlays; both modes refresh on the next update message.
void CMapDlg::NotifyPositionJump() {
  if (m_bFollow) {
    TRACE("post WM_USER_CLEAR_OVERLAYS\n");
    PostMessage(this, WM_USER_CLEAR_OVERLAYS, 0, 0);
  }
  m_bRefreshPending = true;
}

// Ticks every 1000 ms into OnTimer.
void CMapDlg::EnableGpsTimer(bool on) {
  if (on)
    SetTimer(kMapConnectionTimerId, 1000);
  else
    KillTimer(kMapConnectionTimerId);
}

// Height 0 keeps the browser's aspect: a 600x400 browser at width 300 gives 200. The product is
// taken in 64 bits so large sizes do not overflow int.
QImage CMapDlg::GetMapImage(int width, int height) {
  if (!m_pBrowser || width <= 0) return QImage();
  if (height == 0 && m_pBrowser->width() > 0)
    height = static_cast<int>(static_cast<qint64>(m_pBrowser->height()) * width / m_pBrowser->width());
  return m_pBrowser->RenderImage(width, height);
}

LRESULT CMapDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_USER_UPDATE_GPS_INFO:
      // Cleared before handling, so a fix arriving afterwards posts a new update.
      m_bUpdatePosted = false;
      return OnUpdateGpsInfo(wParam, lParam);
    case WM_USER_REINIT_MAP:
      return OnReinitMap(wParam, lParam);
    case WM_USER_CLEAR_OVERLAYS:
      return OnClearOverlays(wParam, lParam);
    default:
      return CThemeDialog::WindowProc(msg, wParam, lParam);
  }
}

// Returns 1 when offline. A pending refresh takes this message's place, so the position is drawn
// with the next fix.
LRESULT CMapDlg::OnUpdateGpsInfo(WPARAM, LPARAM) {
  if (!IsConnected() || !m_bOnline) return 1;
  if (m_bRefreshPending) {
    TRACE("call RefreshGoogleMapScript()\n");
    ExecuteJScript("refreshMap()");
    m_bRefreshPending = false;
    return 0;
  }
  ExecuteJScript(mapdlg::UpdateScript(m_bFollow, m_bLatSouth, m_bLonWest, m_szLat, m_szLon));
  UpdateTexts();
  return 0;
}

LRESULT CMapDlg::OnReinitMap(WPARAM, LPARAM) {
  if (IsConnected()) {
    TRACE("call ReinitMapScript()\n");
    if (m_bOnline) ExecuteJScript("refreshMap()");
  }
  return 0;
}

LRESULT CMapDlg::OnClearOverlays(WPARAM, LPARAM) {
  if (m_bOnline && IsConnected()) {
    TRACE("call clearOverlays()\n");
    ExecuteJScript("clearOverlays()");
  }
  return 0;
}

// The hover and pressed colours are set only when a speed is shown.
void CMapDlg::UpdateTexts() {
  SetItemText(IDC_MAP_STATIC_LAT_VALUE, QString::fromStdString(mapdlg::DmsText(m_szLat, m_bLatSouth, 'N', 'S')));
  SetItemText(IDC_MAP_STATIC_LONG_VALUE, QString::fromStdString(mapdlg::DmsText(m_szLon, m_bLonWest, 'E', 'W')));
  if (auto speed = mapdlg::SpeedText(m_lastFix.speedUnit, m_dSpeed, SpeedUnitSetting::Instance().Unit())) {
    SetItemText(IDC_MAP_BTN_SPEED, QString::fromStdString(*speed));
    if (CThemeButton* button = GetThemeButton(IDC_MAP_BTN_SPEED)) {
      button->SetFontColorHover(0xD0D0D0);
      button->SetFontColorPressed(0x0077FF);
    }
  }
}

// Buttons are tried before statics because the speed read-out is a button.
void CMapDlg::SetItemText(int id, const QString& text) {
  if (CThemeButton* button = GetThemeButton(id))
    button->SetCaption(text);
  else if (CThemeStatic* st = GetThemeStatic(id))
    st->SetCaption(text);
}

QString CMapDlg::GetLatitudeText() const {
  CThemeStatic* st = GetThemeStatic(IDC_MAP_STATIC_LAT_VALUE);
  return st ? st->GetCaption() : QString();
}

QString CMapDlg::GetLongitudeText() const {
  CThemeStatic* st = GetThemeStatic(IDC_MAP_STATIC_LONG_VALUE);
  return st ? st->GetCaption() : QString();
}

QString CMapDlg::GetSpeedText() const {
  CThemeButton* button = GetThemeButton(IDC_MAP_BTN_SPEED);
  return button ? button->GetCaption() : QString();
}

// A missing image file leaves the button's current picture.
void CMapDlg::SetButtonPicture(int id, const char* picture) {
  CThemeButton* button = GetThemeButton(id);
  if (!button) return;
  const std::string path = m_strImageFolder + picture;
  if (QFileInfo::exists(QString::fromStdString(path))) button->SetBackImage(path);
}

void CMapDlg::LayoutAgain() { SetViewerPos(0, 0, width(), height()); }

// While offline, each tick lays out again (offline page, empty texts). Once the connection returns
// after being offline, the window hides. Other timer ids lay out again only when the browser
// exists.
void CMapDlg::OnTimer(UINT id) {
  if (id == kMapConnectionTimerId) {
    if (!IsConnected()) {
      LayoutAgain();
      m_bOnline = false;
    } else if (!m_bOnline) {
      hide();
    }
  } else if (m_pBrowser) {
    LayoutAgain();
  }
  CThemeDialog::OnTimer(id);
}

void CMapDlg::ToggleFullScreen() {
  if (isMaximized()) {
    showNormal();
    SetButtonPicture(IDC_MAP_BTN_FULL, "GPS_BTN_FULLSCREEN.bmp");
  } else {
    setUpdatesEnabled(false);
    showMaximized();
    setUpdatesEnabled(true);
    SetButtonPicture(IDC_MAP_BTN_FULL, "GPS_BTN_RETURNSCREEN.bmp");
  }
  LayoutAgain();
  // The page gets a size derived from the window rather than the browser's own geometry.
  if (m_bOnline) ExecuteJScript(mapdlg::ChangeScreenScript(width() - 5, height() - 89));
}

// The owner is told by a posted message, so it acts after this handler returns.
void CMapDlg::CloseMap() {
  emit gpsViewClosed();
  KillTimer(kMapConnectionTimerId);
  hide();
  PostMessage(m_pOwner, WM_COMMAND, ID_DELETE_MAP_DLG, 0);
}

void CMapDlg::OnCancel() { CloseMap(); }

bool CMapDlg::OnCommand(int id, int code) {
  switch (id) {
    case IDC_MAP_BTN_REPOS:
      // Follow mode picks updateMap1 over updateMap2 and makes file changes refresh the map at
      // once.
      m_bFollow = !m_bFollow;
      SetButtonPicture(IDC_MAP_BTN_REPOS, m_bFollow ? "GPS_BTN_REPOS.bmp" : "GPS_BTN_REPOS1.bmp");
      return true;
    case IDC_MAP_BTN_FULL:
      ToggleFullScreen();
      return true;
    case IDC_MAP_BTN_MIN:
      showMinimized();
      return true;
    case IDC_MAP_BTN_EXIT:
      CloseMap();
      return true;
    case IDC_MAP_BTN_SPEED:
    // Clicks on these are taken with no action.
    case IDC_MAP_STATIC_LAT:
      return true;
    default:
      return CThemeDialog::OnCommand(id, code);
  }
}

void CMapDlg::OnLButtonDown(const QPoint& pt) {
  CThemeDialog::OnLButtonDown(pt);
  TRACE("grip %d,%d\n", pt.x(), pt.y());
  // A maximized window is not dragged.
  if (!isMaximized()) BeginWindowDrag(pt);
}

// Snaps against the work area of the screen under the proposed centre, falling back to the
// window's screen, else an empty rect. draggedByUser is sent only when the snapped position
// differs from the current one.
void CMapDlg::OnMoving(QRect& proposed, const QPoint& cursorGlobal) {
  QScreen* screen = QGuiApplication::screenAt(proposed.center());
  if (!screen) screen = this->screen();
  const QRect workArea = screen ? screen->availableGeometry() : QRect();
  proposed = mapdlg::SnapMovingRect(proposed, cursorGlobal, m_ptGrab, workArea);
  if (proposed.topLeft() != pos()) emit draggedByUser();
}

// A resize tells the page its new size only while the map page is loaded; a loading page gets it
// from OnMapLoaded.
void CMapDlg::resizeEvent(QResizeEvent* event) {
  CThemeDialog::resizeEvent(event);
  if (!m_pBrowser) return;
  MoveBrowser(width(), height());
  if (m_bOnline && m_bMapPageShown && m_pBrowser->GetReadyState() == 4)
    ExecuteJScript(mapdlg::ChangeScreenScript(m_pBrowser->width(), m_pBrowser->height()));
}
