#pragma once
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "network/NetworkSettings.h"

class PublishWorker;

// Publishes readings, alarms and the station's state to an MQTT broker.
// The calls below only hand their item over and return: the encoding, the
// queue on disk and the link run on a thread of their own, so a broker that
// is gone or slow never holds up a reading, a graph, an alarm or a record.
class Publisher {
public:
    struct Options {
        NetworkSettings settings;
        QString password;
        QString topicPrefix;  // "nivaro/<station>/<device>/"
        QString queueFolder;
        QString clientId;
        // Set when the settings cannot be used to connect (a password file
        // refused): readings are queued, no connection is tried, and this
        // is the status shown.
        QString startProblem;
    };
    enum class Link { Starting, Connecting, Connected, Offline, Refused };
    struct Snapshot {
        Link link = Link::Starting;
        QString detail;  // why it is offline or refused
        std::uint64_t waiting = 0;
        std::uint64_t dropped = 0;
        std::uint64_t sent = 0;  // acknowledged by the broker since start
        std::uint64_t nextSeq = 0;
    };

    explicit Publisher(Options options);
    // Publishes "offline", gives the link a moment for what is on its way
    // and keeps the rest on disk for the next start.
    ~Publisher();

    // The alarm crossing, the operator's comment and the state are few;
    // readings come up to a few thousand a second.
    void reading(qint64 msecsSinceEpoch, std::int32_t raw, std::int32_t zcorr, int level);
    void alarm(qint64 msecsSinceEpoch, const char* kind, int level, std::int32_t raw, const QString& text);
    // "online", "no data", "port lost", "stopped" ("offline" is the last
    // will and the last word at exit).
    void status(const QString& state);

    Snapshot snapshot() const;
    const Options& options() const { return options_; }

    // "MQTT: connected", "MQTT: offline, 1 234 waiting", …
    static QString statusText(const Snapshot& s);

    // Where the queue of a station and device lives unless told otherwise.
    static QString defaultQueueFolder(const QString& station, const QString& device);

private:
    friend class PublishWorker;
    struct Item {
        char kind;  // 'r' reading, 'a' alarm, 's' state
        int level;
        std::int32_t raw, zcorr;
        qint64 ms;
        const char* alarmKind;
        QString text;
    };
    void hand(Item&& item);

    Options options_;
    QThread thread_;
    PublishWorker* worker_ = nullptr;

    std::mutex mutex_;
    std::vector<Item> pending_;
    std::uint64_t lostInHandover_ = 0;

    mutable std::mutex snapMutex_;
    Snapshot snap_;
};
