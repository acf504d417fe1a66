// Several simulated analyzers on one RS-485 line: their own serial texts and
// reply delays, mute devices, and the terminal's further commands.
#include <gtest/gtest.h>

#include "engine/Options.h"
#include "engine/Protocol.h"
#include "engine/SimHost.h"
#include "sim/SlaveFd.h"

using namespace orvexsim;

namespace {

Options line() {
    Options o;
    o.addresses = {0, 2, 7, 255};
    o.serials[2] = "AB123456XYZ";
    o.replyDelays[2] = 250;
    o.silent = {7};
    return o;
}

QByteArray allReplies(const ProtocolCore::FeedResult& r) {
    QByteArray out;
    for (const auto& x : r.replies) out += x.bytes;
    return out;
}

QStringList split(const char* args) { return QString::fromLatin1(args).split(' ', Qt::SkipEmptyParts); }

}  // namespace

TEST(SimMultiDrop, AddressedCommandTable) {
    struct Case {
        const char* input;
        QByteArray reply;
    };
    const Case cases[] = {
        {"#00SRAL?\r", "OX000000\r"},
        {"#02SRAL?\r", "AB123456XYZ\r"},
        {"#FFSRAL?\r", "OX000255\r"},
        {"#07SRAL?\r#07DATA?\r#07ALMH?\r", ""},  // mute
        {"#02ALMH?\r#02ALML?\r", "ALMH 0080\rALML 0050\r"},
        {"#02ALMH 120\r#02ALMH?\r#00ALMH?\r", "ALMH 0120\rALMH 0120\rALMH 0080\r"},
        {"#02ALML ####\r", "ALML 0050\r"},
        {"#02ALML 10000\r", "ALML 0050\r"},
        {"#02F\r", "FW 2.14\r"},
        {"#02CLBON\r#02CLBOFF\r", "CLB ON\rCLB OFF\r"},
        {"#02ZERO\r#02INIT\r#02CALB 25\r", ""},
        {"#02AMB?\r", "A0000 0023\r"},
        {"ALMH?\rF\rCLBON\r", ""},  // the terminal's commands are addressed ones
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ProtocolCore core(line());
        EXPECT_EQ(allReplies(core.feed(c.input, 0.0)), c.reply);
    }
    ProtocolCore core(line());
    const auto r = core.feed("#02CLBON\r#07SRAL?\r#00SRAL?\r", 0.0);
    EXPECT_EQ(r.commands, (QList<QByteArray>{"#02CLBON", "#07SRAL?", "#00SRAL?"}));
    EXPECT_TRUE(core.device(2)->calibrationMode);
    ASSERT_EQ(r.replies.size(), 2);
    EXPECT_EQ(r.replies[0].delayMs, 250);  // the device's own delay
    EXPECT_EQ(r.replies[1].delayMs, -1);   // the line's
}

TEST(SimMultiDrop, Options) {
    Options o;
    ASSERT_EQ(parseCommandLine(split("--serial 2=AB123456XYZ --addresses 0,2,255 --addr-delay 255=400 --silent 0"), o,
                               nullptr),
              ParseResult::Ok);
    EXPECT_EQ(o.serials.value(2), QByteArray("AB123456XYZ"));
    EXPECT_EQ(o.replyDelays.value(255), 400);
    EXPECT_EQ(o.silent, QList<int>{0});

    const char* rejected[] = {
        "--serial 3=X",                // no device at 3
        "--addresses 1,2 --silent 5",  // nor at 5
        "--addresses 1 --addr-delay 1=x",
        "--addresses 1 --addr-delay 1=20000",
        "--addresses 1 --serial 1=",
        "--addresses 1 --serial =AB",
        "--addresses 1 --serial 256=AB",
    };
    for (const char* args : rejected) {
        SCOPED_TRACE(args);
        Options bad;
        QString err;
        EXPECT_EQ(parseCommandLine(split(args), bad, &err), ParseResult::Error);
        EXPECT_FALSE(err.isEmpty());
    }
    for (const char* name : {"--serial", "--addr-delay", "--silent", "ALMH"})
        EXPECT_TRUE(helpText().contains(QLatin1String(name))) << name;
}

TEST(SimMultiDrop, EachDeviceAnswersAfterItsOwnDelay) {
    // The slow device's answer, asked first, comes after the quick one's.
    Options o = line();
    o.replyDelayMs = 10;
    SimHost host(o);
    ASSERT_TRUE(host.start()) << host.errorString().toStdString();
    SlaveFd fd(host.slavePath());
    ASSERT_TRUE(fd.ok());
    ASSERT_TRUE(fd.write("#02SRAL?\r#00SRAL?\r"));
    EXPECT_EQ(fd.read(9, 200), QByteArray("OX000000\r"));
    EXPECT_EQ(fd.read(12, 2000), QByteArray("AB123456XYZ\r"));
    // A mute device hears everything and says nothing.
    ASSERT_TRUE(fd.write("#07SRAL?\r"));
    EXPECT_EQ(fd.read(1, 400), QByteArray());
    EXPECT_TRUE(host.commandsReceived().contains("#07SRAL?"));
}
