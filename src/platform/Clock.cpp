/*
 * Hands out the process-wide clock and builds local time from a UTC offset cached per thread for
 * one second.
 */
#include "platform/Clock.h"

#include <QFileInfo>
#include <ctime>
#include <limits>

namespace {
SystemClock systemClock;
Clock* installed = nullptr;
}  // namespace

Clock& Clock::current() { return installed ? *installed : systemClock; }
// Only the pointer is kept, so the clock must outlive its installation.
void Clock::install(Clock* clock) { installed = clock; }

QDateTime SystemClock::now() const {
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // Rounds down before the epoch too: -1 ms gives (-1 - 999) / 1000 = -1, where plain division
    // gives 0.
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    thread_local qint64 offsetSecond = std::numeric_limits<qint64>::min();
    thread_local int offset = 0;
    if (second != offsetSecond) {
        offset = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime).offsetFromUtc();
        offsetSecond = second;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset);
}

void Clock::pinLocalZone() {
    if (!qEnvironmentVariableIsEmpty("TZ")) return;
    if (!QFileInfo::exists(QStringLiteral("/etc/localtime"))) return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}
