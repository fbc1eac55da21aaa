// The main window's trip concern (VelaPlayerDlg2Telemetry.cpp): the clips of the playing clip's trip,
// their positions read on the trip loader's thread, and the line they make on the map.
#pragma once

#include <string>
#include <vector>

#include "TripLoader.h"
#include "rules/TelemetryRules.h"

class CVelaPlayerDlg2;

class CTripOnMap {
 public:
  explicit CTripOnMap(CVelaPlayerDlg2& dlg) : m_dlg(dlg) {}
  CTripOnMap(const CTripOnMap&) = delete;
  CTripOnMap& operator=(const CTripOnMap&) = delete;

  void ClipStarted();
  void ClipStopped(bool full);
  void Tick();  // the first tick of a clip asks for the trip
  void Request();
  void OnLoaded(unsigned serial, std::vector<telemetry::GeoPoint> points);
  void Show();
  void Cancel();  // shutdown: a load under way finds no window

  // Read-outs.
  bool Requested() const { return m_bRequested != 0; }
  const std::vector<std::string>& Paths() const { return m_paths; }
  const std::vector<telemetry::GeoPoint>& Points() const { return m_points; }
  unsigned Serial() const { return m_nSerial; }
  unsigned PointsSerial() const { return m_nPointsSerial; }

 private:
  CVelaPlayerDlg2& m_dlg;
  unsigned m_nSerial = 0;        // counts clip starts for the trip
  int m_bRequested = 0;
  std::vector<std::string> m_paths;  // the trip's clips, in start order
  std::vector<telemetry::GeoPoint> m_points;
  unsigned m_nPointsSerial = 0;  // the trip m_points belong to, 0 none
  CTripLoader m_loader;
};
