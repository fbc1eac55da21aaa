// The words under the logo while nothing plays: what to do next, by what the list holds.
#include <QAbstractItemModel>
#include <QPainter>

#include "ListCtrlOp.h"
#include "VelaPlayerDlg2.h"

namespace {
// The frame's logo picture (its place in the theme's frame keys, "Dlg(MiddleLogo)").
constexpr size_t kFrameMiddleLogo = 8;
// The frame centres the 374 pixel wide logo in a 327 pixel high box; the words sit in a line below its mark.
constexpr int kLogoWidth = 374;
constexpr int kLogoBoxHeight = 327;
constexpr int kIdleTextTop = 176;
constexpr int kIdleTextHeight = 20;
}  // namespace

QString CVelaPlayerDlg2::IdleText() const {
  if (m_nPlayState != 2) return {};
  if (m_pListPlay && m_pListPlay->GetItemCount() > 0) return tr("Double-click a recording in the list to play it");
  return tr("Open a folder of recordings to begin");
}

QRect CVelaPlayerDlg2::IdleTextRect() const {
  // Where the frame puts the logo (CThemeDialog::DrawFrame).
  const int W = width(), H = height();
  const int x = m_bPanelShown ? (W - 690) / 2 : (W - kLogoWidth) / 2;
  const int y = (H - kLogoBoxHeight) / 2 + 35;
  return QRect(x - 40, y + kIdleTextTop, kLogoWidth + 80, kIdleTextHeight);
}

void CVelaPlayerDlg2::PaintIdleText() {
  // Only over the bundled kind of frame, which leaves the line under the logo free.
  if (GetBackDrawType() != 3 || m_imgFrame[kFrameMiddleLogo].isNull()) return;
  const QString text = IdleText();
  if (text.isEmpty()) return;
  QPainter p(this);
  QFont f = font();
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(QColor(110, 116, 128));
  p.drawText(IdleTextRect(), Qt::AlignCenter, text);
}

void CVelaPlayerDlg2::WatchListForIdleText() {
  QAbstractItemModel* model = m_pListPlay->model();
  auto again = [this] { update(IdleTextRect()); };
  connect(model, &QAbstractItemModel::modelReset, this, again);
  connect(model, &QAbstractItemModel::rowsInserted, this, again);
  connect(model, &QAbstractItemModel::rowsRemoved, this, again);
}
