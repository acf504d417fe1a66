/*
 * Runs the real collector program between a Mosquitto broker and a PostgreSQL cluster made fresh
 * for each test, and checks what ends up in the tables. Messages go in through publish() or the
 * load tool, pass the broker and the collector, and are read back with SQL on the test's own
 * connection. Storage happens in another process, so the tests poll with waitFor() before they
 * compare. A Collector is started inside the test body, after SetUp() has confirmed both services,
 * and is gone before the fixture tears them down.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "collect/Services.h"
#include "support/Helpers.h"

// Readable failures for the values read back from PostgreSQL.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using services::Broker;
using services::Collector;
using services::Postgres;
using testutil::waitFor;

namespace {

// The valid message of two tests: 23 raw tenths make 2.3 ppm, and 23:25:10.123 at +01:00 is
// 22:25:10.123 UTC, the value the time check below compares with.
const QByteArray reading7 =
    R"({"seq": 7, "time": "2026-12-18T23:25:10.123+01:00", "ppm": 2.3, "raw": 23, "zcorr": 0, "level": 0})";

class Collect : public ::testing::Test {
protected:
    // The constructors have already started both services and can report a failure just through
    // ok(). A fatal assertion here keeps the test body from running against a missing server.
    void SetUp() override {
        ASSERT_TRUE(pg.ok()) << pg.error().toStdString();
        ASSERT_TRUE(broker.ok());
        ASSERT_TRUE(state.isValid());
    }
    // An SQL error reads as 0 here, because its text does not convert to a number. Polling
    // therefore simply goes on while the server is away.
    long long readings() { return pg.count(QStringLiteral("SELECT count(*) FROM readings")); }
    QString counts() {
        return pg.value(
            QStringLiteral("SELECT format('readings %s, alarms %s, states %s', (SELECT count(*) FROM "
                           "readings), (SELECT count(*) FROM alarms), (SELECT count(*) FROM station_state))"));
    }

    Postgres pg;
    Broker broker;
    QTemporaryDir state;
};

// Two stations times 30 readings make 60. Alarms follow seq 9, 19 and 29, so 3 per station make 6;
// by raw = 20 + seq % 7 these are 22, 25 and 21, which the last check sees sorted as 2.1, 2.2 and
// 2.5 ppm.
TEST_F(Collect, ReadingsAlarmsAndStatesLandInTheirTables) {
    Collector c(broker, pg, state.path());
    ASSERT_TRUE(c.start()) << c.log().toStdString();
    // Two stations, 30 readings each, an alarm after every 10th; online first, stopped last.
    ASSERT_TRUE(services::load(broker, {"--stations", "2", "--count", "30", "--rate", "300", "--alarm-every", "10"}));
    // Two state rows exist as soon as both stations are online, so the wait also asks for
    // 'stopped', the last message of a station.
    ASSERT_TRUE(waitFor(
        [&] {
            return counts() == "readings 60, alarms 6, states 2" &&
                   pg.count("SELECT count(*) FROM station_state WHERE state = 'stopped'") == 2;
        },
        20000))
        << counts().toStdString() << "\n"
        << c.log().toStdString();

    EXPECT_EQ(pg.value("SELECT string_agg(version::text, ',') FROM nivaro_schema"), "1");
    // The load tool's readings: raw 20 + seq % 7 tenths of ppm, stamped when published.
    EXPECT_EQ(pg.value("SELECT format('%s %s %s %s %s', ppm, raw, zcorr, level, abs(extract(epoch FROM now() - time)) "
                       "< 600) FROM readings WHERE station = 'station001' AND device = 'ttyUSB0' AND seq = 3"),
              "2.3 23 0 0 t");
    EXPECT_EQ(pg.value("SELECT string_agg(format('%s %s %s %s', kind, level, ppm, text), '; ' ORDER BY ppm) FROM "
                       "alarms WHERE station = 'station000'"),
              "crossing 1 2.1 Limit 1 exceeded; crossing 1 2.2 Limit 1 exceeded; crossing 1 2.5 Limit 1 exceeded");
}

TEST_F(Collect, TheSameMessageTwiceIsStoredOnce) {
    Collector c(broker, pg, state.path());
    ASSERT_TRUE(c.start()) << c.log().toStdString();
    // Double quotes are escaped for JSON and the apostrophe is special in SQL; the text must come
    // back from the table with both intact.
    const QByteArray alarm =
        R"({"time": "2026-12-18T23:25:11.000+01:00", "kind": "comment", "level": 1, "value": 5.0, "text": "checked \"valve\" O'Neil"})";
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(services::publish(broker, "nivaro/st-1/ttyUSB0/reading", reading7));
        ASSERT_TRUE(services::publish(broker, "nivaro/st-1/ttyUSB0/alarm", alarm));
    }
    // The state that came last holds: a station's last will says "offline"
    // with the time the station connected, before its "online".
    ASSERT_TRUE(services::publish(broker, "nivaro/st-1/ttyUSB0/status",
                                  R"({"state": "online", "time": "2026-12-18T23:30:00.000+01:00", "dropped": 0})"));
    ASSERT_TRUE(services::publish(broker, "nivaro/st-1/ttyUSB0/status",
                                  R"({"state": "offline", "time": "2026-12-18T23:29:59.000+01:00", "dropped": 0})"));
    // Just seq differs from the first reading, the time is the same, and still it must count as a
    // second row.
    QByteArray next = reading7;
    next.replace("\"seq\": 7", "\"seq\": 8");
    ASSERT_TRUE(services::publish(broker, "nivaro/st-1/ttyUSB0/reading", next));
    ASSERT_TRUE(waitFor([&] { return readings() == 2; }, 15000)) << counts().toStdString();
    ASSERT_TRUE(waitFor([&] { return counts() == "readings 2, alarms 1, states 1"; }, 5000)) << counts().toStdString();

    EXPECT_EQ(pg.value("SELECT time = '2026-12-18T22:25:10.123Z' FROM readings WHERE seq = 7"), "t");
    EXPECT_EQ(pg.value("SELECT text FROM alarms"), "checked \"valve\" O'Neil");
    EXPECT_EQ(pg.value("SELECT format('%s %s', state, time = '2026-12-18T22:29:59Z') FROM station_state WHERE station "
                       "= 'st-1'"),
              "offline t");
}

TEST_F(Collect, KilledWithTenThousandReadingsInFlightEachIsStoredOnce) {
    {
        Collector c(broker, pg, state.path());
        ASSERT_TRUE(c.start()) << c.log().toStdString();
        // The table is held, so whatever the collector takes stays uncommitted.
        ASSERT_EQ(pg.value("BEGIN").toStdString(), "");
        // Empty text means success, since value() answers a failed statement with "ERROR: ...".
        // The lock lives in the transaction opened by BEGIN, which works because value() keeps
        // using one connection.
        ASSERT_EQ(pg.value("LOCK TABLE readings IN ACCESS EXCLUSIVE MODE").toStdString(), "");
        // 10 stations x 1000 readings, every one acknowledged by the broker.
        ASSERT_TRUE(services::load(broker, {"--stations", "10", "--count", "1000", "--rate", "20000", "--no-status"}));
        // The collector's first batch waits for the table: its readings were
        // acknowledged to the broker when they arrived.
        ASSERT_TRUE(waitFor(
            [&] {
                return pg.count(
                           "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query LIKE "
                           "'INSERT INTO readings%'") > 0;
            },
            15000));
        // Killed before the lock is released: the other way round the waiting insert could go
        // through and commit, and the zero below would not hold.
        c.kill();
        ASSERT_EQ(pg.value("ROLLBACK").toStdString(), "");
    }
    EXPECT_EQ(readings(), 0);

    // The same state folder and the client id fixed in Collector::start() let the second process
    // take over the inbox and the broker session of the first.
    Collector again(broker, pg, state.path());
    ASSERT_TRUE(again.start()) << again.log().toStdString();
    ASSERT_TRUE(waitFor([&] { return readings() >= 10000; }, 40000))
        << counts().toStdString() << again.log().toStdString();
    // What the first run had taken came back from its inbox, the rest from the broker's session.
    EXPECT_TRUE(again.log().contains("from the last run")) << again.log().toStdString();
    EXPECT_EQ(readings(), 10000);
    // 1000 rows with 1000 distinct seq between 0 and 999 leave no room for a gap or a duplicate,
    // and 10 stations must pass.
    EXPECT_EQ(pg.count("SELECT count(*) FROM (SELECT station FROM readings GROUP BY station HAVING count(*) = 1000 "
                       "AND count(DISTINCT seq) = 1000 AND min(seq) = 0 AND max(seq) = 999) s"),
              10);
}

TEST_F(Collect, PostgresStoppedForTenSecondsTheCollectorWaitsAndLosesNothing) {
    Collector c(broker, pg, state.path());
    ASSERT_TRUE(c.start()) << c.log().toStdString();
    QProcess load;
    // Started by hand, since services::load() would block until the tool ends. 5 stations x 100
    // per second x 14 seconds make the 7000 expected below, and 14 seconds outlast the ten of the
    // outage.
    load.start(QStringLiteral(NIVARO_LOAD),
               {"--broker", broker.url(), "--stations", "5", "--rate", "100", "--duration", "14", "--no-status"});
    ASSERT_TRUE(load.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return readings() > 0; }, 15000)) << c.log().toStdString();
    ASSERT_TRUE(pg.stop());
    EXPECT_TRUE(c.waitForLog("PostgreSQL is unavailable", 15000)) << c.log().toStdString();
    // The outage itself: ten seconds while the stations go on publishing.
    QElapsedTimer outage;
    outage.start();
    while (outage.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    ASSERT_TRUE(pg.start());
    ASSERT_TRUE(load.waitForFinished(30000));
    EXPECT_EQ(load.exitCode(), 0) << load.readAll().toStdString();
    ASSERT_TRUE(waitFor([&] { return readings() >= 7000; }, 30000)) << counts().toStdString();
    EXPECT_EQ(readings(), 7000);
    EXPECT_EQ(pg.count("SELECT count(DISTINCT (station, seq)) FROM readings"), 7000);
    EXPECT_TRUE(c.waitForLog("PostgreSQL is available again", 5000)) << c.log().toStdString();
    // Retries during the outage must not repeat the message.
    EXPECT_EQ(c.logCount("PostgreSQL is unavailable"), 1) << c.log().toStdString();
}

TEST_F(Collect, AMalformedPayloadIsLoggedAndSkippedNeverStoredHalf) {
    Collector c(broker, pg, state.path());
    ASSERT_TRUE(c.start()) << c.log().toStdString();
    const char* t = R"("time": "2026-12-18T23:25:10.123+01:00")";
    // Each entry carries a fault the collector must detect: no JSON object, a field missing or of
    // the wrong type, level 7, seq -1 or 1.5, a time without offset or without a date, and a NUL
    // character, which PostgreSQL text cannot hold.
    const std::vector<std::pair<QString, QByteArray>> bad = {
        {"reading", "not json"},
        {"reading", "[1, 2]"},
        {"reading", QByteArray(R"({"seq": 1, )") + t + R"(, "raw": 23, "zcorr": 0, "level": 0})"},
        {"reading", QByteArray(R"({"seq": 1, )") + t + R"(, "ppm": "2.3", "raw": 23, "zcorr": 0, "level": 0})"},
        {"reading", QByteArray(R"({"seq": 1, )") + t + R"(, "ppm": 2.3, "raw": 23, "zcorr": 0, "level": 7})"},
        {"reading", QByteArray(R"({"seq": -1, )") + t + R"(, "ppm": 2.3, "raw": 23, "zcorr": 0, "level": 0})"},
        {"reading", QByteArray(R"({"seq": 1.5, )") + t + R"(, "ppm": 2.3, "raw": 23, "zcorr": 0, "level": 0})"},
        {"reading", R"({"seq": 1, "time": "2026-12-18T23:25:10.123", "ppm": 2.3, "raw": 23, "zcorr": 0, "level": 0})"},
        {"reading", R"({"seq": 1, "time": "yesterday+01:00", "ppm": 2.3, "raw": 23, "zcorr": 0, "level": 0})"},
        {"alarm", QByteArray("{") + t + R"(, "kind": "crossing", "level": 1, "value": 5.0})"},
        {"alarm", QByteArray("{") + t + R"(, "kind": "crossing", "level": 1, "value": 5.0, "text": "a\u0000b"})"},
        {"status", QByteArray("{") + t + "}"},
        {"status", QByteArray(R"({"state": 5, )") + t + "}"},
    };
    for (const auto& [what, payload] : bad)
        ASSERT_TRUE(services::publish(broker, "nivaro/st-1/ttyUSB0/" + what, payload));
    // A valid reading goes last; its arrival in the table shows that the bad ones before it did
    // not block the way.
    ASSERT_TRUE(services::publish(broker, "nivaro/st-1/ttyUSB0/reading", reading7));
    ASSERT_TRUE(waitFor([&] { return readings() == 1; }, 15000)) << counts().toStdString();
    EXPECT_EQ(counts(), "readings 1, alarms 0, states 0");
    EXPECT_EQ(pg.value("SELECT seq FROM readings"), "7");
    // The collector's log reaches the test through a pipe: wait for it.
    EXPECT_TRUE(waitFor(
        [&] { return c.logCount("skipped a malformed message on nivaro/st-1/ttyUSB0/") >= int(bad.size()); }, 5000))
        << c.log().toStdString();
    EXPECT_EQ(c.logCount("skipped a malformed message on nivaro/st-1/ttyUSB0/"), int(bad.size()))
        << c.log().toStdString();
    EXPECT_TRUE(c.log().contains("\"level\" missing or not 0, 1 or 2")) << c.log().toStdString();
}

}  // namespace
