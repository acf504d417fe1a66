#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include "sim/SlaveFd.h"
#include "support/Helpers.h"

namespace {

// ctest hands the binary's path in ORVEX_SIM; a direct run finds it beside
// the test program.
QString simBinary() {
    const QString env = qEnvironmentVariable("ORVEX_SIM");
    if (!env.isEmpty()) return env;
    return QCoreApplication::applicationDirPath() + "/orvex-sim";
}

}  // namespace

TEST(SimBinary, HelpNamesEveryOption) {
    ASSERT_TRUE(QFileInfo(simBinary()).isExecutable()) << simBinary().toStdString();
    QProcess p;
    p.start(simBinary(), {"--help"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(p.readAllStandardOutput());
    const char* names[] = {"--type",   "orvex-014",     "velt-045m",     "--devices",   "--addresses", "--cust",
                           "--zero",   "--reply-delay", "--rate",        "max",         "--baud",      "--count",
                           "--stream", "--profile",     "steady",        "noise",       "plume",       "replay",
                           "--value",  "--noise",       "--seed",        "--period",    "--peak",      "--file",
                           "--fault",  "out-of-step",   "bad-marker",    "non-digit",   "burst",       "split",
                           "silence",  "vanish",        "--fault-every", "--split-gap", "--reappear",  "--link",
                           "--log",    "--help",        "frames sent"};
    for (const char* n : names) EXPECT_TRUE(help.contains(QLatin1String(n))) << "help does not mention " << n;
}

TEST(SimBinary, BadOptionFailsWithAMessage) {
    QProcess p;
    p.start(simBinary(), {"--rate", "fast"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).contains("--rate"));
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

TEST(SimBinary, PrintsThePathStreamsAndSummarises) {
    QProcess p;
    p.start(simBinary(), {"--type", "orvex-014", "--rate", "100", "--count", "4", "--value", "123"});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(testutil::waitFor([&] { return p.canReadLine(); }, 10000));
    const QString path = QString::fromLocal8Bit(p.readLine()).trimmed();
    ASSERT_TRUE(path.startsWith("/dev/")) << path.toStdString();

    SlaveFd line(path);
    ASSERT_TRUE(line.ok());
    ASSERT_TRUE(line.write("XDAT?\r"));
    EXPECT_EQ(line.read(28), QByteArray("00123\r\n").repeated(4));

    p.terminate();  // SIGTERM: a clean stop with the summary
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).contains("frames sent: 4"));
}
