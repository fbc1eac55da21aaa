// The telemetry graph in the panel's 300 x 300 area: speed and G-force over the whole clip, the
// event moment and the impacts, the play position, a read-out of the values there, a switch
// between the three G axes and their magnitude, and the GPS export button.
//
// The plot is drawn by telemetry::RenderPlot once per clip (and when its scales or options change),
// later samples on top of it; a position update only copies the plot into the shown frame and draws
// the position line and the read-out, allocating nothing.
#pragma once

#include <QImage>
#include <QWidget>

#include "cameras/Track.h"
#include "rules/TelemetryRules.h"

class QToolButton;

class CTelemetryGraph : public QWidget {
  Q_OBJECT
 public:
  explicit CTelemetryGraph(QWidget* parent);

  void SetStyle(const telemetry::GraphStyle& style);
  const telemetry::GraphStyle& Style() const { return m_style; }
  void SetUnit(telemetry::SpeedUnit unit);
  telemetry::SpeedUnit Unit() const { return m_unit; }
  void SetMagnitude(bool magnitude);
  bool IsMagnitude() const { return m_magnitude; }

  // The series shown. Change it, then call DataChanged: `replaced` for a new series, false when
  // samples were only added (they are drawn on top at the next position update).
  telemetry::Series& Data() { return m_series; }
  const telemetry::Series& Data() const { return m_series; }
  void DataChanged(bool replaced);
  // An empty series for a clip of `length` seconds.
  void Reset(double length);

  // Tesla's drive states of the clip, shown as a line of read-outs under the plots (null: none). The
  // list must live as long as it is set.
  void SetDriveStates(const std::vector<cameras::DriveState>* states);

  // The play position (seconds): the frame is composed and repainted.
  void SetPosition(double seconds);
  double Position() const { return m_position; }
  bool IsDragging() const { return m_dragging; }

  // What the control shows (tests): the plot with the position line and the read-out.
  const QImage& Frame() const { return m_frame; }
  const QImage& Plot() const { return m_plot; }
  QToolButton* ToggleButton() const { return m_pToggle; }
  QToolButton* ExportButton() const { return m_pExport; }

 signals:
  // A click or a drag ended on the plots at this time of the clip.
  void seekRequested(double seconds);
  void exportRequested();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void RenderAll();
  void DrawLabels();
  void BuildGlyphs();
  void Compose();
  void DrawText(const char* text, int x, int y, QRgb color);
  void StyleButtons();
  double TimeAt(int x) const;

  telemetry::Series m_series;
  telemetry::GraphStyle m_style;
  telemetry::SpeedUnit m_unit = telemetry::SpeedUnit::Kmh;
  bool m_magnitude = false;
  QImage m_plot;   // the plot with its labels, Format_RGB32
  QImage m_frame;  // what is shown
  telemetry::PlotState m_state;
  bool m_needsRender = true;  // scales, options, size or series changed
  bool m_grown = false;       // samples added since the last drawing
  double m_position = 0;
  const std::vector<cameras::DriveState>* m_drive = nullptr;
  bool m_dragging = false;
  double m_dragTime = 0;

  // The read-out's characters, drawn once with the theme's font: white coverage per glyph.
  QImage m_glyphs;
  int m_glyphX[128] = {};
  int m_glyphW[128] = {};
  int m_glyphAscent = 0;

  QToolButton* m_pToggle = nullptr;
  QToolButton* m_pExport = nullptr;
};
