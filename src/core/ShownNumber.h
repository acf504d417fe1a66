#pragma once
#include <QLocale>
#include <QString>

// Numbers as the user reads them. The program builds its number texts with
// a '.' before the decimals (the fixed patterns of TextNum, which the data
// files keep too); what is shown on screen uses the system's decimal
// separator instead.
namespace shownnumber {

// The text with its decimal point as the locale writes it.
QString shown(const QString& text, const QLocale& locale);
// The same with the system's locale (taken once: this runs per reading).
QString shown(const QString& text);

}  // namespace shownnumber
