#include "core/TextNum.h"

#include <locale.h>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace textnum {

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Scans a number at pos: optional sign, digits with at most one point (at
// least one digit), optional exponent that only counts when digits follow.
// Returns the end of the number, or `pos` when there is none. `ascii`
// receives the number in the C form strtod reads.
qsizetype scanNumber(const QString& t, qsizetype pos, std::string& ascii) {
    ascii.clear();
    qsizetype i = pos;
    const qsizetype n = t.size();
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        if (t[i] == QLatin1Char('-')) ascii.push_back('-');
        ++i;
    }
    int digits = 0;
    while (i < n && isDigit(t[i])) {
        ascii.push_back(char(t[i].unicode()));
        ++i;
        ++digits;
    }
    if (i < n && t[i] == QLatin1Char('.')) {
        ascii.push_back('.');
        ++i;
        while (i < n && isDigit(t[i])) {
            ascii.push_back(char(t[i].unicode()));
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        ascii.clear();
        return pos;
    }
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        std::string exp = "e";
        if (j < n && (t[j] == QLatin1Char('+') || t[j] == QLatin1Char('-'))) {
            exp.push_back(char(t[j].unicode()));
            ++j;
        }
        if (j < n && isDigit(t[j])) {
            while (j < n && isDigit(t[j])) {
                exp.push_back(char(t[j].unicode()));
                ++j;
            }
            ascii += exp;
            i = j;
        }
    }
    return i;
}

// strtod in the C locale: the application may have set a locale whose
// decimal separator is not '.'.
double parseC(const std::string& ascii) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (ascii.empty()) return 0.0;
    if (!cLocale) return std::strtod(ascii.c_str(), nullptr);
    return strtod_l(ascii.c_str(), nullptr, cLocale);
}

qsizetype skipBlanks(const QString& t, qsizetype i) {
    while (i < t.size() && isBlank(t[i])) ++i;
    return i;
}

}  // namespace

double leadingValue(const QString& text) {
    // A reading is a text of digits alone, and every reading is read here
    // several times (graphs, record): take those without the general scan.
    const qsizetype n = text.size();
    if (n > 0 && n <= 15) {
        qint64 whole = 0;
        qsizetype i = 0;
        for (; i < n && isDigit(text[i]); ++i) whole = whole * 10 + (text[i].unicode() - '0');
        if (i == n) return static_cast<double>(whole);
    }
    std::string ascii;
    const qsizetype start = skipBlanks(text, 0);
    if (scanNumber(text, start, ascii) == start) return 0.0;
    return parseC(ascii);
}

double roundHalfEven(double v) {
    if (!std::isfinite(v)) return v;
    const double f = std::floor(v);
    const double diff = v - f;
    if (diff < 0.5) return f;
    if (diff > 0.5) return f + 1.0;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

namespace {
template <typename T>
T toWhole(double v) {
    if (std::isnan(v)) throw ConversionError("Overflow");
    const double r = roundHalfEven(v);
    if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
        throw ConversionError("Overflow");
    return static_cast<T>(r);
}
}  // namespace

std::int32_t toLong(double v) { return toWhole<std::int32_t>(v); }
std::int16_t toInteger(double v) { return toWhole<std::int16_t>(v); }

bool isNumber(const QString& text) {
    std::string ascii;
    const qsizetype start = skipBlanks(text, 0);
    const qsizetype end = scanNumber(text, start, ascii);
    if (end == start) return false;
    return skipBlanks(text, end) == text.size();
}

double toDouble(const QString& text) {
    if (!isNumber(text)) throw ConversionError("Type mismatch");
    const double v = leadingValue(text);
    if (!std::isfinite(v)) throw ConversionError("Overflow");
    return v;
}

std::int32_t toLong(const QString& text) { return toLong(toDouble(text)); }
std::int16_t toInteger(const QString& text) { return toInteger(toDouble(text)); }

bool toBool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    return toDouble(text) != 0.0;
}

QString format(double v, const QString& pattern) {
    if (!std::isfinite(v) || pattern.isEmpty()) return QString::number(v, 'g', 15);

    int intZeros = 0, decimals = 0;
    bool afterPoint = false;
    for (QChar c : pattern) {
        if (c == QLatin1Char('.')) afterPoint = true;
        else if (c == QLatin1Char('0')) ++(afterPoint ? decimals : intZeros);
    }

    // A value that is a whole number of its last shown decimal (every
    // reading's tenths, every record's counters) cannot round any other
    // way: its digits come straight from that whole number.
    static constexpr double kScale[] = {1, 10, 100, 1000};
    if (decimals <= 3 && intZeros <= 15 && std::fabs(v) < 1e9) {
        const double scaled = v * kScale[decimals];
        const double whole = std::nearbyint(scaled);
        if (std::fabs(scaled - whole) < 1e-6) {
            const auto n = static_cast<qint64>(std::fabs(whole));
            const auto unit = static_cast<qint64>(kScale[decimals]);
            char buf[40];
            int len = 0;
            if (v < 0 && n != 0) buf[len++] = '-';
            char digits[24];
            int nd = 0;
            for (qint64 ip = n / unit; ip > 0; ip /= 10) digits[nd++] = static_cast<char>('0' + ip % 10);
            for (int i = nd; i < intZeros; ++i) buf[len++] = '0';
            while (nd > 0) buf[len++] = digits[--nd];
            if (decimals > 0) {
                buf[len++] = '.';
                qint64 frac = n % unit;
                for (int i = decimals - 1; i >= 0; --i) {
                    buf[len + i] = static_cast<char>('0' + frac % 10);
                    frac /= 10;
                }
                len += decimals;
            }
            return QString::fromLatin1(buf, len);
        }
    }

    // Round on the decimal digits the value shows (15 significant, as the
    // pattern formatting sees it), so 2.675 becomes 2.68 and not 2.67.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string mant = sci.substr(0, ePos);
    const int exp10 = std::atoi(sci.c_str() + ePos + 1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits.push_back(c);
    // digits d0 d1 ... with value 0.d0d1... * 10^(exp10 + 1)
    int pointPos = exp10 + 1;  // number of digits before the decimal point
    if (pointPos <= 0) {
        digits.insert(0, std::size_t(-pointPos), '0');
        pointPos = 0;
    }
    const int keep = pointPos + decimals;
    if (int(digits.size()) < keep) digits.append(std::size_t(keep - int(digits.size())), '0');
    bool roundUp = int(digits.size()) > keep && digits[std::size_t(keep)] >= '5';
    digits.resize(std::size_t(keep));
    if (roundUp) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (digits[std::size_t(i)] == '9') {
                digits[std::size_t(i)] = '0';
            } else {
                ++digits[std::size_t(i)];
                break;
            }
        }
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            ++pointPos;
        }
    }
    std::string intPart = digits.substr(0, std::size_t(pointPos));
    std::string fracPart = digits.substr(std::size_t(pointPos));
    // Leading zeros of the whole part are the pattern's business.
    const auto nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
    if (int(intPart.size()) < intZeros) intPart.insert(0, std::size_t(intZeros - int(intPart.size())), '0');

    const bool zero =
        intPart.find_first_not_of('0') == std::string::npos && fracPart.find_first_not_of('0') == std::string::npos;
    std::string out;
    if (v < 0 && !zero) out.push_back('-');
    out += intPart;
    if (decimals > 0) {
        out.push_back('.');
        out += fracPart;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString leadingSpace(std::int32_t v) { return v < 0 ? QString::number(v) : QLatin1Char(' ') + QString::number(v); }

}  // namespace textnum
