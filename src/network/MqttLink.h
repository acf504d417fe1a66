#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class QHostInfo;
struct MqttTls;

// One connection to one broker for publishing, speaking MQTT 3.1.1 (plain
// TCP or TLS): connect with a client name, user, password and last will;
// publish at QoS 0 or 1; keep-alive pings; disconnect.
//
// It is made for many small messages a second at little cost: publish()
// only adds a packet to a buffer and flush() writes the whole buffer in one
// call, and the broker's acknowledgements are read when the owner asks for
// them (service()), all of them at once, instead of one wake-up for each.
// The owner calls service() and flush() on a tick of its own; between
// ticks the link costs nothing. Only connecting is driven by the socket.
//
// Everything runs on the thread that owns the link. The callbacks are
// called from that thread's event loop, never from inside a call into the
// link, so a callback may destroy the link.
class MqttLink : public QObject {
public:
    struct Config {
        QString broker;  // tcp://host:1883 or ssl://host:8883 (mqtt://, mqtts:// too)
        QString clientId;
        QString user;
        QString password;
        QString caFile;  // trusted certificates for ssl://; empty: the system's
        QByteArray willTopic;
        QByteArray willPayload;
        int keepAliveSec = 20;
        int connectTimeoutSec = 10;
    };
    // ok; the broker's refusal code (1..5) or -1; a text for the operator.
    using ConnectDone = std::function<void(bool ok, int code, const QString& text)>;
    using Lost = std::function<void(const QString& cause)>;

    explicit MqttLink(Config config, QObject* parent = nullptr);
    ~MqttLink() override;
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Empty when the broker's address can be used, else why not.
    QString error() const { return error_; }

    void setLost(Lost lost) { lost_ = std::move(lost); }
    // Starts connecting; `done` follows. False (and `done` not called)
    // when it cannot even start, with the reason in error().
    bool connect(ConnectDone done);
    bool isConnected() const { return state_ == State::Connected; }

    // Adds a message to what the next flush() writes; false when not
    // connected. For QoS 1 its packet number goes to `id`, and service()
    // reports that number once the broker has the message.
    bool publish(QByteArrayView topic, QByteArrayView payload, int qos, bool retained, std::uint16_t* id = nullptr);
    // Writes what publish() gathered, as much as the connection takes now;
    // the rest goes with the next flush().
    void flush();
    std::size_t unwritten() const { return std::size_t(out_.size() - outPos_); }
    // Reads what the broker sent since the last call and appends the packet
    // numbers it acknowledged. Sends a ping when the link has been quiet and
    // notices a broker that stopped answering.
    void service(std::vector<std::uint16_t>& acked);
    // Waits at most `ms` for something from the broker (for a short wait at
    // the end, where no tick runs).
    void waitForData(int ms);

    // Writes what is still unwritten and a DISCONNECT (so the broker drops
    // the last will), waiting at most `timeoutMs` for the socket, and
    // closes. Messages not acknowledged by then are the caller's to keep.
    void disconnect(int timeoutMs);

private:
    enum class State { Idle, Resolving, Connecting, Handshake, WaitConnack, Connected, Closed };

    void resolved(const QHostInfo& info);
    void tryNextAddress();
    void socketReady();
    void startSession();
    void handshake();
    void sendConnect();
    void readConnack();
    void fail(int code, const QString& text);
    void drop(const QString& cause);
    void closeSocket();
    // Reads what is there without waiting: >0 bytes, 0 nothing now, -1 the
    // link is gone (with the reason in `why`).
    long readSome(char* to, long size, QString& why);
    // Writes from out_ as much as goes now; false when the link is gone.
    bool writeSome(QString& why);
    void deliverLater(std::function<void()> call);
    QString tlsError(const QString& what) const;

    Config config_;
    QString error_;
    Lost lost_;
    ConnectDone done_;
    State state_ = State::Idle;

    QString host_;
    quint16 port_ = 1883;
    bool tls_ = false;
    std::vector<QByteArray> addresses_;  // sockaddr of each address to try
    std::size_t nextAddress_ = 0;
    QString lastConnectError_;
    int lookupId_ = -1;

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> readNote_, writeNote_;
    std::unique_ptr<MqttTls> tlsState_;
    QTimer connectTimer_;

    QByteArray out_;
    qsizetype outPos_ = 0;
    QByteArray in_;
    std::uint16_t nextId_ = 0;
    QElapsedTimer sinceWrite_, sinceRead_;
    bool pingOut_ = false;
};
