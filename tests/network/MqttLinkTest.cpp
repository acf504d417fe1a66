// The station's MQTT link on its own, against a real Mosquitto: what it says
// when it cannot connect, and how it keeps a quiet connection alive and
// notices a broker that stopped answering.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>
#include <optional>
#include <vector>

#include "BrokerRig.h"
#include "network/MqttLink.h"
#include "support/Helpers.h"

using testutil::waitFor;

namespace {
struct Outcome {
    std::optional<bool> ok;
    int code = 0;
    QString text;
};

MqttLink::Config config(const QString& broker) {
    MqttLink::Config c;
    c.broker = broker;
    c.clientId = QStringLiteral("nivaro-linktest");
    c.connectTimeoutSec = 5;
    return c;
}

Outcome connectOnce(MqttLink& link) {
    Outcome o;
    EXPECT_TRUE(link.connect([&](bool ok, int code, const QString& text) {
        o.ok = ok;
        o.code = code;
        o.text = text;
    }));
    EXPECT_TRUE(waitFor([&] { return o.ok.has_value(); }, 10000));
    return o;
}
}  // namespace

TEST(MqttLinkAddress, UnusableAddressesAreRefusedWithAReason) {
    const struct {
        const char* broker;
        const char* says;
    } cases[] = {
        {"ftp://127.0.0.1:21", "it must start with tcp:// or ssl://"},
        {"127.0.0.1:1883", "it must start with tcp:// or ssl://"},
        {"tcp://", "no host name in it"},
    };
    for (const auto& c : cases) {
        MqttLink link(config(QString::fromLatin1(c.broker)));
        EXPECT_TRUE(link.error().contains(QLatin1String(c.says))) << c.broker << ": " << link.error().toStdString();
        EXPECT_FALSE(link.connect([](bool, int, const QString&) {}));
    }
}

TEST(MqttLinkConnect, NothingListeningAndNotAnMqttPortAreToldApart) {
    const int closed = testutil::freePort();
    MqttLink none(config(QStringLiteral("tcp://127.0.0.1:%1").arg(closed)));
    const Outcome a = connectOnce(none);
    EXPECT_EQ(a.ok, false);
    EXPECT_EQ(a.text, QStringLiteral("cannot reach 127.0.0.1:%1: Connection refused").arg(closed));

    // Something that answers, but not in MQTT (a web server, say).
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        s->write("HTTP/1.1 400 Bad Request\r\n\r\n");
    });
    MqttLink web(config(QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort())));
    const Outcome b = connectOnce(web);
    EXPECT_EQ(b.ok, false);
    EXPECT_TRUE(b.text.contains(QLatin1String("not MQTT"))) << b.text.toStdString();

    // A host name that does not resolve.
    MqttLink nowhere(config(QStringLiteral("tcp://no-such-host.invalid:1883")));
    const Outcome c = connectOnce(nowhere);
    EXPECT_EQ(c.ok, false);
    EXPECT_TRUE(c.text.startsWith(QLatin1String("cannot find the broker's host no-such-host.invalid")))
        << c.text.toStdString();
}

// With nothing to publish for longer than the broker's limit (one and a half
// keep-alive intervals), pings keep the link; a broker that stops answering
// (stopped, so the connection itself stays up) is noticed.
TEST(MqttLinkKeepAlive, PingsKeepAQuietLinkAndASilentBrokerIsNoticed) {
    QTemporaryDir tmp;
    rig::Broker broker(tmp.path());
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    MqttLink::Config c = config(broker.url());
    c.keepAliveSec = 1;
    MqttLink link(c);
    std::optional<QString> lost;
    link.setLost([&](const QString& cause) { lost = cause; });
    ASSERT_EQ(connectOnce(link).ok, true);

    std::vector<std::uint16_t> acked;
    // Serviced as the publisher's beat does, with nothing to send.
    EXPECT_FALSE(waitFor(
        [&] {
            link.service(acked);
            return lost.has_value() || !link.isConnected();
        },
        3500));
    EXPECT_TRUE(link.isConnected());
    EXPECT_FALSE(broker.log().contains(QStringLiteral("exceeded timeout"))) << broker.log().toStdString();

    ASSERT_EQ(::kill(pid_t(broker.pid()), SIGSTOP), 0);
    const bool noticed = waitFor(
        [&] {
            link.service(acked);
            return lost.has_value();
        },
        6000);
    ::kill(pid_t(broker.pid()), SIGCONT);
    ASSERT_TRUE(noticed);
    EXPECT_TRUE(lost->startsWith(QLatin1String("no answer from the broker"))) << lost->toStdString();
    EXPECT_FALSE(link.isConnected());
}
