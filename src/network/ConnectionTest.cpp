/*
 * Makes one trial connection to an MQTT broker and reports the outcome as a sentence. start()
 * checks the address and the password file, then leaves the attempt to the link and a 15 s timer.
 * The first outcome, good or bad, goes through done(), which lets the link go and emits
 * finished().
 */
#include "network/ConnectionTest.h"

#include "network/MqttLink.h"

ConnectionTest::ConnectionTest(QObject* parent) : QObject(parent) {
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this,
            [this] { done(false, QStringLiteral("No answer from %1 within 15 s").arg(broker_)); });
}

ConnectionTest::~ConnectionTest() = default;

void ConnectionTest::start(const NetworkSettings& s, const QString& clientId) {
    link_.reset();
    broker_ = s.Broker.trimmed();
    running_ = true;
    const unsigned gen = ++gen_;
    if (const QString problem = s.brokerProblem(); !problem.isEmpty()) {
        done(false, QStringLiteral("Cannot test: ") + problem);
        return;
    }
    QString password, error;
    if (!network::readPasswordFile(s.PasswordFile, password, error)) {
        done(false, error);
        return;
    }
    MqttLink::Config c;
    c.broker = broker_;
    c.clientId = clientId;
    c.user = s.User;
    c.password = password;
    c.caFile = s.CAFile;
    c.connectTimeoutSec = 10;
    link_ = std::make_unique<MqttLink>(c);
    if (!link_->error().isEmpty()) {
        done(false, QStringLiteral("Could not connect to %1: %2").arg(broker_, link_->error()));
        return;
    }
    // Queued, because done() destroys the link and must not do so inside the link's own callback.
    // gen is compared when the call runs, so an answer that belongs to an earlier start(), or that
    // follows the timeout, is ignored.
    const bool started = link_->connect([this, gen](bool ok, int, const QString& text) {
        QMetaObject::invokeMethod(
            this,
            [this, gen, ok, text] {
                if (gen != gen_ || !running_) return;
                if (ok) done(true, QStringLiteral("Connected to %1").arg(broker_));
                else done(false, QStringLiteral("Could not connect to %1: %2").arg(broker_, text));
            },
            Qt::QueuedConnection);
    });
    if (!started) {
        done(false, QStringLiteral("Could not connect to %1: %2").arg(broker_, link_->error()));
        return;
    }
    // Longer than the link's own 10 s limit, whose more exact message therefore normally comes
    // first.
    timeout_.start(15000);
}

void ConnectionTest::done(bool ok, const QString& text) {
    timeout_.stop();
    running_ = false;
    ++gen_;
    if (link_) {
        link_->disconnect(0);
        link_.reset();
    }
    emit finished(ok, text);
}
