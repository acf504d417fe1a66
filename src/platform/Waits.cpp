/*
 * Gives a clock counted from its first use, one event-processing pass and a plain sleep.
 */
#include "platform/Waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace waits {
qint64 msNow() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}
void letEventsRun() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}
// A negative ms would turn into a huge unsigned wait.
void sleepMs(int ms) { QThread::msleep(static_cast<unsigned long>(ms < 0 ? 0 : ms)); }
}  // namespace waits
