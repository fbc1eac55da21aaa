// The GPS map window: a small themed window ("DlgGps") with the map page in a browser, the position
// in degrees, minutes and seconds, and the speed. The main window creates it on the first fix of a
// clip, feeds it every fix and tells it when a clip starts or the position jumps; the window talks
// to the page only through short script calls built from formatted numbers.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ThemeClass/ThemeDialog.h"
#include "UserMessages.h"
#include "ffplay/GpsFixMessage.h"
#include "rules/TelemetryRules.h"

class CGoogle_map;

// Dialog template and its items.
constexpr int IDD_MAP_DLG = 145;
constexpr int IDC_MAP_BTN_EXIT = 1000;
constexpr int IDC_MAP_BTN_MIN = 1001;
constexpr int IDC_MAP_BTN_FULL = 1045;
constexpr int IDC_MAP_BTN_REPOS = 1067;
constexpr int IDC_MAP_BTN_SPEED = 1068;
constexpr int IDC_MAP_STATIC_LAT = 1069;
constexpr int IDC_MAP_STATIC_LONG = 1070;
constexpr int IDC_MAP_STATIC_TITLE = 1074;
constexpr int IDC_MAP_STATIC_LAT_VALUE = 1077;
constexpr int IDC_MAP_STATIC_LONG_VALUE = 1084;
constexpr int IDC_MAP_BROWSER = 1010;
constexpr UINT kMapConnectionTimerId = 20;

// The pure rules of the window, kept apart so tests call them directly.
namespace mapdlg {

// A fix's coordinate as the window keeps it: the absolute value printed with "%lf" (six decimals)
// and a '.' separator whatever the locale. Values that are no coordinate (not finite, or beyond
// 90 degrees of latitude / 180 of longitude) are kept as 0, which the page does not draw.
std::string FormatCoord(double value, double limit);

// The script for one fix: updateMap1 (follow) or updateMap2, a leading '-' for south and west.
// An empty text stands for "0.0".
QString UpdateScript(bool follow, bool south, bool west, const std::string& lat, const std::string& lon);

// "%d %d'%.2lf\" N": whole degrees, whole minutes, seconds with two decimals ('.' always) and the
// hemisphere letter (`negative` picks negLetter).
std::string DmsText(const std::string& value, bool negative, char posLetter, char negLetter);

// "         %d km/h" (nine blanks): unit 0 = km/h as it is, 1 = miles per hour converted to km/h;
// nothing for other units (the text stays as it was). With the display unit mph: "         %d mph",
// converted from the recorded unit directly.
std::optional<std::string> SpeedText(int speedUnit, double speed,
                                     telemetry::SpeedUnit display = telemetry::SpeedUnit::Kmh);

// "setTripTrack([[lat,lon],...])" with six decimals and '.' whatever the locale, null where the
// line breaks; an empty list removes the trip's line.
QString TripTrackScript(const std::vector<telemetry::GeoPoint>& points);

// An event's marker on the map: its position and a short label (letters, digits, blanks and
// ".,:/-+" only; other characters are left out).
struct EventMark {
  double lat = 0, lon = 0;
  std::string label;
};
// "setEventMarkers([[lat,lon,\"label\"],...])" with six decimals and '.' whatever the locale; marks that
// are no position are left out; an empty list removes the markers.
QString EventMarkersScript(const std::vector<EventMark>& marks);

// "change_screen('%d', '%d')".
QString ChangeScreenScript(int width, int height);

// A window rectangle proposed while dragging, kept at the grip and snapped to the work area: when
// the cursor's offset from the left (top) edge differs from the grip's by more than 20 pixels the
// rectangle is shifted back under the cursor, then each edge within 20 pixels (strictly) of the
// same edge of the work area snaps onto it, moving the whole rectangle. Right and bottom edges
// are exclusive (x + width, y + height).
QRect SnapMovingRect(const QRect& proposed, const QPoint& cursor, const QPoint& grip, const QRect& workArea);

}  // namespace mapdlg

class CMapDlg : public CThemeDialog {
  Q_OBJECT
 public:
  explicit CMapDlg(QWidget* owner);
  ~CMapDlg() override;

  // Builds the window from template 145 and the theme section "DlgGps".
  BOOL Create();

  // Places the browser in the client area given (only right and bottom count), creating it and
  // opening the map page or the offline page by the connection test.
  void SetViewerPos(int left, int top, int right, int bottom);
  void SetGpsData(const GpsFixMessage* fix);
  void NotifyMovieFileChange();
  void NotifyPositionJump();
  void EnableGpsTimer(bool on);
  // The whole trip's track under the clip's own, drawn now or as soon as the page is ready; an
  // empty list removes it. `serial` names the trip for TripSerial.
  void SetTripTrack(const std::vector<telemetry::GeoPoint>& points, unsigned serial);
  unsigned TripSerial() const { return m_nTripSerial; }
  // The events of the playing trip as markers on its track, drawn now or once the page is ready;
  // an empty list removes them. `key` names what was handed over for EventsKey (0: nothing yet).
  void SetEventMarkers(const std::vector<mapdlg::EventMark>& marks, uint64_t key);
  uint64_t EventsKey() const { return m_nEventsKey; }
  // The map as a width x height 32-bit picture the caller owns; height 0 keeps the browser's aspect
  // ratio. Null without a browser.
  QImage GetMapImage(int width, int height);
  // Runs "try {script;} catch (e) {}" in the page once it has loaded; false otherwise.
  virtual bool ExecuteJScript(const QString& script);

  bool IsOnline() const { return m_bOnline; }
  bool IsFollowing() const { return m_bFollow; }
  bool IsRefreshPending() const { return m_bRefreshPending; }
  CGoogle_map* GetBrowser() const { return m_pBrowser; }
  QString GetLatitudeText() const;
  QString GetLongitudeText() const;
  QString GetSpeedText() const;

 signals:
  // The close button was pressed: the main window stops reopening the map for this clip.
  void gpsViewClosed();
  // The user began moving the window by dragging it.
  void draggedByUser();

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool OnCommand(int id, int code) override;
  void OnTimer(UINT id) override;
  void OnLButtonDown(const QPoint& pt) override;
  void OnMoving(QRect& proposed, const QPoint& cursorGlobal) override;
  void resizeEvent(QResizeEvent* event) override;
  // Escape closes the map like its close button; Enter does nothing.
  void OnCancel() override;
  void OnOK() override {}

  // The connected-state test (platform/Connectivity).
  virtual bool IsConnected();

  LRESULT OnUpdateGpsInfo(WPARAM, LPARAM);
  LRESULT OnReinitMap(WPARAM, LPARAM);
  LRESULT OnClearOverlays(WPARAM, LPARAM);

 private:
  void MoveBrowser(int right, int bottom);
  void ShowOfflinePage();
  void UpdateTexts();
  void SetItemText(int id, const QString& text);
  void SetButtonPicture(int id, const char* picture);
  void OnMapLoaded(int readyState);
  void LayoutAgain();
  void ToggleFullScreen();
  void CloseMap();
  void OnSpeedContextMenu();
  void RunTripScript();

  CGoogle_map* m_pBrowser = nullptr;
  GpsFixMessage m_lastFix{};
  char m_szLat[50] = "0.0";
  char m_szLon[50] = "0.0";
  bool m_bLatSouth = false;
  bool m_bLonWest = false;
  double m_dSpeed = 0.0;
  bool m_bOnline = false;
  bool m_bFollow = true;
  bool m_bRefreshPending = false;
  bool m_bUpdatePosted = false;  // one page update waits at a time; it draws the latest fix
  bool m_bMapPageShown = false;
  QUrl m_mapUrl;
  QString m_tripScript;        // the last trip handed over, run again when the page (re)loads
  unsigned m_nTripSerial = 0;
  QString m_eventsScript;      // the last event markers, run again when the page (re)loads
  uint64_t m_nEventsKey = 0;
};
