#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// What one message from a station becomes: a row for one of the tables, or
// nothing (with the reason) when the topic or payload is not what a station
// sends. Nothing of a message is kept unless all of it is right.
struct Reading {
    QString station, device;
    std::int64_t seq = 0;
    QByteArray time;  // UTC, "2026-12-18T22:25:10.123Z"
    double ppm = 0;
    std::int32_t raw = 0, zcorr = 0;
    int level = 0;
};

struct Alarm {
    QString station, device;
    QByteArray time;
    QString kind;  // "crossing" or "comment"
    int level = 0;
    double ppm = 0;
    QString text;
};

struct State {
    QString station, device;
    QString state;
    QByteArray time;
};

struct Parsed {
    enum class Kind { Reading, Alarm, State, Ignored, Malformed } kind = Kind::Malformed;
    Reading reading;
    Alarm alarm;
    State state;
    QString why;  // for Malformed and Ignored
};

// topic: nivaro/<station>/<device>/reading|alarm|status
Parsed parseMessage(const QByteArray& topic, const QByteArray& payload);

// "2026-12-18T23:25:10.123+01:00" (an offset or Z is required) as UTC text,
// or nothing.
std::optional<QByteArray> utcTime(const QString& text);
