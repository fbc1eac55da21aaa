// The events view: the card index's events, one row each (time, kind, strength, clip), shown over
// the file list's rows while the kind filter's "Events" is chosen. A double click asks for the row.
#pragma once

#include <QTreeView>
#include <vector>

#include "events/EventView.h"

class CEventRowsModel;

class CEventsView : public QTreeView {
  Q_OBJECT
 public:
  // Covers `over`'s rows (its viewport) and follows them; the header above stays `over`'s.
  explicit CEventsView(QAbstractScrollArea* over);
  ~CEventsView() override;

  void SetRows(std::vector<events::EventRow> rows);
  int RowCount() const;
  const events::EventRow* Row(int row) const;
  QString CellText(int row, int column) const;
  // The empty view's line: what the index is doing.
  void SetEmptyText(const QString& text);

 signals:
  void rowActivated(int row);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractScrollArea* m_pOver;
  CEventRowsModel* m_pModel;
  QString m_strEmpty;
};
