/*
 * Draws the speed and G-force graph in two layers. m_plot holds a full render of the series with
 * axis labels and legend, and m_frame is a copy of it with the position line and a text read-out
 * on top. The setters set m_needsRender, and DataChanged sets either that flag or m_grown for an
 * incremental ExtendPlot; Compose resolves these flags before it builds the frame. SetPosition,
 * drags and paintEvent all go through Compose. The read-out uses a glyph atlas built once per
 * style, and a left drag below the header ends in seekRequested.
 */
#include "TelemetryGraph.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>
#include <cstdio>

#include "ThemeClass/ThemePaint.h"
#include "rules/CameraTelemetry.h"

using namespace telemetry;

namespace {

// Both tool buttons share this size and sit at the top right: export is rightmost, and the toggle
// sits to its left with a 3-pixel gap.
constexpr int kButtonW = 38, kButtonH = 18;
// Start of the speed read-out; the G value is drawn 96 pixels further right on the same baseline.
constexpr int kReadoutX = 6, kReadoutBaseline = 15;

QColor Color(QRgb c) { return QColor::fromRgb(c); }

// "m:ss" (or "h:mm:ss") of whole seconds.
QString TimeText(double seconds) {
  // Negative, NaN and infinite times show as 0:00, and fractions are truncated, so 59.9 s gives
  // 0:59.
  const long s = std::isfinite(seconds) && seconds > 0 ? static_cast<long>(seconds) : 0;
  // Example: 3725 s gives 1:02:05.
  if (s >= 3600) return QString::asprintf("%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return QString::asprintf("%ld:%02ld", s / 60, s % 60);
}

// Four significant digits, so a scale top of 120 prints as 120 and 1.5 as 1.5.
QString Number(double v) { return QString::number(v, 'g', 4); }

}  // namespace

CTelemetryGraph::CTelemetryGraph(QWidget* parent) : QWidget(parent) {
  // paintEvent itself draws the frame or fills with the back colour, so Qt does not erase the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::PointingHandCursor);
  setObjectName(QStringLiteral("TelemetryGraph"));
  m_pToggle = new QToolButton(this);
  m_pToggle->setObjectName(QStringLiteral("TelemetryToggle"));
  m_pToggle->setToolTip(tr("G-force: three axes or magnitude"));
  // The buttons override the widget's hand cursor, and NoFocus keeps clicks on them from taking
  // keyboard focus.
  m_pToggle->setCursor(Qt::ArrowCursor);
  m_pToggle->setFocusPolicy(Qt::NoFocus);
  // SetMagnitude also relabels this button through StyleButtons.
  connect(m_pToggle, &QToolButton::clicked, this, [this] { SetMagnitude(!m_magnitude); });
  m_pExport = new QToolButton(this);
  m_pExport->setObjectName(QStringLiteral("TelemetryExport"));
  m_pExport->setText(QStringLiteral("GPX"));
  m_pExport->setToolTip(tr("Save the GPS track (Ctrl+E)"));
  m_pExport->setCursor(Qt::ArrowCursor);
  m_pExport->setFocusPolicy(Qt::NoFocus);
  connect(m_pExport, &QToolButton::clicked, this, [this] { emit exportRequested(); });
  StyleButtons();
  // resizeEvent then places the buttons for this width and forces a full render.
  resize(300, 300);
}

void CTelemetryGraph::SetStyle(const GraphStyle& style) {
  m_style = style;
  // A null atlas makes Compose rebuild the glyphs with the new font size.
  m_glyphs = QImage();
  m_needsRender = true;
  StyleButtons();
  // m_needsRender is set, so SetPosition always composes and repaints here, even when the widget
  // is hidden.
  SetPosition(m_position);
}

void CTelemetryGraph::SetUnit(SpeedUnit unit) {
  // Same unit: the scales and labels stay as they are, so nothing is redrawn.
  if (unit == m_unit) return;
  m_unit = unit;
  m_needsRender = true;
  SetPosition(m_position);
}

void CTelemetryGraph::SetMagnitude(bool magnitude) {
  m_magnitude = magnitude;
  m_needsRender = true;
  StyleButtons();
  SetPosition(m_position);
}

void CTelemetryGraph::DataChanged(bool replaced) {
  // Nothing is repainted here. A replaced series gets a full render, while added samples only set
  // m_grown so that the next Compose can try ExtendPlot.
  if (replaced)
    m_needsRender = true;
  else
    m_grown = true;
}

void CTelemetryGraph::Reset(double length) {
  m_series.Clear();
  // Non-positive or non-finite lengths become 0, and mousePressEvent then refuses to start a drag.
  m_series.length = std::isfinite(length) && length > 0 ? length : 0;
  m_position = 0;
  // A drag begun on the old clip is dropped, so its time is neither shown nor sent as a seek.
  m_dragging = false;
  m_needsRender = true;
}

void CTelemetryGraph::StyleButtons() {
  m_pToggle->setText(m_magnitude ? QStringLiteral("|G|") : QStringLiteral("XYZ"));
  const QString sheet = QStringLiteral(
                            "QToolButton { background: %1; color: %2; border: 1px solid %3; padding: 0px; }"
                            "QToolButton:hover { color: %4; }")
                            .arg(Color(m_style.plotBack).name(), Color(m_style.text).name(), Color(m_style.grid).name(),
                                 Color(m_style.position).name());
  QFont font = ThemeFont(m_style.fontSize, m_style.fontBold);
  for (QToolButton* b : {m_pToggle, m_pExport}) {
    b->setStyleSheet(sheet);
    b->setFont(font);
  }
  // StyleButtons runs from the constructor before resize(300, 300), so a zero width falls back to
  // that size.
  const int w = width() > 0 ? width() : 300;
  m_pExport->setGeometry(w - kButtonW - 3, 2, kButtonW, kButtonH);
  m_pToggle->setGeometry(w - 2 * kButtonW - 6, 2, kButtonW, kButtonH);
}

void CTelemetryGraph::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  StyleButtons();
  m_needsRender = true;
  SetPosition(m_position);
}

// ---- drawing ----------------------------------------------------------------------------------------

void CTelemetryGraph::RenderAll() {
  // With no area there is nothing to render; the flags stay set so the next Compose tries again.
  if (width() <= 0 || height() <= 0) return;
  // The image is reallocated only when the size changes; otherwise RenderPlot draws into the
  // existing one.
  if (m_plot.size() != size()) m_plot = QImage(size(), QImage::Format_RGB32);
  // RenderPlot fills m_state, and DrawLabels reads its scales next, so this order matters.
  RenderPlot(m_series, m_style, m_unit, m_magnitude, &m_plot, &m_state);
  DrawLabels();
  m_needsRender = false;
  // A full render includes every sample, so any pending growth is consumed as well.
  m_grown = false;
}

void CTelemetryGraph::DrawLabels() {
  const GraphLayout l = LayoutFor(m_plot.width(), m_plot.height());
  QPainter p(&m_plot);
  p.setFont(ThemeFont(m_style.fontSize, m_style.fontBold));
  const QFontMetrics fm = p.fontMetrics();
  // Labels are centred on their y by shifting them up half the ascent.
  const int half = fm.ascent() / 2;
  p.setPen(Color(m_style.text));
  auto left = [&](const QString& text, int y) {
    // Each axis label is right-aligned in the strip left of the speed plot, 3 pixels clear of it.
    const QRect r(0, y - half - 2, l.speedPlot.left() - 3, fm.height());
    p.drawText(r, Qt::AlignRight | Qt::AlignTop, text);
  };
  const Scales& sc = m_state.scales;
  // Three speed ticks at zero, half and full scale: a speedTop of 120 gives 0, 60 and 120.
  for (double f : {0.0, 0.5, 1.0}) left(Number(f * sc.speedTop), YForSpeed(l, f * sc.speedTop, sc.speedTop));
  // Magnitude runs from 0 to gRange; the three-axis view is symmetric, with +, 0 and - labels.
  if (m_magnitude) {
    left(QStringLiteral("0"), YForG(l, 0, sc.gRange, true));
    left(Number(sc.gRange) + QLatin1Char('g'), YForG(l, sc.gRange, sc.gRange, true));
  } else {
    left(QStringLiteral("+") + Number(sc.gRange) + QLatin1Char('g'), YForG(l, sc.gRange, sc.gRange, false));
    left(QStringLiteral("0"), YForG(l, 0, sc.gRange, false));
    left(QStringLiteral("-") + Number(sc.gRange) + QLatin1Char('g'), YForG(l, -sc.gRange, sc.gRange, false));
  }
  // Between the plots: what each line is.
  const int legendY = l.speedPlot.bottom() + 2;
  int x = l.speedPlot.left();
  auto legend = [&](const QString& text, QRgb color) {
    p.setPen(Color(color));
    // Each legend entry starts after the previous one's text width plus 8 pixels, in the gap
    // between the two plots.
    p.drawText(QRect(x, legendY, 200, l.gPlot.top() - legendY), Qt::AlignLeft | Qt::AlignVCenter, text);
    x += fm.horizontalAdvance(text) + 8;
  };
  legend(QString::fromLatin1(SpeedUnitName(m_unit)), m_style.speed);
  if (m_magnitude) {
    legend(QStringLiteral("|G|"), m_style.gMagnitude);
  } else {
    legend(QStringLiteral("X"), m_style.gx);
    legend(QStringLiteral("Y"), m_style.gy);
    legend(QStringLiteral("Z"), m_style.gz);
  }
  // The time axis.
  p.setPen(Color(m_style.text));
  // The strip under the G plot shows 0:00 at the left and the clip length at the right.
  const QRect band(l.gPlot.left(), l.gPlot.bottom() + 1, l.gPlot.width(), m_plot.height() - l.gPlot.bottom() - 1);
  p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, TimeText(0));
  p.drawText(band, Qt::AlignRight | Qt::AlignVCenter, TimeText(m_series.length));
}

void CTelemetryGraph::BuildGlyphs() {
  // The atlas is always bold, whatever the style's fontBold says.
  const QFont font = ThemeFont(m_style.fontSize, true);
  const QFontMetrics fm(font);
  int total = 0;
  // Printable ASCII 32 to 126 is laid side by side in one row, and m_glyphX and m_glyphW are
  // indexed by character code.
  for (int c = 32; c < 127; ++c) {
    m_glyphX[c] = total;
    m_glyphW[c] = fm.horizontalAdvance(QChar(c));
    total += m_glyphW[c];
  }
  m_glyphAscent = fm.ascent();
  // At least 1x1, so even an empty font yields a non-null image and BuildGlyphs is not rerun on
  // every frame.
  m_glyphs = QImage(std::max(total, 1), std::max(fm.height(), 1), QImage::Format_ARGB32_Premultiplied);
  m_glyphs.fill(Qt::transparent);
  QPainter p(&m_glyphs);
  p.setFont(font);
  // White, so the alpha channel alone carries coverage and DrawText supplies the colour.
  p.setPen(Qt::white);
  for (int c = 32; c < 127; ++c) p.drawText(m_glyphX[c], m_glyphAscent, QString(QChar(c)));
}

void CTelemetryGraph::DrawText(const char* text, int x, int baseline, QRgb color) {
  // Glyph coverage blended over the frame; nothing here allocates.
  const int top = baseline - m_glyphAscent;
  const int r = qRed(color), g = qGreen(color), b = qBlue(color);
  for (const char* s = text; *s; ++s) {
    const int c = static_cast<unsigned char>(*s);
    // Characters outside the atlas are skipped and do not advance x.
    if (c < 32 || c > 126) continue;
    for (int gy = 0; gy < m_glyphs.height(); ++gy) {
      const int y = top + gy;
      // Rows and columns that fall off the frame are clipped per pixel.
      if (y < 0 || y >= m_frame.height()) continue;
      const QRgb* src = reinterpret_cast<const QRgb*>(m_glyphs.constScanLine(gy)) + m_glyphX[c];
      QRgb* dst = reinterpret_cast<QRgb*>(m_frame.scanLine(y));
      for (int gx = 0; gx < m_glyphW[c]; ++gx) {
        const int fx = x + gx;
        if (fx < 0 || fx >= m_frame.width()) continue;
        const int a = qAlpha(src[gx]);
        if (!a) continue;
        const QRgb d = dst[fx];
        // Each channel is (colour*a + dest*(255-a)) / 255. For example, red 255 at a=128 over
        // black gives 128.
        dst[fx] = qRgb((r * a + qRed(d) * (255 - a)) / 255, (g * a + qGreen(d) * (255 - a)) / 255,
                       (b * a + qBlue(d) * (255 - a)) / 255);
      }
    }
    x += m_glyphW[c];
  }
}

void CTelemetryGraph::Compose() {
  // A size change since the last render also forces a full render, because the plot image no
  // longer matches the widget.
  if (m_needsRender || m_plot.size() != size()) {
    RenderAll();
  } else if (m_grown) {
    // Later samples on top of what is drawn; a changed scale needs the whole plot.
    if (ExtendPlot(m_series, m_style, m_unit, m_magnitude, &m_plot, &m_state))
      m_grown = false;
    else
      RenderAll();
  }
  // RenderAll returns early on a zero size, which leaves no plot to compose from.
  if (m_plot.isNull()) return;
  // During a drag the frame and read-out follow the pointer rather than playback.
  const double shown = m_dragging ? m_dragTime : m_position;
  ComposeFrame(m_plot, shown, m_series.length, m_style.position, &m_frame);
  // Built lazily here, both the first time and after SetStyle clears it.
  if (m_glyphs.isNull()) BuildGlyphs();
  const Readout r = ReadoutAt(m_series, shown, m_unit);
  // A fixed stack buffer: snprintf truncates instead of allocating.
  char text[64];
  if (r.speed)
    std::snprintf(text, sizeof text, "%d %s", WholeSpeed(*r.speed), SpeedUnitName(m_unit));
  else
    std::snprintf(text, sizeof text, "-- %s", SpeedUnitName(m_unit));
  DrawText(text, kReadoutX, kReadoutBaseline, m_style.speed);
  if (r.g) {
    // A non-finite G shows as 0.00, and values are capped at 99.
    const double g = std::isfinite(*r.g) ? std::min(*r.g, 99.0) : 0.0;
    std::snprintf(text, sizeof text, "%.2f g", g);
    DrawText(text, kReadoutX + 96, kReadoutBaseline, m_magnitude ? m_style.gMagnitude : m_style.text);
  }
  // Tesla's pedal, brake, steering, blinkers, gear and autopilot along the bottom edge.
  char drive[128];
  // Drawn only when a list is set and DriveReadout returns true, on a baseline 4 pixels above the
  // frame's bottom.
  if (m_drive && DriveReadout(*m_drive, shown, m_unit, drive, sizeof drive))
    DrawText(drive, kReadoutX, m_frame.height() - 4, m_style.text);
}

void CTelemetryGraph::SetDriveStates(const std::vector<cameras::DriveState>* states) {
  // Only the pointer is kept; nothing is recomposed here.
  m_drive = states;  // drawn from the next position update on
}

void CTelemetryGraph::SetPosition(double seconds) {
  // Negative or non-finite positions clamp to 0.
  m_position = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  if (!isVisible() && !m_needsRender && !m_grown && !m_frame.isNull()) return;  // composed when shown
  Compose();
  update();
}

void CTelemetryGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Covers the first paint and any change that sets m_needsRender without calling SetPosition,
  // such as DataChanged(true).
  if (m_frame.isNull() || m_needsRender) Compose();
  if (m_frame.isNull())
    p.fillRect(rect(), Color(m_style.back));
  else
    p.drawImage(0, 0, m_frame);
}

// ---- seeking ---------------------------------------------------------------------------------------------

double CTelemetryGraph::TimeAt(int x) const { return TimeForX(LayoutFor(width(), height()), x, m_series.length); }

// Only a left press below the header, on a clip with a length, starts a drag; every other press
// goes to QWidget.
void CTelemetryGraph::mousePressEvent(QMouseEvent* e) {
  const GraphLayout l = LayoutFor(width(), height());
  if (e->button() != Qt::LeftButton || m_series.length <= 0 || e->position().y() <= l.header.bottom()) {
    QWidget::mousePressEvent(e);
    return;
  }
  m_dragging = true;
  // The press itself previews the time under the pointer.
  m_dragTime = TimeAt(static_cast<int>(e->position().x()));
  Compose();
  update();
}

void CTelemetryGraph::mouseMoveEvent(QMouseEvent* e) {
  // Moves outside a drag are ignored.
  if (!m_dragging) return;
  m_dragTime = TimeAt(static_cast<int>(e->position().x()));
  Compose();
  update();
}

void CTelemetryGraph::mouseReleaseEvent(QMouseEvent* e) {
  // Releasing a different button mid-drag does not end the drag.
  if (!m_dragging || e->button() != Qt::LeftButton) return;
  m_dragging = false;
  m_dragTime = TimeAt(static_cast<int>(e->position().x()));
  m_position = m_dragTime;  // until the next update says where playback is
  Compose();
  update();
  // Emitted after the repaint, so the frame already shows the sought time.
  emit seekRequested(m_dragTime);
}
