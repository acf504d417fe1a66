/*
 * Drives the serial helpers through a CommControl opened on one end of a pseudo-terminal, while
 * the test plays the device at the other end. Link ties the port to a SharedState whose status
 * line is recorded, and MessageLog catches the error messages, so a test can tell a quiet refusal
 * from a reported failure. A test that delivers bytes has to open the port first, because delivery
 * waits until the port counts them. The frame cutting tests work on byte arrays alone, and the
 * waiting tests count processed events.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "core/SharedState.h"
#include "link/mdRS485.h"
#include "platform/CommControl.h"
#include "support/Helpers.h"
#include "support/Pty.h"

namespace {

// Keeps the texts in the order they were set, so comparing the whole list also shows that nothing
// else was written.
class StatusRecorder : public StatusLineApi {
public:
    void setStatusText(const QString& text) override { texts << text; }
    QStringList texts;
};

// The shared state with a status line, and a port on a fresh pseudo-terminal.
struct Link {
    SharedState state;
    StatusRecorder status;
    PtyPair pty;
    // Declared after pty, so it is destroyed before the pseudo-terminal it has open.
    CommControl port;

    Link() {
        state.StatusLine = &status;
        const QString path = pty.slavePath();
        // The resolver ignores the port number and returns the slave path for whichever number is
        // asked. The path is captured by value because the local variable ends with the
        // constructor.
        port.setDeviceResolver([path](int) { return path; });
    }
    void open() { port.setPortOpen(true); }
    // Returns once the bytes can be counted at the port, so a test need not race the terminal. The
    // count covers everything waiting, so bytes left from before would end the wait early. A
    // failed ASSERT leaves this function only, not the calling test.
    void deliver(const QByteArray& bytes) {
        pty.write(bytes);
        ASSERT_TRUE(testutil::waitFor([&] { return port.InBufferCount() >= bytes.size(); }));
    }
};

TEST(AddrToHex, TwoUppercaseDigits) {
    struct Case {
        std::uint8_t address;
        const char* text;
    } cases[] = {{0, "00"}, {10, "0A"}, {15, "0F"}, {16, "10"}, {171, "AB"}, {255, "FF"}};
    for (const auto& c : cases) {
        // Filled with x so that a digit left unwritten shows up. Small values need the leading
        // zero: 10 gives "0A", and 171 is 10 * 16 + 11, hence "AB".
        std::array<char, 2> pair{'x', 'x'};
        EXPECT_TRUE(rs485::AddrToHex(c.address, pair));
        EXPECT_EQ(pair[0], c.text[0]) << int(c.address);
        EXPECT_EQ(pair[1], c.text[1]) << int(c.address);
        EXPECT_EQ(rs485::AddrToHex(c.address), QString::fromLatin1(c.text));
    }
}

// A closed port is a quiet false, unlike the failing write further down, and the call must not
// open the port by itself.
TEST(SendVal, ClosedPortWritesNothingAndSaysNothing) {
    testutil::MessageLog log;
    Link l;
    EXPECT_FALSE(rs485::SendVal(l.state, QStringLiteral("#01SRAL?\r"), l.port));
    EXPECT_TRUE(l.pty.readAvailable().isEmpty());
    EXPECT_TRUE(log.messages.empty());
    EXPECT_FALSE(l.port.PortOpen());
}

TEST(SendVal, EmptiesTheBufferThenWrites) {
    // Stale bytes shorter and longer than one read of the buffer's size: all
    // of them go, or the reply would be read behind what is left.
    for (const int stale : {11, 100}) {
        testutil::MessageLog log;
        Link l;
        l.open();
        l.deliver(QByteArray(stale, 'x'));
        // With a size of 16, the 11 stale bytes fit one read, while 100 need seven: six take 96
        // and four bytes remain.
        l.port.setRxSize(16);  // as an exchange sets it for a short reply
        EXPECT_TRUE(rs485::SendVal(l.state, QStringLiteral("#0ASRAL?\r"), l.port));
        EXPECT_EQ(l.port.InBufferCount(), 0) << stale;
        EXPECT_EQ(l.pty.read(9), QByteArray("#0ASRAL?\r"));
        EXPECT_TRUE(log.messages.empty());
    }
}

TEST(SendVal, FailingWriteShowsOneMessage) {
    testutil::MessageLog log;
    Link l;
    l.open();
    // The port still counts as open on its own side, so the call gets past the open check and
    // fails in the write.
    l.pty.closeMaster();  // the device vanishes between the check and the write
    EXPECT_FALSE(rs485::SendVal(l.state, QStringLiteral("DATA?\r"), l.port));
    // ASSERT rather than EXPECT, because the next lines index the first message.
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_TRUE(log.messages[0].text.startsWith(QStringLiteral("SendVal error ")))
        << log.messages[0].text.toStdString();
    EXPECT_GT(log.messages[0].text.size(), QStringLiteral("SendVal error ").size());
}

// The expected length of 8 is a minimum: 7 bytes are no reply, 8 and 9 are one.
TEST(ReplyIsOK, CountDecidesAndBytesStayWaiting) {
    struct Case {
        int waiting;
        bool ok;
        const char* status;
    } cases[] = {{7, false, "No Reply"}, {8, true, "Reply OK"}, {9, true, "Reply OK"}};
    for (const auto& c : cases) {
        testutil::MessageLog log;
        Link l;
        l.open();
        const QByteArray reply = QByteArray("SN123456X").left(c.waiting);
        l.deliver(reply);
        EXPECT_EQ(rs485::ReplyIsOK(l.state, QStringLiteral("01"), 8, l.port), c.ok) << c.waiting;
        EXPECT_EQ(l.status.texts, QStringList{QString::fromLatin1(c.status)}) << c.waiting;
        EXPECT_EQ(l.port.InBufferCount(), c.waiting);
        // The complete reply must still be readable afterwards, so the check may count the bytes
        // but not take them.
        EXPECT_EQ(l.port.Input(), reply);
        EXPECT_TRUE(log.messages.empty());
    }
}

TEST(ReplyIsOK, ReplyArrivingDuringTheWaitCounts) {
    Link l;
    l.open();
    // The timer can fire only if ReplyIsOK lets events run while it waits. The ten bytes then
    // exceed the eight asked for.
    QTimer::singleShot(50, [&] { l.pty.write("SN12345678"); });
    EXPECT_TRUE(rs485::ReplyIsOK(l.state, QStringLiteral("01"), 8, l.port));
    EXPECT_EQ(l.status.texts, QStringList{QStringLiteral("Reply OK")});
}

// Each row has one reason to give up. In the first two, ten bytes are already waiting, so a count
// alone would report a good reply; the false result has to come from the flag.
TEST(ReplyIsOK, ClosingOrStoppedOrClosedPortReturnsAtOnceWithoutStatus) {
    struct Case {
        bool appClosing, scanStop, open;
    } cases[] = {{true, false, true}, {false, true, true}, {false, false, false}};
    for (const auto& c : cases) {
        Link l;
        if (c.open) {
            l.open();
            l.deliver("SN12345678");
        }
        l.state.AppClosing = c.appClosing;
        l.state.ScanStop = c.scanStop;
        EXPECT_FALSE(rs485::ReplyIsOK(l.state, QStringLiteral("01"), 8, l.port));
        EXPECT_TRUE(l.status.texts.isEmpty());
    }
}

// Builds a frame of filler with chosen end bytes. Size 0 returns early because there is no first
// or last byte to set, and the two fields are written only from 60 bytes up, as the second one
// covers 55 to 59.
QByteArray fullFrame(int size, std::uint8_t first, std::uint8_t last) {
    QByteArray b(size, 'x');
    if (size == 0) return b;
    b[0] = char(first);
    b[size - 1] = char(last);
    if (size >= 60) {
        b.replace(49, 5, "12345");
        b.replace(55, 5, "67890");
    }
    return b;
}

// With a fresh state only 73 bytes starting with 14 and ending with 13 pass. The first output
// takes the later field at 55, the second the one at 49. A refused frame leaves both outputs as
// they were and shows no message.
TEST(CutData, ChecksLengthAndEndsThenCutsFields) {
    struct Case {
        int size;
        std::uint8_t first, last;
        bool ok;
    } cases[] = {
        {72, 14, 13, false}, {74, 14, 13, false}, {73, 14, 13, true},
        {73, 14, 10, false}, {73, 0, 13, false},  {0, 0, 0, false},
    };
    for (const auto& c : cases) {
        testutil::MessageLog log;
        SharedState state;
        QString a = QStringLiteral("keep"), b = QStringLiteral("keep");
        EXPECT_EQ(rs485::CutData(state, fullFrame(c.size, c.first, c.last), a, b), c.ok) << c.size;
        EXPECT_EQ(a, c.ok ? QStringLiteral("67890") : QStringLiteral("keep"));
        EXPECT_EQ(b, c.ok ? QStringLiteral("12345") : QStringLiteral("keep"));
        EXPECT_TRUE(log.messages.empty());
    }
}

TEST(CutData, BytesBetweenTheEndsAreNotExamined) {
    SharedState state;
    QByteArray frame(73, '\0');
    frame[0] = 14;
    frame[72] = 13;
    // Index 50 is the second byte of the field at 49, so it must turn up as character 1 of the
    // second output.
    frame[50] = char(0xE9);
    QString a, b;
    ASSERT_TRUE(rs485::CutData(state, frame, a, b));
    EXPECT_EQ(b, QString::fromLatin1(frame.mid(49, 5)));
    EXPECT_EQ(b.at(1), QChar(0xE9));  // one character per byte
}

TEST(CutGroup, CutsOrReportsOnce) {
    testutil::MessageLog log;
    const QByteArray frame("0123456789");
    QString out;
    EXPECT_TRUE(rs485::CutGroup(frame, out, 2, 3));
    EXPECT_EQ(out, QStringLiteral("234"));
    // A start equal to the frame length is allowed with length 0, as 10 + 0 still fits in ten
    // bytes, and gives an empty text.
    EXPECT_TRUE(rs485::CutGroup(frame, out, 10, 0));
    EXPECT_EQ(out, QString());
    EXPECT_TRUE(log.messages.empty());

    out = QStringLiteral("keep");
    // 8 + 5 is 13, past the ten bytes, so the cut fails with one message and the output keeps its
    // old text.
    EXPECT_FALSE(rs485::CutGroup(frame, out, 8, 5));
    EXPECT_EQ(out, QStringLiteral("keep"));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_TRUE(log.messages[0].text.startsWith(QStringLiteral("CutGroup Error ")));
    EXPECT_GT(log.messages[0].text.size(), QStringLiteral("CutGroup Error ").size());
}

TEST(CutData, ShortFrameLengthSettingFailsInCutGroup) {
    testutil::MessageLog log;
    SharedState state;
    // The frame matches this length, so it passes the first checks. Neither field fits in 52 bytes
    // (49 + 5 = 54, 55 + 5 = 60), and the single message shows that the first failed cut ends the
    // work.
    state.FrameLen485 = 52;  // too short to hold the fields
    QString a, b;
    EXPECT_FALSE(rs485::CutData(state, fullFrame(52, 14, 13), a, b));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_TRUE(log.messages[0].text.startsWith(QStringLiteral("CutGroup Error ")));
}

// Counts how often the posted events are processed: it posts itself again
// each time, so every "let events run" delivers it exactly once.
class PassCounter : public QObject {
public:
    int runs = 0;
    bool stop = false;
    // The event queue takes ownership of the event, so it has to come from new and is not deleted
    // here.
    void arm() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++runs;
        if (!stop) arm();
        return true;
    }
};

// A total below the step, even 0, still gets one full pass, in contrast to Wait, which does
// nothing for 0.
TEST(SleepWait, ShortTotalRunsExactlyOnePass) {
    struct Case {
        std::int32_t total, step;
    } cases[] = {{5, 10}, {0, 1}};
    for (const auto& c : cases) {
        PassCounter counter;
        counter.arm();
        rs485::SleepWait(c.total, c.step);
        counter.stop = true;
        // One pass lets events run three times, then once more at the end; a
        // second pass would make it seven.
        EXPECT_GE(counter.runs, 4) << c.total;
        EXPECT_LT(counter.runs, 7) << c.total;
        QCoreApplication::removePostedEvents(&counter);
    }
}

TEST(Wait, LetsEventsRunOnlyWhenPumping) {
    {
        PassCounter counter;
        counter.arm();
        // Without pumping the posted event stays in the queue for the whole wait, so it has to be
        // removed afterwards.
        rs485::Wait(20, false);
        EXPECT_EQ(counter.runs, 0);
        counter.stop = true;
        QCoreApplication::removePostedEvents(&counter);
    }
    {
        PassCounter counter;
        counter.arm();
        rs485::Wait(20, true);
        // More than one run shows that events are let through repeatedly during the 20, not just
        // once.
        EXPECT_GT(counter.runs, 1);
        counter.stop = true;
        QCoreApplication::removePostedEvents(&counter);
    }
    {
        PassCounter counter;
        counter.arm();
        rs485::Wait(0, true);  // the test comes first
        EXPECT_EQ(counter.runs, 0);
        counter.stop = true;
        QCoreApplication::removePostedEvents(&counter);
    }
}

}  // namespace
