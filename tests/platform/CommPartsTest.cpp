#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/CommControl.h"
#include "platform/comm/Device.h"
#include "platform/comm/Inbox.h"
#include "platform/comm/LineSettings.h"
#include "platform/comm/Reader.h"
#include "platform/comm/ReceiveQueue.h"
#include "support/Helpers.h"
#include "support/Pty.h"

namespace {

TEST(LineSettings, TextsTakenAndRefused) {
    struct Case {
        const char* text;
        bool ok;
        const char* back;  // the text the settings give back
        int bitsPerByte;
    } cases[] = {
        {"9600,n,8,1", true, "9600,n,8,1", 10}, {" 115200 , E , 7 , 2 ", true, "115200,e,7,2", 11},
        {"1200,m,5,1", true, "1200,m,5,1", 8},  {"9600,n,8,1.5", false, "", 0},
        {"9600,x,8,1", false, "", 0},           {"0,n,8,1", false, "", 0},
        {"9600,n,9,1", false, "", 0},           {"9600,n,8", false, "", 0},
    };
    for (const auto& c : cases) {
        comm::LineSettings s;
        s.baud = 4800;  // a refused text leaves this as it is
        EXPECT_EQ(comm::parseLineSettings(QString::fromLatin1(c.text), s), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(comm::lineSettingsText(s), QString::fromLatin1(c.back)) << c.text;
            EXPECT_EQ(s.bitsPerByte(), c.bitsPerByte) << c.text;
        } else {
            EXPECT_EQ(s.baud, 4800) << c.text;
        }
    }
}

TEST(LineSettings, QueueHoldsTenSecondsOfTheLineOrOneInput) {
    comm::LineSettings s;  // 9600,n,8,1: 960 bytes a second
    EXPECT_EQ(comm::queueCapacityFor(s, 4096), 9600);
    EXPECT_EQ(comm::queueCapacityFor(s, 20000), 20000);
}

TEST(ReceiveQueue, WrapsAroundInOrder) {
    comm::ReceiveQueue q;
    q.reset(8);
    EXPECT_TRUE(q.append("abcdef", 6));
    EXPECT_EQ(q.take(4, nullptr), QByteArray("abcd"));
    EXPECT_TRUE(q.append("ghijkl", 6));  // runs past the end of the ring
    std::vector<qsizetype> gaps;
    EXPECT_EQ(q.take(100, &gaps), QByteArray("efghijkl"));
    EXPECT_EQ(q.size(), 0u);
}

TEST(ReceiveQueue, HolesReachTheStreamReaderWhereTheyAre) {
    // Each case leaves a hole in its own way, then "xyz" follows it; the
    // stream reader must learn of the hole right before "xyz".
    struct Case {
        const char* what;
        void (*makeHole)(comm::ReceiveQueue&);
        QByteArray before;  // what the stream reader gets before the hole
    } cases[] = {
        {"full queue",
         [](comm::ReceiveQueue& q) {
             EXPECT_FALSE(q.append("abcdefghij", 10));  // 2 bytes do not fit
         },
         "abcdefgh"},
        {"line error",
         [](comm::ReceiveQueue& q) {
             EXPECT_TRUE(q.append("ab", 2));
             q.dropOffered();
         },
         "ab"},
        {"close",
         [](comm::ReceiveQueue& q) {
             EXPECT_TRUE(q.append("ab", 2));
             q.discard();
         },
         ""},
        {"plain take",
         [](comm::ReceiveQueue& q) {
             EXPECT_TRUE(q.append("ab", 2));
             EXPECT_EQ(q.take(2, nullptr), QByteArray("ab"));
         },
         ""},
    };
    for (const auto& c : cases) {
        comm::ReceiveQueue q;
        q.reset(8);
        c.makeHole(q);
        // The stream as the reader sees it, the holes at their places in it.
        QByteArray got;
        std::vector<qsizetype> holes;
        auto takeAll = [&] {
            std::vector<qsizetype> gaps;
            const QByteArray part = q.take(100, &gaps);
            for (const qsizetype g : gaps) holes.push_back(got.size() + g);
            got += part;
        };
        takeAll();
        EXPECT_EQ(got, c.before) << c.what;
        EXPECT_TRUE(q.append("xyz", 3)) << c.what;
        takeAll();
        EXPECT_EQ(got, c.before + "xyz") << c.what;
        EXPECT_EQ(holes, std::vector<qsizetype>{c.before.size()}) << c.what;
    }
}

// The reader thread on its own: what the device delivers lands in the
// queue with a wake-up for the window thread, and a device that goes away
// is noted as lost, what came before it still queued.
TEST(Reader, QueuesWhatTheDeviceDeliversAndNotesItsLoss) {
    PtyPair pty;
    comm::Inbox inbox;
    std::atomic<int> wakes{0};
    comm::Reader reader(inbox, [&] { ++wakes; });
    const int fd = comm::openDevice(pty.slavePath(), comm::LineSettings{});
    {
        std::lock_guard<std::mutex> lock(inbox.m);
        inbox.queue.reset(1024);
    }
    reader.start(fd);
    pty.write("00123\r\n");
    ASSERT_TRUE(testutil::waitFor([&] { return inbox.waiting() == 7; }));
    EXPECT_GE(wakes.load(), 1);
    pty.write("00124\r\n");
    // (A pseudo-terminal throws away what its closing side had not yet
    // handed over, so the bytes must be through first.)
    ASSERT_TRUE(testutil::waitFor([&] { return inbox.waiting() == 14; }));
    pty.closeMaster();
    ASSERT_TRUE(testutil::waitFor([&] { return inbox.lost.load(); }));
    {
        std::lock_guard<std::mutex> lock(inbox.m);
        EXPECT_EQ(inbox.queue.take(100, nullptr), QByteArray("00123\r\n00124\r\n"));
        EXPECT_FALSE(inbox.lostWhy.isEmpty());
    }
    reader.stop();
    comm::closeDevice(fd);
}

// A reply written by the device while the caller sleeps in the wait (no
// event loop runs): the reader thread wakes it, in each of the ways the
// reply can come (all at once, in pieces, behind a stream that made the
// reader pause after each read).
TEST(CommControlWait, WakesForTheReplyAndReportsTooLittle) {
    struct Case {
        const char* what;
        std::vector<QByteArray> pieces;
        int want;
        bool ok;
    } cases[] = {
        {"at once", {"SN123456\r"}, 8, true},
        {"in pieces", {"SN12", "34", "56\r"}, 8, true},
        {"behind a stream", {"00001\r\n", "00002\r\n", "00003\r\n", "CUSTOMER-ID-01"}, 35, true},
        {"too little", {"SN1234"}, 8, false},
    };
    for (const auto& c : cases) {
        PtyPair pty;
        CommControl port;
        const QString path = pty.slavePath();
        port.setDeviceResolver([path](int) { return path; });
        port.setPortOpen(true);
        std::thread device([&] {
            for (const QByteArray& p : c.pieces) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                pty.write(p);
            }
        });
        // The limit is far beyond the pieces' time: the wait ends when the
        // reply is in; the too-little case waits it out.
        const bool got = port.waitForBytes(c.want, c.ok ? 5000 : 500);
        device.join();
        EXPECT_EQ(got, c.ok) << c.what;
        EXPECT_EQ(port.InBufferCount() >= c.want, c.ok) << c.what;
    }
}

TEST(CommControlWait, ClosedPortOrVanishedDeviceIsNoReply) {
    PtyPair pty;
    CommControl port;
    const QString path = pty.slavePath();
    port.setDeviceResolver([path](int) { return path; });
    EXPECT_FALSE(port.waitForBytes(1, 20));  // never opened
    port.setPortOpen(true);
    pty.write("ab");
    pty.closeMaster();
    EXPECT_FALSE(port.waitForBytes(3, 50));
    EXPECT_TRUE(port.waitForBytes(2, 50) || !port.PortOpen());
}

}  // namespace
