#include "platform/CommControl.h"
#include "platform/DeviceLock.h"
#include "platform/Diagnostics.h"
#include "platform/SerialAccess.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

// How the control works:
//
// * Receiving. A reader thread of the control's own waits on the device and
//   moves everything it delivers into the receive queue at once, whatever the
//   window thread is doing (a repaint, a message box, a screenshot tool
//   holding the display). The queue holds at least 10 s of the line at its
//   configured speed; bytes beyond that are dropped and reported as
//   comEventRxOver. The window thread only ever looks at the queue, so
//   Input/InBufferCount see every byte delivered so far even in a busy wait.
//
// * Holes. Wherever bytes go missing from the stream (the queue was full, a
//   line error spoiled what came in, the device went away, the port was
//   closed, or a plain Input took bytes the stream reader never saw), the
//   queue notes the position. Input(gaps) hands those positions to the stream
//   reader, which then throws away the frame that spans the hole instead of
//   joining the head of one frame to the tail of another.
//
// * Notifying. OnComm is raised from the event loop only, never from inside a
//   call of the caller's. The reader thread posts one wake-up when bytes
//   arrive; the window thread then gathers for a short interval (waking for
//   every arrival costs far more than the bytes) and raises OnComm once at
//   least RxThreshold bytes wait (or the stream reader's missing bytes, if
//   fewer). A delivery that comes up while an OnComm handler is still running
//   (the handler let events run) is put off until it returns; one that leaves
//   bytes behind (a handler takes at most RxSize) is followed by another.
//
// * Losing the device. The reader sees a hang-up or a failing read, hands
//   over what it got before, and stops. The window thread then gives the
//   last bytes to the receiver, closes the port and emits deviceLost.

namespace {

enum class Parity { None, Even, Odd, Mark, Space };

struct LineSettings {
    int baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    int stopBits = 1;

    // Bits on the line per byte: start, data, parity, stop.
    int bitsPerByte() const { return 1 + dataBits + (parity == Parity::None ? 0 : 1) + stopBits; }
};

bool parseLineSettings(const QString& text, LineSettings& out) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) return false;

    LineSettings s;
    bool ok = false;
    const int baud = parts[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0) return false;
    s.baud = baud;

    const QString parity = parts[1].trimmed().toLower();
    if (parity.size() != 1) return false;
    switch (parity[0].unicode()) {
    case 'n': s.parity = Parity::None; break;
    case 'e': s.parity = Parity::Even; break;
    case 'o': s.parity = Parity::Odd; break;
    case 'm': s.parity = Parity::Mark; break;
    case 's': s.parity = Parity::Space; break;
    default: return false;
    }

    const int data = parts[2].trimmed().toInt(&ok);
    if (!ok || data < 5 || data > 8) return false;
    s.dataBits = data;

    // 1.5 stop bits cannot be set on this system's serial driver.
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1")) s.stopBits = 1;
    else if (stop == QLatin1String("2")) s.stopBits = 2;
    else return false;

    out = s;
    return true;
}

QString lineSettingsText(const LineSettings& s) {
    char parity = 'n';
    switch (s.parity) {
    case Parity::Even: parity = 'e'; break;
    case Parity::Odd: parity = 'o'; break;
    case Parity::Mark: parity = 'm'; break;
    case Parity::Space: parity = 's'; break;
    default: break;
    }
    return QStringLiteral("%1,%2,%3,%4").arg(s.baud).arg(QLatin1Char(parity)).arg(s.dataBits).arg(s.stopBits);
}

speed_t speedCode(int baud) {
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    default: return B0;
    }
}

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Puts the line settings on an open device and reads them back: a device
// that cannot do them (a pseudo-terminal always runs 8 data bits without
// parity) keeps what it had and the answer is false.
bool applyLineSettings(int fd, const LineSettings& s) {
    const speed_t speed = speedCode(s.baud);
    if (speed == B0) return false;
    termios old{};
    if (::tcgetattr(fd, &old) != 0) return false;
    termios t = old;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    switch (s.parity) {
    case Parity::None: break;
    case Parity::Even: t.c_cflag |= PARENB; break;
    case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
    case Parity::Mark: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
    }
    if (s.parity != Parity::None) t.c_iflag |= INPCK;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 1;  // a read of 0 bytes then means the device has hung up
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return false;

    termios now{};
    const tcflag_t wanted = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    if (::tcgetattr(fd, &now) != 0 || (now.c_cflag & wanted) != (t.c_cflag & wanted) || ::cfgetospeed(&now) != speed) {
        ::tcsetattr(fd, TCSANOW, &old);
        return false;
    }
    return true;
}

}  // namespace

struct CommControl::Impl {
    CommControl* q;
    std::function<QString(int)> resolver;
    int commPort = 1;
    LineSettings line;
    int rxSize = 4096;
    int rxThreshold = 0;
    int rxMissing = 0;
    int readLength = 0;
    int commEvent = 0;

    int fd = -1;
    QString openPath, lockFile;  // of the open device
    int wakeFd = -1;             // eventfd that tells the reader to stop
    std::thread reader;
    std::vector<char> pullBuf;

    // --- shared with the reader thread, under m --------------------------
    std::mutex m;
    std::vector<char> ring;          // the receive queue
    std::size_t head = 0;            // index of the oldest byte
    std::size_t count = 0;           // bytes waiting
    qint64 taken = 0;                // stream position of the oldest byte
    std::vector<qint64> gaps;        // stream positions before which bytes were lost
    bool dropping = false;           // the last byte offered did not fit
    std::vector<int> pendingEvents;  // line errors and overflow, in order
    bool wakePosted = false;         // a wake-up for arrived bytes is on its way or gathering
    std::atomic<bool> lost{false};
    QString lostWhy;
    bool haveCounters = false;
    serial_icounter_struct counters{};

    // --- window thread only ----------------------------------------------
    QTimer gather;
    // The screen shows readings once per repaint period (40 ms): gathering
    // as long costs the readings nothing and wakes the window thread once
    // per repaint instead of four times.
    static constexpr int kGatherMs = 40;
    // The reader's pause after a read (see readLoop): short while the reads
    // come back big, growing while they come back small.
    static constexpr int kReadPauseMinMs = 2;
    static constexpr int kReadPauseMaxMs = 40;
    static constexpr ssize_t kBigReadBytes = 1024;
    bool deliveryQueued = false;
    bool inHandler = false;
    bool deliverAfterHandler = false;
    bool finalDelivery = false;  // handing over the last bytes of a lost device
    bool lossHandled = false;    // the port of the lost device has been closed
    bool lostNotifyPending = false;
    QString lostNotifyWhy;

    explicit Impl(CommControl* owner) : q(owner) {}

    bool fdOpen() const { return fd >= 0; }
    bool isOpen() const { return fd >= 0 && (!lost.load() || finalDelivery); }

    int effectiveThreshold() const {
        if (rxThreshold <= 0) return 0;
        return rxMissing > 0 ? std::min(rxThreshold, rxMissing) : rxThreshold;
    }

    std::size_t waiting() {
        std::lock_guard<std::mutex> lock(m);
        return count;
    }

    // --- the reader thread ------------------------------------------------

    // Puts what the device delivered into the queue; what does not fit is
    // dropped and reported. The hole is marked where bytes resume, so the
    // stream reader learns of it together with the bytes that follow it.
    // Called with m held.
    void appendLocked(const char* data, std::size_t n) {
        const std::size_t cap = ring.size();
        const std::size_t keep = std::min(cap - count, n);
        if (keep > 0 && dropping) {
            gaps.push_back(taken + static_cast<qint64>(count));
            dropping = false;
        }
        std::size_t tail = (head + count) % cap;
        std::size_t left = keep;
        const char* p = data;
        while (left > 0) {
            const std::size_t chunk = std::min(left, cap - tail);
            std::memcpy(ring.data() + tail, p, chunk);
            p += chunk;
            left -= chunk;
            tail = (tail + chunk) % cap;
        }
        count += keep;
        if (keep < n) {
            dropping = true;
            queueEventLocked(comEventRxOver);
        }
    }

    void queueEventLocked(int ev) {
        if (std::find(pendingEvents.begin(), pendingEvents.end(), ev) == pendingEvents.end())
            pendingEvents.push_back(ev);
    }

    // Line-error counters of the driver, where it keeps them (real UARTs do,
    // pseudo-terminals do not). True when something went wrong on the line.
    bool lineErrorsLocked() {
        if (!haveCounters) return false;
        serial_icounter_struct now{};
        if (::ioctl(fd, TIOCGICOUNT, &now) != 0) return false;
        bool any = false;
        auto check = [&](bool changed, int ev) {
            if (!changed) return;
            queueEventLocked(ev);
            any = true;
        };
        check(now.brk != counters.brk, comEventBreak);
        check(now.frame != counters.frame, comEventFrame);
        check(now.overrun != counters.overrun || now.buf_overrun != counters.buf_overrun, comEventOverrun);
        check(now.parity != counters.parity, comEventRxParity);
        counters = now;
        return any;
    }

    void post(bool urgent) {
        // Called with m held. Data wakes the window thread once until it has
        // looked; events and the loss always get through.
        if (!urgent && wakePosted) return;
        if (!urgent) wakePosted = true;
        QMetaObject::invokeMethod(
            q, [this] { onWake(); }, Qt::QueuedConnection);
    }

    // One read from the device into the queue; returns what read(2) did.
    // Called with m held.
    ssize_t readInLocked(int dev, std::vector<char>& buf) {
        const ssize_t n = ::read(dev, buf.data(), buf.size());
        if (n <= 0) return n;
        if (lineErrorsLocked()) {
            // The spoiled byte is somewhere in what this read returned:
            // throw the piece away, a hole.
            dropping = true;
            post(true);
        } else {
            appendLocked(buf.data(), static_cast<std::size_t>(n));
            if (!pendingEvents.empty()) post(true);
            post(false);
        }
        return n;
    }

    // What the device has delivered, moved into the queue now: a busy wait
    // sees it without waiting for the reader thread.
    void pull() {
        if (!fdOpen() || lost.load()) return;
        std::lock_guard<std::mutex> lock(m);
        int avail = 0;
        if (::ioctl(fd, FIONREAD, &avail) != 0 || avail <= 0) return;
        if (pullBuf.size() < 64 * 1024) pullBuf.resize(64 * 1024);
        readInLocked(fd, pullBuf);
    }

    void readLoop(int dev, int wake) {
        std::vector<char> buf(64 * 1024);
        int pauseMs = kReadPauseMinMs;
        for (;;) {
            pollfd fds[2] = {{dev, POLLIN, 0}, {wake, POLLIN, 0}};
            const auto waitFrom = std::chrono::steady_clock::now();
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // After a quiet spell nothing is known of the next stream's
            // rate: start again with the short pause.
            if (std::chrono::steady_clock::now() - waitFrom > std::chrono::milliseconds(3 * kReadPauseMaxMs))
                pauseMs = kReadPauseMinMs;
            if (fds[1].revents) return;  // asked to stop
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
                    std::lock_guard<std::mutex> lock(m);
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
                    pollfd w{wake, POLLIN, 0};
                    if (::poll(&w, 1, pauseMs) > 0) return;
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
            std::lock_guard<std::mutex> lock(m);
            lostWhy = why;
            lost.store(true);
            post(true);
            return;
        }
    }

    // --- the window thread ------------------------------------------------

    void scheduleDelivery() {
        if (deliveryQueued) return;
        deliveryQueued = true;
        QMetaObject::invokeMethod(
            q, [this] { deliver(); }, Qt::QueuedConnection);
    }

    void onWake() {
        if (!fdOpen()) return;
        bool urgent = false;
        bool ready = false;
        {
            std::lock_guard<std::mutex> lock(m);
            urgent = !pendingEvents.empty() || (lost.load() && !lossHandled);
            const int t = effectiveThreshold();
            ready = t > 0 && count >= static_cast<std::size_t>(t);
            // Below the threshold: the next arrival wakes us again. Ready:
            // stay quiet while gathering; the delivery re-arms the wake-up.
            if (!ready) wakePosted = false;
        }
        if (urgent) {
            gather.stop();
            scheduleDelivery();
        } else if (ready && !gather.isActive() && !deliveryQueued) {
            gather.start();
        }
    }

    // Already on the event loop: deliver now rather than through one more
    // round of it.
    void gathered() {
        if (!deliveryQueued) deliver();
    }

    bool raise(int ev) {
        QPointer<CommControl> alive(q);
        commEvent = ev;
        inHandler = true;
        emit q->OnComm();
        if (!alive) return false;
        inHandler = false;
        if (deliverAfterHandler) {
            deliverAfterHandler = false;
            scheduleDelivery();
        }
        return true;
    }

    void deliver() {
        deliveryQueued = false;
        if (inHandler) {
            deliverAfterHandler = true;
            return;
        }
        if (!fdOpen()) return;
        gather.stop();
        std::vector<int> events;
        {
            std::lock_guard<std::mutex> lock(m);
            wakePosted = false;
            events.swap(pendingEvents);
        }
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (!raise(events[i])) return;
            if (inHandler || deliveryQueued || !fdOpen()) {
                // The rest follows with the next delivery.
                std::lock_guard<std::mutex> lock(m);
                pendingEvents.insert(pendingEvents.begin(), events.begin() + static_cast<long>(i) + 1, events.end());
                return;
            }
        }
        if (lost.load() && !lossHandled) {
            finishLoss();
            return;
        }
        const int t = effectiveThreshold();
        const std::size_t before = waiting();
        if (t > 0 && before >= static_cast<std::size_t>(t)) {
            if (!raise(comEvReceive)) return;
            // A handler takes at most RxSize bytes: more may be waiting.
            const std::size_t after = waiting();
            const int t2 = effectiveThreshold();
            if (fdOpen() && after < before && t2 > 0 && after >= static_cast<std::size_t>(t2)) scheduleDelivery();
        }
    }

    void finishLoss() {
        if (fdOpen() && lost.load() && !lossHandled) {
            if (inHandler) {
                deliverAfterHandler = true;
                return;
            }
            if (rxThreshold > 0 && waiting() > 0) {
                // What the device delivered before it went is still queued:
                // hand it over before the port closes, so no reading is lost.
                finalDelivery = true;
                if (!raise(comEvReceive)) return;
                finalDelivery = false;
            }
            closeIfLost();
        }
        if (!lostNotifyPending) return;
        lostNotifyPending = false;
        emit q->deviceLost(lostNotifyWhy);
    }

    // Closes the port of a lost device; only called outside a final delivery.
    void closeIfLost() {
        if (!fdOpen() || !lost.load() || finalDelivery || lossHandled) return;
        {
            std::lock_guard<std::mutex> lock(m);
            lostNotifyWhy = lostWhy;
        }
        lossHandled = true;
        lostNotifyPending = true;
        qCWarning(lcPort).noquote() << "port" << commPort << "lost:" << openPath << lostNotifyWhy;
        closePort();
        // deviceLost comes from the event loop, never from inside a call.
        QMetaObject::invokeMethod(
            q, [this] { finishLoss(); }, Qt::QueuedConnection);
    }

    void stopReader() {
        if (reader.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t w = ::write(wakeFd, &one, sizeof one);
            reader.join();
        }
        if (wakeFd >= 0) ::close(wakeFd);
        wakeFd = -1;
    }

    void closePort() {
        gather.stop();
        stopReader();
        if (fd >= 0) {
            devicelock::release(lockFile);
            ::flock(fd, LOCK_UN);
            ::close(fd);
            qCInfo(lcPort) << "closed" << openPath;
        }
        fd = -1;
        std::lock_guard<std::mutex> lock(m);
        // What was waiting is discarded; the stream reader must not join
        // what it holds to what comes after a reopen.
        taken += static_cast<qint64>(count);
        count = 0;
        head = 0;
        gaps.assign(1, taken);
        dropping = false;
        pendingEvents.clear();
        wakePosted = false;
        haveCounters = false;
    }

    void open() {
        const QString path = q->devicePath();
        if (path.isEmpty()) throw CommError(QStringLiteral("No device for port %1").arg(commPort).toStdString());
        const QByteArray native = QFile::encodeName(path);
        // Every error names the device: the port number alone does not say
        // which adapter is meant.
        const QString named = path + QStringLiteral(": ");
        const int dev = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (dev < 0) {
            const int err = errno;
            QString why = named + errnoText(err);
            if (err == EACCES || err == EPERM)
                why += QStringLiteral(". ") +
                       serialaccess::permissionHint(serialaccess::inspect(path), serialaccess::currentUserName());
            qCWarning(lcPort).noquote() << "port" << commPort << "not opened:" << why;
            throw CommError(why.toStdString());
        }
        QString lock;
        auto fail = [&](const QString& why) {
            if (!lock.isEmpty()) devicelock::release(lock);
            ::close(dev);
            qCWarning(lcPort).noquote() << "port" << commPort << "not opened:" << why;
            throw CommError(why.toStdString());
        };
        termios probe{};
        if (::tcgetattr(dev, &probe) != 0) fail(named + errnoText(errno));
        // One user of a device at a time, this program included; the one
        // that has it is not disturbed, the one that comes second is told who.
        if (::flock(dev, LOCK_EX | LOCK_NB) != 0)
            fail(errno == EWOULDBLOCK ? devicelock::inUseText(path) : named + errnoText(errno));
        if (!devicelock::claim(devicelock::lockFilePath(path))) fail(devicelock::inUseText(path));
        lock = devicelock::lockFilePath(path);
        ::ioctl(dev, TIOCEXCL);
        if (!applyLineSettings(dev, line))
            fail(named + QStringLiteral("Unsupported line settings ") + lineSettingsText(line));
        // Whatever the driver still holds from before this open is stale: it
        // would otherwise be taken as a reading or a reply.
        ::tcflush(dev, TCIFLUSH);
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) fail(named + errnoText(errno));

        // At least 10 s of the line at its speed, never less than RxSize.
        const qint64 perSecond = std::max(1, line.baud / line.bitsPerByte());
        const std::size_t cap = static_cast<std::size_t>(std::max<qint64>(rxSize, 10 * perSecond));
        {
            std::lock_guard<std::mutex> lock(m);
            ring.assign(cap, 0);
            head = 0;
            count = 0;
            dropping = false;
            pendingEvents.clear();
            wakePosted = false;
            lost.store(false);
            lostWhy.clear();
            haveCounters = ::ioctl(dev, TIOCGICOUNT, &counters) == 0;
        }
        fd = dev;
        openPath = path;
        lockFile = lock;
        wakeFd = wake;
        qCInfo(lcPort).noquote() << "port" << commPort << "opened:" << path << lineSettingsText(line);
        lossHandled = false;
        lostNotifyPending = false;
        finalDelivery = false;
        reader = std::thread([this, dev, wake] { readLoop(dev, wake); });
    }

    // Takes up to max bytes; the holes among them go to gapsOut (offsets),
    // or, for a plain Input, the taken bytes become a hole themselves.
    QByteArray take(std::size_t max, std::vector<qsizetype>* gapsOut) {
        std::lock_guard<std::mutex> lock(m);
        const std::size_t n = std::min(count, max);
        QByteArray out;
        if (n > 0) {
            out.resize(static_cast<qsizetype>(n));
            const std::size_t cap = ring.size();
            const std::size_t first = std::min(n, cap - head);
            std::memcpy(out.data(), ring.data() + head, first);
            if (n > first) std::memcpy(out.data() + first, ring.data(), n - first);
            head = (head + n) % cap;
            count -= n;
        }
        const qint64 from = taken;
        taken += static_cast<qint64>(n);
        if (gapsOut) {
            auto it = gaps.begin();
            while (it != gaps.end() && *it <= taken) {
                gapsOut->push_back(static_cast<qsizetype>(std::max<qint64>(0, *it - from)));
                it = gaps.erase(it);
            }
        } else if (n > 0) {
            // The stream reader never sees these bytes: a hole for it.
            gaps.erase(gaps.begin(), std::upper_bound(gaps.begin(), gaps.end(), taken));
            gaps.insert(gaps.begin(), taken);
        }
        return out;
    }
};

CommControl::CommControl(QObject* parent) : QObject(parent), d(new Impl(this)) {
    d->resolver = [](int n) { return QStringLiteral("/dev/ttyS%1").arg(n - 1); };
    d->gather.setSingleShot(true);
    d->gather.setInterval(Impl::kGatherMs);
    connect(&d->gather, &QTimer::timeout, this, [this] { d->gathered(); });
}

CommControl::~CommControl() {
    d->closePort();
    delete d;
}

void CommControl::setDeviceResolver(std::function<QString(int)> resolver) {
    if (resolver) d->resolver = std::move(resolver);
}

QString CommControl::devicePath() const { return d->resolver(d->commPort); }

bool CommControl::PortOpen() const { return d->isOpen(); }

void CommControl::setPortOpen(bool open) {
    d->closeIfLost();
    if (open == d->fdOpen()) return;
    if (!open) {
        d->closePort();
        return;
    }
    d->open();
}

int CommControl::CommPort() const { return d->commPort; }
void CommControl::setCommPort(int port) { d->commPort = port; }

QString CommControl::Settings() const { return lineSettingsText(d->line); }

bool CommControl::setSettings(const QString& text) {
    LineSettings parsed;
    if (!parseLineSettings(text, parsed)) return false;
    d->closeIfLost();
    if (d->fdOpen() && !applyLineSettings(d->fd, parsed)) return false;
    d->line = parsed;
    return true;
}

int CommControl::RxSize() const { return d->rxSize; }

void CommControl::setRxSize(int size) {
    if (size >= 1) d->rxSize = size;
}

int CommControl::RxThreshold() const { return d->rxThreshold; }

void CommControl::setRxThreshold(int threshold) {
    if (threshold < 0) threshold = 0;
    const int old = d->rxThreshold;
    d->rxThreshold = threshold;
    // Bytes that waited while notifications were off would otherwise go
    // unnoticed until the next byte arrives.
    if (old == 0 && threshold > 0 && d->isOpen()) d->scheduleDelivery();
}

void CommControl::setRxMissing(int bytes) {
    const int old = d->effectiveThreshold();
    d->rxMissing = std::max(0, bytes);
    const int now = d->effectiveThreshold();
    // A lower need may already be met by what waits.
    if (now > 0 && now < old && d->isOpen() && d->waiting() >= static_cast<std::size_t>(now)) {
        QMetaObject::invokeMethod(
            this, [this] { d->onWake(); }, Qt::QueuedConnection);
    }
}

int CommControl::queueCapacity() const {
    if (d->fdOpen()) return static_cast<int>(d->ring.size());
    const int perSecond = std::max(1, d->line.baud / d->line.bitsPerByte());
    return std::max(d->rxSize, 10 * perSecond);
}

int CommControl::ReadLength() const { return d->readLength; }

void CommControl::setReadLength(int length) {
    if (length >= 0) d->readLength = length;
}

void CommControl::Output(const QByteArray& bytes) {
    d->closeIfLost();
    if (!d->isOpen()) throw CommError("The port is not open");
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    QElapsedTimer t;
    t.start();
    // The driver takes a command at once; a full output buffer (a line held
    // by flow control) is waited for briefly, then reported.
    while (left > 0) {
        const ssize_t n = ::write(d->fd, p, static_cast<size_t>(left));
        if (n > 0) {
            p += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && t.elapsed() < 2000) {
            pollfd w{d->fd, POLLOUT, 0};
            ::poll(&w, 1, 20);
            continue;
        }
        const QString why = n < 0 && errno != EAGAIN ? errnoText(errno) : QStringLiteral("The write timed out");
        throw CommError(why.toStdString());
    }
}

QByteArray CommControl::Input() {
    d->closeIfLost();
    d->pull();
    if (!d->isOpen()) return {};
    const std::size_t max =
        static_cast<std::size_t>(d->readLength > 0 ? std::min(d->readLength, d->rxSize) : d->rxSize);
    return d->take(max, nullptr);
}

QByteArray CommControl::Input(std::vector<qsizetype>& gaps) {
    d->closeIfLost();
    d->pull();
    if (!d->isOpen()) return {};
    const std::size_t max =
        static_cast<std::size_t>(d->readLength > 0 ? std::min(d->readLength, d->rxSize) : d->rxSize);
    return d->take(max, &gaps);
}

int CommControl::InBufferCount() {
    d->closeIfLost();
    d->pull();
    if (!d->isOpen()) return 0;
    return static_cast<int>(std::min<std::size_t>(d->waiting(), static_cast<std::size_t>(std::min(d->rxSize, 32767))));
}

int CommControl::CommEvent() const { return d->commEvent; }
