/*
 * Gathers repaint callbacks in one shared list, which a single-shot timer, started by a request
 * when idle, empties in one go.
 */
#include "platform/RepaintPacer.h"

#include <algorithm>

RepaintPacer::RepaintPacer() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

RepaintPacer& RepaintPacer::instance() {
    static RepaintPacer pacer;
    return pacer;
}

void RepaintPacer::request(QObject* owner, std::function<void()> flush) {
    RepaintPacer& p = instance();
    // The first callback is kept; a later one from the same owner is dropped.
    for (const Pending& e : p.pending_)
        if (e.owner == owner) return;
    p.pending_.push_back({owner, std::move(flush)});
    if (p.timer_.isActive()) return;
    int wait = 0;
    // With the last tick 15 ms ago this waits 40 - 15 = 25 ms; after 40 ms or more, 0.
    if (p.sinceTick_.isValid()) wait = int(std::max<qint64>(0, kPeriodMs - p.sinceTick_.elapsed()));
    p.timer_.start(wait);
}

void RepaintPacer::tick() {
    sinceTick_.start();
    // A flush may ask again (for the next tick): work on what was due now.
    std::vector<Pending> due;
    due.swap(pending_);
    for (Pending& e : due)
        if (e.owner) e.flush();
}
