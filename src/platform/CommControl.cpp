#include "platform/CommControl.h"
#include "platform/SerialAccess.h"

#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QSerialPort>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <vector>

// How the control works:
//
// * Receiving. Everything the device delivers is moved out of QSerialPort into
//   our own buffer `rx` (at most RxSize bytes; the rest is dropped and reported
//   as comEventRxOver). Bytes reach `rx` two ways: QSerialPort's readyRead
//   while the event loop runs, and a "pull" that Input/InBufferCount do first,
//   because the service exchanges busy-wait without running the event loop.
//   A pull polls the descriptor with a zero timeout and only then lets
//   QSerialPort read (waitForReadyRead(0)); without the poll every empty pull
//   would be recorded as a time-out error.
//
// * Notifying. OnComm is never raised from inside a call of the caller's
//   (Input, InBufferCount) nor from inside QSerialPort's own signals: both
//   paths only queue a delivery, and the delivery runs from the event loop,
//   re-checks the condition (a caller may already have taken the bytes) and
//   raises OnComm. A delivery that comes up while an OnComm handler is still
//   running (the handler let events run) is put off until it returns.
//
// * Gathering. While notifications are on, a stream arrives a few bytes at a
//   time, and waking up for every arrival costs far more than the bytes. So
//   the first arrival opens a short gathering interval: QSerialPort is held to
//   what it has buffered (a read-buffer limit makes it pause its own read
//   notifier) and at the end of the interval everything the device delivered
//   meanwhile is read in one go. A pull ends the hold at once, so Input and
//   InBufferCount always see everything; every drain asks the port for more
//   than it holds, which makes QSerialPort take up its reading again.
//
// * Losing the device. QSerialPort reports a vanished device as a read or
//   resource error, but it also reports a read error for a stale read
//   notification that finds no data (the bytes were pulled in between). So a
//   read error only counts when the descriptor says hang-up or error. The
//   port cannot be closed from inside QSerialPort's own signal; it is closed at
//   the next call of ours or from the event loop, whichever comes first, and
//   deviceLost is emitted from the event loop.

namespace {

struct LineSettings {
    qint32 baud = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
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
    case 'n': s.parity = QSerialPort::NoParity; break;
    case 'e': s.parity = QSerialPort::EvenParity; break;
    case 'o': s.parity = QSerialPort::OddParity; break;
    case 'm': s.parity = QSerialPort::MarkParity; break;
    case 's': s.parity = QSerialPort::SpaceParity; break;
    default: return false;
    }

    const int data = parts[2].trimmed().toInt(&ok);
    if (!ok || data < 5 || data > 8) return false;
    s.dataBits = static_cast<QSerialPort::DataBits>(data);

    // 1.5 stop bits cannot be set on this system's serial driver.
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        s.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("2"))
        s.stopBits = QSerialPort::TwoStop;
    else
        return false;

    out = s;
    return true;
}

QString lineSettingsText(const LineSettings& s) {
    char parity = 'n';
    switch (s.parity) {
    case QSerialPort::EvenParity: parity = 'e'; break;
    case QSerialPort::OddParity: parity = 'o'; break;
    case QSerialPort::MarkParity: parity = 'm'; break;
    case QSerialPort::SpaceParity: parity = 's'; break;
    default: break;
    }
    return QStringLiteral("%1,%2,%3,%4")
        .arg(s.baud)
        .arg(QLatin1Char(parity))
        .arg(static_cast<int>(s.dataBits))
        .arg(s.stopBits == QSerialPort::TwoStop ? 2 : 1);
}

bool applyLineSettings(QSerialPort& port, const LineSettings& s) {
    bool ok = port.setBaudRate(s.baud);
    ok = port.setParity(s.parity) && ok;
    ok = port.setDataBits(s.dataBits) && ok;
    ok = port.setStopBits(s.stopBits) && ok;
    return ok;
}

// True when the descriptor reports a hang-up or an error condition, that is
// the device behind it is gone.
bool descriptorGone(int fd) {
    if (fd < 0) return true;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool descriptorReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

struct CommControl::Impl {
    CommControl* q;
    QSerialPort* port = nullptr;
    std::function<QString(int)> resolver;
    int commPort = 1;
    LineSettings line;
    int rxSize = 4096;
    int rxThreshold = 0;
    int readLength = 0;
    int commEvent = 0;

    QByteArray rx;                 // the receive buffer the caller sees
    std::vector<int> pendingEvents;  // line errors and overflow, in order
    bool pulling = false;
    bool finalDelivery = false;  // handing over the last bytes of a lost device
    QTimer gather;
    static constexpr int kGatherMs = 10;
    bool deliveryQueued = false;
    bool inHandler = false;
    bool deliverAfterHandler = false;

    // Device loss, see the note at the top.
    bool lostClosePending = false;
    bool lostNotifyPending = false;
    QString lostWhy;

    // Line-error counters of the driver, where it keeps them (real UARTs do,
    // pseudo-terminals do not).
    bool haveCounters = false;
    serial_icounter_struct counters{};

    explicit Impl(CommControl* owner) : q(owner) {}

    bool isOpen() const { return port && port->isOpen() && (!lostClosePending || finalDelivery); }

    void queueEvent(int ev) {
        if (std::find(pendingEvents.begin(), pendingEvents.end(), ev) == pendingEvents.end())
            pendingEvents.push_back(ev);
        scheduleDelivery();
    }

    void scheduleDelivery() {
        if (deliveryQueued) return;
        deliveryQueued = true;
        QMetaObject::invokeMethod(q, [this] { deliver(); }, Qt::QueuedConnection);
    }

    // Moves what QSerialPort holds into rx, dropping what does not fit. It
    // always asks for more than QSerialPort holds: the read then reaches
    // the port itself, which takes up its own reading again should it have
    // paused it.
    void drainPort() {
        const qsizetype old = rx.size();
        const qint64 room = std::max<qint64>(0, rxSize - old);
        if (room > 0) {
            rx.resize(old + room);
            const qint64 got = port->read(rx.data() + old, room);
            rx.resize(old + std::max<qint64>(0, got));
        }
        const qint64 extra = port->bytesAvailable();
        if (extra > 0) {
            port->skip(extra);
            queueEvent(comEventRxOver);
        }
    }

    void checkLineErrors() {
        if (!haveCounters) return;
        serial_icounter_struct now{};
        if (::ioctl(port->handle(), TIOCGICOUNT, &now) != 0) return;
        if (now.brk != counters.brk) queueEvent(comEventBreak);
        if (now.frame != counters.frame) queueEvent(comEventFrame);
        if (now.overrun != counters.overrun || now.buf_overrun != counters.buf_overrun)
            queueEvent(comEventOverrun);
        if (now.parity != counters.parity) queueEvent(comEventRxParity);
        counters = now;
    }

    // QSerialPort's readyRead: from the event loop, or from inside a pull.
    void onReadyRead() {
        if (lostClosePending) return;
        if (!pulling && rxThreshold > 0) {
            // A stream: leave the bytes with QSerialPort for the gathering
            // interval. Held to the one byte it has, it pauses its own
            // reading, so the arrivals meanwhile cost nothing; the next
            // drain (which always reaches the port) takes reading up again.
            if (port->readBufferSize() != 1) port->setReadBufferSize(1);
            if (!gather.isActive()) gather.start();
            return;
        }
        drainPort();
        checkLineErrors();
        if (rxThreshold > 0 && rx.size() >= rxThreshold) scheduleDelivery();
    }

    void onError(QSerialPort::SerialPortError error) {
        if (lostClosePending || !port->isOpen()) return;
        if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) return;
        if (!descriptorGone(port->handle())) {
            // A read that found nothing: the notification raced with a pull,
            // and the error text is whatever errno held (under load QSerialPort
            // even calls it a resource error). The device is still there;
            // QSerialPort may have paused its reading, so take it up again.
            QMetaObject::invokeMethod(q, [this] { resumeReading(); }, Qt::QueuedConnection);
            return;
        }
        lostClosePending = true;
        lostNotifyPending = true;
        // A hang-up shows as a read that returns nothing, and errno then
        // holds whatever the last failed call left there; say what happened.
        lostWhy = error == QSerialPort::ResourceError && !port->errorString().isEmpty()
                      ? port->errorString()
                      : QStringLiteral("Device disappeared from the system");
        QMetaObject::invokeMethod(q, [this] { finishLoss(); }, Qt::QueuedConnection);
    }

    void resumeReading() {
        if (lostClosePending || !port->isOpen()) return;
        port->clearError();
        drainPort();
        if (rxThreshold > 0 && rx.size() >= rxThreshold) scheduleDelivery();
    }

    // Only called outside QSerialPort's own code.
    void closeIfLost() {
        if (lostClosePending && !finalDelivery) closePort();
    }

    void finishLoss() {
        if (lostClosePending && port->isOpen() && !inHandler && !pulling) {
            // What the device delivered before it went is still readable:
            // hand it over before the port closes, so no reading is lost.
            gather.stop();
            endHold();
            if (descriptorReadable(port->handle())) {
                pulling = true;
                port->waitForReadyRead(0);
                pulling = false;
            }
            drainPort();
            if (rxThreshold > 0 && !rx.isEmpty()) {
                finalDelivery = true;
                const bool alive = raise(comEvReceive);
                if (!alive) return;
                finalDelivery = false;
            }
        }
        closeIfLost();
        if (!lostNotifyPending) return;
        lostNotifyPending = false;
        emit q->deviceLost(lostWhy);
    }

    void closePort() {
        lostClosePending = false;
        gather.stop();
        endHold();
        if (port->isOpen()) port->close();
        rx.clear();
        pendingEvents.clear();
        haveCounters = false;
    }

    void endHold() {
        if (port->readBufferSize() != 0) port->setReadBufferSize(0);
    }

    void gathered() {
        closeIfLost();
        if (!port->isOpen()) return;
        pull();
        checkLineErrors();
        if (rxThreshold > 0 && rx.size() >= rxThreshold) scheduleDelivery();
    }

    void pull() {
        closeIfLost();
        if (!port->isOpen() || pulling) return;
        endHold();
        if (descriptorReadable(port->handle())) {
            pulling = true;
            port->waitForReadyRead(0);  // readyRead lands in onReadyRead
            pulling = false;
        }
        drainPort();
        closeIfLost();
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
        closeIfLost();
        if (!port->isOpen()) {
            pendingEvents.clear();
            return;
        }
        drainPort();
        while (!pendingEvents.empty()) {
            const int ev = pendingEvents.front();
            pendingEvents.erase(pendingEvents.begin());
            if (!raise(ev)) return;
            if (inHandler || deliveryQueued) return;  // the rest follows with the next delivery
        }
        if (port->isOpen() && rxThreshold > 0 && rx.size() >= rxThreshold) raise(comEvReceive);
    }
};

CommControl::CommControl(QObject* parent) : QObject(parent), d(new Impl(this)) {
    d->resolver = [](int n) { return QStringLiteral("/dev/ttyS%1").arg(n - 1); };
    d->port = new QSerialPort(this);
    connect(d->port, &QSerialPort::readyRead, this, [this] { d->onReadyRead(); });
    d->gather.setSingleShot(true);
    d->gather.setInterval(Impl::kGatherMs);
    connect(&d->gather, &QTimer::timeout, this, [this] { d->gathered(); });
    connect(d->port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { d->onError(e); });
}

CommControl::~CommControl() {
    // The port's closing signals must not reach a deleted Impl.
    d->port->disconnect();
    delete d->port;
    delete d;
}

void CommControl::setDeviceResolver(std::function<QString(int)> resolver) {
    if (resolver) d->resolver = std::move(resolver);
}

QString CommControl::devicePath() const { return d->resolver(d->commPort); }

bool CommControl::PortOpen() const { return d->isOpen(); }

void CommControl::setPortOpen(bool open) {
    d->closeIfLost();
    if (open == d->port->isOpen()) return;
    if (!open) {
        d->closePort();
        return;
    }
    const QString path = devicePath();
    if (path.isEmpty()) throw CommError(QStringLiteral("No device for port %1").arg(d->commPort).toStdString());
    d->port->setPortName(path);
    applyLineSettings(*d->port, d->line);
    if (!d->port->open(QIODevice::ReadWrite)) {
        QString why = d->port->errorString();
        if (d->port->error() == QSerialPort::PermissionError)
            why += QStringLiteral(". ") +
                   serialaccess::permissionHint(serialaccess::inspect(path), serialaccess::currentUserName());
        d->port->clearError();
        throw CommError(why.toStdString());
    }
    d->port->clearError();
    d->rx.clear();
    d->rx.reserve(d->rxSize);
    d->pendingEvents.clear();
    d->lostNotifyPending = false;
    d->haveCounters = ::ioctl(d->port->handle(), TIOCGICOUNT, &d->counters) == 0;
}

int CommControl::CommPort() const { return d->commPort; }
void CommControl::setCommPort(int port) { d->commPort = port; }

QString CommControl::Settings() const { return lineSettingsText(d->line); }

bool CommControl::setSettings(const QString& text) {
    LineSettings parsed;
    if (!parseLineSettings(text, parsed)) return false;
    d->closeIfLost();
    if (d->port->isOpen() && !applyLineSettings(*d->port, parsed)) {
        applyLineSettings(*d->port, d->line);
        d->port->clearError();
        return false;
    }
    d->line = parsed;
    return true;
}

int CommControl::RxSize() const { return d->rxSize; }

void CommControl::setRxSize(int size) {
    if (size < 1) return;
    d->rxSize = size;
    if (d->rx.size() > size) {
        d->rx.truncate(size);
        if (d->isOpen()) d->queueEvent(comEventRxOver);
    }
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

int CommControl::ReadLength() const { return d->readLength; }

void CommControl::setReadLength(int length) {
    if (length >= 0) d->readLength = length;
}

void CommControl::Output(const QByteArray& bytes) {
    d->closeIfLost();
    if (!d->port->isOpen()) throw CommError("The port is not open");
    if (bytes.isEmpty()) return;
    d->port->clearError();
    QString failure;
    if (d->port->write(bytes) != bytes.size()) failure = d->port->errorString();
    if (failure.isEmpty()) {
        // QSerialPort writes from the event loop; the exchanges that follow a
        // command often do not run it, so push the bytes out now, briefly.
        d->port->flush();
        QElapsedTimer t;
        t.start();
        while (d->port->isOpen() && d->port->bytesToWrite() > 0 && t.elapsed() < 100 &&
               d->port->error() == QSerialPort::NoError)
            d->port->waitForBytesWritten(20);
        const auto err = d->port->error();
        if (err != QSerialPort::NoError && err != QSerialPort::TimeoutError) failure = d->port->errorString();
        if (err == QSerialPort::TimeoutError) d->port->clearError();
    }
    if (!failure.isEmpty()) {
        if (descriptorGone(d->port->handle())) d->onError(QSerialPort::ResourceError);
        d->closeIfLost();
        throw CommError(failure.toStdString());
    }
    d->closeIfLost();
}

QByteArray CommControl::Input() {
    d->pull();
    if (!d->port->isOpen() || d->rx.isEmpty()) return {};
    const qsizetype n = d->readLength > 0 ? std::min<qsizetype>(d->readLength, d->rx.size()) : d->rx.size();
    QByteArray out(d->rx.constData(), n);
    if (n == d->rx.size())
        d->rx.resize(0);  // keeps the capacity for the next frames
    else
        d->rx.remove(0, n);
    return out;
}

int CommControl::InBufferCount() {
    d->pull();
    return d->port->isOpen() ? static_cast<int>(d->rx.size()) : 0;
}

int CommControl::CommEvent() const { return d->commEvent; }
