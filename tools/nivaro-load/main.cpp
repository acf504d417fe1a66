// nivaro-load: publishes what N stations would, for tests and benchmarks:
// the same topics and payloads as a station (nivaro/<station>/<device>/
// reading, alarm, status), each station on a connection of its own at a
// chosen rate.
#include <MQTTClient.h>

#include <sys/wait.h>
#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Version.h"

namespace {
// Both counters are raised in the client library's thread and read by the publishing loop, hence
// atomic. They belong to one process: after the fork each worker counts for its own stations only.
std::atomic<long long> acked{0};
std::atomic<long long> failed{0};
// The worker count is rounded up: 45 stations give (45 + 19) / 20 = 3 workers.
constexpr int stationsPerWorker = 20;

// The broker's PUBACKs, counted from the client library's thread.
void delivered(void*, MQTTClient_deliveryToken) { ++acked; }
// Nothing is subscribed to, but the library demands this callback. It owns the message and topic
// it is handed, so it frees both; returning 1 reports the message as handled.
int arrived(void*, char* topic, int, MQTTClient_message* m) {
    MQTTClient_freeMessage(&m);
    MQTTClient_free(topic);
    return 1;
}
void lost(void*, char*) { ++failed; }

// "2026-12-18T23:25:10.123+01:00", as a station writes its times.
class TimeText {
public:
    // The date, time and offset are formatted again only when the second changes; calls within the
    // same second just append three digits of milliseconds, so 7 becomes 007.
    QByteArray text(qint64 ms) {
        const qint64 sec = ms / 1000;
        if (sec != second_) {
            const QDateTime t = QDateTime::fromSecsSinceEpoch(sec);
            head_ = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")).toLatin1();
            const int off = t.offsetFromUtc();
            const int a = std::abs(off);
            // The sign is written apart from the digits: an offset of -12600 s gives a = 12600,
            // hence 03 hours and 30 minutes, or -03:30.
            offset_ = QByteArray(off < 0 ? "-" : "+") + QByteArray::number(a / 3600).rightJustified(2, '0') + ':' +
                      QByteArray::number(a % 3600 / 60).rightJustified(2, '0');
            second_ = sec;
        }
        return head_ + QByteArray::number(ms % 1000).rightJustified(3, '0') + offset_;
    }

private:
    // No current time has this second, so the first call fills both cached parts.
    qint64 second_ = -1;
    QByteArray head_, offset_;
};

// The value is in tenths: 23 gives 2.3. The sign is written separately because -5 / 10 is 0 and
// would lose it; the result is -0.5.
QByteArray ppmText(int raw) {
    return (raw < 0 ? QByteArray("-") : QByteArray()) + QByteArray::number(std::abs(raw) / 10) + '.' +
           QByteArray::number(std::abs(raw) % 10);
}

struct Station {
    QByteArray name;
    QByteArray prefix;  // nivaro/<station>/<device>/
    MQTTClient client = nullptr;
    // Also the position in the sequence: the next reading gets the job's first number plus this.
    long long sent = 0;  // readings published
};

// Success means that the library took the message, not that the broker has it. No delivery token
// is kept, as acknowledgements are only counted, in delivered().
int publish(Station& s, const QByteArray& what, const QByteArray& payload, bool retained) {
    MQTTClient_message m = MQTTClient_message_initializer;
    m.payload = const_cast<char*>(payload.constData());
    m.payloadlen = int(payload.size());
    m.qos = 1;
    m.retained = retained;
    const QByteArray topic = s.prefix + what;
    return MQTTClient_publishMessage(s.client, topic.constData(), &m, nullptr);
}

QByteArray statusPayload(TimeText& tt, const char* state) {
    return QByteArray("{\"state\": \"") + state + "\", \"time\": \"" + tt.text(QDateTime::currentMSecsSinceEpoch()) +
           "\", \"dropped\": 0}";
}
// What every worker gets alike. Here prefix is the start of the station names, not of a topic, and
// every = 0 means no alarms.
struct Job {
    QByteArray uri, prefix, device;
    long long perStation = 0, first = 0, every = 0;
    double perSecond = 1;
    bool status = true;
};
// A default Outcome has messages = -1, which marks a worker that could not set up its stations. It
// must stay plain numbers, because it goes through a pipe as raw bytes.
struct Outcome {
    long long readings = 0, alarms = 0, messages = -1, acked = 0;
    double seconds = 0;
};

// The stations firstStation .. last-1, on connections of their own.
Outcome runStations(const Job& job, int firstStation, int last) {
    TimeText tt;
    const int n = last - firstStation;
    std::vector<Station> all(static_cast<std::size_t>(n));
    const QByteArray& uri = job.uri;
    const long long perStation = job.perStation, first = job.first, every = job.every;
    const double perSecond = job.perSecond;
    const bool status = job.status;
    for (int i = 0; i < n; ++i) {
        Station& s = all[std::size_t(i)];
        // Numbers are padded to three digits and longer ones kept whole: 23 gives 023, 1000 stays
        // 1000.
        s.name = job.prefix + QByteArray::number(firstStation + i).rightJustified(3, '0');
        s.prefix = "nivaro/" + s.name + '/' + job.device + '/';
        // A broker drops an older connection when a client with the same id arrives; the process
        // id keeps workers and parallel runs apart.
        const QByteArray id = "nivaro-load-" + QByteArray::number(getpid()) + '-' + s.name;
        if (MQTTClient_create(&s.client, uri.constData(), id.constData(), MQTTCLIENT_PERSISTENCE_NONE, nullptr) !=
                MQTTCLIENT_SUCCESS ||
            MQTTClient_setCallbacks(s.client, nullptr, lost, arrived, delivered) != MQTTCLIENT_SUCCESS) {
            std::fprintf(stderr, "nivaro-load: cannot use the broker address %s\n", uri.constData());
            return Outcome{};
        }
        MQTTClient_connectOptions opts = MQTTClient_connectOptions_initializer;
        opts.cleansession = 1;
        opts.keepAliveInterval = 30;
        // Many messages on the way at once, as a station's publisher has.
        opts.reliable = 0;
        opts.maxInflightMessages = 1000;
        // The broker publishes this by itself if the connection breaks without a disconnect. The
        // text and its topic must outlive the connect call, since the options only point to them.
        const QByteArray will = statusPayload(tt, "offline");
        MQTTClient_willOptions w = MQTTClient_willOptions_initializer;
        const QByteArray willTopic = s.prefix + "status";
        w.topicName = willTopic.constData();
        w.message = will.constData();
        w.qos = 1;
        w.retained = 1;
        if (status) opts.will = &w;
        const int rc = MQTTClient_connect(s.client, &opts);
        if (rc != MQTTCLIENT_SUCCESS) {
            std::fprintf(stderr, "nivaro-load: station %s cannot connect to %s: %s\n", s.name.constData(),
                         uri.constData(), MQTTClient_strerror(rc));
            return Outcome{};
        }
    }
    QElapsedTimer wait;
    long long messages = 0, alarms = 0;
    if (status)
        for (Station& s : all) {
            publish(s, "status", statusPayload(tt, "online"), true);
            ++messages;
        }

    // Each station publishes what is due by the clock; a station the client
    // library cannot take more from now catches up in the next round.
    QElapsedTimer clock;
    clock.start();
    long long total = 0;
    // Messages published and not yet acknowledged at most.
    const long long window = 20000;
    const long long goal = perStation * n;
    while (total < goal) {
        const double t = clock.nsecsElapsed() / 1e9;
        // The extra 1 makes the first reading due at once: at 1 per second, t = 0 gives 1 and t =
        // 2.5 gives 3. The cap ends each station at its share.
        const long long due = std::min<long long>(perStation, (long long)(t * perSecond) + 1);
        // Taken once a round, so readings that a station catches up on in one round bear the same
        // time.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (Station& s : all) {
            while (s.sent < due && messages - acked - failed < window) {
                const long long seq = first + s.sent;
                // The value follows from seq alone and runs from 20 to 26 for seq from 0 up: seq
                // 15 gives 21, published as 2.1 ppm.
                const int raw = 20 + int(seq % 7);
                const QByteArray p = "{\"seq\": " + QByteArray::number(seq) + ", \"time\": \"" + tt.text(now) +
                                     "\", \"ppm\": " + ppmText(raw) + ", \"raw\": " + QByteArray::number(raw) +
                                     ", \"zcorr\": 0, \"level\": 0}";
                // The count has not moved yet, so the same seq is tried again in the next round
                // and no number is skipped.
                if (publish(s, "reading", p, false) != MQTTCLIENT_SUCCESS) break;
                ++s.sent;
                ++total;
                ++messages;
                // Counts readings of this run, not seq: with a first seq of 3 and every = 5, the
                // first alarm follows seq 7.
                if (every > 0 && s.sent % every == 0) {
                    // An alarm is retried on the spot, unlike a reading: the count has already
                    // moved on, so the next round would not come back to it.
                    const QByteArray a = "{\"time\": \"" + tt.text(now) +
                                         "\", \"kind\": \"crossing\", \"level\": 1, \"value\": " + ppmText(raw) +
                                         ", \"text\": \"Limit 1 exceeded\"}";
                    while (publish(s, "alarm", a, false) != MQTTCLIENT_SUCCESS) QThread::msleep(1);
                    ++alarms;
                    ++messages;
                }
            }
        }
        if (total < goal) QThread::usleep(500);
    }
    // Taken before the closing statuses and the wait for acknowledgements, so the rate covers only
    // the publishing.
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (status)
        for (Station& s : all) {
            while (publish(s, "status", statusPayload(tt, "stopped"), true) != MQTTCLIENT_SUCCESS) QThread::msleep(1);
            ++messages;
        }
    // Done when the broker has acknowledged every message.
    wait.start();
    while (acked + failed < messages && wait.elapsed() < 120000) QThread::msleep(2);
    for (Station& s : all) {
        // A proper disconnect makes the broker discard the will, so the retained status stays
        // "stopped" and does not turn to "offline".
        MQTTClient_disconnect(s.client, 1000);
        MQTTClient_destroy(&s.client);
    }
    return Outcome{total, alarms, messages, acked.load(), seconds};
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nivaro-load"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NIVARO_VERSION));
    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral(
        "Publishes what N stations would: readings (QoS 1) at a chosen rate per station, alarms now and then, "
        "and each station's status (retained). Prints what was published when done."));
    cl.addHelpOption();
    cl.addVersionOption();
    const QCommandLineOption broker(QStringLiteral("broker"),
                                    QStringLiteral("The broker (default tcp://localhost:1883)."), QStringLiteral("uri"),
                                    QStringLiteral("tcp://localhost:1883"));
    const QCommandLineOption stations(QStringLiteral("stations"), QStringLiteral("Number of stations (default 10)."),
                                      QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Readings per second of each station (default 1)."),
                                  QStringLiteral("r"), QStringLiteral("1"));
    const QCommandLineOption duration(QStringLiteral("duration"), QStringLiteral("Seconds to publish (default 10)."),
                                      QStringLiteral("s"), QStringLiteral("10"));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("Readings per station instead of a duration."), QStringLiteral("n"));
    const QCommandLineOption prefix(QStringLiteral("prefix"),
                                    QStringLiteral("Station names: <prefix>000, <prefix>001, ... (default station)."),
                                    QStringLiteral("text"), QStringLiteral("station"));
    const QCommandLineOption device(QStringLiteral("device"), QStringLiteral("Device name (default ttyUSB0)."),
                                    QStringLiteral("name"), QStringLiteral("ttyUSB0"));
    const QCommandLineOption seqStart(QStringLiteral("seq-start"),
                                      QStringLiteral("First seq of each station (default 0)."), QStringLiteral("n"),
                                      QStringLiteral("0"));
    const QCommandLineOption alarmEvery(
        QStringLiteral("alarm-every"),
        QStringLiteral("An alarm after every n-th reading of a station (default 0: none)."), QStringLiteral("n"),
        QStringLiteral("0"));
    const QCommandLineOption noStatus(QStringLiteral("no-status"), QStringLiteral("Publish no status messages."));
    cl.addOptions({broker, stations, rate, duration, count, prefix, device, seqStart, alarmEvery, noStatus});
    // Ends the program itself for --help, --version or an unknown option.
    cl.process(app);

    // Text that is no number converts to 0 and is then refused by the range check below.
    const int n = cl.value(stations).toInt();
    const double perSecond = cl.value(rate).toDouble();
    const bool byCount = cl.isSet(count);
    // A count wins over a duration when both are given. Otherwise the product is rounded: 2.5 per
    // second for 3 s is 7.5, so 8 readings.
    const long long perStation =
        byCount ? cl.value(count).toLongLong() : (long long)std::llround(perSecond * cl.value(duration).toDouble());
    const long long first = cl.value(seqStart).toLongLong();
    const long long every = cl.value(alarmEvery).toLongLong();
    const bool status = !cl.isSet(noStatus);
    // Zero readings are allowed; then only the status messages go out.
    if (n < 1 || n > 10000 || perSecond <= 0 || perStation < 0) {
        std::fprintf(stderr, "nivaro-load: --stations 1..10000, --rate above 0, --duration or --count not below 0\n");
        return 2;
    }

    // The values are matched by position, so their order must follow the fields of Job.
    Job job{cl.value(broker).toUtf8(),
            cl.value(prefix).toUtf8(),
            cl.value(device).toUtf8(),
            perStation,
            first,
            every,
            perSecond,
            status};
    // The client library keeps a few thousand messages a second per process
    // moving; the stations are shared among worker processes.
    const int workers = std::max(1, std::min(n, (n + stationsPerWorker - 1) / stationsPerWorker));
    std::vector<std::pair<pid_t, int>> children;
    for (int w = 0; w < workers; ++w) {
        int fds[2];
        if (::pipe(fds) != 0) return 1;
        // The fork comes before any MQTT client exists, because a child keeps only the thread that
        // forked and would lose the library's own.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // Neighbouring ranges share a bound, so no station is missed or taken twice: 50
            // stations in 3 workers split at 16 and 33.
            const Outcome o = runStations(job, n * w / workers, n * (w + 1) / workers);
            ssize_t put = ::write(fds[1], &o, sizeof o);
            ::_exit(put == ssize_t(sizeof o) ? 0 : 1);
        }
        ::close(fds[1]);
        // With the parent's write end closed, a worker that dies early gives end of file on this
        // descriptor instead of a read that never returns.
        children.emplace_back(pid, fds[0]);
    }
    // Messages must start at 0 here, as the default of -1 would make the total one too low.
    Outcome sum{0, 0, 0, 0, 0};
    bool complete = true;
    for (auto& [pid, fd] : children) {
        Outcome o;
        // Blocks until this worker is done. After a failure the loop goes on, so the remaining
        // workers are still waited for.
        if (::read(fd, &o, sizeof o) != ssize_t(sizeof o) || o.messages < 0) complete = false;
        ::close(fd);
        ::waitpid(pid, nullptr, 0);
        sum.readings += o.readings;
        sum.alarms += o.alarms;
        sum.messages += o.messages;
        sum.acked += o.acked;
        // The workers run side by side, so the longest time counts, not the sum.
        sum.seconds = std::max(sum.seconds, o.seconds);
    }
    if (!complete) return 1;
    std::printf(
        "published %lld readings and %lld alarms from %d stations in %.2f s (%.0f messages/s); %lld of %lld "
        "messages acknowledged by the broker\n",
        sum.readings, sum.alarms, n, sum.seconds, sum.seconds > 0 ? sum.messages / sum.seconds : 0.0, sum.acked,
        sum.messages);
    // The exit code tells a script whether every message was acknowledged.
    return sum.acked == sum.messages ? 0 : 1;
}
