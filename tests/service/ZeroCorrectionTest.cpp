// Zero correction against the simulated analyzer: the bytes of "AMB nnnn"
// and "AMB?", every reply case, and what the user sees of each (the two
// boxes, their colour, the status text, the messages, ZCorr).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "acquisition/ZeroCorrection.h"
#include "service/ServiceBench.h"

namespace {

constexpr std::int32_t Orange = ZeroCorrection::LightOrange;
constexpr std::int32_t Green = ZeroCorrection::LightGreen;
const QString SetFailed = QStringLiteral("Ошибка установки ZPos");
const QString NoData = QStringLiteral("Данные не получены");

using Fault = std::function<void(orvexsim::CommandFault&)>;

// An analyzer whose current value is 15.3 ppm and whose zero position is 5.0.
orvexsim::Options analyzer(const char* word, const Fault& fault, int replyDelayMs = 5) {
    orvexsim::Options o;
    o.replyDelayMs = replyDelayMs;
    o.profile.value = 153;
    o.zeroPosition = 50;
    if (fault) {
        orvexsim::CommandFault f;
        fault(f);
        o.commandFaults.insert(word, f);
    }
    return o;
}

struct Outcome {
    QString txtZ;
    std::int32_t color;
    QString lblToZ;
    std::int32_t zcorr;
    QString status;
    QStringList messages;
};

void expectSeen(const ServiceBench& b, const testutil::MessageLog& log, const Outcome& o) {
    EXPECT_EQ(b.txtZ.text(), o.txtZ);
    EXPECT_EQ(b.zColor(), o.color);
    EXPECT_EQ(b.lblToZ.text(), o.lblToZ);
    EXPECT_EQ(b.state.ZCorr, o.zcorr);
    EXPECT_EQ(b.status.last, o.status);
    EXPECT_EQ(log.texts(), o.messages);
}

}  // namespace

TEST(ZeroCorrection, SetZeroPositionReplyCases) {
    const QString sent = QStringLiteral("Send AMB 0020\r");
    struct Case {
        const char* name;
        Fault fault;
        int replyDelayMs;
        Outcome seen;
    };
    const Case cases[] = {
        {"good", nullptr, 5, {"20", Green, "0153", 133, sent + " Reply A0020 0153\r", {}}},
        {"a reply at once is not thrown away",
         nullptr,
         0,
         {"20", Green, "0153", 133, sent + " Reply A0020 0153\r", {}}},
        // Only a reply of exactly its form counts.
        {"long", [](orvexsim::CommandFault& f) { f.longBy = 3; }, 5, {"20", Orange, "?", 7, sent, {}}},
        {"silent", [](orvexsim::CommandFault& f) { f.silent = true; }, 5, {"20", Orange, "?", 7, sent, {}}},
        {"late", [](orvexsim::CommandFault& f) { f.lateMs = 800; }, 5, {"20", Orange, "?", 7, sent, {}}},
        {"short", [](orvexsim::CommandFault& f) { f.shortBy = 1; }, 5, {"20", Orange, "?", 7, sent, {}}},
        {"garbled", [](orvexsim::CommandFault& f) { f.garble = true; }, 5, {"20", Orange, "?", 7, sent, {}}},
        {"another zero",
         [](orvexsim::CommandFault& f) { f.zero = 30; },
         5,
         {"20", Orange, "0153", 7, sent + " Reply A0030 0153\r SEND <> REPLY", {SetFailed}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::MessageLog log;
        ServiceBench b(analyzer("AMB", c.fault, c.replyDelayMs));
        b.state.ZCorr = 7;
        b.port.setPortOpen(true);
        b.port.setRxThreshold(7);
        b.txtZ.setText("20");
        ASSERT_EQ(b.zColor(), Orange);
        b.controller->zeroCorrect();
        EXPECT_EQ(b.lineShows("AMB 0020\r"), "AMB 0020\r");
        expectSeen(b, log, c.seen);
        EXPECT_TRUE(b.port.PortOpen());
        EXPECT_EQ(b.port.RxThreshold(), 7);  // the stream goes on
        EXPECT_EQ(b.sim.device(1).zeroPosition, 20);
    }
}

TEST(ZeroCorrection, ReadZeroPositionReplyCases) {
    const QString sent = QStringLiteral("Send AMB?\r");
    struct Case {
        const char* name;
        Fault fault;
        Outcome seen;
    };
    // Before the query the box holds 20, confirmed (green).
    const Case cases[] = {
        {"good", nullptr, {"0050", Orange, "0153", 103, sent + " Reply A0050 0153\r", {}}},
        {"long", [](orvexsim::CommandFault& f) { f.longBy = 5; }, {"20", Green, "?", 7, sent, {NoData}}},
        {"another zero",
         [](orvexsim::CommandFault& f) { f.zero = 7; },
         {"0007", Orange, "0153", 146, sent + " Reply A0007 0153\r", {}}},
        {"silent", [](orvexsim::CommandFault& f) { f.silent = true; }, {"20", Green, "?", 7, sent, {NoData}}},
        {"late", [](orvexsim::CommandFault& f) { f.lateMs = 800; }, {"20", Green, "?", 7, sent, {NoData}}},
        {"short", [](orvexsim::CommandFault& f) { f.shortBy = 3; }, {"20", Green, "?", 7, sent, {NoData}}},
        {"garbled", [](orvexsim::CommandFault& f) { f.garble = true; }, {"20", Green, "?", 7, sent, {NoData}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::MessageLog log;
        ServiceBench b(analyzer("AMB?", c.fault));
        b.state.ZCorr = 7;
        b.txtZ.setText("20");
        b.controller->setZColor(Green);
        b.controller->zeroQuery();
        EXPECT_EQ(b.lineShows("AMB?\r"), "AMB?\r");
        expectSeen(b, log, c.seen);
        EXPECT_EQ(b.port.RxThreshold(), 0);
    }
}

TEST(ZeroCorrection, ReadingsThatCameBeforeTheReplyAreSkipped) {
    // A running stream puts readings on the line right before the reply;
    // the exchange takes the reply that follows them.
    testutil::MessageLog log;
    orvexsim::Options o = analyzer("", nullptr, 20);
    o.rate = 500;
    o.streamAtStart = true;
    ServiceBench b(o);
    b.port.setPortOpen(true);
    b.port.setRxThreshold(7);
    for (const char* z : {"20", "30", "40"}) {
        SCOPED_TRACE(z);
        b.state.ZCorr = 0;
        b.txtZ.setText(QString::fromLatin1(z));
        b.controller->zeroCorrect();
        EXPECT_EQ(b.state.ZCorr, 153 - QString::fromLatin1(z).toInt());
        EXPECT_EQ(b.zColor(), Green);
        b.controller->zeroQuery();
        EXPECT_EQ(b.txtZ.text(), QStringLiteral("00") + QString::fromLatin1(z));
    }
    EXPECT_EQ(b.port.RxThreshold(), 7);
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}

TEST(ZeroCorrection, AReplyCutShortInARunningStreamIsNotFilledFromIt) {
    // The stream's digits right after a short reply would make an "A" with
    // a CR ten bytes on; the reply is what stands between the frames.
    for (const int shortBy : {1, 4, 6}) {
        SCOPED_TRACE(shortBy);
        testutil::MessageLog log;
        orvexsim::Options o = analyzer(
            "AMB", [shortBy](orvexsim::CommandFault& f) { f.shortBy = shortBy; }, 20);
        o.rate = 300;
        o.streamAtStart = true;
        ServiceBench b(o);
        b.port.setPortOpen(true);
        b.port.setRxThreshold(7);
        b.state.ZCorr = 7;
        b.txtZ.setText("20");
        b.controller->zeroCorrect();
        EXPECT_EQ(b.state.ZCorr, 7);
        EXPECT_EQ(b.zColor(), Orange);
        EXPECT_EQ(b.lblToZ.text(), QStringLiteral("?"));
        EXPECT_EQ(b.port.RxThreshold(), 7);
    }
}

TEST(ZeroCorrection, TwoPpmNowSetsTwentyAndSendsIt) {
    testutil::MessageLog log;
    ServiceBench b(analyzer("", nullptr));
    b.port.setPortOpen(true);
    b.port.setRxThreshold(7);
    b.controller->mnu2ppmNow_Click();
    EXPECT_EQ(b.lineShows("AMB 0020\r"), "AMB 0020\r");
    expectSeen(b, log, {"20", Green, "0153", 133, "Send AMB 0020\r Reply A0020 0153\r", {}});
    EXPECT_EQ(b.port.RxThreshold(), 7);
}

TEST(ZeroCorrection, TheBoxTakesOneToFourDigits) {
    struct Case {
        const char* name;
        const char* typed;
        QString shown;
        QStringList messages;
    };
    const Case cases[] = {
        {"digits", "20", "20", {}},
        {"four digits", "9999", "9999", {}},
        {"a letter empties it", "2a", "", {"Bad Data"}},
        {"a fifth digit empties it", "12345", "", {"Bad Data"}},
        {"a sign is refused, the digit after it taken", "-5", "5", {"Bad Data"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::MessageLog log;
        ServiceBench b(analyzer("", nullptr));
        b.controller->setZColor(Green);
        b.txtZ.clear();
        log.messages.clear();
        QTest::keyClicks(&b.txtZ, QString::fromLatin1(c.typed));
        EXPECT_EQ(b.txtZ.text(), c.shown);
        EXPECT_EQ(b.zColor(), Orange);
        EXPECT_EQ(log.texts(), c.messages);
    }
    // A paste with a line break in it is refused the same way.
    testutil::MessageLog log;
    ServiceBench b(analyzer("", nullptr));
    b.txtZ.setText("20\rAMB 9999");
    EXPECT_EQ(b.txtZ.text(), "");
    EXPECT_EQ(log.texts(), QStringList{"Bad Data"});
}

TEST(ZeroCorrection, AnEmptyBoxSendsNothing) {
    testutil::MessageLog log;
    ServiceBench b(analyzer("", nullptr));
    b.txtZ.clear();
    b.state.ZCorr = 7;
    b.controller->zeroCorrect();
    EXPECT_EQ(log.texts(), QStringList{"Bad Data"});
    EXPECT_EQ(b.state.ZCorr, 7);
    b.controller->zeroQuery();  // the next thing on the line is the query
    EXPECT_EQ(b.lineShows("AMB?\r"), "AMB?\r");
}

TEST(ZeroCorrection, APortThatCannotOpenIsReported) {
    testutil::MessageLog log;
    ServiceBench b(analyzer("", nullptr));
    b.path = "/nonexistent/tty";
    b.txtZ.setText("20");
    b.controller->zeroCorrect();
    b.controller->zeroQuery();
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_TRUE(log.messages[0].text.startsWith("MakeZCorr Error ")) << log.messages[0].text.toStdString();
    EXPECT_TRUE(log.messages[1].text.startsWith("GetZParam Error ")) << log.messages[1].text.toStdString();
    EXPECT_EQ(b.state.ZCorr, 0);
}

TEST(ZeroCorrection, NotTakenInTheMiddleOfAServicePress) {
    // The calibration dialog lets events run: a zero command that comes
    // through then must not put its exchange into the press.
    testutil::MessageLog log;
    ServiceBench b(analyzer("", nullptr));
    b.txtZ.setText("20");
    QTimer::singleShot(0, [&] {
        b.controller->zeroCorrect();
        b.controller->zeroQuery();
        b.controller->mnu2ppmNow_Click();
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_NE(d, nullptr);
        d->findChild<QPushButton*>("cmdEnd")->click();
    });
    b.controller->cmdCommands_Click(svc::Calibr);
    EXPECT_EQ(b.lineShows(""), "");
    b.controller->zeroCorrect();  // after the press it is taken
    EXPECT_EQ(b.lineShows("AMB 0020\r"), "AMB 0020\r");
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}
