#pragma once
#include <linux/serial.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/comm/Inbox.h"

namespace comm {

// The reader thread: waits on the device and moves everything it delivers
// into the inbox's queue at once, whatever the window thread is doing (a
// repaint, a message box, a screenshot tool holding the display). Line
// errors and overflow become port events; a hang-up or a failing read is
// noted as the loss of the device, after what came before it is queued.
class Reader {
public:
    // wake is called with the inbox locked, from the reader thread or from a
    // pull: it must only post the window thread's look at the inbox.
    Reader(Inbox& inbox, std::function<void()> wake);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Starts reading the open device dev; throws CommError when the thread
    // cannot be set up (dev then stays open: the caller closes it).
    void start(int dev);
    // Stops the thread and forgets the device (the caller closes it).
    void stop();
    // What the device has delivered, moved into the queue now, on the
    // caller's thread: a waiting exchange sees it without waiting for the
    // reader thread's next round.
    void pull();
    // Someone began to wait for bytes: a pause after a read (see loop) ends
    // now, so what comes next is read, and the waiter woken, at once.
    void hurry();

private:
    void post(bool urgent);
    bool lineErrorsLocked();
    ssize_t readInLocked(int dev, std::vector<char>& buf);
    void loop(int dev, int wake, int hurry);

    // The pause after a read (see loop): short while the reads come back
    // big, growing while they come back small.
    static constexpr int kReadPauseMinMs = 2;
    static constexpr int kReadPauseMaxMs = 40;
    static constexpr ssize_t kBigReadBytes = 1024;

    Inbox& inbox_;
    std::function<void()> wake_;
    int fd_ = -1;
    int wakeFd_ = -1;   // eventfd that tells the thread to stop
    int hurryFd_ = -1;  // eventfd that ends a pause
    std::atomic<bool> pausing_{false};
    std::thread thread_;
    std::vector<char> pullBuf_;
    // Line-error counters of the driver, under the inbox's lock.
    bool haveCounters_ = false;
    serial_icounter_struct counters_{};
};

}  // namespace comm
