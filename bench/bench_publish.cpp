// The cost of publishing readings: the hand-over on the reading path, and
// everything the publisher's thread and its MQTT link do per reading
// (encoding, the queue on disk, sending, the acknowledgements), with a real
// Mosquitto on this machine and with no broker at all (queue only).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "network/Publisher.h"

namespace {

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The run time of this process's thread of that name, to the nanosecond
// (the scheduler's own account, not the clock ticks of getrusage).
double threadCpuSeconds(const QByteArray& name) {
    double sum = 0;
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
        QFile sched(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
        if (sched.open(QIODevice::ReadOnly)) sum += sched.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return sum;
}

int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

bool waitFor(const std::function<bool()>& cond, int ms) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

Publisher::Options options(const QString& broker, const QString& queue) {
    Publisher::Options o;
    o.settings.Publish = true;
    o.settings.Broker = broker;
    o.topicPrefix = QStringLiteral("nivaro/bench/sim/");
    o.queueFolder = queue;
    o.clientId = QStringLiteral("nivaro-bench-%1").arg(::getpid());
    return o;
}

// Readings handed over as acquisition does, one delivery of 66 (40 ms at
// 1645/s) at a time, paced at 1645 readings/s. The figures: the process's
// CPU time (all threads: this loop's own pacing too) per reading and as a
// share of one core at that rate, and the publisher's thread alone, which
// with the hand-over is what publishing adds to the program.
void runPaced(benchmark::State& state, bool withBroker) {
    QTemporaryDir tmp;
    QProcess broker;
    const int port = freePort();
    if (withBroker) {
        QFile conf(tmp.filePath(QStringLiteral("m.conf")));
        conf.open(QIODevice::WriteOnly);
        conf.write("listener " + QByteArray::number(port) + " 127.0.0.1\nallow_anonymous true\n" +
                   (::geteuid() == 0 ? "user root\n" : ""));
        conf.close();
        broker.start(QStringLiteral("/usr/sbin/mosquitto"), {QStringLiteral("-c"), conf.fileName()});
        broker.waitForStarted();
    }
    Publisher pub(options(QStringLiteral("tcp://127.0.0.1:%1").arg(port), tmp.filePath(QStringLiteral("q"))));
    if (withBroker && !waitFor([&] { return pub.snapshot().link == Publisher::Link::Connected; }, 10000)) {
        state.SkipWithError("no broker");
        return;
    }
    constexpr int kRate = 1645, kBatch = 66;
    std::uint64_t readings = 0;
    double cpu = 0, wall = 0, worker = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double c0 = processCpuSeconds();
        const double w0 = threadCpuSeconds("mqtt publisher");
        // 5 s of readings.
        for (int batch = 0; batch < 5 * kRate / kBatch; ++batch) {
            for (int i = 0; i < kBatch; ++i) pub.reading(QDateTime::currentMSecsSinceEpoch(), 20 + i % 9, 0, 0);
            readings += kBatch;
            // One wake-up per delivery, as the receiver's.
            const qint64 due = qint64(batch + 1) * kBatch * 1000 / kRate;
            if (t.elapsed() < due) QThread::msleep(unsigned(due - t.elapsed()));
        }
        if (withBroker) waitFor([&] { return pub.snapshot().waiting == 0; }, 20000);
        else waitFor([&] { return pub.snapshot().waiting >= readings; }, 20000);
        cpu += processCpuSeconds() - c0;
        worker += threadCpuSeconds("mqtt publisher") - w0;
        wall += double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["readings"] = double(readings);
    state.counters["us_cpu_per_reading"] = cpu / double(readings) * 1e6;
    state.counters["pct_core_at_1645"] = cpu / double(readings) * 1645 * 100;
    state.counters["publisher_thread_pct_core"] = worker / double(readings) * 1645 * 100;
    if (!withBroker) {
        qint64 bytes = 0;
        for (const QFileInfo& f : QDir(tmp.filePath(QStringLiteral("q"))).entryInfoList(QDir::Files)) bytes += f.size();
        state.counters["queue_bytes_per_reading"] = double(bytes) / double(readings);
    }
    if (withBroker) {
        broker.terminate();
        broker.waitForFinished(5000);
    }
}

void BM_PublishPacedToBroker(benchmark::State& state) { runPaced(state, true); }
void BM_PublishPacedBrokerDown(benchmark::State& state) { runPaced(state, false); }

// The hand-over alone, as the receiver makes it for each reading.
void BM_HandOver(benchmark::State& state) {
    QTemporaryDir tmp;
    Publisher pub(options(QStringLiteral("tcp://127.0.0.1:%1").arg(freePort()), tmp.filePath(QStringLiteral("q"))));
    for (auto _ : state) pub.reading(QDateTime::currentMSecsSinceEpoch(), 23, 0, 0);
}

}  // namespace

BENCHMARK(BM_HandOver);
BENCHMARK(BM_PublishPacedToBroker)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_PublishPacedBrokerDown)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
