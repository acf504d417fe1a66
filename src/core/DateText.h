#pragma once
#include <QDateTime>
#include <QLocale>
#include <QString>

// Date and time texts in the forms the program shows and writes.
namespace datetext {
// The system's general date-and-time form (short date, time with seconds).
inline QString general(const QDateTime& t) {
    const QLocale loc = QLocale::system();
    return loc.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           t.time().toString(QStringLiteral("hh:mm:ss"));
}
}  // namespace datetext
