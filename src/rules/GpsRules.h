// The main window's GPS decisions: reading the camera's SEI unit, following the stored track by play
// position, impact and event markers on the seek bar, the no-GPS timer, the map health check and the
// GPS View button. Plain values in, plain values out; the window applies the results.
#pragma once

#include <QRect>
#include <cstdint>
#include <optional>
#include <string>

#include "ffplay/GpsFixMessage.h"
#include "ffplay/ISimpleParser.h"
#include "rules/ImpactRule.h"

namespace gpsrules {

// ---- SEI user data -------------------------------------------------------------------------------

// The window copies at most this much of one unit (the engine never keeps more).
constexpr int kSeiCopyMax = 256;
// Byte 1 of the unit: payload size; the camera's block starts after type, size and a 16-byte id.
constexpr int kSeiPayloadSizeByte = 1;
constexpr int kSeiFixOffset = 18;

struct SeiUnit {
  GpsFixMessage block;  // bytes past the copy read as zero
  bool usableFix = false;
  double gx = 0.0, gy = 0.0, gz = 0.0;
};

// One copied unit of n bytes. Nothing when n <= 0, when the unit is known to hold something else
// (libx264's settings, Tesla's records), or when the unit is shorter than the payload it announces (type and size bytes plus the payload do not fit in the copy); a copy at the 256-byte cap
// counts as complete. Never reads past data[min(n, 256) - 1]. A block cut short by its unit is no fix
// when it ends before the speed, and has G values 0 when it ends before the last of them or when they
// are not plausible.
std::optional<SeiUnit> ReadSeiUnit(const uint8_t* data, int n);

// ---- fixes -----------------------------------------------------------------------------------------

// Latitude and longitude that can be put on a map: finite, |lat| <= 90, |lon| <= 180.
bool UsableCoordinates(double latitude, double longitude);

// A camera block is a fix for the map when byte 1 is 1 and its coordinates are usable.
bool IsUsableFix(const GpsFixMessage& fix);

// The block handed to the map for a stored record: zeroed, hasFix 1, km/h, latitude, longitude and
// speed (a speed that is not finite or negative becomes 0). Nothing for a record that is not usable
// ('A', RMC) or whose coordinates are not.
std::optional<GpsFixMessage> FixFromRecord(const GpsRecord& record);

// The record that belongs to the play position: (int)(progress x frameCount), kept inside the track
// (progress 1.0 at the very end gives the last record). -1 when there is no track or no position
// (negative or not a number: the player is gone).
int TrackIndex(double progress, int frameCount);

// ---- impact markers --------------------------------------------------------------------------------

// kImpactThreshold, PlausibleG and IsImpact live in rules/ImpactRule.h.
constexpr int kImpactMarkerSlots = 32;

// What one more impact does to set 2: the running counter goes up; when it leaves 1..31 the set is
// destroyed and the counter starts again at 0. The new marker takes slot `slot`.
struct ImpactStep {
  bool clearSet = false;
  int slot = 0;     // 0..31
  int counter = 0;  // the counter afterwards
};
ImpactStep NextImpact(int counter);

// x on the seek slider of an impact at thumb position `thumbPx` on a slider `sliderWidth` wide: the
// start of its 1/32 bucket (k x width / 32 with k x width / 32 <= thumb < (k + 1) x width / 32),
// k kept in 0..31. 0 for a slider without width.
int ImpactMarkerX(int thumbPx, int sliderWidth);

// ---- event marker ----------------------------------------------------------------------------------

constexpr int kEventTimeMax = 62235;
constexpr int kMarkerLeftOffset = 145;  // slider x offset of a marker in the window
constexpr int kMarkerWidth = 17;
constexpr int kMarkerHeight = 20;
constexpr int kMarkerTopFromBottom = 88;

// x on the seek slider of the event at `eventTime` seconds of a clip `clipLength` seconds long:
// eventTime x width / whole seconds. Nothing for an event time of 0, below 0 or above 62235, a clip
// shorter than one second (or not a number), or an event after the clip's end (it would sit past the
// slider, over other controls).
std::optional<int> EventMarkerX(int eventTime, int sliderWidth, double clipLength);

// The marker window for slider x `x` in a client area `clientHeight` high:
// (x + 145, H - 88) to (x + 162, H - 68).
QRect MarkerRect(int x, int clientHeight);

// The first G-sensor sample with an event time, as the event marker takes it; 0 when none.
int FirstEventTime(const GSensorSample* samples, int count);

// Whether a clip of this folder kind carries an event time ("EVGS", "EVSW").
bool IsEventKind(const char* kind);

// ---- timers ----------------------------------------------------------------------------------------

constexpr unsigned kNoGpsTimerId = 1003;
constexpr int kNoGpsAtStartMs = 4000;
constexpr int kNoGpsAfterResumeMs = 1200;
inline int NoGpsPeriodMs(bool afterResume) { return afterResume ? kNoGpsAfterResumeMs : kNoGpsAtStartMs; }

// ---- map health check --------------------------------------------------------------------------------

// A flapping connection may recreate the map once after each clip start, otherwise once per 10 s.
constexpr int64_t kMapRecreateMinGapMs = 10000;

struct MapHealth {
  bool online = false;           // the internet is reachable now
  bool gpsView = false;          // the GPS view is live
  bool mapExists = false;
  bool mapOnline = false;        // the map window has its page (made, or last laid out, online)
  bool mapVisible = false;
  bool recreatedThisClip = false;  // a recreation since the current clip started
  int64_t msSinceRecreate = -1;  // since the last recreation, -1 never
};

enum class MapHealthAction { None, Recreate };

// Every tick while playing: a map made offline (or hidden by its own connection watch) is replaced by
// one made online, when the limit allows. Playback is not touched.
MapHealthAction CheckMapHealth(const MapHealth& s);

// ---- GPS View button ----------------------------------------------------------------------------------

struct GpsViewToggle {
  bool gpsPopup = false;
  bool gpsView = false;
  bool closeMap = false;
  const char* notice = "";    // "GPS View : ON" / "GPS View : OFF"
  const char* iniValue = "";  // GpsPopup in info.ini
};
GpsViewToggle ToggleGpsView(bool gpsPopup);

// Whether the browser engine would refuse to start, ending the whole process with it: run by the
// superuser with its sandbox on. The sandbox is off when QTWEBENGINE_DISABLE_SANDBOX is set, or when
// "--no-sandbox" is among the engine's flags (QTWEBENGINE_CHROMIUM_FLAGS and the program's
// arguments, given here as one text).
bool EngineRefusesToStart(bool superuser, bool disableSandboxSet, const std::string& engineFlags);

// The map window's top-left corner in screen coordinates: its top-right corner on the main window's
// client top-right corner (clientRight is exclusive: x + width).
inline int MapLeft(int clientRight, int mapWidth) { return clientRight - mapWidth; }

}  // namespace gpsrules
