#pragma once
#include <QDateTime>

// Wall-clock time as the rules see it. Everything that names files or stamps
// records reads the time through this, so tests can stand at 23:59:58.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same instant as milliseconds since the epoch (UTC), for time
    // stamps that are only stored; no local-time conversion needed.
    virtual qint64 msecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }

    // The process-wide clock; the system clock unless a test installed another.
    static Clock& current();
    static void install(Clock* clock);  // nullptr restores the system clock

    // Every local-time conversion otherwise re-reads the zone file to see
    // whether it changed, which is most of the cost of stamping a reading.
    // Naming the zone file once in TZ (when TZ is unset) keeps the zone
    // for the life of the process; daylight-saving changes still apply.
    static void pinLocalZone();
};

class SystemClock final : public Clock {
public:
    // The local time. Its offset from UTC is looked up once per second
    // (offsets change only at whole seconds): a full local-time conversion
    // for every reading stamped would be most of the cost of stamping it.
    QDateTime now() const override;
    qint64 msecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

// A clock that stands still until told to move; for tests and the simulator.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime t = QDateTime::currentDateTime()) : t_(std::move(t)) {}
    QDateTime now() const override { return t_; }
    void set(const QDateTime& t) { t_ = t; }
    void advanceSecs(qint64 s) { t_ = t_.addSecs(s); }

private:
    QDateTime t_;
};
