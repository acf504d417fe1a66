/*
 * Turns process signals into Qt signals through a pipe: onEndSignal() writes the number at one
 * end, and the notifier on the other wakes the event loop, where drain() emits endRequested(). The
 * pipe is file-wide because a signal handler receives no object. It has to exist before the first
 * handler is installed and outlive the last one.
 */
#include "platform/EndRequests.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <vector>

namespace {

int pipeFds[2] = {-1, -1};

struct Saved {
    int signalNumber;
    struct sigaction action;
};
std::vector<Saved> saved;

extern "C" void onEndSignal(int signalNumber) {
    // write() may change errno, which the interrupted code may be about to read.
    const int keep = errno;
    const unsigned char b = static_cast<unsigned char>(signalNumber);
    // A full pipe means requests are already waiting; this one adds nothing.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &b, 1);
    errno = keep;
}

}  // namespace

EndRequests::EndRequests(std::initializer_list<int> signalNumbers, QObject* parent) : QObject(parent) {
    // The second object gets no notifier, so its destructor leaves the first one's handlers and
    // pipe alone.
    if (pipeFds[0] >= 0) return;  // another one is installed
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndRequests::drain);

    const std::initializer_list<int> defaults = {SIGTERM, SIGHUP, SIGINT};
    active_ = true;
    for (int s : signalNumbers.size() ? signalNumbers : defaults) {
        struct sigaction sa = {};
        sa.sa_handler = onEndSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        Saved old{s, {}};
        if (::sigaction(s, &sa, &old.action) != 0) {
            active_ = false;
            continue;
        }
        saved.push_back(old);
    }
}

EndRequests::~EndRequests() {
    if (!notifier_) return;
    // Handlers go back before the pipe closes; otherwise a late signal would write to a closed or
    // reused descriptor.
    for (const Saved& s : saved) ::sigaction(s.signalNumber, &s.action, nullptr);
    saved.clear();
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void EndRequests::drain() {
    unsigned char buf[64];
    std::vector<int> got;
    for (;;) {
        // The pipe is non-blocking, so reading ends with EAGAIN once it is empty; all numbers are
        // collected before the first emit.
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) got.push_back(buf[i]);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    for (int s : got) emit endRequested(s);
}
