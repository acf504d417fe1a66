// Publishing against a real Mosquitto broker with a real subscriber.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <set>

#include "BrokerRig.h"
#include "acquisition/Acquisition.h"
#include "acquisition/Fakes.h"
#include "core/SharedState.h"
#include "network/Publisher.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "recording/Recorder.h"

#include <sys/stat.h>

using testutil::waitFor;

namespace {

// It has to begin with nivaro/, the tree that rig::Subscriber subscribes to.
constexpr const char* kPrefix = "nivaro/st1/ttyUSB0/";

// The process id in the client id keeps a child process apart from its parent: a broker drops the
// older connection when a second client comes with the same id. Publishers within one process
// share the id, so they must not be connected to one broker at the same time.
Publisher::Options options(const QString& broker, const QString& queue) {
    Publisher::Options o;
    o.settings.Publish = true;
    o.settings.Broker = broker;
    o.topicPrefix = QString::fromLatin1(kPrefix);
    o.queueFolder = queue;
    o.clientId = QStringLiteral("nivaro-test-%1").arg(::getpid());
    return o;
}

// Feeds readings at a steady pace from the event loop, as acquisition does.
struct Feeder {
    // Not owned; the publisher must outlive the feeder.
    Publisher* pub;
    int perTick;
    int sent = 0;
    QTimer timer;
    Feeder(Publisher* p, int n) : pub(p), perTick(n) {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // The remainder is taken before the addition, so raw values cycle through 20 to 26.
            // sent counts every reading handed over.
            for (int i = 0; i < perTick; ++i) pub->reading(QDateTime::currentMSecsSinceEpoch(), 20 + sent++ % 7, 0, 0);
        });
        // The timer fires only while the event loop runs, so the feed pauses during blocking calls
        // such as Broker::stop().
        timer.start(10);
    }
};

// What arrived for the readings, de-duplicated: every seq from..to once.
::testing::AssertionResult complete(const std::vector<quint64>& got, quint64 from, quint64 to, bool inOrder) {
    // Duplicates vanish in the set, so without inOrder repeated deliveries are accepted.
    std::set<quint64> seen(got.begin(), got.end());
    std::vector<quint64> missing;
    for (quint64 s = from; s <= to; ++s)
        if (!seen.count(s)) missing.push_back(s);
    if (!missing.empty()) {
        auto f = ::testing::AssertionFailure();
        f << missing.size() << " of " << (to - from + 1) << " missing (received " << got.size() << "):";
        // At most 20 numbers are listed, to keep the message readable after a large loss.
        for (std::size_t i = 0; i < missing.size() && i < 20; ++i) f << ' ' << missing[i];
        return f;
    }
    // With nothing missing, a different size can only mean numbers outside the range: 1, 2, 3, 9
    // checked against 1..3 has size 4, not 3.
    if (seen.size() != to - from + 1) return ::testing::AssertionFailure() << "seqs beyond " << from << ".." << to;
    // Looks at the list as received, so this also rejects duplicates: 1, 2, 2, 3 fails at the
    // second 2.
    if (inOrder)
        for (std::size_t i = 1; i < got.size(); ++i)
            if (got[i] != got[i - 1] + 1) return ::testing::AssertionFailure() << "out of order at " << got[i];
    return ::testing::AssertionSuccess();
}

// Each test gets a temporary folder of its own, shared by the broker's files and the queue. A
// second Publisher opened on queue() within a test carries on with what the first one left there.
class Publish : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString queue() const { return tmp.filePath(QStringLiteral("queue")); }
    QTemporaryDir tmp;
};

}  // namespace

// The readings of the real receiver, with their levels and the crossings,
// reach a subscriber as the interface says; the state is retained.
TEST_F(Publish, ReceiverReadingsAlarmsAndStateArrive) {
    rig::Broker broker(tmp.path());
    ASSERT_TRUE(broker.start());
    rig::Subscriber sub(broker);
    // Readings are not kept for latecomers, so the subscriber has to be in place before the first
    // one is published.
    ASSERT_TRUE(sub.start());

    SharedState st;
    FakeGraph main, add;
    FakeValueWindow val;
    FakeComment comment;
    st.MainGraph = &main;
    st.GraphWindows[0] = &add;
    st.ValueWindow = &val;
    st.CommentDialog = &comment;
    st.FrameMarker = 10;
    // A correction other than zero shows that it is reported beside the value and not applied to
    // it: raw 23 stays 2.3 ppm.
    st.ZCorr = -3;
    sound::setBeepHook([] {});
    CommControl port;
    Acquisition acq(st, port, nullptr);
    Publisher pub(options(broker.url(), queue()));
    acq.setPublisher(&pub);
    ASSERT_TRUE(waitFor([&] { return pub.snapshot().link == Publisher::Link::Connected; }, 10000));

    // The values are sent as five-digit frames such as 00023. They give levels 0, 1, 2 and 0, so
    // there are two upward crossings; falling back to 12 raises no alarm. With the comment that
    // makes the three alarms awaited below.
    for (int v : {23, 50, 81, 12}) acq.receive(QByteArray::number(v).rightJustified(5, '0') + "\r\n");
    acq.commentConfirmed(QStringLiteral("vented the room"));
    ASSERT_TRUE(waitFor([&] { return sub.byTopicEnd(QStringLiteral("/alarm")).size() >= 3; }, 10000));
    ASSERT_TRUE(waitFor([&] { return sub.byTopicEnd(QStringLiteral("/reading")).size() >= 4; }, 10000));
    sound::setBeepHook(nullptr);

    const QList<QByteArray> r = sub.byTopicEnd(QStringLiteral("/reading"));
    // Waiting for at least 4 and then asserting exactly 4 catches an extra reading and also guards
    // the indexing below.
    ASSERT_EQ(r.size(), 4);
    const QRegularExpression time(
        QStringLiteral("\"time\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d\""));
    for (const QByteArray& p : r) EXPECT_TRUE(time.match(QString::fromUtf8(p)).hasMatch()) << p.toStdString();
    // Cuts off the number and the time, which differs on every run, so the rest can be compared
    // exactly.
    auto tail = [](const QByteArray& p) { return p.mid(p.indexOf(", \"ppm\"")); };
    EXPECT_EQ(tail(r[0]), QByteArray(", \"ppm\": 2.3, \"raw\": 23, \"zcorr\": -3, \"level\": 0}"));
    EXPECT_EQ(tail(r[1]), QByteArray(", \"ppm\": 5.0, \"raw\": 50, \"zcorr\": -3, \"level\": 1}"));
    EXPECT_EQ(tail(r[2]), QByteArray(", \"ppm\": 8.1, \"raw\": 81, \"zcorr\": -3, \"level\": 2}"));
    EXPECT_EQ(tail(r[3]), QByteArray(", \"ppm\": 1.2, \"raw\": 12, \"zcorr\": -3, \"level\": 0}"));
    EXPECT_TRUE(r[0].startsWith("{\"seq\": 1, \"time\": \""));
    EXPECT_TRUE(complete(rig::seqs(r), 1, 4, true));

    const QList<QByteArray> a = sub.byTopicEnd(QStringLiteral("/alarm"));
    EXPECT_TRUE(a[0].contains("\"kind\": \"crossing\", \"level\": 1, \"value\": 5.0, \"text\": \""))
        << a[0].toStdString();
    EXPECT_TRUE(a[0].contains(QStringLiteral("1-й порог превышен").toUtf8()));
    EXPECT_TRUE(a[1].contains("\"kind\": \"crossing\", \"level\": 2, \"value\": 8.1")) << a[1].toStdString();
    // A comment carries the value of the latest reading, here 12, shown as 1.2.
    EXPECT_TRUE(a[2].contains("\"kind\": \"comment\", \"level\": 0, \"value\": 1.2, \"text\": \"vented the room\"}"))
        << a[2].toStdString();

    // The state is retained: a newcomer is told at once.
    QProcess once;
    // This client connects long after the state was published, so it can receive it only if the
    // broker retained it. It leaves after one message (-C 1) or after 5 s (-W 5).
    once.start(QStringLiteral("mosquitto_sub"),
               {QStringLiteral("-h"), QStringLiteral("localhost"), QStringLiteral("-p"), QString::number(broker.port()),
                QStringLiteral("-t"), QString::fromLatin1(kPrefix) + QStringLiteral("status"), QStringLiteral("-C"),
                QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("5")});
    ASSERT_TRUE(once.waitForFinished(10000));
    EXPECT_TRUE(once.readAllStandardOutput().startsWith("{\"state\": \"online\", \"time\": \""));
    // pub is declared after acq and so is destroyed first; acq must not be left with a pointer to
    // it.
    acq.setPublisher(nullptr);
}

// No broker when the program starts: the readings wait on disk, and all of
// them arrive, in order, once it is there.
TEST_F(Publish, BrokerDownAtStartThenUpEveryReadingInOrder) {
    rig::Broker broker(tmp.path());
    // The broker object has its port already but is not running, so the address is right and
    // nothing answers there.
    Publisher pub(options(broker.url(), queue()));
    for (int i = 0; i < 3000; ++i) pub.reading(QDateTime::currentMSecsSinceEpoch(), i % 90, 0, 0);
    // Polled because readings are counted as waiting some time after reading() is called.
    ASSERT_TRUE(waitFor([&] { return pub.snapshot().waiting == 3000; }));
    ASSERT_TRUE(waitFor([&] { return pub.snapshot().link == Publisher::Link::Offline; }, 10000));
    EXPECT_EQ(Publisher::statusText(pub.snapshot()), QStringLiteral("MQTT: offline, 3 000 waiting"));

    ASSERT_TRUE(broker.start());
    rig::Subscriber sub(broker);
    ASSERT_TRUE(sub.start());
    ASSERT_TRUE(waitFor([&] { return sub.byTopicEnd(QStringLiteral("/reading")).size() >= 3000; }, 20000));
    EXPECT_TRUE(complete(rig::seqs(sub.byTopicEnd(QStringLiteral("/reading"))), 1, 3000, true));
    // The subscriber can have a reading before the publisher has its acknowledgement, so the count
    // may reach zero a little later.
    ASSERT_TRUE(waitFor([&] { return pub.snapshot().waiting == 0; }));
    EXPECT_EQ(Publisher::statusText(pub.snapshot()), QStringLiteral("MQTT: connected"));
}

// The broker goes away for 10 s in the middle of a stream: after
// de-duplication every seq has arrived exactly once.
TEST_F(Publish, BrokerStoppedTenSecondsNothingMissingOrDoubled) {
    rig::Broker broker(tmp.path());
    ASSERT_TRUE(broker.start());
    rig::Subscriber sub(broker);
    ASSERT_TRUE(sub.start());
    Publisher pub(options(broker.url(), queue()));
    ASSERT_TRUE(waitFor([&] { return pub.snapshot().link == Publisher::Link::Connected; }, 10000));
    // Held by pointer so that the feed can be stopped in the middle of the test.
    auto feeder = std::make_unique<Feeder>(&pub, 3);  // some 300 readings/s
    ASSERT_TRUE(waitFor([&] { return sub.byTopicEnd(QStringLiteral("/reading")).size() >= 200; }, 10000));

    broker.stop();
    // Started once the broker is down, so the ten seconds include the time the publisher needs to
    // notice.
    QElapsedTimer down;
    down.start();
    ASSERT_TRUE(waitFor([&] { return pub.snapshot().link != Publisher::Link::Connected; }, 10000));
    // The outage itself: ten seconds of readings with nowhere to go.
    waitFor([&] { return down.elapsed() >= 10000; }, 11000);
    // Ten seconds at the nominal rate are about 3000 readings; the lower limit leaves room for
    // late timers on a busy machine.
    EXPECT_GT(pub.snapshot().waiting, 1000u);
    // Same port and same persistence file, so the publisher finds the broker again and the
    // subscriber's session carries on.
    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(waitFor([&] { return pub.snapshot().link == Publisher::Link::Connected; }, 15000));
    // At the nominal rate about 3200 readings were made before and during the outage, so 5000
    // includes some made after the link came back.
    ASSERT_TRUE(waitFor([&] { return sub.byTopicEnd(QStringLiteral("/reading")).size() >= 5000; }, 15000));
    // Stopped before the last number is read, which would otherwise keep growing during the final
    // wait.
    feeder.reset();
    // nextSeq belongs to the reading still to come, so the last one published is one less.
    const quint64 last = pub.snapshot().nextSeq - 1;
    ASSERT_TRUE(waitFor(
        [&] {
            const auto s = rig::seqs(sub.byTopicEnd(QStringLiteral("/reading")));
            // Counts distinct numbers: with repeats in the list its plain length could reach the
            // target while some readings were still missing.
            return std::set<quint64>(s.begin(), s.end()).size() >= last;
        },
        20000));
    const auto got = rig::seqs(sub.byTopicEnd(QStringLiteral("/reading")));
    // Order is not required here: QoS 1 allows a message to be delivered again after a
    // reconnection, which puts repeats into the list.
    EXPECT_TRUE(complete(got, 1, last, false));
    std::printf("[   info   ] outage: %llu readings published, %zu received, %zu distinct\n", (unsigned long long)last,
                got.size(), std::set<quint64>(got.begin(), got.end()).size());
}

// The other half of the next test: started as its own process, it queues
// readings with no broker there and waits to be killed.
TEST(PublisherChild, QueueAndWaitToBeKilled) {
    // In an ordinary run the variable is not set and the test is skipped; the parent tests set it
    // for the process they start.
    const QByteArray queue = qgetenv("NIVARO_TEST_CHILD_QUEUE");
    if (queue.isEmpty()) GTEST_SKIP() << "run by KilledWithReadingsWaiting";
    Publisher pub(options(QString::fromUtf8(qgetenv("NIVARO_TEST_CHILD_BROKER")), QString::fromUtf8(queue)));
    if (qEnvironmentVariableIsSet("NIVARO_TEST_CHILD_CONNECT")) {
        ASSERT_TRUE(waitFor([&] { return pub.snapshot().link == Publisher::Link::Connected; }, 10000));
        std::printf("connected\n");
        // Standard output to a pipe is buffered in blocks, so without the flush the parent would
        // not see the word while this process lives.
        std::fflush(stdout);
        // A condition that never holds keeps the event loop, and with it the publisher, running
        // until the kill. The limit of 60 s ends the child should the parent fail to do so.
        waitFor([] { return false; }, 60000);
        return;
    }
    for (int i = 0; i < 2000; ++i) pub.reading(QDateTime::currentMSecsSinceEpoch(), i % 90, 0, 0);
    // The parent kills as soon as it reads the word, so it is printed only after all 2000 readings
    // are reported as waiting.
    ASSERT_TRUE(waitFor([&] { return pub.snapshot().waiting == 2000; }));
    std::printf("queued\n");
    std::fflush(stdout);
    waitFor([] { return false; }, 60000);
}

// Killed while readings wait: the next start sends them, and the
// numbering goes on after them.
TEST_F(Publish, KilledWithReadingsWaitingTheyArriveAfterRestart) {
    rig::Broker broker(tmp.path());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NIVARO_TEST_CHILD_QUEUE"), queue());
    // The address is handed over although the broker is not started: the child has to find nobody
    // there, and the readings go to this same port later.
    env.insert(QStringLiteral("NIVARO_TEST_CHILD_BROKER"), broker.url());
    child.setProcessEnvironment(env);
    // Starts this test program again, limited to the child's test.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PublisherChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    // Also ends when the child exits by itself, so a child that fails early does not cost the full
    // 20 s.
    ASSERT_TRUE(waitFor(
        [&] { return child.readAllStandardOutput().contains("queued") || child.state() != QProcess::Running; }, 20000));
    child.kill();  // SIGKILL: no chance to save anything more
    // The child must be gone before a second publisher opens the same queue folder.
    child.waitForFinished(5000);

    ASSERT_TRUE(broker.start());
    rig::Subscriber sub(broker);
    ASSERT_TRUE(sub.start());
    Publisher pub(options(broker.url(), queue()));
    ASSERT_TRUE(waitFor([&] { return sub.byTopicEnd(QStringLiteral("/reading")).size() >= 2000; }, 20000));
    // The new publisher has to go on from the number found in the queue: these ten become 2001 to
    // 2010. Starting again at 1 would leave those numbers missing in the check below.
    for (int i = 0; i < 10; ++i) pub.reading(QDateTime::currentMSecsSinceEpoch(), 5, 0, 0);
    ASSERT_TRUE(waitFor([&] { return sub.byTopicEnd(QStringLiteral("/reading")).size() >= 2010; }, 10000));
    EXPECT_TRUE(complete(rig::seqs(sub.byTopicEnd(QStringLiteral("/reading"))), 1, 2010, true));
}

// A full queue drops its oldest readings; the count is shown and, once the
// broker is there, published with the state, and what was kept arrives.
TEST_F(Publish, FullQueueDropsTheOldestCountedShownAndPublished) {
    rig::Broker broker(tmp.path());
    Publisher::Options o = options(broker.url(), queue());
    o.settings.QueueMB = 1;
    Publisher pub(o);
    for (int i = 0; i < 20000; ++i) pub.reading(QDateTime::currentMSecsSinceEpoch(), i % 90, 0, 0);  // ~2 MB
    // Every reading ends up in one of the two counts, so a sum of 20000 means that the whole burst
    // has been dealt with.
    ASSERT_TRUE(waitFor([&] { return pub.snapshot().waiting + pub.snapshot().dropped == 20000; }));
    // Taken with no broker running and no more readings coming, so these numbers can serve as the
    // expected values for the rest of the test.
    const Publisher::Snapshot s = pub.snapshot();
    ASSERT_GT(s.dropped, 0u);
    EXPECT_TRUE(Publisher::statusText(s).endsWith(QStringLiteral(" dropped")));
    ASSERT_TRUE(broker.start());
    rig::Subscriber sub(broker);
    ASSERT_TRUE(sub.start());
    ASSERT_TRUE(
        waitFor([&] { return sub.byTopicEnd(QStringLiteral("/reading")).size() >= qsizetype(s.waiting); }, 20000));
    // Readings are numbered from 1, so the first one kept is dropped + 1: with 9000 dropped, 9001
    // to 20000 must arrive.
    EXPECT_TRUE(complete(rig::seqs(sub.byTopicEnd(QStringLiteral("/reading"))), s.dropped + 1, 20000, true));
    const QByteArray dropped = ", \"dropped\": " + QByteArray::number(qulonglong(s.dropped)) + "}";
    // More than one status may arrive, so all of them are searched for the one that carries this
    // count.
    ASSERT_TRUE(waitFor([&] {
        for (const QByteArray& p : sub.byTopicEnd(QStringLiteral("/status")))
            if (p.endsWith(dropped)) return true;
        return false;
    }));
}

// A station that dies is seen as offline: the broker publishes the last
// will when the connection drops without a goodbye.
TEST_F(Publish, KilledWhileConnectedTheLastWillSaysOffline) {
    rig::Broker broker(tmp.path());
    ASSERT_TRUE(broker.start());
    rig::Subscriber sub(broker);
    ASSERT_TRUE(sub.start());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NIVARO_TEST_CHILD_QUEUE"), queue());
    env.insert(QStringLiteral("NIVARO_TEST_CHILD_BROKER"), broker.url());
    // The child only checks that the variable is set; its value does not matter.
    env.insert(QStringLiteral("NIVARO_TEST_CHILD_CONNECT"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PublisherChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    // Keeps each status up to its first comma, which removes the changing time: {"state":
    // "online", "time": ... becomes {"state": "online".
    auto states = [&] {
        QList<QByteArray> s;
        for (const QByteArray& p : sub.byTopicEnd(QStringLiteral("/status"))) s << p.mid(0, p.indexOf(','));
        return s;
    };
    // The last will is handed to the broker when the client connects, so a kill before this point
    // would leave nothing to publish.
    ASSERT_TRUE(waitFor([&] { return states().contains("{\"state\": \"online\""); }, 15000));
    // The process gets no chance to send a DISCONNECT, on which a broker discards the will.
    child.kill();
    child.waitForFinished(5000);
    // Looks at the newest status, so an offline followed by another online would not pass.
    ASSERT_TRUE(waitFor([&] { return states().endsWith("{\"state\": \"offline\""); }, 15000));
}

namespace {
// A self-made certificate for localhost, its own authority.
bool makeCertificate(const QString& dir, QString& cert, QString& key,
                     const QString& name = QStringLiteral("localhost")) {
    // The host's name is part of both file names, so certificates for several hosts fit in one
    // folder.
    cert = dir + QStringLiteral("/") + name + QStringLiteral("-cert.pem");
    key = dir + QStringLiteral("/") + name + QStringLiteral("-key.pem");
    // -nodes leaves the key without a passphrase, which the broker would otherwise have to ask
    // for. The host also goes into subjectAltName, the field that TLS clients compare with the
    // address.
    return rig::run(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
         QStringLiteral("-subj"), QStringLiteral("/CN=") + name, QStringLiteral("-addext"),
         QStringLiteral("subjectAltName=DNS:") + name});
}
}  // namespace

// TLS with a self-made certificate and a user with a password: readings
// arrive. The wrong password: a clear status, and the readings are still
// recorded locally (data file and queue).
TEST_F(Publish, TlsWithUserAndPasswordAndTheWrongPassword) {
    QString cert, key;
    ASSERT_TRUE(makeCertificate(tmp.path(), cert, key));
    rig::Broker broker(tmp.path());
    broker.useTls(cert, key);
    ASSERT_TRUE(broker.addUser(QStringLiteral("station"), QStringLiteral("right-one")));
    ASSERT_TRUE(broker.start()) << broker.log().toStdString();
    // The broker now turns away anonymous clients, so the subscriber and its probes log in with
    // the same user and certificate.
    rig::Subscriber sub(broker, {QStringLiteral("--cafile"), cert, QStringLiteral("-u"), QStringLiteral("station"),
                                 QStringLiteral("-P"), QStringLiteral("right-one")});
    ASSERT_TRUE(sub.start()) << broker.log().toStdString();

    Publisher::Options o = options(broker.url(), queue());
    o.settings.User = QStringLiteral("station");
    o.settings.CAFile = cert;
    o.password = QStringLiteral("right-one");
    {
        // The block ends this publisher before another one opens the same queue with the wrong
        // password.
        Publisher pub(o);
        for (int i = 0; i < 50; ++i) pub.reading(QDateTime::currentMSecsSinceEpoch(), i, 0, 0);
        ASSERT_TRUE(waitFor([&] { return sub.byTopicEnd(QStringLiteral("/reading")).size() >= 50; }, 15000))
            << Publisher::statusText(pub.snapshot()).toStdString();
        EXPECT_TRUE(complete(rig::seqs(sub.byTopicEnd(QStringLiteral("/reading"))), 1, 50, true));
    }

    // The wrong password, with the receiver recording into its data file.
    QDir::setCurrent(tmp.path());
    SharedState st;
    st.DataPath = tmp.path();
    st.FrameMarker = 10;
    CommControl port;
    Recorder rec(st);
    // Unlike in the first test, the acquisition gets a recorder, so each frame goes two ways: into
    // the data file and to the publisher.
    Acquisition acq(st, port, &rec);
    o.password = QStringLiteral("wrong-one");
    Publisher pub(o);
    acq.setPublisher(&pub);
    rec.startRecording();
    ASSERT_TRUE(rec.isRecording());
    // Every frame has the same text, which makes the records easy to count in the data file.
    for (int i = 0; i < 20; ++i) acq.receive("00042\r\n");
    // Refused differs from Offline: the broker was reached and answered, but turned the login
    // down.
    ASSERT_TRUE(waitFor([&] { return pub.snapshot().link == Publisher::Link::Refused; }, 15000))
        << Publisher::statusText(pub.snapshot()).toStdString();
    // Exactly 20 also shows that none of the first 50 readings was left in the shared queue.
    ASSERT_TRUE(waitFor([&] { return pub.snapshot().waiting == 20; }));
    EXPECT_EQ(Publisher::statusText(pub.snapshot()),
              QStringLiteral("MQTT: refused: not authorized (wrong user name or password?), 20 waiting"));
    // Recording is ended before the data files are read, and the publisher is detached while it
    // still exists.
    rec.endRecording();
    acq.setPublisher(nullptr);
    int records = 0;
    // Adds up the records over all data files in the folder, so the test does not depend on their
    // names. The tabs make sure that a whole field is matched.
    for (const QString& f : QDir(tmp.path()).entryList({QStringLiteral("*.dat")}))
        records += int(testutil::readBytes(tmp.filePath(f)).count("\t00042\t"));
    EXPECT_EQ(records, 20);
    EXPECT_FALSE(broker.log().contains(QStringLiteral("wrong-one")));
}

// The broker's certificate is checked: one that names another host, or one
// nobody said to trust, is refused before anything is sent.
TEST_F(Publish, TlsRefusesACertificateForAnotherHostOrNotTrusted) {
    QString otherCert, otherKey, cert, key;
    ASSERT_TRUE(makeCertificate(tmp.path(), otherCert, otherKey, QStringLiteral("elsewhere.example")));
    ASSERT_TRUE(makeCertificate(tmp.path(), cert, key));
    // Each case has one thing wrong. The first certificate is known to the client but names
    // another host than localhost; the second names the right host but no CA file vouches for it.
    struct Case {
        QString served, trusted, expect;
    } cases[] = {
        {otherCert, otherCert, QStringLiteral("hostname mismatch")},
        {cert, QString(), QStringLiteral("self-signed certificate")},
    };
    for (const Case& c : cases) {
        rig::Broker broker(tmp.path());
        // The key has to belong to the certificate served, or the broker would not start.
        broker.useTls(c.served, c.served == cert ? key : otherKey);
        ASSERT_TRUE(broker.start()) << broker.log().toStdString();
        // The expected text is added to the folder's name, so the reading left over from the first
        // case is not in the second one's queue.
        Publisher::Options o = options(broker.url(), queue() + c.expect);
        o.settings.CAFile = c.trusted;
        Publisher pub(o);
        pub.reading(QDateTime::currentMSecsSinceEpoch(), 1, 0, 0);
        ASSERT_TRUE(waitFor([&] { return pub.snapshot().detail.contains(c.expect); }, 15000))
            << pub.snapshot().detail.toStdString();
        // The handshake fails before any MQTT is spoken, so the broker has refused nothing and the
        // link counts as offline.
        EXPECT_EQ(pub.snapshot().link, Publisher::Link::Offline);
        EXPECT_TRUE(pub.snapshot().detail.startsWith(QStringLiteral("TLS: the broker's certificate is not accepted")))
            << pub.snapshot().detail.toStdString();
        // One reading was waiting the whole time, so zero shows that it was held back and not just
        // absent.
        EXPECT_EQ(pub.snapshot().sent, 0u);
    }
}
