/*
 * Turns reader wake-ups into OnComm calls on the window thread. onWake() either queues a delivery
 * at once, for line events or a lost device, or starts the gathering timer when enough bytes wait;
 * both ways end in deliver(). That raises the pending events first, then deals with a loss or,
 * without one, raises the receive event if the threshold is still met.
 */
#include "platform/comm/Notifier.h"

#include <QPointer>

#include "platform/CommControl.h"

namespace comm {

Notifier::Notifier(QObject* context, Inbox& inbox, NotifierHost& host) : context_(context), inbox_(inbox), host_(host) {
    gather_.setSingleShot(true);
    gather_.setInterval(kGatherMs);
    QObject::connect(&gather_, &QTimer::timeout, context_, [this] { gathered(); });
}

void Notifier::scheduleDelivery() {
    if (deliveryQueued_) return;
    deliveryQueued_ = true;
    QMetaObject::invokeMethod(
        context_, [this] { deliver(); }, Qt::QueuedConnection);
}

void Notifier::onWake() {
    if (!host_.deviceOpen()) return;
    bool urgent = false;
    bool ready = false;
    {
        std::lock_guard<std::mutex> lock(inbox_.m);
        // lossPending() runs with m held, so it must not lock m itself.
        urgent = !inbox_.pendingEvents.empty() || host_.lossPending();
        const int t = host_.threshold();
        ready = t > 0 && inbox_.queue.size() >= static_cast<std::size_t>(t);
        // Below the threshold: the next arrival wakes us again. Ready:
        // stay quiet while gathering; the delivery re-arms the wake-up.
        if (!ready) inbox_.wakePosted = false;
    }
    if (urgent) {
        gather_.stop();
        scheduleDelivery();
    } else if (ready && !gather_.isActive() && !deliveryQueued_) {
        // A running timer is left alone, so a steady stream cannot keep pushing the delivery back.
        gather_.start();
    }
}

// Already on the event loop: deliver now rather than through one more
// round of it.
void Notifier::gathered() {
    if (!deliveryQueued_) deliver();
}

bool Notifier::raise(int ev) {
    // Turns null if the handler deletes the control, the sign that no member may be touched any
    // more.
    QPointer<QObject> alive(context_);
    commEvent_ = ev;
    inHandler_ = true;
    host_.emitOnComm();
    if (!alive) return false;
    inHandler_ = false;
    if (deliverAfterHandler_) {
        deliverAfterHandler_ = false;
        scheduleDelivery();
    }
    return true;
}

void Notifier::deliver() {
    deliveryQueued_ = false;
    if (inHandler_) {
        deliverAfterHandler_ = true;
        return;
    }
    if (!host_.deviceOpen()) return;
    gather_.stop();
    std::vector<int> events;
    {
        std::lock_guard<std::mutex> lock(inbox_.m);
        inbox_.wakePosted = false;
        events.swap(inbox_.pendingEvents);
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!raise(events[i])) return;
        if (inHandler_ || deliveryQueued_ || !host_.deviceOpen()) {
            // The rest follows with the next delivery.
            std::lock_guard<std::mutex> lock(inbox_.m);
            // Put back in front: once the first of a, b, c is raised, b and c still precede events
            // queued meanwhile.
            inbox_.pendingEvents.insert(inbox_.pendingEvents.begin(), events.begin() + static_cast<long>(i) + 1,
                                        events.end());
            return;
        }
    }
    if (host_.lossPending()) {
        host_.finishLoss();
        return;
    }
    const int t = host_.threshold();
    const std::size_t before = inbox_.waiting();
    if (t > 0 && before >= static_cast<std::size_t>(t)) {
        if (!raise(CommControl::comEvReceive)) return;
        // A handler takes at most RxSize bytes: more may be waiting.
        const std::size_t after = inbox_.waiting();
        const int t2 = host_.threshold();
        // With threshold 1, a handler that takes 1024 of 3000 bytes leaves 1976 and gets another
        // call. One that takes nothing does not, or deliveries would repeat without end.
        if (host_.deviceOpen() && after < before && t2 > 0 && after >= static_cast<std::size_t>(t2)) scheduleDelivery();
    }
}

}  // namespace comm
