/*
 * Keeps one process-wide speed unit in step with info.ini in the profile folder. Unit reads the
 * file lazily on first use, SetUnit and Toggle write it back, and Reload rereads it. The changed
 * signal is emitted only when an already known value really changes.
 */
#include "SpeedUnitSetting.h"

#include <string>

#include "platform/Profile.h"

namespace {
constexpr const char* kSection = "Environment";
constexpr const char* kKey = "SpeedUnit";
}  // namespace

SpeedUnitSetting& SpeedUnitSetting::Instance() {
  static SpeedUnitSetting* setting = new SpeedUnitSetting;  // lives as long as the process
  return *setting;
}

void SpeedUnitSetting::Reload() {
  std::string value;
  ReadIniString(GetIniFolder() + "info.ini", kSection, kKey, value);
  const telemetry::SpeedUnit unit = telemetry::SpeedUnitFromProfile(value);
  // The first load never emits, because there was no earlier value for windows to compare against.
  const bool differs = m_loaded && unit != m_unit;
  m_unit = unit;
  m_loaded = true;
  if (differs) emit changed(static_cast<int>(m_unit));
}

telemetry::SpeedUnit SpeedUnitSetting::Unit() {
  if (!m_loaded) Reload();
  return m_unit;
}

void SpeedUnitSetting::SetUnit(telemetry::SpeedUnit unit) {
  const bool differs = Unit() != unit;
  m_unit = unit;
  WriteIniString(GetIniFolder() + "info.ini", kSection, kKey, telemetry::SpeedUnitName(unit));
  if (differs) emit changed(static_cast<int>(unit));
}

telemetry::SpeedUnit SpeedUnitSetting::Toggle() {
  SetUnit(telemetry::OtherSpeedUnit(Unit()));
  return m_unit;
}
