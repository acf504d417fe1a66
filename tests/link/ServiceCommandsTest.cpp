// The service buttons against the simulated analyzer over a pseudo-terminal:
// the bytes each one puts on the line, the port handling around it, and
// every reply case of the customer-ID exchanges.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/SharedState.h"
#include "engine/SimHost.h"
#include "link/ServiceCommands.h"
#include "link/orvex_cmnd.h"
#include "platform/CommControl.h"
#include "support/Helpers.h"

namespace {

class StatusRecorder : public StatusLineApi {
public:
    void setStatusText(const QString& text) override { texts << text; }
    QStringList texts;
};

// The customer-ID dialog and the windows around the buttons, as a test
// plays them: what the dialog shows, what the user does in it.
class FakeUi : public svc::ServiceUiApi, public svc::CustDialogApi {
public:
    // ServiceUiApi
    void askConcentration() override {
        // Notes the port as it is while the dialog would be open, before the answer is handed back
        // through CalibConc. An empty answer stands for a cancelled dialog: nothing is sent and no
        // transcript line is written.
        seenDuringDialog.push_back({port->PortOpen(), port->RxThreshold()});
        state->CalibConc = concentration;
    }
    svc::CustDialogApi& custDialog() override { return *this; }
    // Takes the command out of LastCommand as it logs it, so a press that sent nothing logs an
    // empty line, and a command left over from an earlier press would show up in the next line.
    void writeTranscriptLine() override {
        transcript << state->LastCommand;
        state->LastCommand.clear();
    }
    void takeReading(const QByteArray& bytes) override { readings << bytes; }

    // CustDialogApi
    void showForReading() override {
        form = "reading";
        id.clear();
        status = false;
    }
    // Plays the whole modal dialog: whileWriting runs before this returns, so a cmdSet_Click made
    // there is nested in the cmdCommands_Click that opened the form. Clearing status first makes
    // an ID that a test puts straight into id count as typed.
    void showForWriting() override {
        form = "writing";
        id.clear();
        newId.clear();
        status = false;
        seenDuringDialog.push_back({port->PortOpen(), port->RxThreshold()});
        if (whileWriting) whileWriting();
    }
    QString idText() const override { return id; }
    void setIdText(const QString& t) override {
        id = t;
        status = false;
    }
    // Marks the field as the program's own text; idIsStatus then tells it from an ID the user
    // typed, and Set must not send it. setIdText or a newly shown form lifts the mark.
    void setIdStatus(const QString& t) override {
        id = t;
        status = true;
        statuses << t;
    }
    bool idIsStatus() const override { return status; }
    void setNewIdText(const QString& t) override { newId = t; }

    // Both are borrowed from the Bench and must be set before the first press, since the dialog
    // methods above go through them.
    SharedState* state = nullptr;
    CommControl* port = nullptr;
    QString concentration;
    std::function<void()> whileWriting;  // the user's part in the writing form
    QString form, id, newId;
    bool status = false;
    QStringList statuses, transcript;
    QList<QByteArray> readings;
    std::vector<std::pair<bool, int>> seenDuringDialog;  // port open, threshold
};

// A simulated analyzer, a port on it and the buttons; short pauses so a
// table of cases stays quick (the lengths of the pauses are not what these
// tests look at).
struct Bench {
    explicit Bench(orvexsim::Options o = {}) : sim(std::move(o)) {
        // EXPECT and not ASSERT, because ASSERT returns from the function with a value, which a
        // constructor does not allow.
        EXPECT_TRUE(sim.start()) << sim.errorString().toStdString();
        path = sim.slavePath();
        // Reads path each time it is called, so a test can make the next open fail by changing
        // path. The lambda holds this, so a Bench has to stay where it was built.
        port.setDeviceResolver([this](int) { return path; });
        orvex::InitCommands(state);
        state.StatusLine = &status;
        ui.state = &state;
        ui.port = &port;
        svc::Timing t;
        // Replies may take 400 ms here: the 5 or 20 ms delay of a good one fits easily, the 900 ms
        // of the late cases does not.
        t.pauseMs = 100;
        t.custReplyMs = 400;
        t.dataReplyMs = 400;
        cmds = std::make_unique<svc::ServiceCommands>(state, port, ui, t);
    }

    // Everything the analyzer received since the last call, once exactly
    // `expected` has come (or the limit passed: then what did).
    QByteArray lineShows(const QByteArray& expected) {
        testutil::waitFor([&] { return sim.bytesReceived().size() >= expected.size(); }, 2000);
        const QByteArray got = sim.bytesReceived();
        sim.clearReceived();
        return got;
    }

    // Order matters: members are destroyed from the last up, so cmds goes before the port, state
    // and ui it works on, and the simulator, declared first, outlives the port connected to it.
    orvexsim::SimHost sim;
    QString path;
    CommControl port;
    SharedState state;
    StatusRecorder status;
    FakeUi ui;
    std::unique_ptr<svc::ServiceCommands> cmds;
};

// Options with a fault on one command word only; the others get normal answers. That lets a test
// spoil the read-back CUST? while the CUST write before it still succeeds.
orvexsim::Options withFault(const char* word, std::function<void(orvexsim::CommandFault&)> set) {
    orvexsim::Options o;
    o.replyDelayMs = 5;
    orvexsim::CommandFault f;
    set(f);
    o.commandFaults.insert(word, f);
    return o;
}

orvexsim::Options quick() {
    orvexsim::Options o;
    o.replyDelayMs = 5;
    return o;
}

}  // namespace

// Each row is one press on the same Bench, so a press that left bytes, a command or port settings
// behind would spoil the rows after it. An empty list means no transcript line, which differs from
// a list with one empty line: cancelling CALIBR logs nothing, while Ser. Number and a SET CUST
// closed without Set log an empty line.
TEST(ServiceButtons, EachButtonPutsItsBytesOnTheLine) {
    struct Case {
        const char* name;
        int index;
        QString concentration;  // what the user enters for CALIBR
        QString newId;          // what the user types for SET CUST ("" = closes at once)
        QByteArray bytes;
        QStringList transcript;
    };
    // An ID goes out as exactly 14 characters: ABC gets 11 blanks, the 20 letters A to T stop at
    // N. The CUST? after it reads the stored ID back and stays out of the transcript.
    const Case cases[] = {
        {"Ser. Number sends nothing", svc::SerNumber, "", "", "", {""}},
        {"ZERO", svc::Zero, "", "", "ZERO\r", {"ZERO\r"}},
        {"INITIAL", svc::Initial, "", "", "INIT\r", {"INIT\r"}},
        {"CALIBR", svc::Calibr, "25", "", "CALB 25\r", {"CALB 25\r"}},
        {"CALIBR with a decimal", svc::Calibr, "2.5", "", "CALB 2.5\r", {"CALB 2.5\r"}},
        {"CALIBR cancelled", svc::Calibr, "", "", "", {}},
        {"CUST", svc::Cust, "", "", "CUST?\r", {"CUST?\r"}},
        {"SET CUST", svc::SetCust, "", "ABC", "CUST ABC           \rCUST?\r", {"CUST ABC           \r"}},
        {"SET CUST, a long ID is cut",
         svc::SetCust,
         "",
         "ABCDEFGHIJKLMNOPQRST",
         "CUST ABCDEFGHIJKLMN\rCUST?\r",
         {"CUST ABCDEFGHIJKLMN\r"}},
        {"SET CUST closed without Set", svc::SetCust, "", "", "", {""}},
        {"DATA?", svc::Data, "", "", "DATA?\r", {"DATA?\r"}},
        {"CDAT?", svc::CDat, "", "", "CDAT?\r", {"CDAT?\r"}},
    };
    testutil::MessageLog log;
    Bench b(quick());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.ui.transcript.clear();
        b.ui.concentration = c.concentration;
        b.ui.whileWriting = [&] {
            if (c.newId.isEmpty()) return;
            b.ui.id = c.newId;
            b.cmds->cmdSet_Click(b.ui);
        };
        b.cmds->cmdCommands_Click(c.index);
        EXPECT_EQ(b.lineShows(c.bytes), c.bytes);
        EXPECT_EQ(b.ui.transcript, c.transcript);
        EXPECT_TRUE(b.state.LastCommand.isEmpty());
        EXPECT_FALSE(b.port.PortOpen());
        EXPECT_EQ(b.port.RxThreshold(), 0);
        EXPECT_EQ(b.port.RxSize(), 4096);
    }
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
    // What the analyzer made of them.
    EXPECT_EQ(b.sim.device(1).lastCalibration, "2.5");
    // The long ID is the last one written; the row after it closes the form without Set, so the
    // cut ID is still stored.
    EXPECT_EQ(b.sim.device(1).customerId, "ABCDEFGHIJKLMN");
}

TEST(ServiceButtons, APressPutsThePortBackAsItFoundIt) {
    testutil::MessageLog log;
    Bench b(quick());
    b.ui.concentration = "10";
    b.ui.whileWriting = [&] {
        b.ui.id = "X";
        b.cmds->cmdSet_Click(b.ui);
    };
    // Threshold 7 with an open port and 0 with a closed one: the two states differ in both
    // settings, so a press that puts back fixed values fails in one of them.
    for (bool open : {true, false}) {
        for (int i = 0; i < svc::ButtonCount; ++i) {
            SCOPED_TRACE(QString("index %1, port %2").arg(i).arg(open ? "open" : "closed").toStdString());
            b.port.setRxSize(4096);
            if (open) b.port.setPortOpen(true);
            b.port.setRxThreshold(open ? 7 : 0);
            // Filled by CALIBR and SET CUST only, the presses whose dialogs record the port; for
            // the other buttons the loop below has nothing to check.
            b.ui.seenDuringDialog.clear();
            b.cmds->cmdCommands_Click(i);
            EXPECT_EQ(b.port.PortOpen(), open);
            EXPECT_EQ(b.port.RxThreshold(), open ? 7 : 0);
            EXPECT_EQ(b.port.RxSize(), 4096);
            // While a dialog of the press waits for the user, the stream
            // goes on: the port is as the press found it.
            for (const auto& [portOpen, threshold] : b.ui.seenDuringDialog) {
                EXPECT_EQ(portOpen, open);
                EXPECT_EQ(threshold, open ? 7 : 0);
            }
            b.port.setPortOpen(false);
        }
    }
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}

TEST(ServiceButtons, CustReplyCases) {
    struct Case {
        const char* name;
        std::function<void(orvexsim::CommandFault&)> fault;
        QString shown;
        QStringList transcript;
    };
    const Case cases[] = {
        {"good", [](orvexsim::CommandFault&) {}, "CUSTOMER-00001", {"CUST?\r"}},
        {"silent", [](orvexsim::CommandFault& f) { f.silent = true; }, "Time Out", {}},
        {"late", [](orvexsim::CommandFault& f) { f.lateMs = 900; }, "Time Out", {}},
        {"short", [](orvexsim::CommandFault& f) { f.shortBy = 1; }, "Time Out", {}},
        // Only a reply of exactly its form counts.
        {"long", [](orvexsim::CommandFault& f) { f.longBy = 3; }, "Time Out", {}},
        {"garbled", [](orvexsim::CommandFault& f) { f.garble = true; }, "Time Out", {}},
    };
    testutil::MessageLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new analyzer and port for each row, so a late reply cannot run into the next one.
        Bench b(withFault("CUST?", c.fault));
        b.cmds->cmdCommands_Click(svc::Cust);
        EXPECT_EQ(b.ui.form, "reading");
        EXPECT_EQ(b.ui.id, c.shown);
        EXPECT_EQ(b.ui.transcript, c.transcript);
        EXPECT_EQ(b.lineShows("CUST?\r"), "CUST?\r");
        EXPECT_EQ(b.port.RxSize(), 4096);
        // A time-out leaves nothing behind for the next button to log.
        b.ui.transcript.clear();
        // Ser. Number sends nothing itself, so the empty line it logs proves that the timed-out
        // CUST? was taken out of LastCommand.
        b.cmds->cmdCommands_Click(svc::SerNumber);
        EXPECT_EQ(b.ui.transcript, QStringList{""});
    }
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}

// The fault sits on CUST? alone, so the write reaches the analyzer in every row and only the
// read-back fails. The device therefore ends with the padded ID and the transcript keeps its one
// line, even where the form says Time Out.
TEST(ServiceButtons, SetCustReplyCases) {
    struct Case {
        const char* name;
        std::function<void(orvexsim::CommandFault&)> fault;
        QString idShown, newIdShown;
    };
    const Case cases[] = {
        {"good", [](orvexsim::CommandFault&) {}, "ABC", "ABC           "},
        {"silent read-back", [](orvexsim::CommandFault& f) { f.silent = true; }, "Time Out", ""},
        {"late read-back", [](orvexsim::CommandFault& f) { f.lateMs = 900; }, "Time Out", ""},
        {"short read-back", [](orvexsim::CommandFault& f) { f.shortBy = 2; }, "Time Out", ""},
        {"long read-back", [](orvexsim::CommandFault& f) { f.longBy = 2; }, "Time Out", ""},
    };
    testutil::MessageLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(withFault("CUST?", c.fault));
        b.ui.whileWriting = [&] {
            b.ui.id = "ABC";
            b.cmds->cmdSet_Click(b.ui);
            EXPECT_EQ(b.ui.statuses.first(), "Wait...");
            EXPECT_EQ(b.ui.id, c.idShown);
            EXPECT_EQ(b.ui.newId, c.newIdShown);
            EXPECT_EQ(b.port.RxSize(), 4096);  // put back as soon as the read-back is over
            // "Time Out" is what the program said, not an ID: Set again sends nothing.
            if (b.ui.status) b.cmds->cmdSet_Click(b.ui);
        };
        b.cmds->cmdCommands_Click(svc::SetCust);
        // One write and one read-back, although the failing rows pressed Set twice.
        EXPECT_EQ(b.lineShows("CUST ABC           \rCUST?\r"), "CUST ABC           \rCUST?\r");
        EXPECT_EQ(b.ui.transcript, QStringList{"CUST ABC           \r"});
        EXPECT_EQ(b.sim.device(1).customerId, "ABC           ");
    }
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}

TEST(ServiceButtons, CustomerIdsStandOutOfARunningStream) {
    // The analyzer keeps streaming its readings while it answers; the ID is
    // what lies between them, not the first 14 bytes that came.
    testutil::MessageLog log;
    orvexsim::Options o = quick();
    o.rate = 300;
    o.streamAtStart = true;
    o.replyDelayMs = 20;
    Bench b(o);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        b.cmds->cmdCommands_Click(svc::Cust);
        EXPECT_EQ(b.ui.id, "CUSTOMER-00001");
    }
    b.ui.whileWriting = [&] {
        b.ui.id = "ABC";
        b.cmds->cmdSet_Click(b.ui);
    };
    b.cmds->cmdCommands_Click(svc::SetCust);
    EXPECT_EQ(b.ui.newId, "ABC           ");
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}

// An empty field and a status are passed over silently; a typed ID with a control character or one
// outside Latin-1 gets Bad Data. The CR row shows why: a command ends at its CR, so the ZERO
// behind it would go out as a command of its own.
TEST(ServiceButtons, SetCustSendsOnlyAnIdTheUserTyped) {
    struct Case {
        const char* name;
        QString typed;
        bool asStatus;
        QStringList messages;
    };
    const Case cases[] = {
        {"empty field", "", false, {}},
        {"a status in the field", "Time Out", true, {}},
        {"a CR in the ID", "AB\rZERO", false, {"Bad Data"}},
        {"a control character", QString("AB") + QChar(2), false, {"Bad Data"}},
        {"outside Latin-1", QString("AB") + QChar(0x0416), false, {"Bad Data"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::MessageLog log;
        Bench b(quick());
        b.ui.whileWriting = [&] {
            if (c.asStatus) b.ui.setIdStatus(c.typed);
            else b.ui.id = c.typed;
            b.cmds->cmdSet_Click(b.ui);
        };
        b.cmds->cmdCommands_Click(svc::SetCust);
        EXPECT_EQ(log.texts(), c.messages);
        // Nothing went out: a DATA? after it is the first thing on the line.
        b.cmds->cmdCommands_Click(svc::Data);
        EXPECT_EQ(b.lineShows("DATA?\r"), "DATA?\r");
        EXPECT_EQ(b.ui.transcript, (QStringList{"", "DATA?\r"}));
    }
}

TEST(ServiceButtons, DataHandsItsReadingToTheReceiver) {
    testutil::MessageLog log;
    Bench b(quick());
    b.cmds->cmdCommands_Click(svc::Data);
    ASSERT_EQ(b.ui.readings.size(), 1);
    EXPECT_EQ(b.ui.readings.first(), QByteArray("00023\n\r"));
    EXPECT_EQ(b.status.texts.last(), "Reply OK");

    // Without a reply the receiver gets nothing, yet the command is still logged, unlike a CUST?
    // that times out.
    Bench silent(withFault("DATA?", [](orvexsim::CommandFault& f) { f.silent = true; }));
    silent.cmds->cmdCommands_Click(svc::Data);
    EXPECT_TRUE(silent.ui.readings.isEmpty());
    EXPECT_EQ(silent.status.texts.last(), "No Reply");
    EXPECT_EQ(silent.ui.transcript, QStringList{"DATA?\r"});
    EXPECT_TRUE(log.messages.empty());
}

TEST(ServiceButtons, APortThatCannotOpenIsReportedAndPutBack) {
    testutil::MessageLog log;
    Bench b(quick());
    // The port is still closed, so the press itself has to open it and runs into the missing
    // device.
    b.path = "/nonexistent/tty";
    b.port.setRxThreshold(7);
    b.cmds->cmdCommands_Click(svc::Zero);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_TRUE(log.messages[0].text.startsWith("cmdCommands Error "));
    EXPECT_GT(log.messages[0].text.size(), QString("cmdCommands Error ").size());
    EXPECT_EQ(b.port.RxThreshold(), 7);
    EXPECT_EQ(b.port.RxSize(), 4096);
    EXPECT_TRUE(b.state.LastCommand.isEmpty());
    EXPECT_TRUE(b.ui.transcript.isEmpty());
}

TEST(ServiceButtons, ACustomerIdWriteThatFailsIsReportedAndPutBack) {
    testutil::MessageLog log;
    Bench b(quick());
    b.ui.whileWriting = [&] {
        b.ui.id = "ABC";
        b.path = "/nonexistent/tty";  // the adapter is pulled out before Set
        b.cmds->cmdSet_Click(b.ui);
        // Checked inside the dialog: Set has to put the receive size back itself, not leave it to
        // the press around it.
        EXPECT_EQ(b.port.RxSize(), 4096);
        EXPECT_EQ(b.ui.id, "ABC");  // the typed ID is still there to try again
        EXPECT_FALSE(b.ui.status);
        b.path = b.sim.slavePath();
    };
    b.cmds->cmdCommands_Click(svc::SetCust);
    ASSERT_GE(log.messages.size(), 1u);
    EXPECT_TRUE(log.messages[0].text.startsWith("cmdSet Error ")) << log.messages[0].text.toStdString();
    EXPECT_EQ(b.port.RxSize(), 4096);
    // The failed write is not logged as sent; the press ends with an empty line, as if the form
    // had been closed without Set.
    EXPECT_EQ(b.ui.transcript, QStringList{""});
}

// Replies cut short, too long or garbled while the stream runs around them:
// never filled up from the stream's digits, never cut out of them.
TEST(ServiceButtons, RepliesInARunningStreamCountOnlyWhenWhole) {
    struct Case {
        const char* name;
        std::function<void(orvexsim::CommandFault&)> fault;
        QString shown;
    };
    // With one byte missing, CUSTOMER-0000 followed by a reading such as 00023 would give 14 bytes
    // that look like an ID, CUSTOMER-00000. With one byte too many, the first 14 would look right.
    // Both must end in Time Out.
    const Case cases[] = {
        {"whole", [](orvexsim::CommandFault&) {}, "CUSTOMER-00001"},
        {"one byte short", [](orvexsim::CommandFault& f) { f.shortBy = 1; }, "Time Out"},
        {"two bytes short", [](orvexsim::CommandFault& f) { f.shortBy = 2; }, "Time Out"},
        {"one byte too many", [](orvexsim::CommandFault& f) { f.longBy = 1; }, "Time Out"},
        {"garbled", [](orvexsim::CommandFault& f) { f.garble = true; }, "Time Out"},
    };
    testutil::MessageLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvexsim::Options o = withFault("CUST?", c.fault);
        o.rate = 200;
        o.streamAtStart = true;
        o.replyDelayMs = 20;
        Bench b(o);
        for (int round = 0; round < 3; ++round) {
            b.cmds->cmdCommands_Click(svc::Cust);
            EXPECT_EQ(b.ui.id, c.shown) << "round " << round;
        }
        // The readings that came around the replies went on to the receiver.
        EXPECT_FALSE(b.ui.readings.isEmpty());
    }
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}

TEST(ServiceButtons, DataReplyForms) {
    struct Case {
        const char* name;
        std::function<void(orvexsim::CommandFault&)> fault;
        QString status;
        bool reading;
    };
    // The status shows what was refused, with control characters spelled out. A whole reading is
    // 00023, LF, CR: the short row lacks the CR, the long row reports just the two added bytes,
    // and none of the refused replies reaches the receiver.
    const Case cases[] = {
        {"whole", [](orvexsim::CommandFault&) {}, "Reply OK", true},
        {"silent", [](orvexsim::CommandFault& f) { f.silent = true; }, "No Reply", false},
        {"garbled", [](orvexsim::CommandFault& f) { f.garble = true; }, "Bad Reply: ?0023<LF><LF>", false},
        {"short", [](orvexsim::CommandFault& f) { f.shortBy = 1; }, "Bad Reply: 00023<LF>", false},
        {"long", [](orvexsim::CommandFault& f) { f.longBy = 2; }, "Bad Reply: ++", false},
    };
    testutil::MessageLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(withFault("DATA?", c.fault));
        b.cmds->cmdCommands_Click(svc::Data);
        EXPECT_EQ(b.status.texts.last(), c.status);
        EXPECT_EQ(b.ui.readings.size(), c.reading ? 1 : 0);
    }
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}

// The reply scanner alone: a table of what can stand around a reply.
TEST(ReplyScan, Table) {
    // Five digits, then two end characters; the second number is the code of the last one, 10 for
    // readings that end CR LF and 13 for LF CR.
    const svc::FrameLayout lf{5, 10}, cr{5, 13};
    // Index 10 is the eleventh byte, so the form needs at least 11 bytes, the length its rows ask
    // for.
    const auto zeroForm = [](const QByteArray& r) { return r.at(0) == 'A' && r.at(10) == '\r'; };
    struct Case {
        const char* name;
        svc::FrameLayout layout;
        QByteArray got;
        qsizetype length;
        bool zero;
        bool quiet;
        svc::ReplyState state;
        QByteArray reply;
        int frames;
    };
    using S = svc::ReplyState;
    // Readings are measured back from their end, five digits before CR LF, and what is left must
    // have the asked length. 12345678901200123 leaves 17 - 5 = 12 digits, too few for 14;
    // 1234567890123400123 leaves 19 - 5 = 14, a whole ID. An ID with nothing behind it stays
    // Waiting until the line is quiet, since another byte could still make it too long.
    const Case cases[] = {
        {"ID alone, line quiet", lf, "CUSTOMER-00001", 14, false, true, S::Whole, "CUSTOMER-00001", 0},
        {"ID alone, more may come", lf, "CUSTOMER-00001", 14, false, false, S::Waiting, "", 0},
        {"ID between frames", lf, "00001\r\nCUSTOMER-0000100002\r\n", 14, false, false, S::Whole, "CUSTOMER-00001", 1},
        {"ID cut short before a frame", lf, "CUSTOMER-000000002\r\n", 14, false, false, S::Malformed, "CUSTOMER-0000",
         0},
        {"digits ID cut short", lf, "12345678901200123\r\n", 14, false, false, S::Malformed, "123456789012", 0},
        {"ID ending in digits before a frame", lf, "1234567890123400123\r\n", 14, false, false, S::Whole,
         "12345678901234", 0},
        {"ID too long", lf, "CUSTOMER-00001+", 14, false, true, S::Malformed, "CUSTOMER-00001+", 0},
        {"tail of a frame first", lf, "23\r\nCUSTOMER-00001", 14, false, true, S::Whole, "CUSTOMER-00001", 0},
        {"only readings", lf, "00001\r\n00002\r\n", 14, false, true, S::Waiting, "", 2},
        {"zero reply, CR-marker stream", cr, "00001\n\rA0020 0153\r00002\n\r", 11, true, false, S::Whole,
         "A0020 0153\r", 1},
        {"zero reply cut short", lf, "A002000123\r\n", 11, true, false, S::Malformed, "A0020", 0},
        {"zero reply without its CR", lf, "A0020 0153\n", 11, true, true, S::Malformed, "A0020 0153\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const svc::ReplyScan r = svc::scanReply(
            c.got, c.layout, c.length, c.zero ? std::function<bool(const QByteArray&)>(zeroForm) : nullptr, c.quiet);
        EXPECT_EQ(r.state, c.state);
        if (c.state != S::Waiting) {
            EXPECT_EQ(r.reply, c.reply);
        }
        // Where a reply is found, only the readings ahead of it are counted: the row with an ID
        // between two readings expects 1.
        EXPECT_EQ(r.frames.size(), c.frames);
    }
}
