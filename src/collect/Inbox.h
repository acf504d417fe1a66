#pragma once
#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include <MQTTClientPersistence.h>

// The collector's inbox on disk: the store the MQTT client library keeps its
// session state in.
//
// The library answers a QoS 1 message with PUBACK as soon as it has read it,
// before the application sees it, but only after it has put the message into
// its store (a "q-" key). It takes the message out of the store again as it
// hands it to the application (MQTTClient_receive). So a collector killed
// between that moment and the commit of the message's row would lose it: the
// broker has its ack, the library has forgotten it. The inbox therefore holds
// on to every message handed over until the row that holds it is committed
// (commitUpTo), and only then lets the library's removal happen. After a kill
// the library finds the messages in the inbox when it starts and hands them
// over again; the readings' key makes the second store a no-op.
//
// The store is one append-only file of put and remove records, replayed when
// it is opened and rewritten to its live records when it has grown. Records
// reach the operating system before the library goes on (so before its
// PUBACK): a killed or crashed collector loses nothing; a power loss of the
// collector's machine can lose what the kernel had not yet written.
class Inbox {
public:
    explicit Inbox(QString folder);
    ~Inbox();
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    // The table of functions for MQTTClient_create (MQTTCLIENT_PERSISTENCE_USER).
    MQTTClient_persistence* persistence() { return &table_; }

    // Called for each message MQTTClient_receive hands over; the library's
    // removal just before belongs to it. Returns the message's number for
    // commitUpTo.
    std::uint64_t taken();
    // Every message taken up to and including `number` is committed.
    void commitUpTo(std::uint64_t number);

    // Messages in the inbox that are not yet committed (for the log).
    std::size_t held() const;
    // Received messages in the store: after opening, those of the last run.
    std::size_t queued() const;
    // The file the inbox of one client lives in.
    QString path() const;
    // Set when a write to the file failed (disk full, folder gone).
    QString error() const;

private:
    static int open(void** handle, const char* clientID, const char* serverURI, void* context);
    static int close(void* handle);
    static int put(void* handle, char* key, int bufcount, char* buffers[], int buflens[]);
    static int get(void* handle, char* key, char** buffer, int* buflen);
    static int remove(void* handle, char* key);
    static int keys(void* handle, char*** keys, int* nkeys);
    static int clear(void* handle);
    static int containsKey(void* handle, char* key);

    int openFile(const std::string& clientId);
    bool append(const std::string& record);
    void eraseNow(const std::string& key);
    void compactIfLarge();
    bool rewrite();

    QString folder_;
    MQTTClient_persistence table_{};
    mutable std::mutex mutex_;
    int fd_ = -1;
    std::string file_;
    std::map<std::string, std::string> entries_;
    std::deque<std::pair<std::uint64_t, std::string>> deferred_;  // (message number, key)
    std::uint64_t taken_ = 0;
    std::uint64_t committed_ = 0;
    std::uint64_t fileBytes_ = 0;
    std::uint64_t liveBytes_ = 0;
    QString error_;
};
