/*
 * Carries station messages from an MQTT broker to PostgreSQL through a queue in memory, with the
 * inbox as the copy that outlives the process. A message goes from mqttLoop through take into
 * queue_, writerLoop cuts the queue into batches, and writeBatch parses and writes a batch before
 * the inbox may drop it. mutex_ guards queue_ and stopping_; the writer sleeps on wake_, the MQTT
 * thread on room_. start builds the inbox, the database object and the client before the threads
 * that use them, and stop joins both threads before it destroys the client.
 */
#include "collect/Collector.h"

#include <MQTTClient.h>

#include <QElapsedTimer>
#include <QMetaObject>
#include <chrono>
#include <map>
#include <utility>

#include "collect/Log.h"

namespace {
// Malformed messages are logged one by one up to this many a minute; the
// minute's count tells the rest.
constexpr int malformedLogsPerMinute = 20;

// Makes a payload fit for one log line: at most its first 200 bytes, with control bytes blanked so
// a line break inside it cannot split the line. A payload of exactly 200 bytes gets no ellipsis.
QByteArray shortened(const QByteArray& payload) {
    QByteArray s = payload.left(200);
    // Without the cast, where char is signed, the UTF-8 byte 0xC3 would count as -61, fall below
    // 0x20 and be blanked.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return payload.size() > 200 ? s + "…" : s;
}
}  // namespace

Collector::Collector(CollectorOptions options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    counts_.setInterval(60000);
    connect(&counts_, &QTimer::timeout, this, &Collector::logCounts);
}

// Destroying a std::thread that is still joinable ends the program. An earlier stop() does no
// harm: the second one finds nothing to join and client_ null.
Collector::~Collector() { stop(); }

bool Collector::start(QString* error) {
    // The client is handed the inbox's persistence below, so the inbox has to exist first and
    // outlive the client.
    inbox_ = std::make_unique<Inbox>(options_.stateDir);
    db_ = std::make_unique<Database>(options_.conninfo);
    MQTTClient client = nullptr;
    MQTTClient_createOptions co = MQTTClient_createOptions_initializer;
    co.MQTTVersion = MQTTVERSION_3_1_1;
    const QByteArray uri = options_.broker.toUtf8();
    const QByteArray id = options_.clientId.toUtf8();
    int rc = MQTTClient_createWithOptions(&client, uri.constData(), id.constData(), MQTTCLIENT_PERSISTENCE_USER,
                                          inbox_->persistence(), &co);
    // On failure client_ stays null and no thread runs, so a later stop() has nothing to undo.
    if (rc != MQTTCLIENT_SUCCESS) {
        const QString why = inbox_->error();
        *error = QStringLiteral("cannot use the broker address %1 or the inbox in %2: %3")
                     .arg(options_.broker, options_.stateDir,
                          why.isEmpty() ? QString::fromUtf8(MQTTClient_strerror(rc)) : why);
        return false;
    }
    client_ = client;
    qCInfo(lcCollect).noquote() << "inbox" << inbox_->path();
    if (const std::size_t n = inbox_->queued())
        qCInfo(lcCollect) << n << "messages from the last run are in the inbox; they are written first";
    // client_, inbox_ and db_ are set by now; the threads read these pointers without a lock
    // because they do not change while the threads run.
    writer_ = std::thread([this] { writerLoop(); });
    mqtt_ = std::thread([this] { mqttLoop(); });
    counts_.start();
    return true;
}

void Collector::stop() {
    counts_.stop();
    {
        // Set under the mutex, so a thread that has just tested stopping_ and is about to sleep
        // cannot miss the notification that follows.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    room_.notify_all();
    // Only after both joins is the client no longer in use and free to be destroyed.
    if (mqtt_.joinable()) mqtt_.join();
    if (writer_.joinable()) writer_.join();
    if (client_) {
        MQTTClient client = client_;
        MQTTClient_destroy(&client);
        client_ = nullptr;
    }
}

// The client library is driven from this thread alone (MQTTClient_receive):
// it hands over the messages it still holds from the last run as fast as the
// new ones, which its callback thread would not.
void Collector::mqttLoop() {
    MQTTClient client = client_;
    // Sleeps up to a second between attempts and returns false as soon as the collector is
    // stopping. The writer's notifications on room_ do not cut it short, since the predicate looks
    // at stopping_ alone.
    auto pause = [&] {
        std::unique_lock lock(mutex_);
        return !room_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_; });
    };
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
        }
        if (!MQTTClient_isConnected(client)) {
            // A successful connect skips the pause and goes straight on to receiving; a failed one
            // waits, and the loop ends if stop() came meanwhile.
            if (!connectBroker() && !pause()) break;
            continue;
        }
        char* topic = nullptr;
        int topicLen = 0;
        MQTTClient_message* message = nullptr;
        // The 200 ms limit lets the loop look at stopping_ again on a silent line. Running into it
        // gives success with no message, which is no fault.
        const int rc = MQTTClient_receive(client, &topic, &topicLen, &message, 200);
        // The message is tested before rc because the library can deliver one with a code other
        // than success, as for a topic with a NUL byte in it.
        if (message) {
            take(topic, topicLen, message);
        } else if (rc != MQTTCLIENT_SUCCESS) {
            qCWarning(lcMqtt).noquote() << "lost the broker" << options_.broker << "(" << MQTTClient_strerror(rc)
                                        << "): connecting again";
            if (MQTTClient_isConnected(client)) MQTTClient_disconnect(client, 0);
            if (!pause()) break;
        }
    }
    if (MQTTClient_isConnected(client)) MQTTClient_disconnect(client, 1000);
}

bool Collector::connectBroker() {
    MQTTClient client = client_;
    MQTTClient_connectOptions co = MQTTClient_connectOptions_initializer;
    co.keepAliveInterval = 30;
    // A session the broker keeps while the collector is away: what arrives
    // meanwhile, and what was not acknowledged, comes when it is back.
    co.cleansession = 0;
    co.connectTimeout = 5;
    co.MQTTVersion = MQTTVERSION_3_1_1;
    const int rc = MQTTClient_connect(client, &co);
    if (rc != MQTTCLIENT_SUCCESS) {
        // Warns once per outage rather than every second; the flag is cleared when a subscription
        // succeeds. Only the MQTT thread touches it.
        if (!warnedBroker_)
            qCWarning(lcMqtt).noquote() << "cannot reach the broker" << options_.broker << "("
                                        << MQTTClient_strerror(rc) << "): trying again every second";
        warnedBroker_ = true;
        return false;
    }
    // With the group "db" the first filter becomes $share/db/nivaro/+/+/reading, and the broker
    // divides the messages among the group's members; without a group it is plain
    // nivaro/+/+/reading.
    const QString prefix = options_.group.isEmpty() ? QString() : QStringLiteral("$share/%1/").arg(options_.group);
    QByteArray topics[3] = {(prefix + QStringLiteral("nivaro/+/+/reading")).toUtf8(),
                            (prefix + QStringLiteral("nivaro/+/+/alarm")).toUtf8(),
                            (prefix + QStringLiteral("nivaro/+/+/status")).toUtf8()};
    // These point into the topics array, which has to stay alive and unchanged until the subscribe
    // call returns.
    char* filters[3] = {topics[0].data(), topics[1].data(), topics[2].data()};
    int qos[3] = {1, 1, 1};
    const int src = MQTTClient_subscribeMany(client, 3, filters, qos);
    // The call overwrites qos with what the broker granted. Anything but 1 counts as refused,
    // because at QoS 0 the broker would not send an unacknowledged message again.
    if (src != MQTTCLIENT_SUCCESS || qos[0] != 1 || qos[1] != 1 || qos[2] != 1) {
        qCWarning(lcMqtt).noquote() << "the broker" << options_.broker << "refused the subscription to"
                                    << QString::fromUtf8(topics[0]) << "(" << MQTTClient_strerror(src)
                                    << "): trying again";
        // Dropping the connection makes mqttLoop see the client as unconnected, so it comes back
        // here after its pause.
        MQTTClient_disconnect(client, 1000);
        return false;
    }
    warnedBroker_ = false;
    qCInfo(lcMqtt).noquote() << "connected to" << options_.broker << "as" << options_.clientId << ", subscribed to"
                             << QString::fromUtf8(topics[0]) << QString::fromUtf8(topics[1])
                             << QString::fromUtf8(topics[2]);
    return true;
}

// Copies topic and payload into an Item and frees the library's buffers before it may block. A
// topicLen of 0 means the topic is an ordinary NUL-terminated string.
void Collector::take(char* topicName, int topicLen, MQTTClient_message* message) {
    Item item{inbox_->taken(), topicLen > 0 ? QByteArray(topicName, topicLen) : QByteArray(topicName),
              QByteArray(static_cast<const char*>(message->payload), message->payloadlen)};
    MQTTClient_freeMessage(&message);
    MQTTClient_free(topicName);
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        // The writer is behind (PostgreSQL slow or away): the broker keeps the
        // rest until there is room again.
        room_.wait(lock, [&] { return int(queue_.size()) < options_.waitingMax || stopping_; });
        // Also reached when stopping cut the wait short, so the queue may then exceed waitingMax
        // by this item.
        queue_.push_back(std::move(item));
        // The writer waits for just two things: a queue no longer empty and a full batch. With
        // batchMax 5000 it is woken at sizes 1 and 5000; the sizes between would change nothing
        // for it.
        wake = queue_.size() == 1 || int(queue_.size()) == options_.batchMax;
    }
    if (wake) wake_.notify_one();
}

// Repeats attempt about once a second while it gives Unavailable, so a caller sees that result
// only when the collector is stopping. The attempt runs at least once, even then, and without the
// mutex, so take can go on queueing.
Database::Result Collector::untilAvailable(const std::function<Database::Result()>& attempt) {
    QElapsedTimer waited;
    for (;;) {
        const Database::Result res = attempt();
        if (res != Database::Result::Unavailable) {
            if (waited.isValid())
                qCInfo(lcDb).noquote() << "PostgreSQL is available again after" << waited.elapsed() / 1000.0
                                       << "s; writing what waited";
            return res;
        }
        if (!waited.isValid()) {
            waited.start();
            qCWarning(lcDb).noquote() << "PostgreSQL is unavailable (" + db_->lastError() +
                                             "): waiting for it; the messages stay in the inbox, nothing is lost";
        }
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_; })) return res;
    }
}

void Collector::writerLoop() {
    // The schema is there (or made) before the first message is written.
    const Database::Result opened = untilAvailable([&] { return db_->open(); });
    if (opened == Database::Result::Rejected) {
        const QString why = db_->lastError();
        // Queued to the collector's own thread: a handler there may call stop(), which joins the
        // writer, and a thread cannot join itself.
        QMetaObject::invokeMethod(
            this, [this, why] { emit fatal(why); }, Qt::QueuedConnection);
        return;
    }
    if (opened == Database::Result::Ok) qCInfo(lcDb) << "PostgreSQL ready, schema version" << Database::schemaVersion;
    std::deque<Item> batch;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
            // Empty here means stopping with nothing left, so what is queued is still offered to
            // the database before the thread ends.
            if (queue_.empty()) break;
            // A batch that is not full waits a moment for more rows.
            if (int(queue_.size()) < options_.batchMax && !stopping_)
                wake_.wait_for(lock, std::chrono::milliseconds(options_.flushMs),
                               [&] { return int(queue_.size()) >= options_.batchMax || stopping_; });
            // With 12000 queued and batchMax 5000 the batches are 5000, 5000 and then 2000 or
            // more, the last after the short wait for further rows.
            const std::size_t n = std::min<std::size_t>(queue_.size(), std::size_t(options_.batchMax));
            for (std::size_t i = 0; i < n; ++i) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        room_.notify_all();
        // False ends the writer with this batch uncommitted, so the inbox still holds it.
        if (!writeBatch(batch)) break;
        batch.clear();
    }
}

// Sorts a batch by kind, writes it and then commits it to the inbox. The batch must not be empty,
// since its last number is read at the end. False means the writer has to end.
bool Collector::writeBatch(std::deque<Item>& batch) {
    std::vector<Reading> readings;
    std::vector<Alarm> alarms;
    std::map<std::pair<QString, QString>, State> latest;
    readings.reserve(batch.size());
    static QElapsedTimer logMinute;
    static int logged = 0;
    for (const Item& item : batch) {
        Parsed p = parseMessage(item.topic, item.payload);
        switch (p.kind) {
        case Parsed::Kind::Reading: readings.push_back(std::move(p.reading)); break;
        case Parsed::Kind::Alarm: alarms.push_back(std::move(p.alarm)); break;
        case Parsed::Kind::State:
            // The one that came last holds, not the one with the latest time: a
            // station's last will ("offline") carries the time it connected.
            latest[{p.state.station, p.state.device}] = std::move(p.state);
            break;
        case Parsed::Kind::Ignored: break;
        case Parsed::Kind::Malformed:
            ++malformed_;
            // The minute starts at the first malformed message after the previous one ran out,
            // apart from the counts_ timer. Of 25 within it, 20 are logged and all 25 counted.
            if (!logMinute.isValid() || logMinute.elapsed() > 60000) {
                logMinute.start();
                logged = 0;
            }
            if (logged++ < malformedLogsPerMinute)
                qCWarning(lcMqtt).noquote() << "skipped a malformed message on" << QString::fromUtf8(item.topic)
                                            << "(" + p.why + "):" << QString::fromUtf8(shortened(item.payload));
            break;
        }
    }
    std::vector<State> states;
    for (auto& [key, s] : latest) states.push_back(std::move(s));

    auto retrying = [&](const std::vector<Reading>& r, const std::vector<Alarm>& a, const std::vector<State>& s) {
        return untilAvailable([&] { return db_->write(r, a, s); });
    };
    Database::Result res = retrying(readings, alarms, states);
    if (res == Database::Result::Rejected && db_->schemaTooNew()) {
        const QString why = db_->lastError();
        QMetaObject::invokeMethod(
            this, [this, why] { emit fatal(why); }, Qt::QueuedConnection);
        return false;
    }
    // An Unavailable from a single row means stopping: the function returns before the commit, and
    // the inbox keeps the whole batch, including rows already written alone.
    if (res == Database::Result::Rejected) {
        // Not expected for rows that passed the checks; rather than hold the
        // whole batch back, each row goes alone and a refused one is logged.
        qCWarning(lcDb).noquote() << "PostgreSQL refused a batch (" + db_->lastError() +
                                         "): writing its rows one by one";
        std::size_t refused = 0;
        auto one = [&](auto r, auto a, auto s) {
            const auto x = retrying(r, a, s);
            if (x == Database::Result::Rejected) {
                ++refused;
                qCWarning(lcDb).noquote() << "skipped a row PostgreSQL refused:" << db_->lastError();
            }
            return x != Database::Result::Unavailable;
        };
        for (const Reading& r : readings)
            if (!one(std::vector<Reading>{r}, std::vector<Alarm>{}, std::vector<State>{})) return false;
        for (const Alarm& a : alarms)
            if (!one(std::vector<Reading>{}, std::vector<Alarm>{a}, std::vector<State>{})) return false;
        for (const State& s : states)
            if (!one(std::vector<Reading>{}, std::vector<Alarm>{}, std::vector<State>{s})) return false;
        malformed_ += refused;
    } else if (res != Database::Result::Ok) {
        return false;  // stopping while PostgreSQL is away: the inbox keeps the batch
    }
    // Comes after the write, so a crash between the two repeats messages rather than losing them.
    // The last number covers the whole batch, so ignored, malformed and refused messages are
    // released too and do not return at the next start.
    inbox_->commitUpTo(batch.back().number);
    readings_ += readings.size();
    alarms_ += alarms.size();
    states_ += states.size();
    return true;
}

void Collector::logCounts() {
    std::size_t waiting = 0;
    {
        std::lock_guard lock(mutex_);
        waiting = queue_.size();
    }
    // exchange reads and clears in one step, so a count the writer adds meanwhile falls into this
    // minute or the next and is not lost. The waiting figure leaves out the batch being written.
    qCInfo(lcCollect).noquote() << "last minute:" << readings_.exchange(0) << "readings," << alarms_.exchange(0)
                                << "alarms," << states_.exchange(0) << "states written," << malformed_.exchange(0)
                                << "malformed skipped;" << waiting << "waiting";
    const QString err = inbox_ ? inbox_->error() : QString();
    if (!err.isEmpty())
        qCCritical(lcCollect).noquote() << "the inbox cannot be written (" + err +
                                               "): messages taken since are lost if the collector is killed";
}
