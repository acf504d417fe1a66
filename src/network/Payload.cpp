/*
 * Builds the JSON texts for readings, alarms and status by appending to a byte array. The
 * functions share a TimeText, which keeps the formatted date, time and UTC offset of the last
 * second it saw, so messages within one second add only their milliseconds. Raw values are
 * integers in tenths and are printed with integer arithmetic, so no floating-point rounding or
 * locale gets into the output.
 */
#include "network/Payload.h"

#include <QDateTime>
#include <charconv>
#include <cstring>

namespace payload {

namespace {
void appendInt(QByteArray& out, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}
void appendUInt(QByteArray& out, unsigned long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}
}  // namespace

int TimeText::milli(qint64 ms) {
    const int m = int(ms % 1000);
    // The remainder of a negative time is negative in C++. Adding 1000 matches the second that
    // head() rounds down to: -1500 ms is second -2 plus 500 ms.
    return m < 0 ? m + 1000 : m;
}

const QByteArray& TimeText::head(qint64 ms) {
    qint64 sec = ms / 1000;
    if (ms % 1000 < 0) --sec;
    // Formatting a date is the costly part, so it runs only when the second changes. The offset is
    // renewed in the same step because it can change with daylight saving time; offset() therefore
    // belongs to the last head() call.
    if (sec != second_) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(sec);
        head_ = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")).toLatin1();
        const int off = t.offsetFromUtc();
        // The sign is split off so that hours and minutes divide as positive numbers: -12600
        // seconds gives 3 and 30, written "-03:30".
        const int a = off < 0 ? -off : off;
        offset_ = QByteArray(off < 0 ? "-" : "+") + QByteArray::number(a / 3600).rightJustified(2, '0') + ':' +
                  QByteArray::number(a % 3600 / 60).rightJustified(2, '0');
        second_ = sec;
    }
    return head_;
}

void TimeText::append(QByteArray& out, qint64 ms) {
    out.append(head(ms));
    const int m = milli(ms);
    const char digits[3] = {char('0' + m / 100), char('0' + m / 10 % 10), char('0' + m % 10)};
    out.append(digits, 3);
    out.append(offset_);
}

void appendPpm(QByteArray& out, std::int32_t raw) {
    const long long r = raw;
    // The sign is written separately because the whole part can be zero: -5 divided by 10 is 0,
    // and "-0.5" would lose its minus. Widening to long long first lets the lowest 32-bit value be
    // negated.
    if (r < 0) out.append('-');
    const long long a = r < 0 ? -r : r;
    appendInt(out, a / 10);
    out.append('.');
    out.append(char('0' + a % 10));
}

void appendJsonString(QByteArray& out, const QString& text) {
    const QByteArray u = text.toUtf8();
    out.append('"');
    for (const char ch : u) {
        // Where char is signed, bytes of multi-byte UTF-8 characters are negative and would pass
        // for control characters below. As unsigned values they are 0x80 or more and are copied
        // unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out.append(esc, 6);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

void appendReading(QByteArray& out, TimeText& tt, std::uint64_t seq, qint64 ms, std::int32_t raw, std::int32_t zcorr,
                   int level) {
    // Up to a few thousand a second: composed in place and added in one
    // piece rather than field by field.
    const QByteArray& head = tt.head(ms);
    const qsizetype at = out.size();
    // Room for the longest: the fixed text, the time and six numbers.
    out.resize(at + 160 + head.size() + tt.offset().size());
    // Taken only after the resize, which may move the buffer. Nothing may resize the array again
    // until the final trim, or both pointers become invalid.
    char* p = out.data() + at;
    char* const end = out.data() + out.size();
    // Copies without checking against the end, unlike the number conversions. A new field or
    // longer fixed text must fit the room reserved above.
    auto text = [&p](const char* s, std::size_t n) {
        std::memcpy(p, s, n);
        p += n;
    };
    // Takes the literal as an array reference, so sizeof gives its length including the closing
    // zero byte, which is left out.
    auto lit = [&text](const auto& s) { text(s, sizeof s - 1); };
    auto number = [&p, end](long long v) { p = std::to_chars(p, end, v).ptr; };
    lit("{\"seq\": ");
    p = std::to_chars(p, end, seq).ptr;
    lit(", \"time\": \"");
    text(head.constData(), std::size_t(head.size()));
    const int milli = TimeText::milli(ms);
    *p++ = char('0' + milli / 100);
    *p++ = char('0' + milli / 10 % 10);
    *p++ = char('0' + milli % 10);
    text(tt.offset().constData(), std::size_t(tt.offset().size()));
    lit("\", \"ppm\": ");
    const long long r = raw;
    if (r < 0) *p++ = '-';
    number((r < 0 ? -r : r) / 10);
    *p++ = '.';
    *p++ = char('0' + (r < 0 ? -r : r) % 10);
    lit(", \"raw\": ");
    number(raw);
    lit(", \"zcorr\": ");
    number(zcorr);
    lit(", \"level\": ");
    number(level);
    *p++ = '}';
    // Cuts the unused reserve off; what the array held before the call stays in front.
    out.resize(p - out.constData());
}

void appendAlarm(QByteArray& out, TimeText& tt, qint64 ms, const char* kind, int level, std::int32_t raw,
                 const QString& text) {
    out.append("{\"time\": \"");
    tt.append(out, ms);
    out.append("\", \"kind\": \"");
    // Goes in without escaping, unlike the text below, so it must hold no quotes, backslashes or
    // control characters.
    out.append(kind);
    out.append("\", \"level\": ");
    appendInt(out, level);
    out.append(", \"value\": ");
    appendPpm(out, raw);
    out.append(", \"text\": ");
    appendJsonString(out, text);
    out.append('}');
}

QByteArray status(TimeText& tt, const QString& state, qint64 ms, std::uint64_t dropped) {
    QByteArray out;
    out.append("{\"state\": ");
    appendJsonString(out, state);
    out.append(", \"time\": \"");
    tt.append(out, ms);
    out.append("\", \"dropped\": ");
    appendUInt(out, dropped);
    out.append('}');
    return out;
}

}  // namespace payload
