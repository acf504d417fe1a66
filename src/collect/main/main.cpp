// nivaro-collect: keeps what the stations publish to the broker in PostgreSQL.
#include <pthread.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QSysInfo>
#include <csignal>
#include <cstdio>
#include <thread>

#include "collect/Collector.h"
#include "collect/Log.h"
#include "core/Version.h"

// The command line is first checked and gathered into a CollectorOptions, then a Collector is
// started and the event loop runs until a stop signal or a fatal error ends it. The exit code
// tells the cases apart: 2 for a bad command line, 1 for a failed start or a fatal error while
// running, 0 for a stop by signal.
int main(int argc, char** argv) {
    // SIGTERM (systemd's stop) and SIGINT end the collector in order; the
    // threads started below inherit the mask, one thread waits for them.
    sigset_t stopSignals;
    // sigwait() below needs both signals blocked; unblocked, their default action would end the
    // process before collector.stop() could run.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A pattern set in the environment wins over this one.
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(
            QStringLiteral("%{category} %{if-warning}warning: %{endif}%{if-critical}error: %{endif}"
                           "%{message}"));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nivaro-collect"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NIVARO_VERSION));

    QCommandLineParser cl;
    cl.setApplicationDescription(
        QStringLiteral("Keeps the readings, alarms and states the stations publish to an MQTT broker in "
                       "PostgreSQL (tables readings, alarms, station_state), each reading once."));
    cl.addHelpOption();
    cl.addVersionOption();
    const QCommandLineOption broker(QStringLiteral("broker"),
                                    QStringLiteral("The broker (default tcp://localhost:1883)."), QStringLiteral("uri"),
                                    QStringLiteral("tcp://localhost:1883"));
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("libpq connection string, e.g. \"host=db dbname=nivaro user=collect\" "
                                               "(default: empty, so PGHOST, PGDATABASE, PGUSER... decide)."),
                                QStringLiteral("conninfo"));
    const QCommandLineOption group(QStringLiteral("group"),
                                   QStringLiteral("Share the load with the other collectors of this group "
                                                  "($share/<name>/...)."),
                                   QStringLiteral("name"));
    const QCommandLineOption id(QStringLiteral("id"),
                                QStringLiteral("Client id the broker keeps this collector's session under "
                                               "(default nivaro-collect-<host>[-<group>]); stable across restarts."),
                                QStringLiteral("id"));
    const QCommandLineOption stateDir(QStringLiteral("state-dir"),
                                      QStringLiteral("Folder of the inbox (default $STATE_DIRECTORY, else the user's "
                                                     "data folder)."),
                                      QStringLiteral("dir"));
    const QCommandLineOption batch(QStringLiteral("batch"),
                                   QStringLiteral("Rows per transaction at most (default 5000)."), QStringLiteral("n"),
                                   QStringLiteral("5000"));
    cl.addOptions({broker, db, group, id, stateDir, batch});
    // Answers --help and --version and rejects unknown options by ending the process itself, so
    // the code below sees only options declared above.
    cl.process(app);
    if (!cl.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "nivaro-collect: unexpected argument %s (see --help)\n",
                     qPrintable(cl.positionalArguments().first()));
        return 2;
    }

    CollectorOptions o;
    o.broker = cl.value(broker);
    o.conninfo = cl.value(db).toUtf8();
    o.group = cl.value(group);
    // The name becomes one level of the $share/<name>/ topic: a '/' would split it, and '+' and
    // '#' are MQTT wildcards. No group at all passes this check.
    if (o.group.contains(QLatin1Char('/')) || o.group.contains(QLatin1Char('+')) ||
        o.group.contains(QLatin1Char('#'))) {
        std::fprintf(stderr, "nivaro-collect: a group name holds no '/', '+' or '#'\n");
        return 2;
    }
    o.clientId = cl.value(id);
    if (o.clientId.isEmpty()) {
        // Host alpha with group g1 gives nivaro-collect-alpha-g1. Two collectors of one group on
        // one host would get the same id, and a broker keeps one connection per id, so they need
        // --id.
        o.clientId = QStringLiteral("nivaro-collect-") + QSysInfo::machineHostName();
        if (!o.group.isEmpty()) o.clientId += QLatin1Char('-') + o.group;
    }
    o.stateDir = cl.value(stateDir);
    // systemd may list several folders separated by colons; the first is taken, so
    // /var/lib/a:/var/lib/b gives /var/lib/a.
    if (o.stateDir.isEmpty()) o.stateDir = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    // This path contains the application name, so setApplicationName() has to come first.
    if (o.stateDir.isEmpty()) o.stateDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    bool ok = false;
    o.batchMax = cl.value(batch).toInt(&ok);
    // Both ends of the range are allowed; ok is false for text that is not a whole number.
    if (!ok || o.batchMax < 1 || o.batchMax > 100000) {
        std::fprintf(stderr, "nivaro-collect: --batch takes a count from 1 to 100000\n");
        return 2;
    }

    Collector collector(o);
    int code = 0;
    // With app as the context, a signal emitted on another thread is queued to the main thread, so
    // code is written only there.
    QObject::connect(&collector, &Collector::fatal, &app, [&](const QString& why) {
        qCCritical(lcCollect).noquote() << why;
        code = 1;
        QCoreApplication::quit();
    });
    QString error;
    if (!collector.start(&error)) {
        qCCritical(lcCollect).noquote() << error;
        return 1;
    }
    qCInfo(lcCollect).noquote() << "nivaro-collect" << NIVARO_VERSION << "started";

    // quit() is queued rather than called directly: it then runs on the main thread, and a signal
    // that arrives before exec() still ends the loop once it starts.
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    // After a fatal error this thread may still sit in sigwait(), so joining it would hang the
    // exit.
    waiter.detach();
    app.exec();
    qCInfo(lcCollect) << "stopping";
    // Reached after a signal and after a fatal error alike.
    collector.stop();
    qCInfo(lcCollect) << "stopped";
    return code;
}
