/*
 * Shows the catalogue's records as list rows. CListRowsModel stores only record pointers and
 * builds cell text when asked, so refilling the list is one model reset. CListCtrlOp paints every
 * row itself in drawRow, over a dark fill and the background picture. It tracks the current row
 * both as an index and as a record pointer; after rows are replaced, UpdateCurrentRow finds the
 * pointer again to restore the index. Clicks, double-clicks and header presses become user
 * messages sent to the notify object, and an optional hook may take header presses first.
 */
#include "ListCtrlOp.h"

#include <QAbstractTableModel>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ThemeClass/ProgramPictures.h"
#include "ThemeClass/SkinHeaderCtrl.h"
#include "UserMessages.h"
#include "rules/FileListRules.h"
#include "platform/Trace.h"
#include "rules/PathText.h"

namespace {

QColor Colour(COLORREF c) { return ToQColor(c); }

// Card names may hold any bytes: those that are not UTF-8 show as \xHH, as `ovrano catalog` prints them.
QString Text(const std::string& s) { return QString::fromStdString(pathtext::Display(s)); }

}  // namespace

// Rows are record pointers; texts are made only for the rows being painted.
class CListRowsModel : public QAbstractTableModel {
 public:
  // Headers 1 and 2 are fixed translated texts. Header 0 is set through SetHeader, and the hidden
  // columns 3 and 4 keep empty headers.
  explicit CListRowsModel(QObject* parent) : QAbstractTableModel(parent) {
    m_headers[1] = CListCtrlOp::tr("Date");
    m_headers[2] = CListCtrlOp::tr("File name");
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : kListColumnCount;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // Only display text is served. The row check guards against indexes that are older than the
    // last reset.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    return CellText(index.row(), index.column());
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || section < 0 || section >= kListColumnCount) return {};
    // Column 0's caption is the chosen kind ("ALL", "EVGS" ...); the tip says what it is.
    if (role == Qt::ToolTipRole && section == 0) return CListCtrlOp::tr("Kind: click to choose which recordings are listed");
    if (role != Qt::DisplayRole) return {};
    // While every kind is listed the column is named for what it holds; a chosen kind names itself.
    if (section == 0 && m_headers[0] == QLatin1String(filelist::kFilterAll))
      return CListCtrlOp::tr("Kind", "list header over the kinds while every kind is listed");
    return m_headers[section];
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }
  // There is no bounds check here; GetItemText and drawRow validate the row before calling. Every
  // column goes through Text except 3, the record's reserved number.
  QString CellText(int row, int column) const {
    const RecordingFile* r = m_rows[static_cast<size_t>(row)];
    switch (column) {
      case 0: return Text(r->kind);
      case 1: return Text(r->date);
      case 2: return Text(r->timeLabel);
      case 3: return QString::number(r->reserved);
      case 4: return Text(r->path);
      default: return {};
    }
  }
  // headerDataChanged makes the header repaint the new caption at once.
  void SetHeader(int section, const QString& text) {
    m_headers[section] = text;
    emit headerDataChanged(Qt::Horizontal, section, section);
  }
  // The rows vector is moved in, and one reset replaces the whole list regardless of its size.
  void Reset(std::vector<const RecordingFile*> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
  }
  // The insert notifications bracket the push_back so the view adds exactly one row at the end
  // instead of reloading.
  void Append(const RecordingFile* r) {
    const int n = rowCount();
    beginInsertRows(QModelIndex(), n, n);
    m_rows.push_back(r);
    endInsertRows();
  }
  // There is no bounds check; RemoveRow validates the row first.
  void Remove(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
  }
  // The rows and headers are public so CListCtrlOp can read them directly. The records are not
  // owned and must outlive their rows.
  std::vector<const RecordingFile*> m_rows;
  QString m_headers[kListColumnCount];
};

CListCtrlOp::CListCtrlOp(QWidget* parent, QObject* notify)
    : QTreeView(parent), m_pModel(new CListRowsModel(this)), m_pNotify(notify) {
  setObjectName(QStringLiteral("ListPlay"));
  setModel(m_pModel);
  setHeader(new CSkinHeaderCtrl(Qt::Horizontal, this));
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::Fixed);
  // The filter is installed on both the header and its viewport, so a press anywhere on the header
  // reaches eventFilter before the header handles it.
  header()->viewport()->installEventFilter(this);
  header()->installEventFilter(this);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  m_imgCurrentRow = LoadProgramBitmap(172);
  m_imgBackground = LoadProgramBitmap(205);
}

CListCtrlOp::~CListCtrlOp() = default;

void CListCtrlOp::SetupColumns() {
  m_pModel->SetHeader(0, m_strFilter);
  // Only the first three columns get a width. Columns 3 and 4 are both zero-width and hidden.
  const int widths[kListColumnCount] = {81, 81, 142, 0, 0};
  for (int i = 0; i < kListColumnCount; ++i) setColumnWidth(i, widths[i]);
  // The two hidden columns carry the record's number and path for look-ups, never for the eye.
  setColumnHidden(3, true);
  setColumnHidden(4, true);
  QPalette pal = palette();
  pal.setColor(QPalette::Text, Colour(m_clrText));
  // A transparent base lets the dark fill and background picture from paintEvent show through the
  // rows.
  pal.setColor(QPalette::Base, Qt::transparent);
  setPalette(pal);
  setStyleSheet(QStringLiteral("QTreeView { background: transparent; border: none; } QTreeView::item { height: 22px; }"));
  TRACE("List header: %s / %s / %s\n", qPrintable(HeaderText(0)), qPrintable(HeaderText(1)), qPrintable(HeaderText(2)));
}

void CListCtrlOp::SetFilterHeader(const QString& text) { m_pModel->SetHeader(0, text); }

QString CListCtrlOp::HeaderText(int column) const {
  return m_pModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void CListCtrlOp::RemoveAllRows() { m_pModel->Reset({}); }

void CListCtrlOp::AddRow(const RecordingFile* rec) {
  if (rec) m_pModel->Append(rec);
}

void CListCtrlOp::SetRows(std::vector<const RecordingFile*> rows) { m_pModel->Reset(std::move(rows)); }

// Out-of-range rows are ignored. The current index shifts down only when the removed row lay above
// it; for example, current row 5 with row 2 removed becomes 4.
void CListCtrlOp::RemoveRow(int row) {
  if (row < 0 || row >= GetItemCount()) return;
  m_pModel->Remove(row);
  if (m_nCurrentRow > row) --m_nCurrentRow;
}

int CListCtrlOp::GetItemCount() const { return m_pModel->rowCount(); }

const RecordingFile* CListCtrlOp::GetRecord(int row) const {
  if (row < 0 || row >= GetItemCount()) return nullptr;
  return m_pModel->m_rows[static_cast<size_t>(row)];
}

QString CListCtrlOp::GetItemText(int row, int column) const {
  if (row < 0 || row >= GetItemCount() || column < 0 || column >= kListColumnCount) return {};
  return m_pModel->CellText(row, column);
}

// A linear scan with exact byte comparison that returns the first match, or -1.
int CListCtrlOp::FindRowByPath(const std::string& path) const {
  const auto& rows = m_pModel->m_rows;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i]->path == path) return static_cast<int>(i);
  return -1;
}

// selectedRows yields one index per fully selected row, in selection order; sorting makes the
// result ascending.
std::vector<int> CListCtrlOp::SelectedRows() const {
  std::vector<int> rows;
  if (!selectionModel()) return rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The selection is cleared before the range check, so an invalid row leaves nothing selected.
void CListCtrlOp::SelectOnly(int row) {
  if (!selectionModel()) return;
  selectionModel()->clearSelection();
  if (row < 0 || row >= GetItemCount()) return;
  const QModelIndex i = m_pModel->index(row, 0);
  selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CListCtrlOp::EnsureVisible(int row) {
  if (row >= 0 && row < GetItemCount()) scrollTo(m_pModel->index(row, 0));
}

bool CListCtrlOp::SetCurrentRow(int row) {
  if (row < 0 || row >= GetItemCount()) return false;
  m_nCurrentRow = row;
  // The record pointer is kept alongside the index so UpdateCurrentRow can find the row again
  // after the list is refilled.
  m_pCurrentRecord = GetRecord(row);
  TRACE("Set current row=%d '%s'\n", row, m_pCurrentRecord->path.c_str());
  viewport()->update();
  return true;
}

bool CListCtrlOp::UpdateCurrentRow() {
  if (m_pCurrentRecord) {
    const auto& rows = m_pModel->m_rows;
    // The scan runs from the end, so if the same pointer were listed twice the later row would
    // win. If it is not found, the index becomes -1 but the pointer is kept.
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
      if (rows[static_cast<size_t>(i)] == m_pCurrentRecord) {
        m_nCurrentRow = i;
        TRACE("Find current row=%d '%s'\n", i, m_pCurrentRecord->path.c_str());
        viewport()->update();
        return true;
      }
    }
  }
  TRACE("Can't find current row with %p\n", static_cast<const void*>(m_pCurrentRecord));
  m_nCurrentRow = -1;
  viewport()->update();
  return false;
}

void CListCtrlOp::ForgetRecord(const RecordingFile* rec) {
  // Clearing the pointer means drawRow and UpdateCurrentRow never compare against a record that
  // has gone away.
  if (rec && rec == m_pCurrentRecord) m_pCurrentRecord = nullptr;
}

void CListCtrlOp::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex i = indexAt(e->position().toPoint());
  if (!i.isValid() || e->button() != Qt::LeftButton) return;
  // Only a left double-click on a row is reported, with the row in the last argument. The base
  // handler is not called.
  SendMessage(m_pNotify, WM_USER_LIST_DBLCLK, 0, i.row());
}

void CListCtrlOp::mousePressEvent(QMouseEvent* e) {
  // The base handler runs first so the selection is already updated when the notify object gets
  // the click. 1011 is the value of IDC_LIST_PLAY.
  QTreeView::mousePressEvent(e);
  const QModelIndex i = indexAt(e->position().toPoint());
  if (i.isValid() && e->button() == Qt::LeftButton) SendMessage(m_pNotify, WM_USER_LIST_CLICK, 1011, i.row());
}

bool CListCtrlOp::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == header() || watched == header()->viewport()) && event->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(event);
    if (m->button() == Qt::LeftButton) {
      auto* w = qobject_cast<QWidget*>(m_pNotify);
      const QPoint global = m->globalPosition().toPoint();
      // The hook receives the press in the notify window's coordinates. If it returns true, the
      // press is consumed and nothing is sent.
      if (m_headerPressHook && w && m_headerPressHook(w->mapFromGlobal(global))) return true;
      // A click that reaches the list: column 0 asks for the filter list.
      const int column = header()->logicalIndexAt(header()->mapFromGlobal(global));
      SendMessage(m_pNotify, WM_USER_LIST_COLUMN_CLICK, 1011, column == 0 ? 5 : 0);
      // Every left press is consumed, so the header itself never acts on it; other buttons pass
      // through.
      return true;
    }
  }
  return QTreeView::eventFilter(watched, event);
}

void CListCtrlOp::paintEvent(QPaintEvent* e) {
  {
    // The background picture shows through the transparent text of every row.
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(20, 21, 23));
    if (!m_imgBackground.isNull()) p.drawImage(0, 0, m_imgBackground);
  }
  QTreeView::paintEvent(e);
}

void CListCtrlOp::drawRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int row = index.row();
  const RecordingFile* rec = GetRecord(row);
  if (!rec) return;
  const QRect rc = option.rect;
  COLORREF colour = m_clrText;
  // The current row is matched by record pointer, not by m_nCurrentRow, so it is highlighted
  // correctly even while the index is stale. Its picture is cropped to the row's size.
  if (rec == m_pCurrentRecord) {
    if (m_bCurrentRowPicture && !m_imgCurrentRow.isNull()) p->drawImage(rc.topLeft(), m_imgCurrentRow, QRect(QPoint(0, 0), rc.size()));
    colour = m_clrCurrentText;
  } else if (row == m_nHighlightRow) {
    colour = m_clrHighlightText;
  }
  if (selectionModel() && selectionModel()->isRowSelected(row, QModelIndex()))
    p->fillRect(rc, QColor(255, 255, 255, hasFocus() ? 46 : 24));
  p->setPen(Colour(colour));
  p->setFont(font());
  // Only columns 0 to 2 are ever painted. Each cell has 4 pixels of padding on both sides, so a
  // column 81 wide gives 73 pixels of text, elided on the right.
  for (int c = 0; c < 3; ++c) {
    if (isColumnHidden(c)) continue;
    const int x = header()->sectionViewportPosition(c);
    const int w = header()->sectionSize(c);
    if (w <= 0) continue;
    const QRect cell(x + 4, rc.y(), w - 8, rc.height());
    const Qt::Alignment align = (c == 2 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
    p->drawText(cell, static_cast<int>(align), p->fontMetrics().elidedText(m_pModel->CellText(row, c), Qt::ElideRight, cell.width()));
  }
}
