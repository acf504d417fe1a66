#pragma once
#include <QtGlobal>

// Millisecond clock, sleeps and "let window events run" for the
// synchronous exchanges with the analyzer.
namespace waits {
// Milliseconds of a monotonic clock.
qint64 msNow();
// Absolute difference of two readings of msNow().
inline qint64 elapsed(qint64 start, qint64 now) { return now >= start ? now - start : start - now; }
// Process pending window events once and return.
void letEventsRun();
void sleepMs(int ms);
}  // namespace waits
