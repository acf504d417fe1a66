#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

// The messages as subscribers see them; the README's "Publishing to an MQTT
// broker" section documents them as a stable interface, so a change here is
// a change of that interface.
namespace payload {

// "2026-12-18T23:25:10.123+01:00": local time with milliseconds and the
// offset from UTC. The date-and-time part is worked out once per second,
// so stamping a reading costs a few characters, not a time-zone lookup.
class TimeText {
public:
    void append(QByteArray& out, qint64 msecsSinceEpoch);
    // "2026-12-18T23:25:10." for that instant, and the offset of its second
    // ("+01:00", valid after head()); the milliseconds go between.
    const QByteArray& head(qint64 msecsSinceEpoch);
    const QByteArray& offset() const { return offset_; }
    static int milli(qint64 msecsSinceEpoch);
    QByteArray text(qint64 msecsSinceEpoch) {
        QByteArray out;
        append(out, msecsSinceEpoch);
        return out;
    }

private:
    qint64 second_ = INT64_MIN;
    QByteArray head_;    // "2026-12-18T23:25:10."
    QByteArray offset_;  // "+01:00"
};

// Level of a reading by the alarm rule: 2 at or above Limit2, 1 at or
// above Limit1, else 0.
inline int level(std::int32_t raw, std::int32_t limit1, std::int32_t limit2) {
    return raw >= limit2 ? 2 : (raw >= limit1 ? 1 : 0);
}

// {"seq": 123456, "time": "…", "ppm": 2.3, "raw": 23, "zcorr": 0, "level": 0}
void appendReading(QByteArray& out, TimeText& tt, std::uint64_t seq, qint64 ms, std::int32_t raw, std::int32_t zcorr,
                   int level);

// {"time": "…", "kind": "crossing", "level": 1, "value": 5.0, "text": "…"}
// kind "crossing" for a threshold crossed (the comment dialog's event
// text), "comment" for an operator's comment (its text).
void appendAlarm(QByteArray& out, TimeText& tt, qint64 ms, const char* kind, int level, std::int32_t raw,
                 const QString& text);

// {"state": "online", "time": "…", "dropped": 0}
QByteArray status(TimeText& tt, const QString& state, qint64 ms, std::uint64_t dropped);

// A JSON string literal with its quotes.
void appendJsonString(QByteArray& out, const QString& text);
// ppm from tenths of ppm, one decimal: 23 -> 2.3, -5 -> -0.5.
void appendPpm(QByteArray& out, std::int32_t raw);

}  // namespace payload
