#include "ListCtrlOp.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "ThemeClass/SkinHeaderCtrl.h"
#include "UserMessages.h"
#include "platform/Trace.h"

namespace {
constexpr int kRecordRole = Qt::UserRole + 1;
}

CListCtrlOp::CListCtrlOp(QWidget* parent, QObject* notify) : QTreeWidget(parent), m_pNotify(notify) {
  setHeader(new CSkinHeaderCtrl(Qt::Horizontal, this));
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setFrameShape(QFrame::NoFrame);
}

void CListCtrlOp::SetupColumns() {
  setColumnCount(5);
  setHeaderLabels({m_strFilter, QStringLiteral("日付"), QStringLiteral("ファイル名"), QString(), QString()});
  const int widths[5] = {81, 81, 142, 0, 0};
  for (int i = 0; i < 5; ++i) setColumnWidth(i, widths[i]);
  setColumnHidden(3, true);
  setColumnHidden(4, true);
  setStyleSheet(QStringLiteral("QTreeWidget { background: #16171b; color: rgb(255,255,255); border: none; }"));
}

void CListCtrlOp::SetFilterHeader(const QString& text) {
  if (QTreeWidgetItem* h = headerItem()) h->setText(0, text);
}

void CListCtrlOp::RemoveAllRows() { clear(); }

void CListCtrlOp::AddRow(const RecordingFile* rec) {
  auto* item = new QTreeWidgetItem(this);
  item->setText(0, QString::fromStdString(rec->kind));
  item->setText(1, QString::fromStdString(rec->date));
  item->setText(2, QString::fromStdString(rec->timeLabel));
  item->setText(3, QString::number(rec->reserved));
  item->setText(4, QString::fromLocal8Bit(rec->path.c_str()));
  item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(rec)));
}

const RecordingFile* CListCtrlOp::GetRecord(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? reinterpret_cast<const RecordingFile*>(item->data(0, kRecordRole).value<quintptr>()) : nullptr;
}

int CListCtrlOp::FindRowByPath(const std::string& path) const {
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (const RecordingFile* r = GetRecord(i); r && r->path == path) return i;
  return -1;
}

std::vector<int> CListCtrlOp::SelectedRows() const {
  std::vector<int> rows;
  for (QTreeWidgetItem* it : selectedItems()) rows.push_back(indexOfTopLevelItem(it));
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool CListCtrlOp::SetCurrentRow(int row) {
  if (row < 0 || row >= topLevelItemCount()) return false;
  m_nCurrentRow = row;
  m_pCurrentRecord = GetRecord(row);
  TRACE("Set current row=%d '%s'\n", row, m_pCurrentRecord ? m_pCurrentRecord->path.c_str() : "");
  viewport()->update();
  return true;
}

bool CListCtrlOp::UpdateCurrentRow() {
  for (int i = topLevelItemCount() - 1; i >= 0; --i) {
    if (GetRecord(i) == m_pCurrentRecord && m_pCurrentRecord) {
      m_nCurrentRow = i;
      TRACE("Find current row=%d '%s'\n", i, m_pCurrentRecord->path.c_str());
      return true;
    }
  }
  TRACE("Can't find current row with %p\n", static_cast<const void*>(m_pCurrentRecord));
  m_nCurrentRow = -1;
  return false;
}

void CListCtrlOp::mouseDoubleClickEvent(QMouseEvent* e) {
  QTreeWidgetItem* item = itemAt(e->position().toPoint());
  if (!item) return;
  SendMessage(m_pNotify, WM_USER_LIST_DBLCLK, 0, indexOfTopLevelItem(item));
}
