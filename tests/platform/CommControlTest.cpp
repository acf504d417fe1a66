#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/CommControl.h"
#include "support/Helpers.h"
#include "support/Pty.h"

namespace {

// A control whose port 1 is the slave side of a fresh pseudo-terminal.
struct PtyPort {
    PtyPair pty;
    CommControl port;
    std::vector<int> events;  // CommEvent of every OnComm, in order

    PtyPort() {
        const QString path = pty.slavePath();
        port.setDeviceResolver([path](int) { return path; });
        port.setCommPort(1);
        QObject::connect(&port, &CommControl::OnComm, [this] { events.push_back(port.CommEvent()); });
    }
    int count(int ev) const { return static_cast<int>(std::count(events.begin(), events.end(), ev)); }
};

// Lets queued work run a few times; used before asserting that something
// did NOT happen, after the condition that would have triggered it is met.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Waits without running the event loop, the way the service exchanges do.
bool busyWaitCount(CommControl& port, int n, int timeoutMs = 3000) {
    QElapsedTimer t;
    t.start();
    while (port.InBufferCount() < n)
        if (t.elapsed() > timeoutMs) return false;
    return true;
}

TEST(CommControl, DefaultDeviceAndSettings) {
    CommControl c;
    c.setCommPort(3);
    EXPECT_EQ(c.devicePath(), QStringLiteral("/dev/ttyS2"));
    EXPECT_EQ(c.Settings(), QStringLiteral("9600,n,8,1"));
    EXPECT_EQ(c.RxSize(), 4096);
    EXPECT_EQ(c.RxThreshold(), 0);
    EXPECT_EQ(c.ReadLength(), 0);
    EXPECT_FALSE(c.PortOpen());
}

TEST(CommControl, SettingsTextIsCheckedAndUnusableTextKeepsCurrent) {
    struct Case {
        const char* text;
        bool ok;
        const char* after;
    } cases[] = {
        {"19200,e,7,2", true, "19200,e,7,2"},
        {" 4800 , O , 8 , 1 ", true, "4800,o,8,1"},
        {"9600,m,5,1", true, "9600,m,5,1"},
        {"9600,s,6,2", true, "9600,s,6,2"},
        {"", false, nullptr},
        {"9600,n,8", false, nullptr},
        {"9600,x,8,1", false, nullptr},
        {"9600,n,9,1", false, nullptr},
        {"9600,n,4,1", false, nullptr},
        {"9600,n,8,3", false, nullptr},
        {"abc,n,8,1", false, nullptr},
        {"-9600,n,8,1", false, nullptr},
        {"9600,n,8,1,1", false, nullptr},
        {"9600,no,8,1", false, nullptr},
    };
    for (const auto& c : cases) {
        CommControl port;
        ASSERT_TRUE(port.setSettings(QStringLiteral("2400,n,8,1")));
        EXPECT_EQ(port.setSettings(QString::fromLatin1(c.text)), c.ok) << c.text;
        EXPECT_EQ(port.Settings(), c.ok ? QString::fromLatin1(c.after) : QStringLiteral("2400,n,8,1")) << c.text;
    }
}

TEST(CommControl, SettingsApplyToTheOpenPort) {
    PtyPort p;
    p.port.setPortOpen(true);
    ASSERT_TRUE(p.port.setSettings(QStringLiteral("19200,n,8,2")));
    const auto slaveTermios = [&] {
        termios tio{};
        const int fd = ::open(p.pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(tcgetattr(fd, &tio), 0);
        ::close(fd);
        return tio;
    };
    termios tio = slaveTermios();
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B19200));
    EXPECT_TRUE(tio.c_cflag & CSTOPB);

    // A pseudo-terminal always runs 8 data bits without parity: a text the
    // open device refuses counts as unusable and the line stays as it was.
    EXPECT_FALSE(p.port.setSettings(QStringLiteral("4800,e,7,1")));
    EXPECT_EQ(p.port.Settings(), QStringLiteral("19200,n,8,2"));
    tio = slaveTermios();
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B19200));
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    EXPECT_TRUE(p.port.PortOpen());
}

TEST(CommControl, OpenAndCloseOnlyChangeStateOnce) {
    PtyPort p;
    ASSERT_TRUE(p.pty.ok());
    p.port.setPortOpen(true);
    EXPECT_TRUE(p.port.PortOpen());
    EXPECT_NO_THROW(p.port.setPortOpen(true));  // already open: nothing happens
    EXPECT_TRUE(p.port.PortOpen());
    p.port.setPortOpen(false);
    EXPECT_FALSE(p.port.PortOpen());
    EXPECT_NO_THROW(p.port.setPortOpen(false));
    p.port.setPortOpen(true);
    EXPECT_TRUE(p.port.PortOpen());
}

TEST(CommControl, MissingOrBusyDeviceThrowsWithDescription) {
    QTemporaryDir dir;
    CommControl missing;
    const QString nowhere = dir.filePath(QStringLiteral("no-such-tty"));
    missing.setDeviceResolver([nowhere](int) { return nowhere; });
    try {
        missing.setPortOpen(true);
        FAIL() << "opened a device that does not exist";
    } catch (const CommError& e) {
        EXPECT_STRNE(e.what(), "");
    }
    EXPECT_FALSE(missing.PortOpen());

    PtyPort holder;
    holder.port.setPortOpen(true);
    CommControl second;
    const QString path = holder.pty.slavePath();
    second.setDeviceResolver([path](int) { return path; });
    try {
        second.setPortOpen(true);
        FAIL() << "opened a device that is in use";
    } catch (const CommError& e) {
        EXPECT_STRNE(e.what(), "");
    }
    EXPECT_FALSE(second.PortOpen());
    EXPECT_TRUE(holder.port.PortOpen());
}

TEST(CommControl, OutputReachesTheDeviceWithoutTheEventLoop) {
    PtyPort p;
    EXPECT_THROW(p.port.Output("ZERO\r"), CommError);
    p.port.setPortOpen(true);
    p.port.Output(QByteArray("ZERO\r"));
    p.port.Output(QByteArray("\x00\xff\x7f", 3));
    EXPECT_EQ(p.pty.read(8), QByteArray("ZERO\r\x00\xff\x7f", 8));
}

TEST(CommControl, InputAndCountSeeBytesWithoutTheEventLoop) {
    PtyPort p;
    p.port.setPortOpen(true);
    EXPECT_EQ(p.port.InBufferCount(), 0);
    EXPECT_TRUE(p.port.Input().isEmpty());

    p.pty.write(QByteArray("0123\x0e\xff", 6));
    ASSERT_TRUE(busyWaitCount(p.port, 6));
    EXPECT_EQ(p.port.InBufferCount(), 6);
    EXPECT_EQ(p.port.Input(), QByteArray("0123\x0e\xff", 6));
    EXPECT_EQ(p.port.InBufferCount(), 0);

    // Input pulls by itself as well.
    p.pty.write("abc");
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < 3 && t.elapsed() < 3000) got += p.port.Input();
    EXPECT_EQ(got, QByteArray("abc"));
}

TEST(CommControl, ReadLengthLimitsOneRead) {
    PtyPort p;
    p.port.setReadLength(2);
    p.port.setPortOpen(true);
    p.pty.write("abcde");
    ASSERT_TRUE(busyWaitCount(p.port, 5));
    EXPECT_EQ(p.port.Input(), QByteArray("ab"));
    EXPECT_EQ(p.port.Input(), QByteArray("cd"));
    EXPECT_EQ(p.port.Input(), QByteArray("e"));
    EXPECT_TRUE(p.port.Input().isEmpty());
}

TEST(CommControl, ClosingDiscardsWhatWaits) {
    PtyPort p;
    p.port.setPortOpen(true);
    p.pty.write("stale");
    ASSERT_TRUE(busyWaitCount(p.port, 5));
    p.port.setPortOpen(false);
    EXPECT_EQ(p.port.InBufferCount(), 0);
    p.port.setPortOpen(true);
    EXPECT_EQ(p.port.InBufferCount(), 0);
    p.pty.write("x");
    ASSERT_TRUE(busyWaitCount(p.port, 1));
    EXPECT_EQ(p.port.Input(), QByteArray("x"));
}

TEST(CommControl, ReceiveNotificationAtThresholdFromTheEventLoop) {
    PtyPort p;
    p.port.setRxThreshold(7);
    p.port.setPortOpen(true);

    p.pty.write("123456");
    ASSERT_TRUE(testutil::waitFor([&] { return p.port.InBufferCount() == 6; }));
    settle();
    EXPECT_TRUE(p.events.empty()) << "notified below the threshold";

    // The seventh byte pulled by a busy wait: the notification must not come
    // from inside InBufferCount, only once events run.
    p.pty.write("\r");
    ASSERT_TRUE(busyWaitCount(p.port, 7));
    EXPECT_TRUE(p.events.empty());
    ASSERT_TRUE(testutil::waitFor([&] { return p.count(CommControl::comEvReceive) >= 1; }));
    EXPECT_EQ(p.port.Input(), QByteArray("123456\r"));

    // Arriving while the event loop runs.
    p.events.clear();
    p.pty.write("9876543");
    ASSERT_TRUE(testutil::waitFor([&] { return p.count(CommControl::comEvReceive) >= 1; }));
    EXPECT_EQ(p.port.InBufferCount(), 7);
}

TEST(CommControl, NoReceiveNotificationWhileThresholdIsZero) {
    PtyPort p;
    p.port.setPortOpen(true);
    p.pty.write("0123456789");
    ASSERT_TRUE(testutil::waitFor([&] { return p.port.InBufferCount() == 10; }));
    settle();
    EXPECT_TRUE(p.events.empty());
}

TEST(CommControl, RaisingThresholdWithBytesWaitingNotifiesOnce) {
    PtyPort p;
    p.port.setPortOpen(true);
    p.pty.write("1234567");
    ASSERT_TRUE(testutil::waitFor([&] { return p.port.InBufferCount() == 7; }));
    settle();
    p.port.setRxThreshold(7);
    EXPECT_TRUE(p.events.empty()) << "must come from the event loop, not the setter";
    ASSERT_TRUE(testutil::waitFor([&] { return !p.events.empty(); }));
    settle();
    EXPECT_EQ(p.events, std::vector<int>{CommControl::comEvReceive});

    // Raising it above what waits says nothing.
    p.events.clear();
    p.port.setRxThreshold(0);
    p.port.setRxThreshold(8);
    settle();
    EXPECT_TRUE(p.events.empty());
}

TEST(CommControl, HandlerIsNotReenteredWhenItLetsEventsRun) {
    PtyPort p;
    int depth = 0, maxDepth = 0, calls = 0;
    QByteArray taken;
    QObject::connect(&p.port, &CommControl::OnComm, [&] {
        ++depth;
        ++calls;
        maxDepth = std::max(maxDepth, depth);
        if (calls == 1) {
            // More bytes arrive while this handler runs a nested loop.
            p.pty.write("b");
            testutil::waitFor([&] { return p.port.InBufferCount() >= 2; });
            settle();
        } else {
            taken += p.port.Input();
        }
        --depth;
    });
    p.port.setRxThreshold(1);
    p.port.setPortOpen(true);
    p.pty.write("a");
    ASSERT_TRUE(testutil::waitFor([&] { return calls >= 2; }));
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(taken, QByteArray("ab"));
}

// The queue holds 10 s of the line at its speed whatever RxSize says; what
// does not fit is dropped and reported, and the reader of the stream learns
// where the hole is. One Input never takes more than RxSize.
TEST(CommControl, TheQueueHoldsTenSecondsOfTheLineAndMarksWhatDidNotFit) {
    PtyPort p;
    ASSERT_TRUE(p.port.setSettings(QStringLiteral("115200,n,8,1")));
    EXPECT_EQ(p.port.queueCapacity(), 115200);
    ASSERT_TRUE(p.port.setSettings(QStringLiteral("1200,n,8,1")));  // 120 bytes/s
    p.port.setRxSize(16);
    p.port.setPortOpen(true);
    EXPECT_EQ(p.port.queueCapacity(), 1200);
    QByteArray sent;
    for (int i = 0; i < 1300; ++i) sent += static_cast<char>('A' + i % 26);
    p.pty.write(sent);
    ASSERT_TRUE(testutil::waitFor([&] { return p.count(CommControl::comEventRxOver) >= 1; }));
    EXPECT_EQ(p.port.InBufferCount(), 16);
    QByteArray got;
    std::vector<qsizetype> gaps;
    for (QByteArray part = p.port.Input(gaps); !part.isEmpty(); part = p.port.Input(gaps)) {
        EXPECT_LE(part.size(), 16);
        got += part;
    }
    EXPECT_EQ(got, sent.left(1200));
    EXPECT_TRUE(gaps.empty()) << "the hole shows where bytes resume";

    // Room again: new bytes are kept, behind the hole.
    p.pty.write("xyz");
    ASSERT_TRUE(busyWaitCount(p.port, 3));
    EXPECT_EQ(p.port.Input(gaps), QByteArray("xyz"));
    EXPECT_EQ(gaps, std::vector<qsizetype>{0});
}

// Bytes the stream reader never saw (a plain Input emptied the queue, or the
// port was closed) are a hole for it as well.
TEST(CommControl, BytesTakenElsewhereOrDiscardedLeaveAHole) {
    PtyPort p;
    p.port.setPortOpen(true);
    std::vector<qsizetype> gaps;
    p.pty.write("0012");
    ASSERT_TRUE(busyWaitCount(p.port, 4));
    EXPECT_EQ(p.port.Input(gaps), QByteArray("0012"));
    EXPECT_TRUE(gaps.empty());
    p.pty.write("3\r\n");
    ASSERT_TRUE(busyWaitCount(p.port, 3));
    EXPECT_EQ(p.port.Input(), QByteArray("3\r\n"));  // a service exchange empties the buffer
    p.pty.write("00045\r\n");
    ASSERT_TRUE(busyWaitCount(p.port, 7));
    EXPECT_EQ(p.port.Input(gaps), QByteArray("00045\r\n"));
    EXPECT_EQ(gaps, std::vector<qsizetype>{0});

    gaps.clear();
    p.pty.write("001");
    ASSERT_TRUE(busyWaitCount(p.port, 3));
    p.port.setPortOpen(false);
    p.port.setPortOpen(true);
    p.pty.write("x");
    ASSERT_TRUE(busyWaitCount(p.port, 1));
    EXPECT_EQ(p.port.Input(gaps), QByteArray("x"));
    EXPECT_EQ(gaps, std::vector<qsizetype>{0});
}

// What the driver held from before the open would be taken for a reading
// or a reply.
TEST(CommControl, OpeningDiscardsWhatTheDriverHeldFromBefore) {
    PtyPort p;
    p.pty.write("stale bytes");
    // The bytes are in the driver (the test side keeps the device open).
    settle();
    p.port.setPortOpen(true);
    EXPECT_EQ(p.port.InBufferCount(), 0);
    p.pty.write("new");
    ASSERT_TRUE(busyWaitCount(p.port, 3));
    EXPECT_EQ(p.port.Input(), QByteArray("new"));
}

// A frame's tail is shorter than the threshold: while the stream reader says
// it misses bytes, the notification comes once those are in.
TEST(CommControl, MissingBytesNotifyBelowTheThreshold) {
    PtyPort p;
    p.port.setRxThreshold(7);
    p.port.setPortOpen(true);
    p.pty.write("0012");
    ASSERT_TRUE(busyWaitCount(p.port, 4));
    settle();
    EXPECT_TRUE(p.events.empty());
    p.port.Input();
    p.port.setRxMissing(3);
    p.pty.write("3\r");
    ASSERT_TRUE(busyWaitCount(p.port, 2));
    settle();
    EXPECT_TRUE(p.events.empty()) << "two of three bytes";
    p.pty.write("\n");
    ASSERT_TRUE(testutil::waitFor([&] { return p.count(CommControl::comEvReceive) >= 1; }));
    EXPECT_EQ(p.port.Input(), QByteArray("3\r\n"));
    p.port.setRxMissing(0);
    p.events.clear();
    p.pty.write("001");
    ASSERT_TRUE(busyWaitCount(p.port, 3));
    settle();
    EXPECT_TRUE(p.events.empty()) << "nothing held: the threshold counts again";
}

// A busy wait that pulls and the control's own reader run at the same time:
// neither may reorder, lose or double a byte, and a pull that finds nothing
// does not close a healthy port.
TEST(CommControl, BusyWaitAndTheReaderTogetherKeepEveryByteInOrder) {
    PtyPort p;
    QStringList lost;
    QObject::connect(&p.port, &CommControl::deviceLost, [&](const QString& why) { lost << why; });
    p.port.setPortOpen(true);
    QByteArray sent, got;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray piece = QByteArray::number(i) + ',';
        sent += piece;
        p.pty.write(piece);
        if (i % 7 == 0) got += p.port.Input();
        if (i % 11 == 0) p.port.InBufferCount();
        if (i % 13 == 0) QCoreApplication::processEvents();
    }
    QElapsedTimer t;
    t.start();
    while (got.size() < sent.size() && t.elapsed() < 5000) got += p.port.Input();
    EXPECT_EQ(got, sent);
    settle();
    EXPECT_TRUE(p.port.PortOpen());
    EXPECT_TRUE(lost.isEmpty());
}

// The device goes away (the pseudo-terminal's master closes) and later comes
// back under the same path; found either by the event loop or by a busy wait.
class CommControlDeviceLoss : public ::testing::TestWithParam<bool> {};

TEST_P(CommControlDeviceLoss, PortClosesAndReopensOnceTheDeviceIsBack) {
    const bool foundByBusyWait = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("ttyAnalyzer"));
    auto first = std::make_unique<PtyPair>();
    ASSERT_TRUE(QFile::link(first->slavePath(), link));

    CommControl port;
    port.setDeviceResolver([link](int) { return link; });
    QStringList lost;
    QObject::connect(&port, &CommControl::deviceLost, [&](const QString& why) { lost << why; });
    port.setRxThreshold(7);
    port.setPortOpen(true);
    first->write("12");
    ASSERT_TRUE(testutil::waitFor([&] { return port.InBufferCount() == 2; }));

    first->closeMaster();
    if (foundByBusyWait) {
        QElapsedTimer t;
        t.start();
        while (port.PortOpen() && t.elapsed() < 3000) port.InBufferCount();
        EXPECT_FALSE(port.PortOpen());
        EXPECT_TRUE(lost.isEmpty()) << "reported from the event loop, not from InBufferCount";
    }
    ASSERT_TRUE(testutil::waitFor([&] { return lost.size() == 1; }));
    EXPECT_FALSE(port.PortOpen());
    EXPECT_FALSE(lost.front().isEmpty());
    EXPECT_EQ(port.InBufferCount(), 0);
    EXPECT_THROW(port.Output("ZERO\r"), CommError);
    settle();
    EXPECT_EQ(lost.size(), 1);

    // The device is back at the same path.
    PtyPair second;
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(second.slavePath(), link));
    first.reset();
    port.setPortOpen(true);
    EXPECT_TRUE(port.PortOpen());
    port.Output("DATA?\r");
    EXPECT_EQ(second.read(6), QByteArray("DATA?\r"));
    second.write("ok");
    ASSERT_TRUE(busyWaitCount(port, 2));
    EXPECT_EQ(port.Input(), QByteArray("ok"));
}

INSTANTIATE_TEST_SUITE_P(Found, CommControlDeviceLoss, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ByBusyWait" : "ByEventLoop"; });

}  // namespace

namespace {

TEST(CommControlStreaming, EveryByteOfAStreamArrivesInOrder) {
    PtyPort p;
    QByteArray taken;
    QObject::connect(&p.port, &CommControl::OnComm, [&] { taken += p.port.Input(); });
    p.port.setRxThreshold(7);
    p.port.setPortOpen(true);
    QByteArray sent;
    for (int i = 0; i < 300; ++i) {
        const QByteArray frame = QByteArray::number(i).rightJustified(5, '0') + "\r\n";
        sent += frame;
        p.pty.write(frame);
        if (i % 3 == 0) QCoreApplication::processEvents();
    }
    ASSERT_TRUE(testutil::waitFor([&] { return taken.size() >= sent.size(); }));
    EXPECT_EQ(taken, sent);
}

TEST(CommControlStreaming, ABusyWaitSeesBytesThatArriveWhileNotificationsAreOn) {
    PtyPort p;
    p.port.setRxThreshold(7);
    p.port.setPortOpen(true);
    p.pty.write("1234567");
    // Let the arrival be noticed, so the control is gathering what follows.
    ASSERT_TRUE(testutil::waitFor([&] { return p.count(CommControl::comEvReceive) >= 1; }));
    p.pty.write("89abc");
    ASSERT_TRUE(busyWaitCount(p.port, 12));
    EXPECT_EQ(p.port.Input(), QByteArray("123456789abc"));
}

}  // namespace
