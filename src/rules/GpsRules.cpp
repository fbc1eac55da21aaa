#include "rules/GpsRules.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "ffplay/SeiUserDataKind.h"

namespace gpsrules {

namespace {
constexpr int kSeiFixThroughSpeed = static_cast<int>(offsetof(GpsFixMessage, speed) + sizeof(double));
}  // namespace

std::optional<SeiUnit> ReadSeiUnit(const uint8_t* data, int n) {
  if (!data || n <= 0) return std::nullopt;
  const int count = n < kSeiCopyMax ? n : kSeiCopyMax;
  if (count <= kSeiPayloadSizeByte) return std::nullopt;
  // The engine cuts a unit at 256 bytes, so a full copy is as complete as it gets.
  const int announced = 2 + data[kSeiPayloadSizeByte];
  if (count < kSeiCopyMax && announced > count) return std::nullopt;
  // Units known to be something else: libx264's settings text (read as doubles it made a huge G, an
  // impact at 0 s of every clip it encoded) and Tesla's records, which the clip's reader takes.
  if (ClassifySeiUserData(data, static_cast<size_t>(count)) != SeiUserDataKind::CameraBlock) return std::nullopt;
  SeiUnit unit;
  const int blockBytes = count > kSeiFixOffset ? count - kSeiFixOffset : 0;
  if (blockBytes > 0) unit.block = GpsFixMessage::FromBytes(data + kSeiFixOffset, static_cast<size_t>(blockBytes));
  // A field cut by the end of the unit is not there: a fix needs everything up to the speed, the
  // G values need the whole block.
  unit.usableFix = blockBytes >= kSeiFixThroughSpeed && IsUsableFix(unit.block);
  if (blockBytes >= static_cast<int>(sizeof(GpsFixMessage)) && PlausibleG(unit.block.gx, unit.block.gy, unit.block.gz)) {
    unit.gx = unit.block.gx;
    unit.gy = unit.block.gy;
    unit.gz = unit.block.gz;
  }
  return unit;
}

bool UsableCoordinates(double latitude, double longitude) {
  return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
         std::fabs(longitude) <= 180.0;
}

bool IsUsableFix(const GpsFixMessage& fix) {
  return fix.hasFix == 1 && UsableCoordinates(fix.latitude, fix.longitude);
}

std::optional<GpsFixMessage> FixFromRecord(const GpsRecord& record) {
  if (!record.Usable() || !UsableCoordinates(record.latitude, record.longitude)) return std::nullopt;
  GpsFixMessage fix = GpsFixMessage::FromRecord(record);
  if (!std::isfinite(fix.speed) || fix.speed < 0.0) fix.speed = 0.0;
  return fix;
}

int TrackIndex(double progress, int frameCount) {
  if (frameCount <= 0 || !(progress >= 0.0)) return -1;  // also NaN
  const double index = progress * frameCount;
  if (index >= frameCount) return frameCount - 1;
  return static_cast<int>(index);
}

ImpactStep NextImpact(int counter) {
  ImpactStep step;
  const int next = counter + 1;
  if (counter < 0 || next > kImpactMarkerSlots - 1) {
    step.clearSet = true;
    step.counter = 0;
    step.slot = 0;
  } else {
    step.counter = next;
    step.slot = next;
  }
  return step;
}

int ImpactMarkerX(int thumbPx, int sliderWidth) {
  if (sliderWidth <= 0) return 0;
  if (thumbPx < 0) thumbPx = 0;
  // k = largest k with k x width / 32 <= thumb, in integers.
  int64_t k = static_cast<int64_t>(thumbPx) * kImpactMarkerSlots / sliderWidth;
  if (k > kImpactMarkerSlots - 1) k = kImpactMarkerSlots - 1;
  return static_cast<int>(k * sliderWidth / kImpactMarkerSlots);
}

std::optional<int> EventMarkerX(int eventTime, int sliderWidth, double clipLength) {
  if (eventTime <= 0 || eventTime > kEventTimeMax || sliderWidth < 0) return std::nullopt;
  if (!(clipLength >= 1.0) || clipLength > 1e9) return std::nullopt;
  const int64_t seconds = static_cast<int64_t>(clipLength);
  if (eventTime > seconds) return std::nullopt;
  return static_cast<int>(static_cast<int64_t>(eventTime) * sliderWidth / seconds);
}

QRect MarkerRect(int x, int clientHeight) {
  return QRect(x + kMarkerLeftOffset, clientHeight - kMarkerTopFromBottom, kMarkerWidth, kMarkerHeight);
}

int FirstEventTime(const GSensorSample* samples, int count) {
  if (!samples) return 0;
  for (int i = 0; i < count; ++i)
    if (samples[i].eventTime != 0) return samples[i].eventTime;
  return 0;
}

bool IsEventKind(const char* kind) {
  return kind && (std::strcmp(kind, "EVGS") == 0 || std::strcmp(kind, "EVSW") == 0);
}

MapHealthAction CheckMapHealth(const MapHealth& s) {
  if (!s.online || !s.gpsView || !s.mapExists) return MapHealthAction::None;
  if (s.mapOnline && s.mapVisible) return MapHealthAction::None;
  const bool allowed = !s.recreatedThisClip || s.msSinceRecreate < 0 || s.msSinceRecreate >= kMapRecreateMinGapMs;
  return allowed ? MapHealthAction::Recreate : MapHealthAction::None;
}

bool EngineRefusesToStart(bool superuser, bool disableSandboxSet, const std::string& engineFlags) {
  if (!superuser || disableSandboxSet) return false;
  // A whole word: "--no-sandbox" alone, not a prefix of another switch.
  for (size_t at = engineFlags.find("--no-sandbox"); at != std::string::npos;
       at = engineFlags.find("--no-sandbox", at + 1)) {
    const size_t end = at + std::strlen("--no-sandbox");
    const bool startsWord = at == 0 || engineFlags[at - 1] == ' ';
    const bool endsWord = end == engineFlags.size() || engineFlags[end] == ' ' || engineFlags[end] == '=';
    if (startsWord && endsWord) return false;
  }
  return true;
}

GpsViewToggle ToggleGpsView(bool gpsPopup) {
  GpsViewToggle t;
  if (!gpsPopup) {
    t.gpsPopup = t.gpsView = true;
    t.notice = "GPS View : ON";
    t.iniValue = "1";
  } else {
    t.closeMap = true;
    t.notice = "GPS View : OFF";
    t.iniValue = "0";
  }
  return t;
}

}  // namespace gpsrules
