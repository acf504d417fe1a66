// The simulated analyzer's per-command misbehaviour and its command log:
// what the service tests rely on to see every reply case and every byte.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "engine/Options.h"
#include "engine/Protocol.h"
#include "engine/SimHost.h"
#include "sim/SlaveFd.h"
#include "support/Helpers.h"

using namespace orvexsim;

namespace {

QStringList split(const char* line) { return QString::fromLatin1(line).split(' ', Qt::SkipEmptyParts); }

}  // namespace

TEST(SimMisbehave, OptionsAccepted) {
    Options o;
    QString err;
    ASSERT_EQ(parseCommandLine(split("--misbehave AMB?:short=3 --misbehave AMB:zero=30,late=700 "
                                     "--misbehave CUST?:silent --misbehave SRAL?:long,garble "
                                     "--log-commands /tmp/c.log"),
                               o, &err),
              ParseResult::Ok)
        << err.toStdString();
    EXPECT_EQ(o.commandFaults.value("AMB?").shortBy, 3);
    EXPECT_EQ(o.commandFaults.value("AMB").zero, 30);
    EXPECT_EQ(o.commandFaults.value("AMB").lateMs, 700);
    EXPECT_TRUE(o.commandFaults.value("CUST?").silent);
    EXPECT_EQ(o.commandFaults.value("SRAL?").longBy, 3);
    EXPECT_TRUE(o.commandFaults.value("SRAL?").garble);
    EXPECT_EQ(o.commandLogPath, "/tmp/c.log");
    EXPECT_TRUE(helpText().contains("--misbehave"));
    EXPECT_TRUE(helpText().contains("--log-commands"));
}

TEST(SimMisbehave, OptionsRejected) {
    for (const char* args :
         {"--misbehave AMB", "--misbehave :silent", "--misbehave AMB:", "--misbehave AMB:loud", "--misbehave AMB:late",
          "--misbehave AMB:zero=10000", "--misbehave AMB:silent=1", "--misbehave AMB:short=0", "--log-commands"}) {
        SCOPED_TRACE(args);
        Options o;
        QString err;
        EXPECT_EQ(parseCommandLine(split(args), o, &err), ParseResult::Error);
        EXPECT_FALSE(err.isEmpty());
    }
}

TEST(SimMisbehave, AnswersPerCommand) {
    struct Case {
        const char* name;
        QByteArray word;
        CommandFault fault;
        QByteArray input;
        QByteArray reply;
        int delayMs;
    };
    auto f = [](auto set) {
        CommandFault c;
        set(c);
        return c;
    };
    const Case cases[] = {
        {"silent query", "AMB?", f([](CommandFault& c) { c.silent = true; }), "AMB?\r", "", -1},
        {"silence touches only its command", "AMB?", f([](CommandFault& c) { c.silent = true; }), "AMB 0020\r",
         "A0020 0023\r", -1},
        {"short", "AMB?", f([](CommandFault& c) { c.shortBy = 4; }), "AMB?\r", "A0000 0", -1},
        {"long", "CUST?", f([](CommandFault& c) { c.longBy = 2; }), "CUST?\r", "CUSTOMER-00001++", -1},
        {"late", "CUST?", f([](CommandFault& c) { c.lateMs = 2500; }), "CUST?\r", "CUSTOMER-00001", 2500},
        {"garbled", "AMB", f([](CommandFault& c) { c.garble = true; }), "AMB 0020\r", "?0020 0023\n", -1},
        {"different zero", "AMB", f([](CommandFault& c) { c.zero = 30; }), "AMB 0020\r", "A0030 0023\r", -1},
        {"different zero on the query", "AMB?", f([](CommandFault& c) { c.zero = 7; }), "AMB?\r", "A0007 0023\r", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        o.commandFaults.insert(c.word, c.fault);
        ProtocolCore core(o);
        const auto r = core.feed(c.input, 0.0);
        QByteArray got;
        int delay = -1;
        for (const auto& x : r.replies) {
            got += x.bytes;
            delay = x.delayMs;
        }
        EXPECT_EQ(got, c.reply);
        if (!c.reply.isEmpty()) {
            EXPECT_EQ(delay, c.delayMs);
        }
    }
    // The stored zero position follows the command, whatever the answer says.
    Options o;
    o.commandFaults.insert("AMB", f([](CommandFault& c) { c.zero = 30; }));
    ProtocolCore core(o);
    core.feed("AMB 0020\r", 0.0);
    EXPECT_EQ(core.device(1)->zeroPosition, 20);
}

TEST(SimMisbehave, LogsEveryCommandWithItsTimeAndBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Options o;
    o.replyDelayMs = 0;
    o.commandLogPath = dir.filePath("commands.log");
    o.commandFaults.insert("AMB?", CommandFault{true, -1, 0, 0, false, -1});
    SimHost host(o);
    ASSERT_TRUE(host.start()) << host.errorString().toStdString();
    {
        SlaveFd line(host.slavePath());
        ASSERT_TRUE(line.write("ZERO\rCALB 2.5\r"));
        ASSERT_TRUE(line.write(QByteArray("CUST AB\x01") + "\xe9\rAMB?\r"));
        ASSERT_TRUE(testutil::waitFor([&] { return host.commandsReceived().size() == 4; }));
        EXPECT_EQ(host.bytesReceived(), QByteArray("ZERO\rCALB 2.5\rCUST AB\x01\xe9\rAMB?\r"));
    }
    host.stop();
    const QList<QByteArray> lines = testutil::readBytes(o.commandLogPath).split('\n');
    ASSERT_EQ(lines.size(), 5);  // four lines and the empty rest after the last newline
    const QByteArray expected[] = {"ZERO\\r", "CALB 2.5\\r", "CUST AB\\x01\\xE9\\r", "AMB?\\r"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // hh:mm:ss.zzz, the seconds since start, the bytes.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} +\\d+\\.\\d{3} "))
                        .match(QString::fromLatin1(lines[i]))
                        .hasMatch())
            << lines[i].constData();
        EXPECT_TRUE(lines[i].endsWith(" " + expected[i])) << lines[i].constData();
    }
    host.clearReceived();
    EXPECT_TRUE(host.bytesReceived().isEmpty());
}
