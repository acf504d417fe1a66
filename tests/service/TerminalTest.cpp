// The finder's command terminal: what goes out on the line for a send, and
// what a reply tick shows, against the simulated analyzers and a line
// played by hand.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "FinderRig.h"
#include "engine/Protocol.h"
#include "service/CmdTerminal.h"
#include "service/FindRules.h"
#include "support/Pty.h"

using findertest::Rig;

namespace {

// A finder whose list holds the device at the address, chosen, without a scan.
void chooseListed(Rig& r, const QString& serial, std::uint8_t address) {
    // An existing finder is reused, so references to its terminal stay valid over repeated calls.
    // Each call appends an entry, which puts the new one at count() - 1.
    frmFind& f = r.finder ? *r.finder : r.makeFinder();
    r.st.sSN[address] = serial;
    f.cmbDevices()->addItem(findrules::deviceEntry(serial, address));
    f.cmbDevices()->setCurrentIndex(f.cmbDevices()->count() - 1);
    f.cmbDevices_Click();
}

// Sends the text as typed and waits for the reply tick.
QString sendAndTick(CmdTerminal& t, const QString& text) {
    t.cmbComand()->setEditText(text);
    t.cmdSend_Click();
    // The timer runs from the send to the reply tick, so once it is inactive the reply has been
    // taken. A silent device gives an empty string, not a failure.
    EXPECT_TRUE(testutil::waitFor([&] { return !t.tmr().isActive(); }, 3000)) << text.toStdString();
    return t.replyText();
}

// The line played by hand, a device at 10 chosen.
class TerminalOnHandLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(line.ok());
        r.usePath(line.slavePath());
        chooseListed(r, QStringLiteral("12345678"), 10);
    }
    Rig r;
    PtyPair line;
    // Makes the finder while the fixture is built, after r and before SetUp. chooseListed then
    // finds it and does not make a second one, which this reference would not follow.
    CmdTerminal& t = *r.makeFinder().terminal();
};

}  // namespace

TEST(Terminal, CommandListFollowsTheChosenDevice) {
    Rig r;
    chooseListed(r, QStringLiteral("AAAAAAAA"), 255);
    CmdTerminal& t = *r.finder->terminal();
    EXPECT_EQ(t.cmbComand()->count(), 14);
    // The address goes into each entry as two upper-case hex digits: 255 gives FF, and 11 below
    // gives 0B.
    for (int i = 0; i < 14; ++i) EXPECT_TRUE(t.cmbComand()->itemText(i).startsWith(QStringLiteral("#FF")));
    chooseListed(r, QStringLiteral("BBBBBBBB"), 3);
    EXPECT_EQ(t.cmbComand()->currentText(), QStringLiteral("#03SRAL?"));
    // The position in the list outlives a change of device: entry 9 is DATA?, and choosing address
    // 11 turns it into #0BDATA?.
    t.cmbComand()->setCurrentIndex(9);
    chooseListed(r, QStringLiteral("CCCCCCCC"), 11);
    EXPECT_EQ(t.cmbComand()->currentText(), QStringLiteral("#0BDATA?"));
}

TEST(Terminal, RepliesOfTheSimulatedAnalyzers) {
    Rig r;
    ASSERT_TRUE(r.startSim(findertest::lineOf({0, 2, 3})));
    chooseListed(r, QStringLiteral("AB123456"), 2);
    CmdTerminal& t = *r.finder->terminal();
    struct Case {
        const char* command;
        QByteArray reply;
    };
    // The order matters, as the analyzer keeps what earlier cases set: ALMH? answers 0080 before
    // the write and 0120 after it. CLBOFF undoes CLBON, which the check after the loop relies on.
    // Devices exist at 0, 2 and 3, so address 7 stays silent.
    const Case cases[] = {
        {"#02SRAL?", "AB123456XYZ\r"},
        {"#02F", "FW 2.14\r"},
        {"#02ALMH?", "ALMH 0080\r"},
        {"#02ALML?", "ALML 0050\r"},
        {"#02ALMH 0120", "ALMH 0120\r"},
        {"#02ALMH?", "ALMH 0120\r"},
        {"#02ALML ####", "ALML 0050\r"},  // the template unchanged does not take
        {"#02CLBON", "CLB ON\r"},
        {"#02CLBOFF", "CLB OFF\r"},
        {"#02AMB?", "A0000 0023\r"},
        {"#02ZERO", ""},
        {"#03SRAL?", "CD333333\r"},  // any address can be typed
        {"#07SRAL?", ""},            // nobody there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(sendAndTick(t, QString::fromLatin1(c.command)), QString::fromLatin1(c.reply));
        EXPECT_EQ(t.lblSend()->text(), QString::fromLatin1(c.command));
    }
    EXPECT_TRUE(r.sim->device(2).calibrationMode == false);
    EXPECT_EQ(r.sim->device(2).alarmHigh, 120);
    // The full-data frame is 73 valid bytes: shown, no message.
    const QString frame = sendAndTick(t, QStringLiteral("#02DATA?"));
    EXPECT_EQ(frame.size(), orvexsim::ProtocolCore::FullDataLength);
    EXPECT_EQ(frame.at(0), QChar(14));
    // replyText() keeps the raw byte 14, while the box shows 0x2400 + 14 = 0x240E, the Unicode
    // picture of that control character.
    EXPECT_TRUE(t.txtReply()->toPlainText().startsWith(QChar(0x240E)));  // the marker byte made visible
    EXPECT_TRUE(r.log.messages.empty()) << r.log.texts().join(QLatin1Char('|')).toStdString();
}

TEST(Terminal, OneBatchPerSendAndLateBytesStayWaiting) {
    Rig r;
    orvexsim::Options o = findertest::lineOf({0, 2});
    o.replyDelays[0] = 900;  // slower than the reply tick
    ASSERT_TRUE(r.startSim(o));
    chooseListed(r, QStringLiteral("SN000000"), 0);
    CmdTerminal& t = *r.finder->terminal();
    // The tick comes before the 900 ms are over and finds nothing. The terminal does not read
    // again on its own, so the 9 bytes, 8 of serial number and the CR, are still in the port's
    // buffer later.
    EXPECT_EQ(sendAndTick(t, QStringLiteral("#00SRAL?")), QString());
    EXPECT_TRUE(t.txtReply()->toPlainText().isEmpty());
    EXPECT_TRUE(testutil::waitFor([&] { return r.port.InBufferCount() >= 9; }, 3000));
    EXPECT_EQ(r.port.Input(), QByteArray("SN000000\r"));
}

TEST_F(TerminalOnHandLine, BytesOnTheLineAndBadData) {
    t.cmbComand()->setCurrentIndex(0);
    t.cmdSend_Click();
    EXPECT_EQ(line.read(9), QByteArray("#0ASRAL?\r"));
    EXPECT_EQ(t.lblSend()->text(), QStringLiteral("#0ASRAL?"));
    ASSERT_TRUE(testutil::waitFor([&] { return !t.tmr().isActive(); }));
    t.chkCR()->setChecked(false);
    t.cmdSend_Click();
    EXPECT_EQ(line.read(8, 500), QByteArray("#0ASRAL?"));
    // A further read that comes back empty shows that no CR followed the 8 characters.
    EXPECT_EQ(line.read(1, 300), QByteArray());
    ASSERT_TRUE(testutil::waitFor([&] { return !t.tmr().isActive(); }));
    // Back on, because the loop below takes 9 bytes per command off the line.
    t.chkCR()->setChecked(true);

    struct Case {
        const char* name;
        QByteArray reply;
        bool bad;
    };
    QByteArray valid(73, ' ');
    valid[0] = 14;
    valid[72] = 13;
    QByteArray wrongStart = valid;
    wrongStart[0] = 'X';
    QByteArray wrongEnd = valid;
    wrongEnd[72] = 10;
    // The length decides whether the frame rules apply: at exactly 73 bytes the first must be 14
    // and the last 13, or BAD DATA is reported. The replies of 20 and 74 bytes pass without a
    // message.
    const Case cases[] = {
        {"20 bytes", QByteArray(20, 'x'), false},
        {"valid frame", valid, false},
        {"73 bytes, wrong first byte", wrongStart, true},
        {"73 bytes, wrong last byte", wrongEnd, true},
        {"74 bytes", valid + 'x', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r.log.messages.clear();
        t.cmdSend_Click();
        line.read(9);
        // The reply has to arrive before the tick that the send started. A bad frame is reported
        // but still kept in full, as the size check shows.
        line.write(c.reply);
        ASSERT_TRUE(testutil::waitFor([&] { return !t.tmr().isActive(); }));
        EXPECT_EQ(t.replyText().size(), c.reply.size());
        EXPECT_EQ(r.log.texts(), c.bad ? QStringList{QStringLiteral("BAD DATA")} : QStringList{});
    }
}

TEST_F(TerminalOnHandLine, TypedTextGoesOutAsOneCommandOrNotAtAll) {
    struct Case {
        QString text;
        QByteArray sent;  // empty: refused
    };
    // There are two reasons to refuse: a control character, even at the very end or above 0x7F
    // like 0x85, and a character beyond Latin-1 such as 0x20AC. The 0xFC in the second case is
    // neither, so it goes out.
    const Case cases[] = {
        {QStringLiteral("#0ACALB 2.5"), "#0ACALB 2.5\r"},
        {QStringLiteral("#0AALMH \u00fc"), "#0AALMH \xfc\r"},  // Latin-1 goes out one byte per character
        {QStringLiteral("#0ASRAL?\r#0AZERO"), ""},
        {QStringLiteral("#0ASRAL?\n"), ""},
        {QStringLiteral("#0A\tF"), ""},
        {QStringLiteral("#0A\x01"), ""},
        {QStringLiteral("#0A\u0085"), ""},
        {QStringLiteral("#0ACALB \u20ac"), ""},
        {QStringLiteral("#0A\u0416"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        r.log.messages.clear();
        t.cmbComand()->setEditText(c.text);
        t.cmdSend_Click();
        if (c.sent.isEmpty()) {
            // A refusal is checked from three sides: one message, no running timer, and no byte on
            // the line within 100 ms.
            ASSERT_EQ(r.log.messages.size(), 1u);
            EXPECT_TRUE(r.log.messages[0].text.startsWith(QStringLiteral("The command was not sent")));
            EXPECT_FALSE(t.tmr().isActive());
            EXPECT_EQ(line.read(1, 100), QByteArray());
        } else {
            EXPECT_TRUE(r.log.messages.empty());
            EXPECT_EQ(line.read(c.sent.size()), c.sent);
            ASSERT_TRUE(testutil::waitFor([&] { return !t.tmr().isActive(); }));
        }
    }
}

TEST(Terminal, APortThatCannotOpenIsReported) {
    Rig r;
    r.usePath(QStringLiteral("/nonexistent/ttyNIVARO"));
    chooseListed(r, QStringLiteral("12345678"), 10);
    CmdTerminal& t = *r.finder->terminal();
    t.cmdSend_Click();
    ASSERT_EQ(r.log.messages.size(), 1u);
    EXPECT_TRUE(r.log.messages[0].text.startsWith(QStringLiteral("cmdSend Error ")));
    // Longer than the bare prefix, so some text about the failure must follow it.
    EXPECT_GT(r.log.messages[0].text.size(), QStringLiteral("cmdSend Error ").size());
    EXPECT_FALSE(t.tmr().isActive());
}
