/*
 * Turns an MQTT topic and its JSON payload into one Parsed value: a reading, an alarm, a state, or
 * the reason why there is none. parseMessage() checks the topic first, then the time that all
 * three kinds need, then the fields of the kind named by the last topic part. The helpers return
 * an empty optional for a field that is missing, of the wrong type or out of range. The first
 * failed check ends the parse with a fresh Malformed value, so no half-filled row gets out.
 */
#include "collect/Message.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cmath>

namespace {
// Names and texts longer than this are not what a station sends.
constexpr int maxName = 200;
// Both limits count UTF-16 units, as QString::size() does, not bytes.
constexpr int maxText = 4000;

Parsed malformed(QString why) {
    Parsed p;
    p.kind = Parsed::Kind::Malformed;
    p.why = std::move(why);
    return p;
}

// PostgreSQL's text type cannot hold a zero character, so one such name would make the server
// refuse the whole batch.
bool cleanText(const QString& s) { return !s.contains(QChar(0)); }

// An integer that JSON holds exactly (within ±2^53).
std::optional<std::int64_t> integer(const QJsonObject& o, const char* name, std::int64_t lo, std::int64_t hi) {
    const QJsonValue v = o.value(QLatin1String(name));
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // 3.0 passes as 3, 3.5 does not. For seq, double(hi) rounds up to 2^63, which no longer fits
    // an int64; the 2^53 limit is what keeps the cast below in range.
    if (!std::isfinite(d) || d != std::floor(d) || d < double(lo) || d > double(hi) ||
        std::fabs(d) > 9007199254740992.0)
        return std::nullopt;
    return std::int64_t(d);
}

std::optional<double> number(const QJsonObject& o, const char* name) {
    const QJsonValue v = o.value(QLatin1String(name));
    if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
    return v.toDouble();
}

std::optional<QByteArray> timeField(const QJsonObject& o) {
    const QJsonValue v = o.value(QLatin1String("time"));
    if (!v.isString()) return std::nullopt;
    return utcTime(v.toString());
}
}  // namespace

std::optional<QByteArray> utcTime(const QString& text) {
    // The offset is compulsory because Qt would read a time without one as local time of the
    // collector's machine. The pattern checks only the shape; a month 13 gets through it and fails
    // at isValid().
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{1,9})?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!shape.match(text).hasMatch()) return std::nullopt;
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) return std::nullopt;
    // Always three decimals: "2026-12-18T23:25:10.5+01:00" becomes "2026-12-18T22:25:10.500Z".
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toLatin1();
}

Parsed parseMessage(const QByteArray& topic, const QByteArray& payload) {
    const QList<QByteArray> parts = topic.split('/');
    // Exactly four parts, so a station or device name cannot contain a slash.
    if (parts.size() != 4 || parts[0] != "nivaro") return malformed(QStringLiteral("unexpected topic"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString station = utf8(parts[1]);
    const QString device = utf8(parts[2]);
    // The decoder remembers an error, so one check after both names covers the two of them.
    if (utf8.hasError() || station.isEmpty() || device.isEmpty() || station.size() > maxName ||
        device.size() > maxName || !cleanText(station) || !cleanText(device))
        return malformed(QStringLiteral("unusable station or device name in the topic"));
    const QByteArray& what = parts[3];
    if (what != "reading" && what != "alarm" && what != "status") return malformed(QStringLiteral("unexpected topic"));

    // An empty retained message only clears the broker's copy.
    if (what == "status" && payload.isEmpty()) {
        Parsed p;
        p.kind = Parsed::Kind::Ignored;
        p.why = QStringLiteral("empty status");
        return p;
    }

    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return malformed(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();
    const auto time = timeField(o);
    if (!time) return malformed(QStringLiteral("\"time\" missing or not a time with its offset"));

    Parsed p;
    if (what == "reading") {
        // The fields are read first and checked below in a fixed order, so with several bad ones
        // the first in that order gives the reason. None may be dereferenced before its check.
        const auto seq = integer(o, "seq", 0, INT64_MAX);
        const auto ppm = number(o, "ppm");
        const auto raw = integer(o, "raw", INT32_MIN, INT32_MAX);
        const auto zcorr = integer(o, "zcorr", INT32_MIN, INT32_MAX);
        const auto level = integer(o, "level", 0, 2);
        if (!seq) return malformed(QStringLiteral("\"seq\" missing or not a count"));
        if (!ppm) return malformed(QStringLiteral("\"ppm\" missing or not a number"));
        if (!raw) return malformed(QStringLiteral("\"raw\" missing or not an integer"));
        if (!zcorr) return malformed(QStringLiteral("\"zcorr\" missing or not an integer"));
        if (!level) return malformed(QStringLiteral("\"level\" missing or not 0, 1 or 2"));
        p.kind = Parsed::Kind::Reading;
        // The narrowing casts lose nothing, since integer() has already held the values to these
        // ranges.
        p.reading = Reading{station, device, *seq, *time, *ppm, std::int32_t(*raw), std::int32_t(*zcorr), int(*level)};
        return p;
    }
    if (what == "alarm") {
        const QJsonValue kind = o.value(QLatin1String("kind"));
        const QJsonValue text = o.value(QLatin1String("text"));
        const auto level = integer(o, "level", 0, 2);
        // The payload's "value" becomes the alarm's ppm.
        const auto value = number(o, "value");
        if (!kind.isString() || kind.toString().isEmpty() || kind.toString().size() > maxName ||
            !cleanText(kind.toString()))
            return malformed(QStringLiteral("\"kind\" missing or not a word"));
        if (!level) return malformed(QStringLiteral("\"level\" missing or not 0, 1 or 2"));
        if (!value) return malformed(QStringLiteral("\"value\" missing or not a number"));
        // Unlike kind, the text may be empty.
        if (!text.isString() || text.toString().size() > maxText || !cleanText(text.toString()))
            return malformed(QStringLiteral("\"text\" missing or not a text"));
        p.kind = Parsed::Kind::Alarm;
        p.alarm = Alarm{station, device, *time, kind.toString(), int(*level), *value, text.toString()};
        return p;
    }
    // Only "status" is left here, as other topic endings were turned away or have returned above.
    const QJsonValue state = o.value(QLatin1String("state"));
    if (!state.isString() || state.toString().isEmpty() || state.toString().size() > maxName ||
        !cleanText(state.toString()))
        return malformed(QStringLiteral("\"state\" missing or not a word"));
    p.kind = Parsed::Kind::State;
    p.state = State{station, device, state.toString(), *time};
    return p;
}
