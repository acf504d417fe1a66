#pragma once
#include <QObject>
#include <QString>

#include "platform/comm/Inbox.h"
#include "platform/comm/Notifier.h"

namespace comm {

// What the loss handling needs of the control it belongs to.
class DeviceLossHost {
public:
    virtual ~DeviceLossHost() = default;
    virtual bool deviceOpen() const = 0;
    virtual int rxThreshold() const = 0;
    virtual void closePort() = 0;
    virtual void emitDeviceLost(const QString& why) = 0;
};

// Losing the device, on the window thread. The reader saw a hang-up or a
// failing read, handed over what it got before, and stopped. The window
// thread then gives the last bytes to the receiver, closes the port and
// says so (deviceLost), from the event loop, never from inside a call.
class DeviceLoss {
public:
    DeviceLoss(QObject* context, Inbox& inbox, Notifier& notifier, DeviceLossHost& host);

    // A new open: nothing lost yet.
    void reset();
    // The device went away and its port is not yet closed.
    bool pending() const { return inbox_.lost.load() && !handled_; }
    // The last bytes of the lost device are being handed over: the port
    // still counts as open for the handler.
    bool finalDelivery() const { return finalDelivery_; }

    // Hands over the last bytes, closes the port, then emits deviceLost.
    void finish();
    // Closes the port of a lost device; does nothing during the final
    // delivery. Called before every use of the port.
    void closeIfLost();

private:
    QObject* context_;
    Inbox& inbox_;
    Notifier& notifier_;
    DeviceLossHost& host_;
    bool finalDelivery_ = false;  // handing over the last bytes of a lost device
    bool handled_ = false;        // the port of the lost device has been closed
    bool notifyPending_ = false;
    QString notifyWhy_;
};

}  // namespace comm
