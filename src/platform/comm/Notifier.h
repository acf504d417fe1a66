#pragma once
#include <QObject>
#include <QTimer>

#include "platform/comm/Inbox.h"

namespace comm {

// What the notifications need of the control they belong to.
class NotifierHost {
public:
    virtual ~NotifierHost() = default;
    virtual bool deviceOpen() const = 0;
    // Bytes that must wait before OnComm 2 (0: notifications off).
    virtual int threshold() const = 0;
    // Emits OnComm; the control may be deleted by its handler.
    virtual void emitOnComm() = 0;
    // The device went away and its port is not yet closed.
    virtual bool lossPending() const = 0;
    virtual void finishLoss() = 0;
};

// Gathering and notification, on the window thread. OnComm is raised from
// the event loop only, never from inside a call of the caller's. The reader
// thread posts one wake-up when bytes arrive; the window thread then
// gathers for a short interval (waking for every arrival costs far more
// than the bytes) and raises OnComm once at least the threshold waits. A
// delivery that comes up while an OnComm handler is still running (the
// handler let events run) is put off until it returns; one that leaves
// bytes behind (a handler takes at most RxSize) is followed by another.
class Notifier {
public:
    // context: the control, which the posted work is tied to.
    Notifier(QObject* context, Inbox& inbox, NotifierHost& host);

    // The reader's wake-up arrived (on the event loop).
    void onWake();
    // A delivery from the event loop, once.
    void scheduleDelivery();
    // Raises OnComm with event ev; false when the handler deleted the
    // control (nothing of it may be touched then).
    bool raise(int ev);
    // Gathering ends (the port closes).
    void stop() { gather_.stop(); }

    bool inHandler() const { return inHandler_; }
    // Asks for a delivery once the running handler returns.
    void deliverAfterHandler() { deliverAfterHandler_ = true; }
    // Why OnComm was raised last.
    int commEvent() const { return commEvent_; }

private:
    void gathered();
    void deliver();

    // The screen shows readings once per repaint period (40 ms): gathering
    // as long costs the readings nothing and wakes the window thread once
    // per repaint instead of four times.
    static constexpr int kGatherMs = 40;

    QObject* context_;
    Inbox& inbox_;
    NotifierHost& host_;
    QTimer gather_;
    int commEvent_ = 0;
    bool deliveryQueued_ = false;
    bool inHandler_ = false;
    bool deliverAfterHandler_ = false;
};

}  // namespace comm
