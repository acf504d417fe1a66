#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// A thin layer over the Eclipse Paho asynchronous C client: one connection
// to one broker, with its options (user, password, last will, TLS) built
// from Qt strings. The callbacks run on Paho's own threads; whoever gives
// them takes care to hand their news to its own thread.
class MqttLink {
public:
    struct Config {
        QString broker;  // tcp://host:1883 or ssl://host:8883
        QString clientId;
        QString user;
        QString password;
        QString caFile;  // trusted certificates for ssl://; empty: the system's
        QByteArray willTopic;
        QByteArray willPayload;
        int maxInflight = 1000;
        int keepAliveSec = 20;
        int connectTimeoutSec = 10;
    };
    // ok; the broker's or the library's code; a text for the operator.
    using ConnectDone = std::function<void(bool ok, int code, const QString& text)>;
    using Lost = std::function<void(const QString& cause)>;
    // Called once per message, delivered (QoS 1: acknowledged) or not.
    using Delivered = void (*)(void* context, bool ok);

    explicit MqttLink(Config config);
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Empty when the client could be made, else why not.
    QString error() const { return error_; }

    void setLost(Lost lost) { lost_ = std::move(lost); }
    // Starts connecting; false (with `done` not called) when it could not
    // even start, with the reason in error().
    bool connect(ConnectDone done);
    bool publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retained, Delivered done,
                 void* context);
    // Waits at most `timeoutMs` for what is on its way.
    void disconnect(int timeoutMs);
    bool isConnected() const;

    // A text for a connection refused or failed with `code`.
    static QString describe(int code, const char* message = nullptr);

private:
    friend struct MqttLinkCallbacks;

    Config config_;
    void* client_ = nullptr;  // MQTTAsync
    QString error_;
    Lost lost_;
    ConnectDone done_;
    // The option strings live as long as the client may read them.
    QByteArray uri_, id_, user_, password_, ca_;
};
