// The file list: one row per catalogued clip (kind, date, time label, two hidden columns), the
// current row drawn over its own picture, text over the list's background picture.
//
// Rows point at the catalogue's records (stable until the record is deleted); the view reads the
// texts from them when it paints, so a refill of thousands of rows is one model reset.
#pragma once

#include <QImage>
#include <QTreeView>
#include <functional>
#include <string>
#include <vector>

#include "FileManage.h"
#include "ThemeClass/ThemeTypes.h"
#include "platform/WinTypes.h"

class CListRowsModel;

constexpr int kListColumnCount = 5;

class CListCtrlOp : public QTreeView {
  Q_OBJECT
 public:
  explicit CListCtrlOp(QWidget* parent, QObject* notify);
  ~CListCtrlOp() override;

  // Columns, header texts and colours.
  void SetupColumns();
  void SetFilterHeader(const QString& text);
  QString HeaderText(int column) const;

  void RemoveAllRows();
  void AddRow(const RecordingFile* rec);
  void SetRows(std::vector<const RecordingFile*> rows);  // the whole list at once
  void RemoveRow(int row);
  int GetItemCount() const;
  const RecordingFile* GetRecord(int row) const;
  QString GetItemText(int row, int column) const;
  int FindRowByPath(const std::string& path) const;
  std::vector<int> SelectedRows() const;  // ascending
  void SelectOnly(int row);              // clears every other selection
  void EnsureVisible(int row);

  // The current row: its index and its record.
  bool SetCurrentRow(int row);
  bool UpdateCurrentRow();
  void ForgetCurrentRow() { m_nCurrentRow = -1; }
  int GetCurrentRow() const { return m_nCurrentRow; }
  const RecordingFile* GetCurrentRecord() const { return m_pCurrentRecord; }
  void ResetCurrentRecord() { m_pCurrentRecord = nullptr; m_nCurrentRow = -1; }
  // The record is going away: forget it if it is the current one.
  void ForgetRecord(const RecordingFile* rec);

  // A left-button press on the header, in the notify window's client coordinates; returns true
  // when the window took it (the header then never sees the press).
  std::function<bool(const QPoint&)> m_headerPressHook;

  // Sort and filter state.
  int m_bAllKinds = 1;
  QString m_strFilter = QStringLiteral("ALL");
  int m_nHighlightRow = -1;

  // Colours and the current row's picture.
  COLORREF m_clrText = RGB(255, 255, 255);
  COLORREF m_clrHighlightText = RGB(255, 120, 0);
  COLORREF m_clrCurrentText = RGB(255, 120, 0);
  int m_bCurrentRowPicture = 1;
  QImage m_imgCurrentRow;   // program picture 172
  QImage m_imgBackground;   // program picture 205

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paintEvent(QPaintEvent* e) override;

 private:
  CListRowsModel* m_pModel;
  QObject* m_pNotify;
  int m_nCurrentRow = 0;
  const RecordingFile* m_pCurrentRecord = nullptr;
};
