// The real program, asked to end by a signal while it records the
// simulated analyzer: it runs Exit. Its window is on the virtual desktop,
// driven through the keyboard as a user would.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include <QDir>
#include <QFileInfo>

#include "desktop/DesktopSession.h"
#include "support/Helpers.h"

namespace {

QByteArray dailyLog(const desktop::Program& p) {
    const QDir dir(p.dataDir());
    const QStringList logs = dir.entryList({QStringLiteral("*.txt")}, QDir::Files);
    return logs.size() == 1 ? testutil::readBytes(dir.filePath(logs.front())) : QByteArray();
}

qint64 dataBytes(const desktop::Program& p) {
    qint64 n = 0;
    for (const QFileInfo& f : QDir(p.dataDir()).entryInfoList({QStringLiteral("*.dat")}, QDir::Files)) n += f.size();
    return n;
}

TEST(RealProgram, ASignalToEndRunsExit) {
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        desktop::Program nivaro;
        ASSERT_TRUE(nivaro.ready()) << nivaro.errorText().toStdString();
        ASSERT_TRUE(nivaro.start());
        // File > Run Saving, then Mode > Run; wait until records come in.
        const int commandsBefore = static_cast<int>(nivaro.sim().commandsReceived().size());
        ASSERT_TRUE(nivaro.menu(QStringLiteral("f"), QStringLiteral("r")));
        ASSERT_TRUE(testutil::waitFor([&] { return dailyLog(nivaro).startsWith("Start="); }, 10000));
        ASSERT_TRUE(nivaro.menu(QStringLiteral("m"), QStringLiteral("r")));
        ASSERT_TRUE(testutil::waitFor([&] { return nivaro.sim().streaming(); }, 10000));
        const qint64 before = dataBytes(nivaro);
        ASSERT_TRUE(testutil::waitFor([&] { return dataBytes(nivaro) >= before + 3 * 30; }, 10000));

        // Twice, as an impatient service manager or user would: Exit runs once.
        const auto pid = static_cast<pid_t>(nivaro.pid());
        ASSERT_EQ(::kill(pid, signalNumber), 0);
        ::kill(pid, signalNumber);
        ASSERT_TRUE(nivaro.waitForEnd(10000));
        EXPECT_EQ(nivaro.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(nivaro.process().exitCode(), 0);
        const QList<QByteArray> commands = nivaro.sim().commandsReceived().mid(commandsBefore);
        ASSERT_FALSE(commands.isEmpty());
        EXPECT_EQ(commands.last(), QByteArray("CDAT?"));
        EXPECT_FALSE(nivaro.sim().streaming());
        const QByteArray log = dailyLog(nivaro);
        const qsizetype stop = log.lastIndexOf("Stop-");
        ASSERT_GE(stop, 0) << log.constData();
        EXPECT_EQ(log.count("Stop-"), 1) << log.constData();
        EXPECT_EQ(log.count("Start="), 1) << log.constData();
        EXPECT_EQ(log.size() - stop, qsizetype(sizeof "Stop-hh:mm:ss\r\n\r\n" - 1)) << log.constData();
        EXPECT_TRUE(log.endsWith("\r\n\r\n"));
    }
}

qint64 records(const desktop::Program& p) {
    qint64 n = 0;
    for (const QFileInfo& f : QDir(p.dataDir()).entryInfoList({QStringLiteral("*.dat")}, QDir::Files))
        n += testutil::readBytes(f.filePath()).count("\r\n");
    return n;
}

// At 200 readings a second, the readings that reached the port before the
// analyzer took "CDAT?" are all processed and recorded before the files
// close: every frame the analyzer sent is a record.
TEST(RealProgram, ExitBySignalRecordsEveryReadingSent) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        desktop::Program nivaro(200);
        ASSERT_TRUE(nivaro.ready()) << nivaro.errorText().toStdString();
        ASSERT_TRUE(nivaro.start());
        ASSERT_TRUE(nivaro.menu(QStringLiteral("f"), QStringLiteral("r")));
        ASSERT_TRUE(testutil::waitFor([&] { return dailyLog(nivaro).startsWith("Start="); }, 10000));
        ASSERT_TRUE(nivaro.menu(QStringLiteral("m"), QStringLiteral("r")));
        ASSERT_TRUE(testutil::waitFor([&] { return records(nivaro) >= 200; }, 10000));
        ASSERT_EQ(::kill(static_cast<pid_t>(nivaro.pid()), SIGTERM), 0);
        ASSERT_TRUE(nivaro.waitForEnd(10000));
        EXPECT_FALSE(nivaro.sim().streaming());
        const qint64 sent = nivaro.sim().framesSent();
        std::printf("exit run %d: readings sent %lld, recorded %lld\n", run, static_cast<long long>(sent),
                    static_cast<long long>(records(nivaro)));
        EXPECT_EQ(records(nivaro), sent);
    }
}

}  // namespace
