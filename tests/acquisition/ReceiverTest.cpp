#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include "acquisition/Acquisition.h"
#include "acquisition/Fakes.h"
#include "core/SharedState.h"
#include "platform/Beep.h"
#include "platform/CommControl.h"
#include "support/Helpers.h"
#include "support/Pty.h"

namespace {

// The receiver wired to a real pseudo-terminal whose other side the test plays.
class ReceiverOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        port.setDeviceResolver([this](int) { return pty.slavePath(); });
        st.myComm = &port;
        st.MainGraph = &main;
        st.GraphWindows[0] = &add;
        st.ValueWindow = &val;
        st.CommentDialog = &comment;
        st.StatusLine = &status;
        st.FrameMarker = 10;
        QObject::connect(&port, &CommControl::OnComm, &acq, &Acquisition::myComm_OnComm);
        sound::setBeepHook([this] { ++beeps; });
    }
    void TearDown() override {
        sound::setBeepHook(nullptr);
        if (port.PortOpen()) port.setPortOpen(false);
    }

    void run() {
        acq.mnuRun_Click();
        ASSERT_EQ(pty.read(6), QByteArray("XDAT?\r"));
    }
    // Sends bytes, then a sentinel frame, and waits until the sentinel has
    // been taken: everything before it has then been dealt with.
    std::vector<std::int32_t> feed(const QList<QByteArray>& writes) {
        const std::size_t before = main.values.size();
        for (const QByteArray& w : writes) pty.write(w);
        const QByteArray tail = st.FrameMarker == 10 ? QByteArray("\r\n") : QByteArray("\n\r");
        const std::int32_t sentinel = 90000 + (sentinels++ % 10000);
        pty.write(QByteArray::number(sentinel) + tail);
        EXPECT_TRUE(testutil::waitFor([&] { return !main.values.empty() && main.values.back() == sentinel; }));
        std::vector<std::int32_t> got(main.values.begin() + static_cast<long>(before), main.values.end());
        if (!got.empty()) got.pop_back();  // the sentinel
        return got;
    }

    PtyPair pty;
    CommControl port;
    SharedState st;
    FakeGraph main{&st.LastValueText}, add;
    FakeValueWindow val;
    FakeComment comment;
    FakeStatus status;
    Acquisition acq{st, port, nullptr};
    int beeps = 0;
    int sentinels = 0;
};

struct FrameCase {
    const char* name;
    std::uint8_t marker;
    QList<QByteArray> writes;
    std::vector<std::int32_t> readings;
};

TEST_F(ReceiverOverPty, FrameTable) {
    testutil::MessageLog log;
    run();
    const std::vector<FrameCase> cases = {
        {"one frame, line-feed marker", 10, {"00123\r\n"}, {123}},
        {"carriage return where the marker belongs", 10, {"00123\r\r"}, {}},
        {"a non-digit", 10, {"0012A\r\n"}, {}},
        // The three bytes are lost; the next frame after them is taken once
        // it follows a marker (after a digit its start would be in doubt).
        {"frame and three more bytes", 10, {"00045\r\n123", "\r\n"}, {45}},
        {"two frames waiting together", 10, {"00001\r\n00002\r\n"}, {1, 2}},
        {"one frame split across writes", 10, {"001", "23\r", "\n"}, {123}},
        {"garbage between frames", 10, {"00001\r\nXYZ\n\n00002\r\n"}, {1, 2}},
        {"garbage straight before a frame", 10, {"#$00007\r\n"}, {7}},
        {"carriage-return marker", 13, {"00077\n\r"}, {77}},
        {"line feed where the CR marker belongs", 13, {"00077\r\n"}, {}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        st.FrameMarker = c.marker;
        EXPECT_EQ(feed(c.writes), c.readings);
    }
    EXPECT_TRUE(log.messages.empty());
    // Both graph windows got every reading, sentinels included.
    EXPECT_EQ(main.values, add.values);
}

TEST_F(ReceiverOverPty, ReadingReachesEveryDisplay) {
    run();
    feed({"00123\r\n"});
    EXPECT_EQ(main.texts.at(main.texts.size() - 2), QStringLiteral("00123"));
    pty.write("00061\r\n");
    ASSERT_TRUE(testutil::waitFor([&] { return main.values.back() == 61; }));
    EXPECT_EQ(val.text, QStringLiteral("06.1"));
    EXPECT_EQ(st.LastValueText.at(0), QStringLiteral("00061"));
    EXPECT_EQ(st.PtNew.Y, QStringLiteral("00061"));
    EXPECT_TRUE(st.RxBytes.isEmpty());

    pty.write("0012A\r\n");
    feed({});
    pty.write("12345\r\n");
    ASSERT_TRUE(testutil::waitFor([&] { return main.values.back() == 12345; }));
    EXPECT_EQ(val.text, QStringLiteral("1234.5"));
}

TEST_F(ReceiverOverPty, BurstOfManyFramesKeepsEveryReadingInOrder) {
    run();
    QByteArray burst;
    std::vector<std::int32_t> sent;
    for (int i = 0; i < 550; ++i) {  // just inside the 4096-byte receive buffer
        burst += QByteArray::number(i % 10000).rightJustified(5, '0') + "\r\n";
        sent.push_back(i % 10000);
    }
    EXPECT_EQ(feed({burst}), sent);
}

TEST_F(ReceiverOverPty, ReadingsWaitingAcrossStopAreDeliveredByTheNextRun) {
    run();
    feed({});
    acq.mnuStop_Click();
    EXPECT_EQ(pty.read(6), QByteArray("CDAT?\r"));
    EXPECT_EQ(port.RxThreshold(), 0);
    const std::size_t before = main.values.size();
    pty.write("00011\r\n00012\r\n");
    ASSERT_TRUE(testutil::waitFor([&] { return port.InBufferCount() == 14; }));
    EXPECT_EQ(main.values.size(), before);  // nothing taken while stopped
    run();
    EXPECT_EQ(feed({}), (std::vector<std::int32_t>{11, 12}));
}

// Readings that reached the port before Stop, but whose notification had
// not come yet, are processed by Stop itself: after it the receiver no
// longer hears of them.
TEST_F(ReceiverOverPty, StopTakesWhatArrivedBeforeIt) {
    run();
    feed({});
    const std::size_t before = main.values.size();
    pty.write("00021\r\n00022\r\n00023\r\n");
    // Waiting without the event loop: the notification cannot come first.
    QElapsedTimer t;
    t.start();
    while (port.InBufferCount() < 21 && t.elapsed() < 5000) QThread::usleep(200);
    ASSERT_EQ(port.InBufferCount(), 21);
    acq.mnuStop_Click();
    EXPECT_EQ(pty.read(6), QByteArray("CDAT?\r"));
    ASSERT_EQ(main.values.size(), before + 3);
    EXPECT_EQ(main.values.back(), 23);
    EXPECT_EQ(port.RxThreshold(), 0);
}

TEST_F(ReceiverOverPty, TimerModeTakesTheNewestReadingOnEachTick) {
    run();
    feed({});
    st.SyncFromTimer = true;
    const std::size_t before = main.values.size();
    // Taken from the port once notified (the bytes reach the device's side a
    // moment after the write), but kept for the tick.
    auto notified = [&] {
        const auto x = st.PtNew.X;
        return testutil::waitFor([&] { return st.PtNew.X > x && port.InBufferCount() == 0; });
    };
    pty.write("00001\r\n00002\r\n0000");
    ASSERT_TRUE(notified());
    pty.write("3\r\n00004");  // a partial tail stays for later
    ASSERT_TRUE(notified());
    EXPECT_EQ(main.values.size(), before);
    acq.onTimerTick();
    ASSERT_EQ(main.values.size(), before + 1);
    EXPECT_EQ(main.values.back(), 3);
    acq.onTimerTick();  // nothing new: nothing taken
    EXPECT_EQ(main.values.size(), before + 1);
    pty.write("\r\n");  // the held frame's tail: taken at once, shown on the tick
    ASSERT_TRUE(notified());
    EXPECT_EQ(main.values.size(), before + 1);
    acq.onTimerTick();
    EXPECT_EQ(main.values.back(), 4);
    st.SyncFromTimer = false;
    EXPECT_EQ(feed({"00005\r\n"}), std::vector<std::int32_t>{5});
}

TEST_F(ReceiverOverPty, AlarmGoesUpAndComesDown) {
    run();
    st.Limit1 = 50;
    st.Limit2 = 80;
    auto one = [&](const QByteArray& digits) {
        pty.write(digits + "\r\n");
        const std::int32_t v = digits.toInt();
        ASSERT_TRUE(testutil::waitFor([&] { return !main.values.empty() && main.values.back() == v; }));
    };
    one("00050");
    EXPECT_EQ(acq.tmrSound().interval(), 700);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(comment.shown, 1);

    one("00080");
    EXPECT_EQ(acq.tmrSound().interval(), 250);
    EXPECT_EQ(beeps, 1);  // already sounding: no second beep
    EXPECT_EQ(comment.shown, 1);
    const QStringList lines = comment.txt.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("-1-й порог превышен")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("-2-й порог превышен")));

    // Blinking: each tick beeps and swaps green and red.
    const std::int32_t c0 = val.back;
    acq.tmrSound_Timer();
    EXPECT_NE(val.back, c0);
    acq.tmrSound_Timer();
    EXPECT_EQ(val.back, c0);
    EXPECT_EQ(beeps, 3);

    one("00049");
    EXPECT_FALSE(acq.tmrSound().isActive());
    EXPECT_EQ(val.back, rgb::Green);
    EXPECT_TRUE(st.Alarm1Shown);  // only the acknowledgement clears it
    EXPECT_TRUE(st.Alarm2Shown);
}

TEST_F(ReceiverOverPty, StraightToThresholdTwoOpensTheDialogWithBothLines) {
    run();
    pty.write("00090\r\n");
    ASSERT_TRUE(testutil::waitFor([&] { return !main.values.empty(); }));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(comment.shown, 1);
    EXPECT_EQ(acq.tmrSound().interval(), 250);
    EXPECT_EQ(comment.txt.split(QStringLiteral("\r\n")).size(), 2);
}

TEST_F(ReceiverOverPty, BlinkingKeepsItsRhythmWhenReadingsComeFast) {
    run();
    pty.write("00060\r\n");
    ASSERT_TRUE(testutil::waitFor([&] { return !main.values.empty(); }));
    QSignalSpy ticks(&acq.tmrSound(), &QTimer::timeout);
    // Readings every few milliseconds must not hold the 700 ms timer back.
    EXPECT_TRUE(testutil::waitFor(
        [&] {
            pty.write("00061\r\n");
            return ticks.count() >= 1;
        },
        5000));
}

TEST_F(ReceiverOverPty, RunOnAMissingPortReportsAndWritesNothing) {
    testutil::MessageLog log;
    port.setDeviceResolver([](int) { return QStringLiteral("/dev/nonexistent-nivaro-port"); });
    QSignalSpy find(&acq, &Acquisition::findDisabled);
    acq.mnuRun_Click();
    ASSERT_EQ(log.messages.size(), 1u);
    // The error names the device the port number stands for.
    EXPECT_EQ(log.messages[0].text,
              QStringLiteral("mnuRun Error /dev/nonexistent-nivaro-port: No such file or directory"));
    EXPECT_EQ(find.count(), 1);  // the button "Find" stays disabled
    EXPECT_FALSE(port.PortOpen());
}

TEST_F(ReceiverOverPty, RunTwiceSendsTwiceAndKeepsReceiving) {
    run();
    run();
    EXPECT_EQ(feed({"00021\r\n"}), std::vector<std::int32_t>{21});
}

TEST_F(ReceiverOverPty, SendWritesTheCommandBoxTextAndListens) {
    acq.Send(QString());
    EXPECT_EQ(pty.read(1), QByteArray("\r"));
    EXPECT_EQ(port.RxThreshold(), 7);
    acq.Send(QStringLiteral("DATA?"));
    EXPECT_EQ(pty.read(6), QByteArray("DATA?\r"));
    EXPECT_EQ(feed({"00033\r\n"}), std::vector<std::int32_t>{33});
}

TEST_F(ReceiverOverPty, OtherPortEventsOnlyShowTheirNumber) {
    // A receive-buffer overflow is a port event other than received bytes:
    // only its number shows, in the status line. At 1200 baud the queue
    // holds RxSize (4096) bytes, more than 10 s of the line; more arrive
    // while nobody takes them.
    ASSERT_TRUE(port.setSettings(QStringLiteral("1200,n,8,1")));
    port.setPortOpen(true);
    QByteArray many;
    for (int i = 0; i < 700; ++i) many += "00001\r\n";
    pty.write(many);
    ASSERT_TRUE(testutil::waitFor([&] { return status.text.startsWith(QStringLiteral("CommEvent = ")); }));
    EXPECT_EQ(status.text, QStringLiteral("CommEvent = 1008"));
}

}  // namespace
