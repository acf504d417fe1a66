#include "platform/CommControl.h"

#include "platform/DeviceLock.h"
#include "platform/Diagnostics.h"

#include <poll.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/comm/Device.h"
#include "platform/comm/DeviceLoss.h"
#include "platform/comm/Inbox.h"
#include "platform/comm/LineSettings.h"
#include "platform/comm/Notifier.h"
#include "platform/comm/Reader.h"

// How the control works, part by part (each in platform/comm/):
//
// * LineSettings: the line settings and their text ("9600,n,8,1").
// * Device: opening the device for this program alone and the termios
//   set-up of the line.
// * Reader: a reader thread of the control's own waits on the device and
//   moves everything it delivers into the receive queue at once, whatever
//   the window thread is doing. The window thread only ever looks at the
//   queue, so Input/InBufferCount see every byte delivered so far even
//   while the event loop does not run.
// * ReceiveQueue: holds at least 10 s of the line at its configured speed;
//   bytes beyond that are dropped and reported as comEventRxOver. Wherever
//   bytes go missing it notes the hole, so the stream reader never joins
//   the pieces of two frames.
// * Inbox: what the reader thread and the window thread share, under one
//   lock.
// * Notifier: the gathering of arrivals and OnComm, from the event loop.
// * DeviceLoss: a device that went away: its last bytes handed over, the
//   port closed, deviceLost emitted.
//
// This file is the control's face: its properties, and the order in which
// the parts are set up and taken down.

struct CommControl::Impl : comm::NotifierHost, comm::DeviceLossHost {
    CommControl* q;
    std::function<QString(int)> resolver;
    int commPort = 1;
    comm::LineSettings line;
    int rxSize = 4096;
    int rxThreshold_ = 0;
    int rxMissing = 0;
    int readLength = 0;
    int fd = -1;
    QString openPath, lockFile;  // of the open device

    comm::Inbox inbox;
    comm::Reader reader;
    comm::Notifier notifier;
    comm::DeviceLoss loss;

    explicit Impl(CommControl* owner)
        : q(owner),
          reader(inbox,
                 [this] {
                     QMetaObject::invokeMethod(
                         q, [this] { notifier.onWake(); }, Qt::QueuedConnection);
                 }),
          notifier(owner, inbox, *this),
          loss(owner, inbox, notifier, *this) {}

    bool fdOpen() const { return fd >= 0; }
    bool isOpen() const { return fd >= 0 && (!inbox.lost.load() || loss.finalDelivery()); }

    int effectiveThreshold() const {
        if (rxThreshold_ <= 0) return 0;
        return rxMissing > 0 ? std::min(rxThreshold_, rxMissing) : rxThreshold_;
    }

    // --- what the parts need of the control --------------------------------
    bool deviceOpen() const override { return fdOpen(); }
    int threshold() const override { return effectiveThreshold(); }
    int rxThreshold() const override { return rxThreshold_; }
    void emitOnComm() override { emit q->OnComm(); }
    bool lossPending() const override { return loss.pending(); }
    void finishLoss() override { loss.finish(); }
    void emitDeviceLost(const QString& why) override { emit q->deviceLost(why); }

    void closePort() override {
        notifier.stop();
        reader.stop();
        if (fd >= 0) {
            devicelock::release(lockFile);
            qCInfo(lcPort).noquote() << "port" << commPort << "closed:" << openPath;
        }
        comm::closeDevice(fd);
        fd = -1;
        std::lock_guard<std::mutex> lock(inbox.m);
        // What was waiting is discarded; the stream reader must not join
        // what it holds to what comes after a reopen.
        inbox.queue.discard();
        inbox.pendingEvents.clear();
        inbox.wakePosted = false;
    }

    void open() {
        const QString path = q->devicePath();
        if (path.isEmpty()) throw CommError(QStringLiteral("No device for port %1").arg(commPort).toStdString());
        int dev = -1;
        const QString lock = devicelock::lockFilePath(path);
        try {
            dev = comm::openDevice(path, line);
            // The device lock keeps other Nivaros off; the lock file, for
            // programs that look only at lock files, and to name the holder.
            if (!devicelock::claim(lock)) {
                comm::closeDevice(dev);
                throw CommError(devicelock::inUseText(path).toStdString());
            }
        } catch (const std::exception& e) {
            qCWarning(lcPort).noquote() << "port" << commPort << "not opened:" << QString::fromLocal8Bit(e.what());
            throw;
        }
        {
            std::lock_guard<std::mutex> lock(inbox.m);
            inbox.queue.reset(static_cast<std::size_t>(comm::queueCapacityFor(line, rxSize)));
            inbox.pendingEvents.clear();
            inbox.wakePosted = false;
            inbox.lost.store(false);
            inbox.lostWhy.clear();
        }
        try {
            reader.start(dev);
        } catch (...) {
            devicelock::release(lock);
            comm::closeDevice(dev);
            throw;
        }
        fd = dev;
        openPath = path;
        lockFile = lock;
        loss.reset();
        qCInfo(lcPort).noquote() << "port" << commPort << "opened:" << path << comm::lineSettingsText(line);
    }

    QByteArray take(std::size_t max, std::vector<qsizetype>* gapsOut) {
        std::lock_guard<std::mutex> lock(inbox.m);
        return inbox.queue.take(max, gapsOut);
    }

    std::size_t inputMax() const {
        return static_cast<std::size_t>(readLength > 0 ? std::min(readLength, rxSize) : rxSize);
    }
};

CommControl::CommControl(QObject* parent) : QObject(parent), d(new Impl(this)) {
    d->resolver = [](int n) { return QStringLiteral("/dev/ttyS%1").arg(n - 1); };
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
    d->loss.closeIfLost();
    if (open == d->fdOpen()) return;
    if (!open) {
        d->closePort();
        return;
    }
    d->open();
}

int CommControl::CommPort() const { return d->commPort; }
void CommControl::setCommPort(int port) { d->commPort = port; }

QString CommControl::Settings() const { return comm::lineSettingsText(d->line); }

bool CommControl::setSettings(const QString& text) {
    comm::LineSettings parsed;
    if (!comm::parseLineSettings(text, parsed)) return false;
    d->loss.closeIfLost();
    if (d->fdOpen() && !comm::applyLineSettings(d->fd, parsed)) return false;
    d->line = parsed;
    return true;
}

int CommControl::RxSize() const { return d->rxSize; }

void CommControl::setRxSize(int size) {
    if (size >= 1) d->rxSize = size;
}

int CommControl::RxThreshold() const { return d->rxThreshold_; }

void CommControl::setRxThreshold(int threshold) {
    if (threshold < 0) threshold = 0;
    const int old = d->rxThreshold_;
    d->rxThreshold_ = threshold;
    // Bytes that waited while notifications were off would otherwise go
    // unnoticed until the next byte arrives.
    if (old == 0 && threshold > 0 && d->isOpen()) d->notifier.scheduleDelivery();
}

void CommControl::setRxMissing(int bytes) {
    const int old = d->effectiveThreshold();
    d->rxMissing = std::max(0, bytes);
    const int now = d->effectiveThreshold();
    // A lower need may already be met by what waits.
    if (now > 0 && now < old && d->isOpen() && d->inbox.waiting() >= static_cast<std::size_t>(now)) {
        QMetaObject::invokeMethod(
            this, [this] { d->notifier.onWake(); }, Qt::QueuedConnection);
    }
}

int CommControl::queueCapacity() const {
    if (d->fdOpen()) {
        std::lock_guard<std::mutex> lock(d->inbox.m);
        return static_cast<int>(d->inbox.queue.capacity());
    }
    return comm::queueCapacityFor(d->line, d->rxSize);
}

int CommControl::ReadLength() const { return d->readLength; }

void CommControl::setReadLength(int length) {
    if (length >= 0) d->readLength = length;
}

void CommControl::Output(const QByteArray& bytes) {
    d->loss.closeIfLost();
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
        const QString why = n < 0 && errno != EAGAIN ? comm::errnoText(errno) : QStringLiteral("The write timed out");
        throw CommError(why.toStdString());
    }
}

QByteArray CommControl::Input() {
    d->loss.closeIfLost();
    d->reader.pull();
    if (!d->isOpen()) return {};
    return d->take(d->inputMax(), nullptr);
}

QByteArray CommControl::Input(std::vector<qsizetype>& gaps) {
    d->loss.closeIfLost();
    d->reader.pull();
    if (!d->isOpen()) return {};
    return d->take(d->inputMax(), &gaps);
}

int CommControl::InBufferCount() {
    d->loss.closeIfLost();
    d->reader.pull();
    if (!d->isOpen()) return 0;
    return static_cast<int>(
        std::min<std::size_t>(d->inbox.waiting(), static_cast<std::size_t>(std::min(d->rxSize, 32767))));
}

bool CommControl::waitForBytes(int n, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, ms));
    d->loss.closeIfLost();
    if (!d->isOpen()) {
        // Nothing can come: the time passes all the same, asleep, so a
        // caller that waits out its limit does not spin.
        std::this_thread::sleep_until(deadline);
        return false;
    }
    const auto need = static_cast<std::size_t>(std::max(0, n));
    comm::Inbox& in = d->inbox;
    // Counted before the reader's pause is looked at (see Reader::loop).
    ++in.waiters;
    d->reader.hurry();
    d->reader.pull();
    bool got = false;
    {
        std::unique_lock<std::mutex> lock(in.m);
        got = in.arrived.wait_until(lock, deadline, [&] { return in.queue.size() >= need || in.lost.load(); }) &&
              in.queue.size() >= need;
    }
    --in.waiters;
    if (!got && in.lost.load()) std::this_thread::sleep_until(deadline);
    return got;
}

int CommControl::CommEvent() const { return d->notifier.commEvent(); }
