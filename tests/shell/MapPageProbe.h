// Asks the map window's page a JavaScript expression and reads the answer back through the page's
// title, which the browser view offers as a property.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTest>
#include <QWidget>

#include "Google_map.h"
#include "MapDlg.h"

class MapPageProbe {
 public:
  explicit MapPageProbe(CMapDlg* map) : map_(map), view_(map ? map->GetBrowser()->GetView() : nullptr) {}
  bool Ready() const { return view_ != nullptr; }
  // The expression's value as text; empty while the page is still loading or does not answer.
  QString Ask(const QString& expr) {
    const QString tag = QString("q%1:").arg(++asked_);
    if (!map_->ExecuteJScript(QString("document.title = '%1' + String(%2)").arg(tag, expr))) {
      QTest::qWait(50);  // the page is still loading
      return QString();
    }
    QElapsedTimer t;
    t.start();
    QString answer = view_->property("title").toString();
    while (!answer.startsWith(tag) && t.elapsed() < 3000) {
      QTest::qWait(20);
      answer = view_->property("title").toString();
    }
    return answer.startsWith(tag) ? answer.mid(tag.size()) : QString();
  }

 private:
  CMapDlg* map_;
  QWidget* view_;
  int asked_ = 0;
};
