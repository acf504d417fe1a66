/*
 * Runs a Mosquitto broker and a mosquitto_sub client as child processes, so that a test can
 * exchange real MQTT traffic on the loopback address. Broker collects its TLS files and users
 * first, and start() then writes them into a fresh configuration file, so useTls() and addUser()
 * have to come before it. The port is chosen at construction and kept, which makes url() valid
 * before the broker runs and unchanged after a restart. Subscriber reads the client's output as
 * the event loop runs and collects topic and payload pairs, from which byTopicEnd() and seqs()
 * pick out what a test compares.
 */
#pragma once
// A real Mosquitto broker on a free port with a configuration of its own in
// a temporary folder, and a real subscriber (mosquitto_sub) on it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>

#include "support/Helpers.h"

namespace rig {

using testutil::freePort;

inline bool canConnect(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Blocks without running the caller's event loop, for at most 20 s. A program that cannot be
// started, crashes, times out or returns a non-zero code gives false.
inline bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class Broker {
public:
    explicit Broker(const QString& folder) : dir_(folder), port_(freePort()) {}
    ~Broker() { stop(); }

    // A TLS listener with this certificate and key, and only this user.
    void useTls(const QString& cert, const QString& key) {
        cert_ = cert;
        key_ = key;
    }
    // The -c option creates the password file and would overwrite an existing one, so it is given
    // for the first user and left out for later ones.
    bool addUser(const QString& user, const QString& password) {
        passwd_ = dir_ + QStringLiteral("/passwd");
        const QStringList args = QFile::exists(passwd_)
                                     ? QStringList{QStringLiteral("-b"), passwd_, user, password}
                                     : QStringList{QStringLiteral("-c"), QStringLiteral("-b"), passwd_, user, password};
        return run(QStringLiteral("mosquitto_passwd"), args);
    }

    bool start() {
        QFile conf(dir_ + QStringLiteral("/mosquitto.conf"));
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        QByteArray c = "listener " + QByteArray::number(port_) + " 127.0.0.1\n";
        c += passwd_.isEmpty() ? "allow_anonymous true\n"
                               : "allow_anonymous false\npassword_file " + passwd_.toUtf8() + "\n";
        // The certificate doubles as the CA file, which works for one that is self-signed.
        if (!cert_.isEmpty())
            c += "cafile " + cert_.toUtf8() + "\ncertfile " + cert_.toUtf8() + "\nkeyfile " + key_.toUtf8() + "\n";
        // Kept across a restart: the subscriber's session and what it has
        // not been given yet.
        c += "persistence true\npersistence_location " + dir_.toUtf8() + "/\nmax_queued_messages 10000000\n";
        c += "log_dest file " + dir_.toUtf8() + "/mosquitto.log\n";
        // Started as root, Mosquitto switches to another account by default, and that account
        // could not get into a temporary folder open to its owner alone.
        if (::geteuid() == 0) c += "user root\n";
        conf.write(c);
        // Closing flushes the text to disk before the broker process reads it.
        conf.close();
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
        if (!proc_.waitForStarted(5000)) return false;
        // The wait also ends when the process exits, so a rejected configuration fails at once and
        // not after 10 s. The state is then checked again to tell the two endings apart.
        return testutil::waitFor([&] { return canConnect(port_) || proc_.state() == QProcess::NotRunning; }, 10000) &&
               proc_.state() == QProcess::Running;
    }
    void stop() {
        // Makes a second call harmless: the destructor calls stop() even when a test has already
        // done so.
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.terminate();  // saves its persistence file on the way out
        if (!proc_.waitForFinished(10000)) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    int port() const { return port_; }
    qint64 pid() const { return proc_.processId(); }
    // The TLS address uses the name localhost because the client compares the host in the address
    // with the one in the certificate.
    QString url() const {
        return (cert_.isEmpty() ? QStringLiteral("tcp://127.0.0.1:") : QStringLiteral("ssl://localhost:")) +
               QString::number(port_);
    }
    QString log() const { return QString::fromUtf8(testutil::readBytes(dir_ + QStringLiteral("/mosquitto.log"))); }

private:
    QString dir_;
    int port_;
    QString cert_, key_, passwd_;
    QProcess proc_;
};

// mosquitto_sub with a session of its own (QoS 1, not clean), printing
// "topic payload" lines.
class Subscriber {
public:
    // The broker is held by reference and must outlive the subscriber. The extra arguments (CA
    // file, user, password) go to mosquitto_sub and also to the mosquitto_pub probes.
    Subscriber(const Broker& b, QStringList extra = {}) : broker_(b), extra_(std::move(extra)) {}
    ~Subscriber() {
        // Waiting here lets the process end while buf_ and lines still exist, since read() may be
        // called during the wait.
        proc_.kill();
        proc_.waitForFinished(5000);
    }
    bool start() {
        QStringList args{QStringLiteral("-h"),
                         QStringLiteral("localhost"),
                         QStringLiteral("-p"),
                         QString::number(broker_.port()),
                         QStringLiteral("-q"),
                         QStringLiteral("1"),
                         QStringLiteral("-c"),
                         QStringLiteral("-i"),
                         QStringLiteral("test-sub-%1").arg(::getpid()),
                         QStringLiteral("-t"),
                         QStringLiteral("nivaro/#"),
                         QStringLiteral("-v")};
        args += extra_;
        // Connected before the process starts, so that its first output is not missed.
        QObject::connect(&proc_, &QProcess::readyReadStandardOutput, [this] { read(); });
        proc_.start(QStringLiteral("mosquitto_sub"), args);
        if (!proc_.waitForStarted(5000)) return false;
        // Subscribed once a probe comes through.
        return testutil::waitFor(
            [&] {
                // A probe published before the subscription exists is lost, so a new one is sent
                // on each round until one shows up. Probes stay in lines, under a topic that a
                // search for "/reading" does not match.
                QStringList pub{QStringLiteral("-h"), QStringLiteral("localhost"),
                                QStringLiteral("-p"), QString::number(broker_.port()),
                                QStringLiteral("-t"), QStringLiteral("nivaro/probe"),
                                QStringLiteral("-m"), QStringLiteral("probe")};
                pub += extra_;
                run(QStringLiteral("mosquitto_pub"), pub);
                return testutil::waitFor([&] { return !byTopicEnd(QStringLiteral("/probe")).isEmpty(); }, 300);
            },
            10000);
    }
    QList<QByteArray> byTopicEnd(const QString& end) const {
        QList<QByteArray> out;
        for (const auto& [t, p] : lines)
            if (t.endsWith(end.toUtf8())) out << p;
        return out;
    }
    std::vector<std::pair<QByteArray, QByteArray>> lines;
    QByteArray errors() { return proc_.readAllStandardError(); }

private:
    void read() {
        // A chunk of output can end in the middle of a line; the rest stays in buf_ until its
        // newline arrives.
        buf_ += proc_.readAllStandardOutput();
        qsizetype nl;
        while ((nl = buf_.indexOf('\n')) >= 0) {
            const QByteArray l = buf_.left(nl);
            buf_.remove(0, nl + 1);
            // Splits at the first space, so spaces inside the payload are kept: "a/b {x: 1}" gives
            // "a/b" and "{x: 1}".
            const qsizetype sp = l.indexOf(' ');
            lines.emplace_back(l.left(sp), sp < 0 ? QByteArray() : l.mid(sp + 1));
        }
    }
    const Broker& broker_;
    QStringList extra_;
    QProcess proc_;
    QByteArray buf_;
};

// The "seq" of each reading payload, in arrival order.
inline std::vector<quint64> seqs(const QList<QByteArray>& payloads) {
    std::vector<quint64> out;
    for (const QByteArray& p : payloads) {
        // The 7 is the length of the searched text. In {"seq": 42, ...} it is found at 1, the
        // digits start at 8 and the comma is at 10, so 10 - 1 - 7 = 2 characters are read.
        // Payloads without the field are skipped; duplicates are kept.
        const qsizetype at = p.indexOf("\"seq\": ");
        if (at >= 0) out.push_back(p.mid(at + 7, p.indexOf(',', at) - at - 7).toULongLong());
    }
    return out;
}

}  // namespace rig
