// The speed unit of the viewer's read-outs: info.ini [Environment] SpeedUnit, "km/h" (default) or
// "mph". One setting for the process: read once, written when the user switches it, and announced
// to every window that shows a speed.
#pragma once

#include <QObject>

#include "rules/TelemetryRules.h"

class SpeedUnitSetting : public QObject {
  Q_OBJECT
 public:
  static SpeedUnitSetting& Instance();

  // The unit; the profile is read the first time.
  telemetry::SpeedUnit Unit();
  // Makes `unit` the setting: writes the profile and tells the windows (only when it changes).
  void SetUnit(telemetry::SpeedUnit unit);
  // The other unit; returns it.
  telemetry::SpeedUnit Toggle();
  // Reads the profile again (a window starting up, a test with another profile).
  void Reload();

 signals:
  void changed(int unit);  // a telemetry::SpeedUnit

 private:
  SpeedUnitSetting() = default;
  bool m_loaded = false;
  telemetry::SpeedUnit m_unit = telemetry::SpeedUnit::Kmh;
};
