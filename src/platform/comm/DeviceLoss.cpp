#include "platform/comm/DeviceLoss.h"

#include "platform/CommControl.h"
#include "platform/Diagnostics.h"

namespace comm {

DeviceLoss::DeviceLoss(QObject* context, Inbox& inbox, Notifier& notifier, DeviceLossHost& host)
    : context_(context), inbox_(inbox), notifier_(notifier), host_(host) {}

void DeviceLoss::reset() {
    handled_ = false;
    notifyPending_ = false;
    finalDelivery_ = false;
}

void DeviceLoss::finish() {
    if (host_.deviceOpen() && inbox_.lost.load() && !handled_) {
        if (notifier_.inHandler()) {
            notifier_.deliverAfterHandler();
            return;
        }
        if (host_.rxThreshold() > 0 && inbox_.waiting() > 0) {
            // What the device delivered before it went is still queued:
            // hand it over before the port closes, so no reading is lost.
            finalDelivery_ = true;
            if (!notifier_.raise(CommControl::comEvReceive)) return;
            finalDelivery_ = false;
        }
        closeIfLost();
    }
    if (!notifyPending_) return;
    notifyPending_ = false;
    host_.emitDeviceLost(notifyWhy_);
}

void DeviceLoss::closeIfLost() {
    if (!host_.deviceOpen() || !inbox_.lost.load() || finalDelivery_ || handled_) return;
    {
        std::lock_guard<std::mutex> lock(inbox_.m);
        notifyWhy_ = inbox_.lostWhy;
    }
    handled_ = true;
    notifyPending_ = true;
    qCWarning(lcPort).noquote() << "port lost:" << notifyWhy_;
    host_.closePort();
    // deviceLost comes from the event loop, never from inside a call.
    QMetaObject::invokeMethod(
        context_, [this] { finish(); }, Qt::QueuedConnection);
}

}  // namespace comm
