/*
 * A flat table of event rows laid over another scroll area's viewport. An event filter keeps its
 * geometry equal to that viewport's. SetRows replaces all rows through a private model. A left
 * double click or Enter emits rowActivated with the row, and an empty view paints the line from
 * SetEmptyText.
 */
#include "EventsView.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "rules/PathText.h"

namespace {
constexpr int kColumns = 4;
}  // namespace

// A flat model holding its own rows: any valid parent has no rows and no columns.
class CEventRowsModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : kColumns; }
  QVariant data(const QModelIndex& index, int role) const override {
    // Also rejects indexes from before a Reset.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole) return CellText(index.row(), index.column());
    // Every cell's tooltip is the clip name, so a cut-off name can be read in full.
    if (role == Qt::ToolTipRole) return CellText(index.row(), 3);
    return {};
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
      case 0: return CEventsView::tr("Time");
      case 1: return CEventsView::tr("Kind");
      case 2: return CEventsView::tr("Strength");
      case 3: return CEventsView::tr("Clip");
      default: return {};
    }
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }
  QString CellText(int row, int column) const {
    if (row < 0 || row >= rowCount()) return {};
    const events::EventRow& r = m_rows[static_cast<size_t>(row)];
    switch (column) {
      case 0: return QString::fromStdString(r.clock);
      // The kind string is looked up as a translation key; without a translation it shows as it
      // is.
      case 1: return CEventsView::tr(r.kind.c_str());
      case 2: return QString::fromStdString(r.strength);
      // Card names may hold any bytes: shown escaped, as the file list shows them.
      case 3: return QString::fromStdString(pathtext::Display(r.clip));
      default: return {};
    }
  }
  // The rows are swapped between the begin and end calls, so views drop their old indexes and
  // selection.
  void Reset(std::vector<events::EventRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
  }
  std::vector<events::EventRow> m_rows;
};

CEventsView::CEventsView(QAbstractScrollArea* over)
    : QTreeView(over), m_pOver(over), m_pModel(new CEventRowsModel(this)) {
  // The filter on `over`'s viewport lets eventFilter follow its resizes and moves.
  over->viewport()->installEventFilter(this);
  setGeometry(over->viewport()->geometry());
  setObjectName(QStringLiteral("EventsView"));
  setModel(m_pModel);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setHeaderHidden(true);  // the file list's header above names the view ("Events")
  header()->setStretchLastSection(true);
  // Only three widths are set, because the last column stretches to the rest.
  const int widths[kColumns - 1] = {122, 92, 70};
  for (int i = 0; i < kColumns - 1; ++i) setColumnWidth(i, widths[i]);
  setStyleSheet(QStringLiteral(
      "QTreeView { background: rgb(20, 21, 23); color: rgb(246, 246, 246); border: none; }"
      "QTreeView::item { height: 22px; }"
      "QTreeView::item:selected { background: rgba(255, 255, 255, 46); color: rgb(255, 120, 0); }"));
}

CEventsView::~CEventsView() = default;

void CEventsView::SetRows(std::vector<events::EventRow> rows) {
  m_pModel->Reset(std::move(rows));
  viewport()->update();
}

int CEventsView::RowCount() const { return m_pModel->rowCount(); }

// The pointer refers into the model's rows and is valid only until the next SetRows.
const events::EventRow* CEventsView::Row(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  return &m_pModel->m_rows[static_cast<size_t>(row)];
}

QString CEventsView::CellText(int row, int column) const { return m_pModel->CellText(row, column); }

void CEventsView::SetEmptyText(const QString& text) {
  // An unchanged text causes no repaint.
  if (text == m_strEmpty) return;
  m_strEmpty = text;
  viewport()->update();
}

void CEventsView::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex i = indexAt(e->position().toPoint());
  // Only a left-button double click on a row counts; a click on empty space does nothing.
  if (!i.isValid() || e->button() != Qt::LeftButton) return;
  emit rowActivated(i.row());
}

void CEventsView::keyPressEvent(QKeyEvent* e) {
  // Enter on the current row activates it; other keys keep the base view's navigation.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
    emit rowActivated(currentIndex().row());
    return;
  }
  QTreeView::keyPressEvent(e);
}

bool CEventsView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pOver->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    setGeometry(m_pOver->viewport()->geometry());
  return QTreeView::eventFilter(watched, event);
}

void CEventsView::paintEvent(QPaintEvent* e) {
  QTreeView::paintEvent(e);
  // The empty line is drawn after the base paint, only when there are no rows and the text is not
  // empty, inset by 8 pixels, centred at the top and wrapped.
  if (RowCount() > 0 || m_strEmpty.isEmpty()) return;
  QPainter p(viewport());
  p.setPen(QColor(160, 160, 160));
  p.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_strEmpty);
}
