/*
 * Runs SimHost on a real pseudo-terminal and talks to it through SlaveFd, as a program at the
 * other end of the line would. A test sets its options, starts the host, opens slavePath() or the
 * link, then writes commands and reads bytes back. SlaveFd's reads do not run the Qt event loop,
 * so the host has to serve the line without it. The effect of a write shows up later, which is why
 * host state is polled with testutil::waitFor() where no read has already proved the step.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/SimHost.h"
#include "sim/SlaveFd.h"
#include "support/Helpers.h"

using namespace orvexsim;

namespace {

Options fastOptions() {
    Options o;
    o.rate = 200;
    o.replyDelayMs = 0;
    return o;
}

}  // namespace

TEST(SimHost, StreamsFramesOverARealPty) {
    SimHost host(fastOptions());
    ASSERT_TRUE(host.start()) << host.errorString().toStdString();
    ASSERT_TRUE(host.slavePath().startsWith("/dev/"));
    SlaveFd line(host.slavePath());
    ASSERT_TRUE(line.ok());
    EXPECT_FALSE(host.streaming());

    ASSERT_TRUE(line.write("XDAT?\r"));
    // Three frames of 7 bytes. The stream goes on meanwhile, so a read may bring more than 21
    // bytes; hence the lower bounds here and on framesSent().
    const QByteArray got = line.read(21);
    ASSERT_GE(got.size(), 21);
    EXPECT_EQ(got.left(21), "00023\n\r00023\n\r00023\n\r");
    EXPECT_TRUE(host.streaming());
    EXPECT_TRUE(host.commandsReceived().contains("XDAT?"));
    EXPECT_GE(host.framesSent(), 3);
    EXPECT_EQ(host.sentFrames().first(), "00023\n\r");

    ASSERT_TRUE(line.write("CDAT?\r"));
    EXPECT_TRUE(testutil::waitFor([&] { return !host.streaming(); }));
}

TEST(SimHost, CountStopsAfterExactlyNFrames) {
    Options o = fastOptions();
    o.type = DeviceType::Orvex014;
    o.count = 5;
    o.streamAtStart = true;
    SimHost host(o);
    ASSERT_TRUE(host.start());
    // Nobody has the port open yet: the line still takes the frames and
    // holds them, as it does while the program closes its port between
    // exchanges.
    ASSERT_TRUE(testutil::waitFor([&] { return host.framesSent() == 5 && !host.streaming(); }));
    SlaveFd line(host.slavePath());
    // The stream has ended by now and read() takes whatever is waiting, so a sixth frame would
    // show up as extra bytes after the 35.
    const QByteArray got = line.read(35);
    EXPECT_EQ(got, QByteArray("00023\r\n").repeated(5));
    EXPECT_EQ(host.sentFrames().size(), 5);
    EXPECT_EQ(host.framesSent(), 5);
}

TEST(SimHost, AnswersQueriesAndKeepsTheLineBetweenOpens) {
    Options o = fastOptions();
    o.addresses = {1, 12};
    SimHost host(o);
    ASSERT_TRUE(host.start());
    {
        SlaveFd first(host.slavePath());
        ASSERT_TRUE(first.write("#0CSRAL?\r"));
        EXPECT_EQ(first.readUntil("\r"), "OX000012\r");
    }
    // The program closes and reopens its port around every service exchange;
    // the line must still be there afterwards.
    SlaveFd second(host.slavePath());
    // One write holds three commands. The CUST write gets no answer, #0C is address 12 and sends
    // the 73-byte frame, and CUST? returns device 1's text padded to 14 bytes: 87 bytes in all.
    ASSERT_TRUE(second.write("CUST TEST-ID\r#0CDATA?\rCUST?\r"));
    const QByteArray got = second.read(73 + 14);
    ASSERT_EQ(got.size(), 73 + 14);
    EXPECT_EQ(got.at(0), 14);
    EXPECT_EQ(got.at(72), 13);
    EXPECT_EQ(got.mid(73), "TEST-ID       ");
    EXPECT_FALSE(second.ended());
    EXPECT_EQ(host.device(1).customerId, "TEST-ID       ");
    // Asking for an address without a device gives an entry whose address is -1.
    EXPECT_EQ(host.device(7).address, -1);
}

TEST(SimHost, SendRawWritesBytesAsGiven) {
    SimHost host(fastOptions());
    ASSERT_TRUE(host.start());
    SlaveFd line(host.slavePath());
    // The zero byte is appended as a char, because a QByteArray made from a C string ends at the
    // first zero. The whole is 19 bytes.
    const QByteArray raw = QByteArray("0012A\r\n00045\r\nXYZ") + '\0' + "\xff";
    host.sendRaw(raw);
    EXPECT_EQ(line.read(raw.size()), raw);
    EXPECT_EQ(host.framesSent(), 0);  // raw bytes are not counted as frames
}

TEST(SimHost, SilenceIgnoresCommands) {
    // With no reply delay the answer is queued before the marker sent after
    // it, so the marker arriving alone shows the answer was never made.
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "answering");
        Options o = fastOptions();
        if (silent) o.faults.silenceAfter = 0;
        SimHost host(o);
        ASSERT_TRUE(host.start());
        SlaveFd line(host.slavePath());
        ASSERT_TRUE(line.write("SRAL?\rXDAT?\r"));
        // Commands are recorded even in silence. XDAT? is the second of the two, so once it is
        // listed SRAL? has been taken in as well and the marker can follow.
        ASSERT_TRUE(testutil::waitFor([&] { return host.commandsReceived().contains("XDAT?"); }));
        host.sendRaw("!");
        const QByteArray got = line.readUntil("!");
        if (silent) {
            EXPECT_EQ(got, "!");
            EXPECT_FALSE(host.streaming());
        } else {
            // XDAT? has started the stream in this case, so frames may stand around the marker;
            // only the serial is looked for.
            EXPECT_TRUE(got.contains("OX000001\r")) << got.toStdString();
        }
    }
}

TEST(SimHost, BurstAndSplitStillDeliverWholeFrames) {
    struct Case {
        const char* name;
        void (*set)(FaultOptions&);
    };
    const Case cases[] = {
        {"burst", [](FaultOptions& f) { f.burst = 4; }},
        {"split",
         [](FaultOptions& f) {
             f.split = true;
             f.splitGapMs = 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options o = fastOptions();
        o.count = 6;  // not a whole number of bursts: the rest goes out at the end
        o.streamAtStart = true;
        c.set(o.faults);
        SimHost host(o);
        ASSERT_TRUE(host.start());
        SlaveFd line(host.slavePath());
        // Six frames of 7 bytes. Grouping and gaps may change when the bytes arrive, but not their
        // content or order.
        EXPECT_EQ(line.read(42), QByteArray("00023\n\r").repeated(6));
        EXPECT_TRUE(testutil::waitFor([&] { return host.framesSent() == 6; }));
    }
}

TEST(SimHost, VanishEndsTheLine) {
    SimHost host(fastOptions());
    ASSERT_TRUE(host.start());
    SlaveFd line(host.slavePath());
    ASSERT_TRUE(line.ok());
    host.vanish();
    EXPECT_TRUE(host.vanished());
    // ended() changes only inside a read, so this one is needed to notice that the line has gone;
    // its bytes do not matter.
    line.read(1, 3000);
    EXPECT_TRUE(line.ended());
}

TEST(SimHost, TimedVanishAndReappearMoveTheLink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Options o = fastOptions();
    o.link = dir.filePath("analyzer");
    o.faults.vanishAfter = 0.05;
    SimHost host(o);
    ASSERT_TRUE(host.start());
    const QString firstPath = host.slavePath();
    EXPECT_EQ(QFile::symLinkTarget(o.link), firstPath);
    ASSERT_TRUE(testutil::waitFor([&] { return host.vanished(); }));
    EXPECT_TRUE(host.finished());

    ASSERT_TRUE(host.reappear()) << host.errorString().toStdString();
    EXPECT_EQ(host.generation(), 2);
    EXPECT_EQ(QFile::symLinkTarget(o.link), host.slavePath());
    // Opens the line by its link, the name that stays the same while the terminal path behind it
    // may change.
    SlaveFd line(o.link);
    ASSERT_TRUE(line.write("SRAL?\r"));
    EXPECT_EQ(line.readUntil("\r"), "OX000001\r");

    host.stop();
    // isSymLink() is also true for a link whose target is gone, so this shows that the link itself
    // was removed.
    EXPECT_FALSE(QFileInfo(o.link).isSymLink());
}

TEST(SimHost, LinkNeverReplacesAFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Options o = fastOptions();
    o.link = dir.filePath("precious");
    {
        // The block closes the file, so its contents are written out before the host starts.
        QFile f(o.link);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    SimHost host(o);
    EXPECT_FALSE(host.start());
    EXPECT_TRUE(host.errorString().contains("not a symbolic link"));
    QFile f(o.link);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");

    // An old link of ours is replaced.
    ASSERT_TRUE(QFile::remove(o.link));
    ASSERT_TRUE(QFile::link("/nonexistent/pts", o.link));
    SimHost second(o);
    ASSERT_TRUE(second.start()) << second.errorString().toStdString();
    EXPECT_EQ(QFile::symLinkTarget(o.link), second.slavePath());
}
