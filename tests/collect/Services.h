#pragma once
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "support/Helpers.h"

struct pg_conn;

// The real services the collector is tested against: a throw-away PostgreSQL
// cluster and a Mosquitto broker, each in a temporary folder on a free port.
// Both run as "nobody" when the tests run as root (PostgreSQL refuses root).
namespace services {

using testutil::freePort;
// The program and its arguments run as the unprivileged user when we are root.
QStringList unprivileged(const QString& program, const QStringList& args);

class Postgres {
public:
    Postgres();
    ~Postgres();
    bool ok() const { return ok_; }
    QString error() const { return error_; }
    bool stop();
    bool start();
    // For libpq: host, port, user and database.
    QByteArray conninfo() const;
    // Runs one statement on the test's own connection; the first column of
    // the first row, or "ERROR: ..." .
    QString value(const QString& sql);
    long long count(const QString& sql) { return value(sql).toLongLong(); }

private:
    bool run(const QStringList& args);
    QTemporaryDir dir_;
    QString bin_;
    int port_ = 0;
    bool ok_ = false;
    QString error_;
    pg_conn* conn_ = nullptr;
};

class Broker {
public:
    Broker();
    ~Broker();
    bool ok() const { return ok_; }
    QString url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }
    int port() const { return port_; }

private:
    QTemporaryDir dir_;
    QProcess proc_;
    int port_ = 0;
    bool ok_ = false;
};

// The real nivaro-collect, its log kept.
class Collector {
public:
    Collector(const Broker& broker, const Postgres& db, QString stateDir);
    ~Collector();
    bool start();
    void kill();
    bool waitForLog(const QString& text, int timeoutMs = 15000);
    QString log();
    int logCount(const QString& text);

private:
    QProcess proc_;
    QString broker_, stateDir_;
    QByteArray conninfo_;
    QString log_;
};

// mosquitto_pub: one QoS 1 message.
bool publish(const Broker& broker, const QString& topic, const QByteArray& payload);
// nivaro-load with these arguments, to its end.
bool load(const Broker& broker, const QStringList& args, int timeoutMs = 60000);

}  // namespace services
