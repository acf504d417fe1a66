/*
 * Feeds command bytes straight into a ProtocolCore, with no terminal in between, and compares the
 * replies, the recorded commands, the streaming state and the frames. Bytes go in through feed(),
 * whose result holds what that call produced, while stream frames are pulled one at a time with
 * nextFrame(). A half-received command, the customer text, the zero position and the frame count
 * stay in the core between calls, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include "engine/Protocol.h"

using namespace orvexsim;

namespace {

// Address 10 keeps the two notations apart: a command names it in hex, as #0A, while its serial
// and customer text show it in decimal, as OX000010.
Options twoDevices() {
    Options o;
    o.addresses = {1, 10};
    return o;
}

QByteArray allReplies(const ProtocolCore::FeedResult& r) {
    QByteArray out;
    for (const auto& x : r.replies) out += x.bytes;
    return out;
}

struct CommandCase {
    const char* name;
    QByteArray input;
    QByteArray reply;
    bool streaming;
};

}  // namespace

TEST(SimProtocol, CommandTable) {
    // The default reading is 23, sent as 00023 in a data frame and as 0023 after the zero position
    // in an AMB answer. Customer text comes back as 14 bytes: ABC gets 11 spaces, and the 20
    // letters A to T are cut after N. The CUST? answer has no line end.
    const CommandCase cases[] = {
        {"xdat starts", "XDAT?\r", "", true},
        {"lf ends a command too", "XDAT?\n", "", true},
        {"cdat stops", "XDAT?\rCDAT?\r", "", false},
        {"data sends one frame", "DATA?\r", "00023\n\r", false},
        {"serial of the first device", "SRAL?\r", "OX000001\r", false},
        {"crlf gives one answer", "SRAL?\r\n", "OX000001\r", false},
        {"cust query is 14 bytes", "CUST?\r", "CUSTOMER-00001", false},
        {"cust write pads", "CUST ABC\rCUST?\r", "ABC           ", false},
        {"cust write cuts", "CUST ABCDEFGHIJKLMNOPQRST\rCUST?\r", "ABCDEFGHIJKLMN", false},
        {"amb query", "AMB?\r", "A0000 0023\r", false},
        {"amb set answers", "AMB 0020\r", "A0020 0023\r", false},
        {"amb set then query", "AMB 20\rAMB?\r", "A0020 0023\rA0020 0023\r", false},
        {"amb bad value keeps", "AMB xx\r", "A0000 0023\r", false},
        {"addressed serial", "#0ASRAL?\r", "OX000010\r", false},
        {"lower-case hex address", "#0aSRAL?\r", "OX000010\r", false},
        {"addressed cust", "#0ACUST?\r", "CUSTOMER-00010", false},
        {"addressed amb only changes its device", "#0AAMB 0050\r#0AAMB?\rAMB?\r",
         "A0050 0023\rA0050 0023\rA0000 0023\r", false},
        {"address without device is silent", "#05SRAL?\r#05DATA?\r#05CUST?\r", "", false},
        {"bad address is silent", "#ZZSRAL?\r#1\r", "", false},
        {"taken without answer", "ZERO\rINIT\rCALB 25\r", "", false},
        {"unknown is silent", "FOO?\rALMH?\rxdat?\r", "", false},
        {"addressed xdat streams", "#01XDAT?\r", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new core per row keeps a CUST or AMB write from reaching the next row.
        ProtocolCore core(twoDevices());
        const auto r = core.feed(c.input, 0.0);
        EXPECT_EQ(allReplies(r), c.reply);
        EXPECT_EQ(core.streaming(), c.streaming);
    }
}

TEST(SimProtocol, RecordsCommandsWithoutTerminator) {
    ProtocolCore core(twoDevices());
    const auto r = core.feed("ZERO\r\nCALB 2.5\r#05SRAL?\r", 0.0);
    // A command for address 5, where there is no device, is recorded although it gets no answer,
    // and the \r\n pair leaves no empty entry.
    EXPECT_EQ(r.commands, (QList<QByteArray>{"ZERO", "CALB 2.5", "#05SRAL?"}));
    EXPECT_EQ(core.device(1)->lastCalibration, "2.5");
}

TEST(SimProtocol, CommandAcrossFeeds) {
    ProtocolCore core(twoDevices());
    const QByteArray cmd = "#0ASRAL?\r";
    QByteArray got;
    for (qsizetype i = 0; i < cmd.size(); ++i) {
        const auto r = core.feed(cmd.sliced(i, 1), 0.0);
        // The command is 9 bytes long: the first 8 feeds must stay silent, and the \r in the ninth
        // brings the answer.
        if (i + 1 < cmd.size()) {
            EXPECT_TRUE(r.replies.isEmpty()) << "answered early at byte " << i;
        }
        got += allReplies(r);
    }
    EXPECT_EQ(got, "OX000010\r");
}

TEST(SimProtocol, OverlongGarbageIsDroppedUpToTheTerminator) {
    ProtocolCore core(twoDevices());
    core.feed(QByteArray(1000, 'x'), 0.0);
    const auto r = core.feed("SRAL?\rSRAL?\r", 0.0);
    // The first SRAL? finishes the garbage line; the second is answered.
    EXPECT_EQ(allReplies(r), "OX000001\r");
}

TEST(SimProtocol, FullDataFrame) {
    Options o = twoDevices();
    o.profile.value = 1234;
    ProtocolCore core(o);
    const QByteArray f = allReplies(core.feed("#0ADATA?\r", 0.0));
    // Stops here on a wrong size, since at(72) below would be out of range.
    ASSERT_EQ(f.size(), 73);
    EXPECT_EQ(f.at(0), 14);
    EXPECT_EQ(f.at(72), 13);
    EXPECT_EQ(f.mid(55, 5), "01234");  // field A: the reading
    EXPECT_EQ(f.mid(49, 5), "00235");  // field B: the cell temperature
    for (int i = 1; i < 72; ++i) {
        const auto c = static_cast<unsigned char>(f.at(i));
        EXPECT_TRUE(c >= 32 && c < 127) << "byte " << i << " is " << int(c);
    }
    // A bare DATA? is a 7-byte frame, not the full-data frame.
    EXPECT_EQ(allReplies(core.feed("DATA?\r", 0.0)), "01234\n\r");
}

TEST(SimProtocol, StreamFrameLayout) {
    struct Case {
        DeviceType type;
        int reading;
        QByteArray frame;
    };
    // The types differ in the order of the two line-end bytes. Readings outside five digits are
    // clamped: 123456 becomes 99999 and -5 becomes 00000.
    const Case cases[] = {
        {DeviceType::Orvex014, 123, QByteArray("00123\r\n")},    {DeviceType::Velt045M, 123, QByteArray("00123\n\r")},
        {DeviceType::Velt045M, 0, QByteArray("00000\n\r")},      {DeviceType::Orvex014, 99999, QByteArray("99999\r\n")},
        {DeviceType::Orvex014, 123456, QByteArray("99999\r\n")}, {DeviceType::Velt045M, -5, QByteArray("00000\n\r")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        EXPECT_EQ(ProtocolCore::streamFrame(c.type, c.reading), c.frame);
    }
}

TEST(SimProtocol, FrameFaultsHitEveryNthFrame) {
    struct Case {
        const char* name;
        void (*set)(FaultOptions&);
        QByteArray faulty;
    };
    const Case cases[] = {
        {"non-digit", [](FaultOptions& f) { f.nonDigit = true; }, "0002A\r\n"},
        {"bad marker", [](FaultOptions& f) { f.badMarker = true; }, "00023\r\r"},
        {"out of step", [](FaultOptions& f) { f.outOfStep = true; }, "00023\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        o.type = DeviceType::Orvex014;
        // With every = 3 and seven calls, frames 3 and 6 carry the fault and the others must be
        // whole. The faults spoil the last digit, spoil the last byte, or leave out the \r so that
        // the frame has 6 bytes instead of 7.
        o.faults.every = 3;
        c.set(o.faults);
        ProtocolCore core(o);
        for (int i = 1; i <= 7; ++i) {
            const QByteArray f = core.nextFrame(0.0);
            EXPECT_EQ(f, i % 3 == 0 ? c.faulty : QByteArray("00023\r\n")) << "frame " << i;
        }
    }
}

TEST(SimProtocol, FrameLimitEndsTheStream) {
    Options o;
    o.count = 3;
    ProtocolCore core(o);
    core.feed("XDAT?\r", 0.0);
    ASSERT_TRUE(core.streaming());
    EXPECT_FALSE(core.nextFrame(0).isEmpty());
    EXPECT_FALSE(core.nextFrame(0).isEmpty());
    EXPECT_FALSE(core.nextFrame(0).isEmpty());
    // Streaming ends with the third frame itself, not at the next call. Once the limit is reached,
    // DATA? gets no answer and XDAT? cannot start the stream again.
    EXPECT_FALSE(core.streaming());
    EXPECT_TRUE(core.nextFrame(0).isEmpty());
    EXPECT_TRUE(core.feed("DATA?\r", 0.0).replies.isEmpty());
    core.feed("XDAT?\r", 0.0);
    EXPECT_FALSE(core.streaming());
    EXPECT_EQ(core.framesMade(), 3);
}

TEST(SimProtocol, ZeroReplyCarriesTheCurrentReading) {
    Options o;
    o.profile.kind = ProfileKind::Replay;
    o.profile.replay = {153, 40};
    o.zeroPosition = 20;
    ProtocolCore core(o);
    // Asking does not use up a replay value: 153 is reported here and is still the first frame
    // made below. The two frames then move the reading on to 40.
    EXPECT_EQ(allReplies(core.feed("AMB?\r", 0.0)), "A0020 0153\r");
    core.nextFrame(0.0);  // 153
    core.nextFrame(0.0);  // 40
    EXPECT_EQ(allReplies(core.feed("AMB?\r", 0.0)), "A0020 0040\r");
}
