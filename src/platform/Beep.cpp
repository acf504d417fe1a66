/*
 * A set hook replaces the beep entirely; without one, beep() stays silent unless a QApplication
 * instance exists.
 */
#include "platform/Beep.h"

#include <QApplication>

namespace sound {
namespace {
std::function<void()> hook;
}
void beep() {
    if (hook) {
        hook();
        return;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}
void setBeepHook(std::function<void()> h) { hook = std::move(h); }
}  // namespace sound
