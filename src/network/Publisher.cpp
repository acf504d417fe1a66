#include "network/Publisher.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <deque>

#include "network/DiskQueue.h"
#include "network/MqttLink.h"
#include "network/Payload.h"

namespace {
// Messages sent and not yet acknowledged. Room for a link with a round
// trip of a second at 1645 readings/s, and for catching up after an outage
// at 20,000 messages a second; more would only grow what is sent twice
// after a lost link.
constexpr int kWindow = 2000;
// Beyond this many items waiting for the worker (a disk that hangs), new
// ones are counted as dropped instead of growing memory without end.
constexpr std::size_t kMaxHandover = 1'000'000;
// The worker's beat: what was handed over goes into the queue on disk,
// what the broker acknowledged is released and what waits is sent, all at
// once. A thread woken for every reading, and a write and a read on the
// connection for every message, cost many times more than the messages;
// five beats a second keep publishing at a fraction of a per cent of a core
// at 1645 readings/s, and a reading reaches the broker within 0.2 s.
constexpr int kTickMs = 200;
constexpr int kFirstRetryMs = 1000;
constexpr int kMaxRetryMs = 5000;
constexpr int kRefusedRetryMs = 30000;

std::uint64_t seqOf(const QByteArray& record) {
    const qsizetype at = record.indexOf("\"seq\": ");
    if (at < 0) return 0;
    return record.mid(at + 7, record.indexOf(',', at) - at - 7).toULongLong();
}
}  // namespace

// Lives on the publisher's thread; everything here runs there.
class PublishWorker : public QObject {
public:
    explicit PublishWorker(Publisher& front) : front_(front), opt_(front.options_), retry_(this), tick_(this) {}

    void start();
    void stop();
    void drain();

private:
    struct InFlight {
        std::uint64_t id;
        DiskQueue::Pos end;
        std::uint16_t packet;
        bool done;
    };

    void connectNow();
    void connected();
    void connectFailed(int code, const QString& text);
    void lost(const QString& cause);
    void retryLater(int ms);
    void tick();
    void pump();
    void takeAcks();
    void publishStatus();
    void housekeeping();
    void publishSnapshot();

    Publisher& front_;
    const Publisher::Options& opt_;
    DiskQueue queue_;
    payload::TimeText tt_;
    std::unique_ptr<MqttLink> link_;
    std::uint64_t gen_ = 0;
    bool connected_ = false;
    bool connecting_ = false;
    bool stopping_ = false;
    Publisher::Link state_ = Publisher::Link::Starting;
    QString detail_;
    int retryMs_ = kFirstRetryMs;
    QTimer retry_, tick_;
    int ticks_ = 0;
    int saves_ = 0;
    std::deque<InFlight> inflight_;
    std::vector<std::uint16_t> acked_;
    std::uint64_t nextSeq_ = 1;
    std::uint64_t sent_ = 0;
    QByteArray topicReading_, topicAlarm_, topicStatus_;
    QString status_ = QStringLiteral("online");
    qint64 statusMs_ = 0;
    std::uint64_t statusDropped_ = UINT64_MAX;
    std::uint64_t handoverLost_ = 0;
};

// --- the front ------------------------------------------------------------------

Publisher::Publisher(Options options) : options_(std::move(options)) {
    thread_.setObjectName(QStringLiteral("mqtt publisher"));
    worker_ = new PublishWorker(*this);
    worker_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->start(); }, Qt::QueuedConnection);
}

Publisher::~Publisher() {
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->stop(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete worker_;
}

void Publisher::hand(Item&& item) {
    // No wake-up: the worker takes what is here on its next beat.
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.size() >= kMaxHandover && item.kind == 'r') {
        ++lostInHandover_;
        return;
    }
    pending_.push_back(std::move(item));
}

void Publisher::reading(qint64 ms, std::int32_t raw, std::int32_t zcorr, int level) {
    hand(Item{'r', level, raw, zcorr, ms, nullptr, QString()});
}

void Publisher::alarm(qint64 ms, const char* kind, int level, std::int32_t raw, const QString& text) {
    hand(Item{'a', level, raw, 0, ms, kind, text});
}

void Publisher::status(const QString& state) {
    hand(Item{'s', 0, 0, 0, QDateTime::currentMSecsSinceEpoch(), nullptr, state});
}

Publisher::Snapshot Publisher::snapshot() const {
    std::lock_guard<std::mutex> lock(snapMutex_);
    return snap_;
}

QString Publisher::statusText(const Snapshot& s) {
    // Thousands apart by a space, as the operator reads a count: "1 234".
    auto count = [](std::uint64_t n) {
        QString digits = QString::number(n);
        for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(' '));
        return digits;
    };
    QString t = QStringLiteral("MQTT: ");
    switch (s.link) {
    case Link::Starting:
    case Link::Connecting: t += QStringLiteral("connecting"); break;
    case Link::Connected: t += QStringLiteral("connected"); break;
    case Link::Offline: t += QStringLiteral("offline"); break;
    case Link::Refused: t += s.detail; break;
    }
    if (s.waiting > 0 && (s.link != Link::Connected || s.waiting > std::uint64_t(kWindow)))
        t += QStringLiteral(", ") + count(s.waiting) + QStringLiteral(" waiting");
    if (s.dropped > 0) t += QStringLiteral(", ") + count(s.dropped) + QStringLiteral(" dropped");
    return t;
}

QString Publisher::defaultQueueFolder(const QString& station, const QString& device) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/nivaro/queue/") +
           station + QLatin1Char('_') + device;
}

// --- the worker -----------------------------------------------------------------

void PublishWorker::start() {
    const QByteArray prefix = opt_.topicPrefix.toUtf8();
    topicReading_ = prefix + "reading";
    topicAlarm_ = prefix + "alarm";
    topicStatus_ = prefix + "status";
    statusMs_ = QDateTime::currentMSecsSinceEpoch();

    QString error;
    if (!queue_.open(opt_.queueFolder, std::int64_t(opt_.settings.QueueMB) * 1024 * 1024, &error)) {
        detail_ = error;
    }
    // The numbering goes on where the last run stopped: the saved number,
    // or the newest reading found in the queue when the program was killed
    // before it could save it.
    nextSeq_ = std::max<std::uint64_t>({std::uint64_t(1), queue_.meta(), seqOf(queue_.lastRecordAtOpen('r')) + 1});
    queue_.setMeta(nextSeq_);

    retry_.setSingleShot(true);
    QObject::connect(&retry_, &QTimer::timeout, this, [this] { connectNow(); });
    tick_.setInterval(kTickMs);
    QObject::connect(&tick_, &QTimer::timeout, this, [this] { tick(); });
    tick_.start();
    if (!opt_.startProblem.isEmpty()) {
        state_ = Publisher::Link::Refused;
        detail_ = opt_.startProblem;
    } else {
        connectNow();
    }
    publishSnapshot();
}

void PublishWorker::connectNow() {
    if (stopping_ || connecting_) return;
    if (link_) {
        // A fresh client for every attempt: nothing of the old session's
        // callbacks can reach the new one.
        link_.reset();
    }
    MqttLink::Config c;
    c.broker = opt_.settings.Broker;
    c.clientId = opt_.clientId;
    c.user = opt_.settings.User;
    c.password = opt_.password;
    c.caFile = opt_.settings.CAFile;
    c.willTopic = topicStatus_;
    c.willPayload =
        payload::status(tt_, QStringLiteral("offline"), QDateTime::currentMSecsSinceEpoch(), queue_.dropped());
    link_ = std::make_unique<MqttLink>(c);
    const std::uint64_t gen = ++gen_;
    link_->setLost([this, gen](const QString& cause) {
        if (gen == gen_) lost(cause);
    });
    connecting_ = true;
    // While it tries again the link stays "offline" (or "refused") for the
    // operator; "connecting" is only the first attempt.
    if (state_ == Publisher::Link::Starting) state_ = Publisher::Link::Connecting;
    const bool started =
        link_->error().isEmpty() && link_->connect([this, gen](bool ok, int code, const QString& text) {
            if (gen != gen_) return;
            if (ok) connected();
            else connectFailed(code, text);
        });
    if (!started) connectFailed(-1, link_->error());
    publishSnapshot();
}

void PublishWorker::connected() {
    connecting_ = false;
    connected_ = true;
    retryMs_ = kFirstRetryMs;
    state_ = Publisher::Link::Connected;
    detail_.clear();
    statusDropped_ = UINT64_MAX;
    publishStatus();
    queue_.rewind();
    inflight_.clear();
    acked_.clear();
    pump();
    link_->flush();
    publishSnapshot();
}

void PublishWorker::connectFailed(int code, const QString& text) {
    connecting_ = false;
    connected_ = false;
    const bool refused = code >= 1 && code <= 5;
    state_ = refused ? Publisher::Link::Refused : Publisher::Link::Offline;
    detail_ = text;
    retryLater(refused ? kRefusedRetryMs : retryMs_);
    retryMs_ = std::min(retryMs_ * 2, kMaxRetryMs);
    publishSnapshot();
}

void PublishWorker::lost(const QString& cause) {
    connected_ = false;
    connecting_ = false;
    ++gen_;  // what the old link still reports is of no use now
    state_ = Publisher::Link::Offline;
    detail_ = cause;
    // Whatever was not acknowledged goes again on the next link.
    inflight_.clear();
    acked_.clear();
    queue_.rewind();
    retryLater(kFirstRetryMs);
    publishSnapshot();
}

void PublishWorker::retryLater(int ms) {
    if (stopping_) return;
    retry_.start(ms);
}

void PublishWorker::drain() {
    std::vector<Publisher::Item> items;
    {
        std::lock_guard<std::mutex> lock(front_.mutex_);
        items.swap(front_.pending_);
        handoverLost_ = front_.lostInHandover_;
    }
    QByteArray lines;
    lines.reserve(qsizetype(items.size()) * 120);
    int count = 0;
    bool statusChanged = false;
    for (const Publisher::Item& it : items) {
        if (it.kind == 'r') {
            lines.append('r');
            payload::appendReading(lines, tt_, nextSeq_++, it.ms, it.raw, it.zcorr, it.level);
            lines.append('\n');
            ++count;
        } else if (it.kind == 'a') {
            lines.append('a');
            payload::appendAlarm(lines, tt_, it.ms, it.alarmKind, it.level, it.raw, it.text);
            lines.append('\n');
            ++count;
        } else {
            status_ = it.text;
            statusMs_ = it.ms;
            statusChanged = true;
        }
    }
    if (count > 0) {
        queue_.setMeta(nextSeq_);
        queue_.append(lines, count);
    }
    if (statusChanged) publishStatus();
}

void PublishWorker::tick() {
    drain();
    if (connected_ && link_) {
        link_->service(acked_);
        takeAcks();
        pump();
        link_->flush();
    }
    if (++ticks_ % (1000 / kTickMs) == 0) housekeeping();
    publishSnapshot();
}

void PublishWorker::publishStatus() {
    if (!connected_ || !link_) return;
    const std::uint64_t dropped = queue_.dropped() + handoverLost_;
    link_->publish(topicStatus_, payload::status(tt_, status_, statusMs_, dropped), 1, true);
    statusDropped_ = dropped;
}

void PublishWorker::pump() {
    if (!connected_ || !link_ || stopping_) return;
    QByteArray record;
    std::uint64_t id = 0;
    DiskQueue::Pos end;
    while (inflight_.size() < std::size_t(kWindow)) {
        const DiskQueue::Pos before = queue_.takePos();
        const std::uint64_t beforeId = queue_.takeId();
        if (!queue_.take(record, id, end)) return;
        const QByteArray& topic = record.startsWith('a') ? topicAlarm_ : topicReading_;
        std::uint16_t packet = 0;
        if (!link_->publish(topic, QByteArrayView(record).sliced(1), 1, false, &packet)) {
            queue_.putBack(beforeId, before);
            return;
        }
        inflight_.push_back({id, end, packet, false});
    }
}

void PublishWorker::takeAcks() {
    // The broker acknowledges in the order it was sent to, so the one
    // looked for is nearly always the first not yet done.
    std::size_t from = 0;
    for (const std::uint16_t packet : acked_) {
        while (from < inflight_.size() && inflight_[from].done) ++from;
        std::size_t i = from;
        while (i < inflight_.size() && inflight_[i].packet != packet) ++i;
        if (i == inflight_.size()) {
            // Not a reading (the retained state), or from before a rewind.
            continue;
        }
        inflight_[i].done = true;
        ++sent_;
    }
    acked_.clear();
    // The queue lets go of what the broker has, oldest first, so a restart
    // sends everything from the first message not acknowledged.
    while (!inflight_.empty() && inflight_.front().done) {
        queue_.release(inflight_.front().id, inflight_.front().end);
        inflight_.pop_front();
    }
}

void PublishWorker::housekeeping() {
    // The queue's state (what the broker has) is kept every few seconds:
    // after a kill, at most those seconds go again, and the subscribers
    // keep one of each seq.
    if (queue_.stateChanged() && ++saves_ % 5 == 0) queue_.saveState();
    // The dropped count is part of the state message: tell the subscribers
    // when it grows, at most once a second.
    if (connected_ && queue_.dropped() + handoverLost_ != statusDropped_) publishStatus();
    publishSnapshot();
}

void PublishWorker::publishSnapshot() {
    std::lock_guard<std::mutex> lock(front_.snapMutex_);
    Publisher::Snapshot& s = front_.snap_;
    s.link = state_;
    s.detail = detail_;
    s.waiting = queue_.waiting();
    s.dropped = queue_.dropped() + handoverLost_;
    s.sent = sent_;
    s.nextSeq = nextSeq_;
}

void PublishWorker::stop() {
    drain();
    retry_.stop();
    tick_.stop();
    if (connected_ && link_) {
        // What came in last goes out first, then the last word.
        link_->service(acked_);
        takeAcks();
        pump();
    }
    stopping_ = true;
    if (connected_ && link_) {
        status_ = QStringLiteral("offline");
        statusMs_ = QDateTime::currentMSecsSinceEpoch();
        publishStatus();
        link_->flush();
        // A short wait for what is on its way; the rest stays in the queue.
        QElapsedTimer t;
        t.start();
        while (link_->isConnected() && !inflight_.empty() && t.elapsed() < 1000) {
            link_->waitForData(int(std::max<qint64>(1, 1000 - t.elapsed())));
            link_->service(acked_);
            takeAcks();
            link_->flush();
        }
        link_->disconnect(500);
    }
    ++gen_;
    link_.reset();
    queue_.setMeta(nextSeq_);
    queue_.close();
}
