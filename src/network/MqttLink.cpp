#include "network/MqttLink.h"

#include <MQTTAsync.h>

namespace {
struct Pending {
    MqttLink::Delivered done;
    void* context;
};

void published(void* context, MQTTAsync_successData*) {
    auto* p = static_cast<Pending*>(context);
    p->done(p->context, true);
    delete p;
}
void notPublished(void* context, MQTTAsync_failureData*) {
    auto* p = static_cast<Pending*>(context);
    p->done(p->context, false);
    delete p;
}
}  // namespace

// Paho's callbacks, with the library's types, kept out of the header.
struct MqttLinkCallbacks {
    static void onLost(void* context, char* cause) {
        auto* self = static_cast<MqttLink*>(context);
        const QString why = cause ? QString::fromUtf8(cause) : QStringLiteral("connection lost");
        if (cause) MQTTAsync_free(cause);
        if (self->lost_) self->lost_(why);
    }
    static int onMessage(void*, char* topic, int, MQTTAsync_message* message) {
        // Nothing is subscribed; free what the library hands over all the same.
        MQTTAsync_freeMessage(&message);
        MQTTAsync_free(topic);
        return 1;
    }
    static void onConnected(void* context, MQTTAsync_successData*) {
        auto* self = static_cast<MqttLink*>(context);
        if (self->done_) self->done_(true, 0, QStringLiteral("connected"));
    }
    static void onConnectFailed(void* context, MQTTAsync_failureData* response) {
        auto* self = static_cast<MqttLink*>(context);
        const int code = response ? response->code : -1;
        const QString text = MqttLink::describe(code, response ? response->message : nullptr);
        if (self->done_) self->done_(false, code, text);
    }
};

MqttLink::MqttLink(Config config) : config_(std::move(config)) {
    QString uri = config_.broker.trimmed();
    // Paho knows ssl:// and tcp://; the mqtt:// spellings mean the same.
    if (uri.startsWith(QLatin1String("mqtts://"), Qt::CaseInsensitive)) uri = QStringLiteral("ssl://") + uri.mid(8);
    else if (uri.startsWith(QLatin1String("mqtt://"), Qt::CaseInsensitive)) uri = QStringLiteral("tcp://") + uri.mid(7);
    uri_ = uri.toUtf8();
    id_ = config_.clientId.toUtf8();
    user_ = config_.user.toUtf8();
    password_ = config_.password.toUtf8();
    ca_ = config_.caFile.toUtf8();

    MQTTAsync_createOptions co = MQTTAsync_createOptions_initializer;
    // Nothing is buffered by the library while the link is down: the
    // caller's own queue on disk holds it.
    co.sendWhileDisconnected = 0;
    // The limit counts what waits inside the library while connected too:
    // room for the whole window of unacknowledged messages and the state.
    co.maxBufferedMessages = config_.maxInflight + 100;
    MQTTAsync handle = nullptr;
    const int rc = MQTTAsync_createWithOptions(&handle, uri_.constData(), id_.constData(), MQTTCLIENT_PERSISTENCE_NONE,
                                               nullptr, &co);
    if (rc != MQTTASYNC_SUCCESS) {
        error_ = QStringLiteral("cannot use the broker address %1: %2").arg(config_.broker, describe(rc));
        return;
    }
    client_ = handle;
    MQTTAsync_setCallbacks(handle, this, &MqttLinkCallbacks::onLost, &MqttLinkCallbacks::onMessage, nullptr);
}

MqttLink::~MqttLink() {
    if (!client_) return;
    MQTTAsync handle = client_;
    MQTTAsync_destroy(&handle);
}

bool MqttLink::connect(ConnectDone done) {
    if (!client_) return false;
    done_ = std::move(done);
    MQTTAsync_connectOptions o = MQTTAsync_connectOptions_initializer;
    o.keepAliveInterval = config_.keepAliveSec;
    o.cleansession = 1;
    o.maxInflight = config_.maxInflight;
    o.connectTimeout = config_.connectTimeoutSec;
    o.automaticReconnect = 0;  // the caller decides when to try again
    o.onSuccess = &MqttLinkCallbacks::onConnected;
    o.onFailure = &MqttLinkCallbacks::onConnectFailed;
    o.context = this;
    if (!user_.isEmpty()) o.username = user_.constData();
    if (!password_.isEmpty()) o.password = password_.constData();
    MQTTAsync_willOptions will = MQTTAsync_willOptions_initializer;
    if (!config_.willTopic.isEmpty()) {
        will.topicName = config_.willTopic.constData();
        will.payload.data = config_.willPayload.constData();
        will.payload.len = int(config_.willPayload.size());
        will.message = nullptr;
        will.retained = 1;
        will.qos = 1;
        o.will = &will;
    }
    MQTTAsync_SSLOptions ssl = MQTTAsync_SSLOptions_initializer;
    if (uri_.startsWith("ssl://") || uri_.startsWith("SSL://")) {
        ssl.enableServerCertAuth = 1;
        ssl.verify = 1;  // the certificate must name the host connected to
        if (!ca_.isEmpty()) ssl.trustStore = ca_.constData();
        o.ssl = &ssl;
    }
    const int rc = MQTTAsync_connect(client_, &o);
    if (rc != MQTTASYNC_SUCCESS) {
        error_ = describe(rc);
        return false;
    }
    return true;
}

bool MqttLink::publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retained, Delivered done,
                       void* context) {
    if (!client_) return false;
    MQTTAsync_message m = MQTTAsync_message_initializer;
    m.payload = const_cast<char*>(payload.constData());
    m.payloadlen = int(payload.size());
    m.qos = qos;
    m.retained = retained ? 1 : 0;
    MQTTAsync_responseOptions r = MQTTAsync_responseOptions_initializer;
    auto* p = done ? new Pending{done, context} : nullptr;
    if (p) {
        r.onSuccess = &published;
        r.onFailure = &notPublished;
        r.context = p;
    }
    const int rc = MQTTAsync_sendMessage(client_, topic.constData(), &m, &r);
    if (rc != MQTTASYNC_SUCCESS) {
        delete p;
        return false;
    }
    return true;
}

void MqttLink::disconnect(int timeoutMs) {
    if (!client_ || !MQTTAsync_isConnected(client_)) return;
    MQTTAsync_disconnectOptions d = MQTTAsync_disconnectOptions_initializer;
    d.timeout = timeoutMs;
    MQTTAsync_disconnect(client_, &d);
}

bool MqttLink::isConnected() const { return client_ && MQTTAsync_isConnected(client_); }

QString MqttLink::describe(int code, const char* message) {
    switch (code) {
    case 1: return QStringLiteral("refused: the broker does not speak this protocol version");
    case 2: return QStringLiteral("refused: the client name was rejected");
    case 3: return QStringLiteral("refused: the broker is unavailable");
    case 4: return QStringLiteral("refused: bad user name or password");
    case 5: return QStringLiteral("refused: not authorized (wrong user name or password?)");
    default: break;
    }
    if (message && *message) return QString::fromUtf8(message);
    const char* s = MQTTAsync_strerror(code);
    return s ? QString::fromUtf8(s) : QStringLiteral("error %1").arg(code);
}
