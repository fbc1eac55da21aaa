// Readable test output for Qt strings.
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// GoogleTest uses a PrintTo overload for the value's type, so failed expectations show Qt strings
// as quoted text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[';
  for (int i = 0; i < list.size(); ++i) *os << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
  *os << ']';
}
