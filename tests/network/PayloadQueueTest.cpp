// The messages' texts and the queue on disk, without a broker.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include "network/DiskQueue.h"
#include "network/NetworkSettings.h"
#include "network/Payload.h"
#include "support/Helpers.h"

#include <sys/stat.h>

TEST(Payload, ReadingAsTheInterfaceSaysWithLocalOffset) {
    // 2026-12-18 23:25:10.123 in the local zone.
    const QDateTime t(QDate(2026, 12, 18), QTime(23, 25, 10, 123));
    // The expected offset is worked out from the machine's own zone, so the test holds in any of
    // them. The sign is taken before the division because an offset of -1800 s has zero whole
    // hours and would lose it: it must read -00:30. An offset of -12600 s gives -03:30.
    const int off = t.offsetFromUtc();
    const QString sign = off < 0 ? QStringLiteral("-") : QStringLiteral("+");
    const QString offText = sign + QStringLiteral("%1:%2")
                                       .arg(std::abs(off) / 3600, 2, 10, QLatin1Char('0'))
                                       .arg(std::abs(off) % 3600 / 60, 2, 10, QLatin1Char('0'));
    // One TimeText serves all the calls below, so the later checks run against what the first call
    // left cached.
    payload::TimeText tt;
    QByteArray out;
    payload::appendReading(out, tt, 123456, t.toMSecsSinceEpoch(), 23, 0, 0);
    EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("{\"seq\": 123456, \"time\": \"2026-12-18T23:25:10.123") +
                                          offText +
                                          QStringLiteral("\", \"ppm\": 2.3, \"raw\": 23, \"zcorr\": 0, \"level\": 0}"));
    // The same second again, and the next: the cached part follows.
    EXPECT_TRUE(tt.text(t.toMSecsSinceEpoch() + 5).startsWith("2026-12-18T23:25:10.128"));
    // 1000 ms later the milliseconds are the same and the second is not, so a cached second that
    // was not renewed would show here.
    EXPECT_TRUE(tt.text(t.toMSecsSinceEpoch() + 1000).startsWith("2026-12-18T23:25:11.123"));
}

TEST(Payload, NumbersAndTexts) {
    struct Case {
        std::int32_t raw;
        // Raw values are tenths. The case -5 matters most: -5 / 10 is 0 in integer arithmetic, so
        // the minus sign has to be written separately.
        const char* ppm;
    } cases[] = {{0, "0.0"}, {5, "0.5"}, {61, "6.1"}, {1234, "123.4"}, {99999, "9999.9"}, {-5, "-0.5"}, {-12, "-1.2"}};
    for (const Case& c : cases) {
        QByteArray out;
        payload::appendPpm(out, c.raw);
        EXPECT_EQ(out, QByteArray(c.ppm)) << c.raw;
    }
    QByteArray s;
    payload::appendJsonString(s, QStringLiteral("a\"b\\c\r\nпорог\x01"));
    EXPECT_EQ(s, QByteArray("\"a\\\"b\\\\c\\r\\n") + QStringLiteral("порог").toUtf8() + "\\u0001\"");
    // A value equal to a limit already counts as having reached it: with limits 50 and 80, 49 is
    // level 0, 50 is level 1 and 80 is level 2.
    EXPECT_EQ(payload::level(49, 50, 80), 0);
    EXPECT_EQ(payload::level(50, 50, 80), 1);
    EXPECT_EQ(payload::level(80, 50, 80), 2);
}

namespace {
// Each record is 62 bytes long: the letter r, the number padded with dots to 60 characters, and a
// newline. The fixed length makes the sizes in the tests easy to work out.
QByteArray lines(int from, int n) {
    QByteArray out;
    for (int i = from; i < from + n; ++i) out += "r" + QByteArray::number(i).rightJustified(60, '.') + "\n";
    return out;
}
// Drops the leading r and the padding, so "r...42" gives 42. An empty record gives 0, just as
// record 0 does.
int numberOf(const QByteArray& rec) { return rec.mid(1).replace('.', "").toInt(); }
}  // namespace

// In order, across segments and across a reopening; released records do
// not come back, taken but unreleased ones do.
TEST(DiskQueueTest, OrderReleaseAndRestart) {
    QTemporaryDir tmp;
    {
        // The inner block closes this queue before another one opens the same folder.
        DiskQueue q;
        ASSERT_TRUE(q.open(tmp.path(), 1 << 20));
        // 5000 records of 62 bytes are 310000 bytes, well below the bound of 1048576, so nothing
        // is dropped for lack of room.
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(q.append(lines(i * 50, 50), 50));
        EXPECT_EQ(q.waiting(), 5000u);
        QByteArray r;
        std::uint64_t id;
        DiskQueue::Pos end;
        for (int i = 0; i < 3000; ++i) {
            ASSERT_TRUE(q.take(r, id, end));
            ASSERT_EQ(numberOf(r), i);
            // One release covers everything up to that position: record 1999 releases 2000
            // records, and the 1000 taken after it stay unreleased.
            if (i == 1999) q.release(id, end);
        }
        q.rewind();  // the link was lost: 2000.. come again
        ASSERT_TRUE(q.take(r, id, end));
        EXPECT_EQ(numberOf(r), 2000);
        q.setMeta(77);
        // Taking a record does not lower the count; releasing does. 5000 - 2000 leaves 3000,
        // although some of those have been taken twice.
        EXPECT_EQ(q.waiting(), 3000u);
    }
    DiskQueue q;
    ASSERT_TRUE(q.open(tmp.path(), 1 << 20));
    EXPECT_EQ(q.waiting(), 3000u);
    EXPECT_EQ(q.meta(), 77u);
    // This is the newest record on disk, not the next one to be taken, which is 2000.
    EXPECT_EQ(numberOf(q.lastRecordAtOpen('r')), 4999);
    QByteArray r;
    std::uint64_t id;
    DiskQueue::Pos end;
    int expect = 2000;
    while (q.take(r, id, end)) ASSERT_EQ(numberOf(r), expect++);
    EXPECT_EQ(expect, 5000);
    // The take that ended the loop returned false, so this relies on id and end still naming the
    // last record that was taken.
    q.release(id, end);
    EXPECT_EQ(q.waiting(), 0u);
}

// Full: the oldest go, are counted, and what is kept is still in order
// and within the bound, whether the records come a few at a time or all
// in one delivery (a worker that was held up).
class DiskQueueBound : public ::testing::TestWithParam<int> {};
// 50 gives 200 small appends; 10000 gives a single append that is larger than the whole bound.
INSTANTIATE_TEST_SUITE_P(Deliveries, DiskQueueBound, ::testing::Values(50, 10000));

TEST_P(DiskQueueBound, DropsOldestAndCounts) {
    QTemporaryDir tmp;
    DiskQueue q;
    // 262144 bytes against 620000 bytes of input, so more than half of the records have to go.
    const std::int64_t bound = 256 * 1024;
    ASSERT_TRUE(q.open(tmp.path(), bound));
    const int each = GetParam();
    for (int i = 0; i < 10000 / each; ++i) ASSERT_TRUE(q.append(lines(i * each, each), each));  // 620 KB
    EXPECT_LE(q.bytesOnDisk(), bound);
    EXPECT_GT(q.dropped(), 0u);
    // Nothing may vanish uncounted: every record is either waiting or dropped.
    EXPECT_EQ(q.waiting() + q.dropped(), 10000u);
    QByteArray r;
    std::uint64_t id;
    DiskQueue::Pos end;
    ASSERT_TRUE(q.take(r, id, end));
    int expect = numberOf(r);
    // Numbering starts at 0, so the first record kept has the number of those dropped: after 6000
    // losses it is record 6000.
    EXPECT_EQ(std::uint64_t(expect), q.dropped());
    while (q.take(r, id, end)) ASSERT_EQ(numberOf(r), ++expect);
    EXPECT_EQ(expect, 9999);
}

// A record cut short by a kill in the middle of its write is not sent.
TEST(DiskQueueTest, HalfWrittenRecordIsDropped) {
    QTemporaryDir tmp;
    {
        DiskQueue q;
        ASSERT_TRUE(q.open(tmp.path(), 1 << 20));
        ASSERT_TRUE(q.append(lines(0, 3), 3));
    }
    QFile seg(tmp.filePath(QStringLiteral("000000000001.seg")));
    ASSERT_TRUE(seg.open(QIODevice::Append));
    // No newline ends this text, which marks it as unfinished. Were it accepted, the count would
    // be 4 and the last number 12.
    seg.write("r...12");
    seg.close();
    DiskQueue q;
    ASSERT_TRUE(q.open(tmp.path(), 1 << 20));
    EXPECT_EQ(q.waiting(), 3u);
    EXPECT_EQ(numberOf(q.lastRecordAtOpen('r')), 2);
}

TEST(PasswordFile, OnlyTheOwnersFileIsRead) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("pw"));
    ASSERT_TRUE(testutil::writeBytes(path, "s3cret\n"));
    QString pw, error;
    ::chmod(path.toUtf8().constData(), 0644);
    EXPECT_FALSE(network::readPasswordFile(path, pw, error));
    EXPECT_TRUE(pw.isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("readable by you only"))) << error.toStdString();
    // The message may end up on screen or in a log, so it must not quote the file's contents.
    EXPECT_FALSE(error.contains(QStringLiteral("s3cret")));
    ::chmod(path.toUtf8().constData(), 0600);
    EXPECT_TRUE(network::readPasswordFile(path, pw, error)) << error.toStdString();
    // The newline at the end of the file is not part of the password.
    EXPECT_EQ(pw, QStringLiteral("s3cret"));
    // A named file that is missing is an error, whereas having no file name at all is accepted.
    EXPECT_FALSE(network::readPasswordFile(tmp.filePath(QStringLiteral("none")), pw, error));
    EXPECT_TRUE(network::readPasswordFile(QString(), pw, error));
}

TEST(NetworkSettingsTest, DefaultsAndRoundTrip) {
    QTemporaryDir tmp;
    const QString ini = tmp.filePath(QStringLiteral("Meridax.ini"));
    // The file does not exist yet, so these values are the defaults.
    NetworkSettings s = NetworkSettings::read(ini);
    EXPECT_FALSE(s.Publish);
    EXPECT_EQ(s.QueueMB, 500);
    EXPECT_EQ(s.deviceName(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("ttyUSB0"));
    EXPECT_FALSE(s.stationName().isEmpty());
    s.Publish = true;
    s.Broker = QStringLiteral("ssl://broker.example:8883");
    s.Station = QStringLiteral("north/#1");
    s.QueueMB = 20;
    s.write(ini);
    const NetworkSettings r = NetworkSettings::read(ini);
    EXPECT_TRUE(r.Publish);
    EXPECT_TRUE(r.usesTls());
    EXPECT_EQ(r.QueueMB, 20);
    // The slash and the # in the station's name have a meaning in MQTT topics, so each becomes an
    // underscore: north/#1 turns into north__1. The device contributes the last part of its path.
    EXPECT_EQ(r.topicPrefix(QStringLiteral("/dev/ttyS1")), QStringLiteral("nivaro/north__1/ttyS1/"));
    EXPECT_TRUE(r.brokerProblem().isEmpty());
    s.Broker = QStringLiteral("broker.example");
    EXPECT_FALSE(s.brokerProblem().isEmpty());
}
