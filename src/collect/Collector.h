#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "collect/Database.h"
#include "collect/Inbox.h"

#include <MQTTClient.h>

struct CollectorOptions {
    QString broker = QStringLiteral("tcp://localhost:1883");
    QByteArray conninfo;      // libpq's; empty: PG* variables and libpq's defaults
    QString group;            // a shared subscription's group; empty: a subscription of its own
    QString clientId;         // the broker keeps this collector's session under it
    QString stateDir;         // where the inbox lives
    int batchMax = 5000;      // rows per transaction at most
    int waitingMax = 100000;  // messages taken but not yet written; beyond it the broker waits
    int flushMs = 20;         // a batch waits at most this long for more rows
};

// Subscribes to what the stations publish and writes it into PostgreSQL. One
// thread drives the MQTT client and takes the messages into a queue (the
// client library has put each into the inbox first, see Inbox); one writer
// thread writes them in batches, one transaction each, and only then lets the
// inbox forget them.
class Collector : public QObject {
    Q_OBJECT
public:
    explicit Collector(CollectorOptions options, QObject* parent = nullptr);
    ~Collector() override;

    // Opens the inbox and the MQTT client and starts writing; connecting to
    // the broker (and again after it was lost) is tried every second.
    bool start(QString* error);
    // Leaves the broker, writes what was taken and stops (what cannot be
    // written stays in the inbox for the next start).
    void stop();

signals:
    // A fault no retry mends (a newer schema in the database).
    void fatal(const QString& why);

private:
    struct Item {
        std::uint64_t number;
        QByteArray topic;
        QByteArray payload;
    };
    void mqttLoop();
    bool connectBroker();
    void take(char* topicName, int topicLen, MQTTClient_message* message);
    void writerLoop();
    bool writeBatch(std::deque<Item>& batch);
    // Runs attempt until PostgreSQL answers (or the collector stops), saying so in the log.
    Database::Result untilAvailable(const std::function<Database::Result()>& attempt);
    void logCounts();

    CollectorOptions options_;
    std::unique_ptr<Inbox> inbox_;
    void* client_ = nullptr;
    std::unique_ptr<Database> db_;
    QTimer counts_;
    bool warnedBroker_ = false;

    std::mutex mutex_;
    std::condition_variable wake_, room_;
    std::deque<Item> queue_;
    bool stopping_ = false;
    std::thread writer_;
    std::thread mqtt_;

    std::atomic<std::uint64_t> readings_{0}, alarms_{0}, states_{0}, malformed_{0};
};
