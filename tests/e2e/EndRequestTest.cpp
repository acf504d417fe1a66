// The real program, asked to end by a signal while it records the
// simulated analyzer: it runs Exit. Its window is on a virtual X server,
// driven through the keyboard as a user would.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "engine/SimHost.h"
#include "support/Helpers.h"

namespace {

class RealProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return;
        xvfb = new QProcess;
        // -displayfd: the server picks a free display and says which.
        // -noreset: the server stays as it is when the program of a case
        // disconnects; a server that resets while another one starts up
        // beside it (a second test run on the machine) can lose its socket.
        xvfb->start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                     QStringLiteral("-noreset")});
        QByteArray out;
        testutil::waitFor(
            [&] {
                out += xvfb->readAllStandardOutput();
                return out.contains('\n') || xvfb->state() == QProcess::NotRunning;
            },
            10000);
        if (out.contains('\n')) display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    }
    static void TearDownTestSuite() {
        if (!xvfb) return;
        xvfb->terminate();
        xvfb->waitForFinished(5000);
        delete xvfb;
        xvfb = nullptr;
    }

    void SetUp() override {
        if (display.isEmpty()) GTEST_SKIP() << "needs Xvfb and xdotool";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("config")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data")));
        startAnalyzer(20);
    }
    void startAnalyzer(double rate) {
        if (sim) sim->stop();
        orvexsim::Options o;
        o.rate = rate;
        sim = std::make_unique<orvexsim::SimHost>(o);
        ASSERT_TRUE(sim->start()) << sim->errorString().toStdString();
        ASSERT_TRUE(testutil::writeBytes(dir.filePath(QStringLiteral("config/Meridax.ini")),
                                         "[COMPORTS]\nCOM2=" + sim->slavePath().toLocal8Bit() +
                                             "\n[Path]\nIniPathDat=" + dataDir().toLocal8Bit() + "\n"));
    }
    void TearDown() override {
        if (nivaro.state() != QProcess::NotRunning) {
            nivaro.kill();
            nivaro.waitForFinished(5000);
        }
        if (sim) sim->stop();
    }

    QString dataDir() const { return dir.filePath(QStringLiteral("data")); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        return env;
    }

    // Runs xdotool on the virtual display; its output.
    QString xdotool(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(5000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

    void keys(const char* key) const {
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QLatin1String(key)});
    }

    QByteArray dailyLog() const {
        const QStringList logs = QDir(dataDir()).entryList({QStringLiteral("*.txt")}, QDir::Files);
        return logs.size() == 1 ? testutil::readBytes(QDir(dataDir()).filePath(logs.front())) : QByteArray();
    }
    qint64 dataBytes() const {
        qint64 n = 0;
        for (const QFileInfo& f : QDir(dataDir()).entryInfoList({QStringLiteral("*.dat")}, QDir::Files)) n += f.size();
        return n;
    }

    // Starts the program, then File > Run Saving and Mode > Run through the
    // keyboard; true once the analyzer streams.
    bool startRecordingAndRun() {
        nivaro.setProcessEnvironment(environment());
        nivaro.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        nivaro.start(QCoreApplication::applicationDirPath() + QStringLiteral("/nivaro"), {});
        EXPECT_TRUE(nivaro.waitForStarted(5000));
        QString window;
        EXPECT_TRUE(testutil::waitFor(
            [&] {
                window = xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                                  QStringLiteral("Orvex CH4 - Monitoring")})
                             .section(QLatin1Char('\n'), 0, 0);
                return !window.isEmpty();
            },
            30000));  // a start-up on a loaded machine can take long
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        if (window.isEmpty()) return false;
        // File > Run Saving, then Mode > Run.
        EXPECT_TRUE(testutil::waitFor(
            [&] {
                if (dailyLog().startsWith("Start=")) return true;
                keys("alt+f");
                keys("r");
                return testutil::waitFor([&] { return dailyLog().startsWith("Start="); }, 1000);
            },
            15000));
        EXPECT_TRUE(testutil::waitFor(
            [&] {
                if (sim->streaming()) return true;
                keys("alt+m");
                keys("r");
                return testutil::waitFor([&] { return sim->streaming(); }, 1000);
            },
            15000));
        return sim->streaming() && dailyLog().startsWith("Start=");
    }
    qint64 records() const {
        qint64 n = 0;
        for (const QFileInfo& f : QDir(dataDir()).entryInfoList({QStringLiteral("*.dat")}, QDir::Files))
            n += testutil::readBytes(f.filePath()).count("\r\n");
        return n;
    }

    static inline QProcess* xvfb = nullptr;
    static inline QString display;
    QTemporaryDir dir;
    std::unique_ptr<orvexsim::SimHost> sim;
    QProcess nivaro;
};

TEST_F(RealProgram, ASignalToEndRunsExit) {
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        const int commandsBefore = static_cast<int>(sim->commandsReceived().size());
        ASSERT_TRUE(startRecordingAndRun());
        const qint64 before = dataBytes();
        ASSERT_TRUE(testutil::waitFor([&] { return dataBytes() >= before + 3 * 30; }, 10000));

        // Twice, as an impatient service manager or user would: Exit runs once.
        const auto pid = static_cast<pid_t>(nivaro.processId());
        ASSERT_EQ(::kill(pid, signalNumber), 0);
        ::kill(pid, signalNumber);
        ASSERT_TRUE(testutil::waitFor([&] { return nivaro.state() == QProcess::NotRunning; }, 10000));
        EXPECT_EQ(nivaro.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(nivaro.exitCode(), 0);
        const QList<QByteArray> commands = sim->commandsReceived().mid(commandsBefore);
        ASSERT_FALSE(commands.isEmpty());
        EXPECT_EQ(commands.last(), QByteArray("CDAT?"));
        EXPECT_FALSE(sim->streaming());
        const QByteArray log = dailyLog();
        const qsizetype stop = log.lastIndexOf("Stop-");
        ASSERT_GE(stop, 0) << log.constData();
        EXPECT_EQ(log.count("Stop-"), 1) << log.constData();
        EXPECT_EQ(log.count("Start="), 1) << log.constData();
        EXPECT_EQ(log.size() - stop, qsizetype(sizeof "Stop-hh:mm:ss\r\n\r\n" - 1)) << log.constData();
        EXPECT_TRUE(log.endsWith("\r\n\r\n"));

        // The next case starts from nothing.
        for (const QString& f : QDir(dataDir()).entryList(QDir::Files)) QFile::remove(QDir(dataDir()).filePath(f));
    }
}

// At 200 readings a second, the readings that reached the port before the
// analyzer took "CDAT?" are all processed and recorded before the files
// close: every frame the analyzer sent is a record.
TEST_F(RealProgram, ExitBySignalRecordsEveryReadingSent) {
    startAnalyzer(200);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(startRecordingAndRun());
        ASSERT_TRUE(testutil::waitFor([&] { return records() >= 200; }, 10000));
        ASSERT_EQ(::kill(static_cast<pid_t>(nivaro.processId()), SIGTERM), 0);
        ASSERT_TRUE(testutil::waitFor([&] { return nivaro.state() == QProcess::NotRunning; }, 10000));
        EXPECT_FALSE(sim->streaming());
        const qint64 sent = sim->framesSent();
        std::printf("exit run %d: readings sent %lld, recorded %lld\n", run, static_cast<long long>(sent),
                    static_cast<long long>(records()));
        EXPECT_EQ(records(), sent);
        for (const QString& f : QDir(dataDir()).entryList(QDir::Files)) QFile::remove(QDir(dataDir()).filePath(f));
        startAnalyzer(200);  // a fresh count of frames sent
    }
}

}  // namespace
