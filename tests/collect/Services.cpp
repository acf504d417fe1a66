/*
 * Starts and stops the real programs behind the tests and talks to them: a PostgreSQL cluster, a
 * Mosquitto broker, the collector, and the short-lived publishing tools. The two servers choose a
 * free port and prepare their temporary folder in the constructor, so a caller must look at ok()
 * before use; the collector waits for an explicit start(). Ports and connection strings flow from
 * Postgres and Broker into Collector, publish() and load(). Failures come back as false or as
 * text.
 */
#include "collect/Services.h"

#include <libpq-fe.h>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>

#include "support/Helpers.h"

namespace services {

namespace {
bool asRoot() { return ::geteuid() == 0; }

// The folder must belong to the user the service runs as.
void handOver(const QString& path) {
    if (!asRoot()) return;
    if (const passwd* pw = ::getpwnam("nobody")) {
        if (::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) != 0) return;
    }
}

QString postgresBin() {
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Compared as numbers, since by name 9 would come after 16; the last entry is the highest
    // version. A name such as 9.6 is no whole number, counts as 0 and sorts first.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return versions.isEmpty() ? QString() : lib.filePath(versions.last() + QStringLiteral("/bin"));
}
}  // namespace

QStringList unprivileged(const QString& program, const QStringList& args) {
    // setpriv replaces itself with the program, so the process we hold is the service.
    if (!asRoot()) return QStringList{program} + args;
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                       QStringLiteral("--clear-groups"), program} +
           args;
}

// Hands the folder over before initdb, which writes into it as the unprivileged user. On an early
// return ok_ stays false and error_ holds a message.
Postgres::Postgres() : bin_(postgresBin()) {
    if (!dir_.isValid() || bin_.isEmpty()) {
        error_ = QStringLiteral("no PostgreSQL server programs in /usr/lib/postgresql");
        return;
    }
    handOver(dir_.path());
    port_ = freePort();
    // fsync off: a throw-away cluster, and the tests kill the collector, never the server.
    if (!run({bin_ + QStringLiteral("/initdb"), QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")),
              QStringLiteral("-U"), QStringLiteral("nivaro"), QStringLiteral("--auth=trust"), QStringLiteral("-E"),
              QStringLiteral("UTF8"), QStringLiteral("-N")}))
        return;
    ok_ = start();
}

// The server must be down before dir_ is removed, which happens after this body. Immediate mode
// skips the orderly shutdown, as the data is thrown away.
Postgres::~Postgres() {
    if (conn_) PQfinish(conn_);
    run({bin_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")),
         QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
}

bool Postgres::run(const QStringList& args) {
    const QStringList cmd = unprivileged(args.first(), args.mid(1));
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(cmd.first(), cmd.mid(1));
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = QStringLiteral("%1 failed: %2").arg(args.first(), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

// -w returns once the server accepts connections, -k puts its socket into the cluster's own
// folder, and -l gives the server, which outlives pg_ctl, a log file of its own. Used for the
// first start and after stop(), with the same port_, so a connection string handed out earlier
// still holds.
bool Postgres::start() {
    return run({bin_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")),
                QStringLiteral("-l"), dir_.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
                QStringLiteral("-o"),
                QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(port_).arg(dir_.path()),
                QStringLiteral("start")});
}

// The test's own connection is dropped and nulled, so that value() opens a new one later. Fast
// mode disconnects the clients, rolls back their open transactions and shuts down in order, so
// committed rows survive until start().
bool Postgres::stop() {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    return run({bin_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")),
                QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
}

QByteArray Postgres::conninfo() const {
    return QStringLiteral("host=127.0.0.1 port=%1 user=nivaro dbname=postgres connect_timeout=5").arg(port_).toUtf8();
}

// Connects on first use and again when libpq reports the connection broken. NULL, no row and a
// command without rows come back as an empty string, so they cannot be told apart. A failed
// connection stays in conn_ and is released by the next call, stop() or the destructor.
QString Postgres::value(const QString& sql) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        if (conn_) PQfinish(conn_);
        conn_ = PQconnectdb(conninfo().constData());
        if (PQstatus(conn_) != CONNECTION_OK)
            return QStringLiteral("ERROR: ") + QString::fromUtf8(PQerrorMessage(conn_));
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    PGresult* res = PQexec(conn_, sql.toUtf8().constData());
    QString out;
    const auto st = PQresultStatus(res);
    if (st == PGRES_TUPLES_OK)
        out = PQntuples(res) > 0 && !PQgetisnull(res, 0, 0) ? QString::fromUtf8(PQgetvalue(res, 0, 0)) : QString();
    else if (st != PGRES_COMMAND_OK) out = QStringLiteral("ERROR: ") + QString::fromUtf8(PQresultErrorMessage(res));
    PQclear(res);
    return out;
}

Broker::Broker() {
    if (!dir_.isValid()) return;
    handOver(dir_.path());
    port_ = freePort();
    // max_queued_messages 0 lifts the limit on queued messages. With persistence off the sessions
    // live in memory, so they last as long as this one broker process.
    const QString conf = dir_.filePath(QStringLiteral("mosquitto.conf"));
    // The collector's persistent session must hold everything that arrives
    // while it is away, as the network's broker does (README).
    testutil::writeBytes(conf, QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                              "max_queued_messages 0\n")
                                   .arg(port_)
                                   .toUtf8());
    const QStringList cmd = unprivileged(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf});
    proc_.setProcessChannelMode(QProcess::MergedChannels);
    proc_.start(cmd.first(), cmd.mid(1));
    if (!proc_.waitForStarted(5000)) return;
    // A started process does not listen yet, so a connection is tried until one succeeds, with a
    // new socket for each attempt.
    ok_ = testutil::waitFor(
        [&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(quint16(port_));
            const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            return up;
        },
        10000);
}

Broker::~Broker() {
    proc_.kill();
    proc_.waitForFinished(5000);
}

Collector::Collector(const Broker& broker, const Postgres& db, QString stateDir)
    : broker_(broker.url()), stateDir_(std::move(stateDir)), conninfo_(db.conninfo()) {
    proc_.setProcessChannelMode(QProcess::MergedChannels);
}

// SIGTERM comes first, so that the collector can shut down by itself, and SIGKILL after ten
// seconds. After kill() there is nothing left to stop.
Collector::~Collector() {
    if (proc_.state() != QProcess::NotRunning) {
        proc_.terminate();
        if (!proc_.waitForFinished(10000)) proc_.kill();
        proc_.waitForFinished(5000);
    }
}

// Both lines must appear before messages are sent: a first run has no session at the broker that
// would hold earlier ones. Their order does not matter, because log() keeps the whole text.
bool Collector::start() {
    proc_.start(QStringLiteral(NIVARO_COLLECT),
                {QStringLiteral("--broker"), broker_, QStringLiteral("--db"), QString::fromUtf8(conninfo_),
                 QStringLiteral("--id"), QStringLiteral("test-collector"), QStringLiteral("--state-dir"), stateDir_});
    return proc_.waitForStarted(5000) && waitForLog(QStringLiteral("subscribed to")) &&
           waitForLog(QStringLiteral("PostgreSQL ready"));
}

void Collector::kill() {
    proc_.kill();
    proc_.waitForFinished(5000);
    log();
}

QString Collector::log() {
    log_ += QString::fromUtf8(proc_.readAll());
    return log_;
}

int Collector::logCount(const QString& text) { return int(log().count(text)); }

bool Collector::waitForLog(const QString& text, int timeoutMs) {
    return testutil::waitFor([&] { return log().contains(text); }, timeoutMs);
}

bool publish(const Broker& broker, const QString& topic, const QByteArray& payload) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("mosquitto_pub"),
            {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(broker.port()),
             QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"), topic, QStringLiteral("-s")});
    if (!p.waitForStarted(5000)) return false;
    // -s reads the message from stdin up to its end, so quotes need no escaping, and the write
    // channel must be closed or the tool would wait on. At QoS 1, exit code 0 comes after the
    // broker's acknowledgement.
    p.write(payload);
    p.closeWriteChannel();
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

bool load(const Broker& broker, const QStringList& args, int timeoutMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(NIVARO_LOAD), QStringList{QStringLiteral("--broker"), broker.url()} + args);
    return p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace services
