// orvex-sim: a simulated analyzer on a pseudo-terminal. See --help.
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <ctime>

#include <QStringList>

#include "core/Version.h"
#include "engine/Options.h"
#include "engine/SimHost.h"

using namespace orvexsim;

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QLatin1String("--version"))) {
        std::fputs("orvex-sim " NIVARO_VERSION "\n", stdout);
        return 0;
    }

    Options opts;
    QString error;
    switch (parseCommandLine(args, opts, &error)) {
    case ParseResult::Help: std::fputs(helpText().toLocal8Bit().constData(), stdout); return 0;
    case ParseResult::Error: std::fprintf(stderr, "orvex-sim: %s\n", error.toLocal8Bit().constData()); return 2;
    case ParseResult::Ok: break;
    }
    if (!opts.rateMax && opts.rate > opts.lineRate())
        std::fprintf(stderr, "orvex-sim: rate %g is above the line rate of %d baud; sending %.1f frames/s\n", opts.rate,
                     opts.baud, opts.lineRate());

    // Block the stop signals before the host's thread exists, so it inherits
    // the mask and only this thread takes them, synchronously.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A reader that takes only the first line (the path) and closes the pipe
    // must not kill the simulator before it has cleaned up its link.
    std::signal(SIGPIPE, SIG_IGN);

    SimHost host(opts);
    if (!host.start()) {
        std::fprintf(stderr, "orvex-sim: %s\n", host.errorString().toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", host.slavePath().toLocal8Bit().constData());
    std::fflush(stdout);

    QStringList addrs;
    for (int a : opts.addresses) addrs << QString::number(a);
    std::fprintf(stderr, "orvex-sim: %s, %.4g frames/s, device(s) at %s%s%s\n",
                 deviceTypeName(opts.type).toLatin1().constData(), opts.effectiveRate(),
                 addrs.join(',').toLatin1().constData(), opts.link.isEmpty() ? "" : ", link ",
                 opts.link.toLocal8Bit().constData());

    int generation = host.generation();
    for (;;) {
        timespec tick{0, 50 * 1000 * 1000};
        if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) break;
        if (host.finished()) {
            std::fprintf(stderr, "orvex-sim: the device vanished\n");
            break;
        }
        if (host.generation() != generation) {
            generation = host.generation();
            std::printf("%s\n", host.slavePath().toLocal8Bit().constData());
            std::fflush(stdout);
        }
    }

    host.stop();
    if (host.framesDropped() > 0)
        std::fprintf(stderr, "frames dropped: %lld\n", static_cast<long long>(host.framesDropped()));
    std::fprintf(stderr, "frames sent: %lld\n", static_cast<long long>(host.framesSent()));
    return 0;
}
