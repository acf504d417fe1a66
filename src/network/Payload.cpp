#include "network/Payload.h"

#include <QDateTime>
#include <charconv>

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

void TimeText::append(QByteArray& out, qint64 ms) {
    qint64 sec = ms / 1000;
    int milli = int(ms % 1000);
    if (milli < 0) {
        milli += 1000;
        --sec;
    }
    if (sec != second_) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(sec);
        head_ = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")).toLatin1();
        const int off = t.offsetFromUtc();
        const int a = off < 0 ? -off : off;
        offset_ = QByteArray(off < 0 ? "-" : "+") + QByteArray::number(a / 3600).rightJustified(2, '0') + ':' +
                  QByteArray::number(a % 3600 / 60).rightJustified(2, '0');
        second_ = sec;
    }
    out.append(head_);
    const char digits[3] = {char('0' + milli / 100), char('0' + milli / 10 % 10), char('0' + milli % 10)};
    out.append(digits, 3);
    out.append(offset_);
}

void appendPpm(QByteArray& out, std::int32_t raw) {
    const long long r = raw;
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
    out.append("{\"seq\": ");
    appendUInt(out, seq);
    out.append(", \"time\": \"");
    tt.append(out, ms);
    out.append("\", \"ppm\": ");
    appendPpm(out, raw);
    out.append(", \"raw\": ");
    appendInt(out, raw);
    out.append(", \"zcorr\": ");
    appendInt(out, zcorr);
    out.append(", \"level\": ");
    appendInt(out, level);
    out.append('}');
}

void appendAlarm(QByteArray& out, TimeText& tt, qint64 ms, const char* kind, int level, std::int32_t raw,
                 const QString& text) {
    out.append("{\"time\": \"");
    tt.append(out, ms);
    out.append("\", \"kind\": \"");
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
