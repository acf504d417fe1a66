/*
 * Filters text typed for a concentration, a customer ID or a zero value, keeping no state between
 * calls. The two check functions return the text that is to stand, falling back on the previous
 * entry only if that passes the same test. concentrationToSend repeats the tests on the final
 * entry, and customerIdField brings an ID to a fixed length.
 */
#include "link/ServiceInput.h"

#include <QLocale>

namespace svcinput {

namespace {

bool isSeparator(QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(','); }

// ASCII digits only: QChar::isDigit would also accept digits of other scripts.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Digits with at most one decimal separator, nothing else.
bool concentrationCharacters(const QString& text) {
    int separators = 0;
    for (QChar c : text) {
        if (isSeparator(c)) ++separators;
        else if (!isDigit(c)) return false;
    }
    return separators <= 1;
}

}  // namespace

Checked checkConcentration(const QString& previous, const QString& text) {
    Checked out{text, false, -1};
    if (!concentrationCharacters(text)) {
        // The character just typed or pasted is refused; what stood before
        // (which passed this check) stays.
        out.text = concentrationCharacters(previous) ? previous : QString();
        out.badData = true;
        return out;
    }
    if (!text.isEmpty() && isSeparator(text.front())) {
        out.text.clear();
        out.badData = true;
        return out;
    }
    bool ok = false;
    // The C locale reads a point whatever the system's settings; the comma is replaced in a copy,
    // so the entry keeps it.
    const double v = QLocale::c().toDouble(QString(text).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    if (!ok) return out;  // empty, or a lone trailing separator still being typed
    if (v > 100) {
        out.text.clear();
        return out;
    }
    // 12.3456 becomes 12.34 with the caret at 5; 0.12345 becomes 0.1234 with the caret at 6.
    if (text.size() >= 6) {
        const bool fraction = text.startsWith(QLatin1String("0.")) || text.startsWith(QLatin1String("0,"));
        const int keep = fraction ? 6 : 5;
        out.text = text.left(keep);
        out.caret = keep;
    }
    return out;
}

QString concentrationToSend(const QString& entry) {
    if (entry.isEmpty() || !concentrationCharacters(entry) || isSeparator(entry.front())) return {};
    QString s = entry;
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    // Exactly 100 still goes out; 100.5 gives an empty result.
    if (!ok || v > 100) return {};
    return s;
}

bool customerIdAcceptable(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // The gap from 0x7F to 0x9F holds DEL and the C1 control characters.
        const bool printable = (u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0xFF);
        if (!printable) return false;
    }
    return true;
}

Checked checkCustomerId(const QString& previous, const QString& text) {
    if (customerIdAcceptable(text)) return {text, false, -1};
    return {customerIdAcceptable(previous) ? previous : QString(), true, -1};
}

bool zeroTextAcceptable(const QString& text) {
    if (text.size() > 4) return false;
    for (QChar c : text)
        if (!isDigit(c)) return false;
    return true;
}

QString customerIdField(const QString& text, int length) {
    // AB gets 12 spaces at length 14; left is needed because leftJustified alone does not shorten
    // a longer text.
    return text.left(length).leftJustified(length, QLatin1Char(' '));
}

}  // namespace svcinput
