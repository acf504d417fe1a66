#pragma once
#include <QString>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/comm/ReceiveQueue.h"

namespace comm {

// What the reader thread and the window thread share, under m: the
// receive queue, the port events not yet raised, and the news of a device
// that went away.
struct Inbox {
    std::mutex m;
    ReceiveQueue queue;
    std::vector<int> pendingEvents;  // line errors and overflow, in order
    bool wakePosted = false;         // a wake-up for arrived bytes is on its way or gathering
    std::atomic<bool> lost{false};
    QString lostWhy;
    // Signalled whenever bytes come in or the device goes away, for a
    // caller that waits for a reply without the event loop.
    std::condition_variable arrived;
    std::atomic<int> waiters{0};

    // Called with m held; an event already waiting is not queued twice.
    void queueEventLocked(int ev) {
        if (std::find(pendingEvents.begin(), pendingEvents.end(), ev) == pendingEvents.end())
            pendingEvents.push_back(ev);
    }

    std::size_t waiting() {
        std::lock_guard<std::mutex> lock(m);
        return queue.size();
    }
};

}  // namespace comm
