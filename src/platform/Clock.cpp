#include "platform/Clock.h"

#include <QFileInfo>
#include <ctime>

namespace {
SystemClock systemClock;
Clock* installed = nullptr;
}  // namespace

Clock& Clock::current() { return installed ? *installed : systemClock; }
void Clock::install(Clock* clock) { installed = clock; }

void Clock::pinLocalZone() {
    if (!qEnvironmentVariableIsEmpty("TZ")) return;
    if (!QFileInfo::exists(QStringLiteral("/etc/localtime"))) return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}
