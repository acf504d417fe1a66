/*
 * Runs two fixed lists of steps against an abstract target, each step inside its own catch-all, so
 * the order in each list is the order of closing down.
 */
#include "ui/ExitSequence.h"

#include <initializer_list>

namespace {
template <typename T>
void skipFailure(T& target, void (T::*step)()) {
    // Whatever is thrown is dropped without a trace; only the rest of the step that threw is lost.
    try {
        (target.*step)();
    } catch (...) {
    }
}
}  // namespace

void runExit(ExitTarget& t) {
    for (auto step : {&ExitTarget::setAppClosing, &ExitTarget::stopFileTimer, &ExitTarget::stopAcquisition,
                      &ExitTarget::stopGraphTimer, &ExitTarget::pause, &ExitTarget::unloadReadout,
                      &ExitTarget::unloadCustomerId, &ExitTarget::unloadFinder, &ExitTarget::unloadComment,
                      &ExitTarget::unloadValueWindow, &ExitTarget::unloadMainWindow})
        skipFailure(t, step);
}

void runUnload(UnloadTarget& t) {
    for (auto step : {&UnloadTarget::endRecording, &UnloadTarget::unloadPortDialog, &UnloadTarget::unloadCustomerId,
                      &UnloadTarget::unloadCalibration})
        skipFailure(t, step);
}
