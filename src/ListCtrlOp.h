// The file list: one row per catalogued clip (kind, date, time label, two hidden columns), the
// current row drawn over its own picture, text over the list's background picture.
#pragma once

#include <QTreeWidget>
#include <string>

#include "FileManage.h"

class CListCtrlOp : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CListCtrlOp(QWidget* parent, QObject* notify);

  // Columns, header texts and colours.
  void SetupColumns();
  void SetFilterHeader(const QString& text);

  void RemoveAllRows();
  void AddRow(const RecordingFile* rec);
  int GetItemCount() const { return topLevelItemCount(); }
  const RecordingFile* GetRecord(int row) const;
  int FindRowByPath(const std::string& path) const;
  std::vector<int> SelectedRows() const;  // ascending

  // The current row: its index and its record.
  bool SetCurrentRow(int row);
  bool UpdateCurrentRow();
  void ForgetCurrentRow() { m_nCurrentRow = -1; }
  int GetCurrentRow() const { return m_nCurrentRow; }
  const RecordingFile* GetCurrentRecord() const { return m_pCurrentRecord; }
  void ResetCurrentRecord() { m_pCurrentRecord = nullptr; m_nCurrentRow = -1; }

  // Sort and filter state.
  int m_bAllKinds = 1;
  QString m_strFilter = QStringLiteral("ALL");
  int m_nHighlightRow = -1;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  QObject* m_pNotify;
  int m_nCurrentRow = 0;
  const RecordingFile* m_pCurrentRecord = nullptr;
};
