// Frames come faster than the receiver can take them, so the port's queue
// overflows and drops bytes. Whatever is lost, no reading may be made of the
// head of one frame and the tail of another: every reading taken is one that
// was sent, in the order sent.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <cstring>
#include <thread>

#include "acquisition/Acquisition.h"
#include "acquisition/Fakes.h"
#include "acquisition/FrameAssembler.h"
#include "core/SharedState.h"
#include "platform/Beep.h"
#include "platform/CommControl.h"
#include "support/Helpers.h"
#include "support/Pty.h"

namespace {

// Where the port says bytes went missing, the frame that spans the hole is
// dropped: its head before the hole, its tail after it.
TEST(FrameAssemblerAtAHole, DropsTheFrameThatSpansIt) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        std::vector<std::string> frames;
    } cases[] = {
        {"head, hole, tail and a frame", "00001\r\n001", "45\r\n00046\r\n", {"00001\r\n", "00046\r\n"}},
        {"head, hole, a tail that looks like a frame's end", "001", "2345\r\n00046\r\n", {"00046\r\n"}},
        {"hole at a frame boundary keeps the next frame", "00001\r\n", "00002\r\n", {"00001\r\n", "00002\r\n"}},
        {"tail arriving in pieces after the hole", "0000", "", {}},
        {"nothing but the marker after the hole", "0000", "\n00003\r\n", {"00003\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameAssembler a;
        a.setLayout(5, 10);
        std::vector<std::string> out;
        a.feed(c.before, std::strlen(c.before), out);
        a.gap();
        EXPECT_EQ(a.missing(), 0);
        for (const char* p = c.after; *p; ++p) a.feed(p, 1, out);  // byte by byte
        EXPECT_EQ(out, c.frames);
    }
}

// A graph window that takes its time over every point, as a slow machine
// would, so the line outruns the receiver.
struct SlowGraph : FakeGraph {
    void SetNewPointA() override {
        FakeGraph::SetNewPointA();
        QElapsedTimer t;
        t.start();
        while (t.nsecsElapsed() < 30000) {
        }
    }
};

TEST(ReceiverUnderOverload, EveryReadingTakenWasSentAndInOrder) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    CommControl port;
    port.setDeviceResolver([&](int) { return pty.slavePath(); });
    // 1200 baud: the queue holds 10 s of the line, 1200 bytes, a moment of
    // this writer; the receiver takes 256 bytes at a time.
    ASSERT_TRUE(port.setSettings(QStringLiteral("1200,n,8,1")));
    port.setRxSize(256);
    SharedState st;
    SlowGraph main;
    FakeGraph add;
    FakeValueWindow val;
    FakeComment comment;
    FakeStatus status;
    st.MainGraph = &main;
    st.GraphWindows[0] = &add;
    st.ValueWindow = &val;
    st.CommentDialog = &comment;
    st.StatusLine = &status;
    st.FrameMarker = 10;
    st.Limit1 = 200000;  // no alarms: only the readings matter here
    st.Limit2 = 200000;
    sound::setBeepHook([] {});
    testutil::MessageLog log;
    Acquisition acq(st, port, nullptr);
    QObject::connect(&port, &CommControl::OnComm, &acq, &Acquisition::myComm_OnComm);
    bool overflowSeen = false;
    QObject::connect(&port, &CommControl::OnComm,
                     [&] { overflowSeen = overflowSeen || port.CommEvent() == CommControl::comEventRxOver; });
    acq.mnuRun_Click();
    ASSERT_EQ(pty.read(6), QByteArray("XDAT?\r"));

    constexpr int kFrames = 50000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Frames numbered in order, written in pieces that cut frames apart.
        QByteArray all;
        for (int i = 0; i < kFrames; ++i) all += QByteArray::number(i).rightJustified(5, '0') + "\r\n";
        for (qsizetype off = 0; off < all.size(); off += 333) pty.write(all.mid(off, 333));
        done = true;
    });
    const bool drained = testutil::waitFor([&] { return done && port.InBufferCount() == 0; }, 30000);
    writer.join();
    ASSERT_TRUE(drained);
    testutil::waitFor([] { return false; }, 50);  // the last gathering interval

    EXPECT_TRUE(overflowSeen) << "the line did not outrun the receiver";
    ASSERT_FALSE(main.values.empty());
    EXPECT_LT(main.values.size(), static_cast<std::size_t>(kFrames));
    int previous = -1;
    std::size_t outOfOrder = 0;
    for (const std::int32_t v : main.values) {
        if (v <= previous || v >= kFrames) ++outOfOrder;
        previous = v;
    }
    EXPECT_EQ(outOfOrder, 0u) << "readings never sent, of " << main.values.size() << " taken";
    EXPECT_EQ(main.values, add.values);
    EXPECT_TRUE(log.messages.empty());
    sound::setBeepHook(nullptr);
}

}  // namespace
