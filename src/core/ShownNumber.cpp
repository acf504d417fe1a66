/*
 * Replaces each '.' in a number text with the decimal separator, so 12.5 becomes 12,5 where that
 * is a comma; a '.' separator leaves the text unchanged.
 */
#include "core/ShownNumber.h"

namespace shownnumber {
namespace {
QString withSeparator(QString text, const QString& separator) {
    if (separator != QLatin1String(".")) text.replace(QLatin1Char('.'), separator);
    return text;
}
}  // namespace

QString shown(const QString& text, const QLocale& locale) { return withSeparator(text, locale.decimalPoint()); }

QString shown(const QString& text) {
    static const QString separator = QLocale::system().decimalPoint();
    return withSeparator(text, separator);
}

}  // namespace shownnumber
