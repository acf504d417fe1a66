#include "platform/comm/Reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/CommControl.h"
#include "platform/comm/CommError.h"
#include "platform/comm/Device.h"

namespace comm {

Reader::Reader(Inbox& inbox, std::function<void()> wake) : inbox_(inbox), wake_(std::move(wake)) {}

Reader::~Reader() { stop(); }

void Reader::start(int dev) {
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) throw CommError(errnoText(errno).toStdString());
    const int hurry = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (hurry < 0) {
        const int err = errno;
        ::close(wake);
        throw CommError(errnoText(err).toStdString());
    }
    {
        std::lock_guard<std::mutex> lock(inbox_.m);
        haveCounters_ = ::ioctl(dev, TIOCGICOUNT, &counters_) == 0;
    }
    fd_ = dev;
    wakeFd_ = wake;
    hurryFd_ = hurry;
    thread_ = std::thread([this, dev, wake, hurry] { loop(dev, wake, hurry); });
}

void Reader::stop() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t w = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (hurryFd_ >= 0) ::close(hurryFd_);
    wakeFd_ = -1;
    hurryFd_ = -1;
    pausing_.store(false);
    fd_ = -1;
    std::lock_guard<std::mutex> lock(inbox_.m);
    haveCounters_ = false;
}

// Line-error counters of the driver, where it keeps them (real UARTs do,
// pseudo-terminals do not). True when something went wrong on the line.
bool Reader::lineErrorsLocked() {
    if (!haveCounters_) return false;
    serial_icounter_struct now{};
    if (::ioctl(fd_, TIOCGICOUNT, &now) != 0) return false;
    bool any = false;
    auto check = [&](bool changed, int ev) {
        if (!changed) return;
        inbox_.queueEventLocked(ev);
        any = true;
    };
    check(now.brk != counters_.brk, CommControl::comEventBreak);
    check(now.frame != counters_.frame, CommControl::comEventFrame);
    check(now.overrun != counters_.overrun || now.buf_overrun != counters_.buf_overrun, CommControl::comEventOverrun);
    check(now.parity != counters_.parity, CommControl::comEventRxParity);
    counters_ = now;
    return any;
}

void Reader::post(bool urgent) {
    // Called with the lock held. Data wakes the window thread once until it
    // has looked; events and the loss always get through.
    if (!urgent && inbox_.wakePosted) return;
    if (!urgent) inbox_.wakePosted = true;
    wake_();
}

// One read from the device into the queue; returns what read(2) did.
// Called with the lock held.
ssize_t Reader::readInLocked(int dev, std::vector<char>& buf) {
    const ssize_t n = ::read(dev, buf.data(), buf.size());
    if (n <= 0) return n;
    if (lineErrorsLocked()) {
        // The spoiled byte is somewhere in what this read returned:
        // throw the piece away, a hole.
        inbox_.queue.dropOffered();
        post(true);
    } else {
        if (!inbox_.queue.append(buf.data(), static_cast<std::size_t>(n)))
            inbox_.queueEventLocked(CommControl::comEventRxOver);
        if (!inbox_.pendingEvents.empty()) post(true);
        post(false);
        if (inbox_.waiters.load() > 0) inbox_.arrived.notify_all();
    }
    return n;
}

void Reader::pull() {
    if (fd_ < 0 || inbox_.lost.load()) return;
    std::lock_guard<std::mutex> lock(inbox_.m);
    int avail = 0;
    if (::ioctl(fd_, FIONREAD, &avail) != 0 || avail <= 0) return;
    if (pullBuf_.size() < 64 * 1024) pullBuf_.resize(64 * 1024);
    readInLocked(fd_, pullBuf_);
}

void Reader::hurry() {
    if (hurryFd_ < 0 || !pausing_.load()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(hurryFd_, &one, sizeof one);
}

namespace {

void drain(int eventFd) {
    std::uint64_t v = 0;
    [[maybe_unused]] const ssize_t r = ::read(eventFd, &v, sizeof v);
}

}  // namespace

void Reader::loop(int dev, int wake, int hurry) {
    std::vector<char> buf(64 * 1024);
    int pauseMs = kReadPauseMinMs;
    for (;;) {
        pollfd fds[3] = {{dev, POLLIN, 0}, {wake, POLLIN, 0}, {hurry, POLLIN, 0}};
        const auto waitFrom = std::chrono::steady_clock::now();
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // After a quiet spell nothing is known of the next stream's
        // rate: start again with the short pause.
        if (std::chrono::steady_clock::now() - waitFrom > std::chrono::milliseconds(3 * kReadPauseMaxMs))
            pauseMs = kReadPauseMinMs;
        if (fds[1].revents) return;        // asked to stop
        if (fds[2].revents) drain(hurry);  // came too late for a pause: nothing to end
        const short ev = fds[0].revents;
        if (ev == 0) continue;
        QString why;
        if (ev & POLLNVAL) {
            why = QStringLiteral("Device disappeared from the system");
        } else {
            ssize_t n = 0;
            int err = 0;
            {
                // Read under the lock, so a pull from the window thread
                // cannot put its bytes before the ones read here.
                std::lock_guard<std::mutex> lock(inbox_.m);
                n = readInLocked(dev, buf);
                err = errno;
            }
            if (n > 0) {
                // Bytes of a stream come a few at a time; a pause lets
                // them pile up in the driver instead of waking this
                // thread for each. A slow stream (small reads) lets the
                // pause grow, up to a few frames of a line at its speed;
                // a big read brings it back to the shortest at once, so
                // even a stream far beyond the line's speed never comes
                // near filling the driver's buffer (4 KB on a
                // pseudo-terminal) between two reads.
                pauseMs = n >= kBigReadBytes ? kReadPauseMinMs : std::min(2 * pauseMs, kReadPauseMaxMs);
                // Someone waiting for a reply is not kept waiting by it. The
                // pause is announced before the waiters are looked at, and a
                // waiter counts itself before it looks at the pause: one of
                // the two always sees the other.
                pausing_.store(true);
                if (inbox_.waiters.load() > 0) {
                    pausing_.store(false);
                    continue;
                }
                pollfd w[2] = {{wake, POLLIN, 0}, {hurry, POLLIN, 0}};
                const int woke = ::poll(w, 2, pauseMs);
                pausing_.store(false);
                if (woke > 0 && w[0].revents) return;
                if (woke > 0 && w[1].revents) drain(hurry);
                continue;
            }
            if (n < 0 && (err == EAGAIN || err == EINTR)) {
                // Nothing there after all (a pull took it); only a
                // hang-up reported with it means the device is gone.
                if (!(ev & (POLLHUP | POLLERR))) continue;
                why = QStringLiteral("Device disappeared from the system");
            } else {
                why = n == 0 ? QStringLiteral("Device disappeared from the system") : errnoText(err);
            }
        }
        std::lock_guard<std::mutex> lock(inbox_.m);
        inbox_.lostWhy = why;
        inbox_.lost.store(true);
        post(true);
        inbox_.arrived.notify_all();
        return;
    }
}

}  // namespace comm
