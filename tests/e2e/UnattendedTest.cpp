// The real program started as a station starts it (nivaro --run --record
// --config FILE) records by itself; a second one on the same device is
// refused with a message that names the first, which goes on undisturbed.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "engine/SimHost.h"
#include "support/Helpers.h"

namespace {

// Each test gets a temporary directory, a running simulator and a settings file that ties the two
// together. The processes are members so that TearDown() can end them even when an ASSERT leaves a
// test early.
class Unattended : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        orvexsim::Options o;
        o.rate = 20;
        // The simulator has to run before the settings file is written, because its slavePath()
        // becomes the COM2 entry.
        sim = std::make_unique<orvexsim::SimHost>(o);
        ASSERT_TRUE(sim->start()) << sim->errorString().toStdString();
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
        // Not the default settings file: the one the command line names.
        ASSERT_TRUE(testutil::writeBytes(ini(), "[COMPORTS]\nCOM2=" + sim->slavePath().toLocal8Bit() +
                                                    "\n[Path]\nIniPathDat=" + dataDir().toLocal8Bit() + "\n"));
    }
    // googletest calls this even when SetUp() stopped at a failed ASSERT, so sim may still be null
    // and neither process need have been started.
    void TearDown() override {
        for (QProcess* p : {&first, &second}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(5000);
        }
        if (sim) sim->stop();
    }

    QString ini() const { return dir.filePath(QStringLiteral("station.ini")); }
    QString dataDir() const { return dir.filePath(QStringLiteral("data")); }

    void start(QProcess& p, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Puts the default settings location inside the temporary directory, where the first test
        // checks that no default file appears.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home")));
        // Inherited rules could switch log categories on or off, and the first test checks for
        // both the presence and the absence of log lines.
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/nivaro"), args);
        ASSERT_TRUE(p.waitForStarted(5000));
    }

    // Returns the contents only when exactly one file matches. With no file yet, or with two, the
    // result is empty, so a polling caller counts 0 records and keeps waiting.
    QByteArray file(const char* pattern) const {
        const QStringList l = QDir(dataDir()).entryList({QLatin1String(pattern)}, QDir::Files);
        return l.size() == 1 ? testutil::readBytes(QDir(dataDir()).filePath(l.front())) : QByteArray();
    }

    QTemporaryDir dir;
    std::unique_ptr<orvexsim::SimHost> sim;
    QProcess first, second;
};

TEST_F(Unattended, RunRecordStartsRecordingAndASecondProgramIsRefused) {
    start(first, {QStringLiteral("--run"), QStringLiteral("--record"), QStringLiteral("--config"), ini(),
                  QStringLiteral("--verbose")});
    // Records come in without anyone pressing Run or Write.
    ASSERT_TRUE(testutil::waitFor([&] { return file("*.dat").count("\r\n") >= 3; }, 30000))
        << first.readAllStandardError().constData();
    EXPECT_TRUE(file("*.txt").startsWith("Start=")) << file("*.txt").constData();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("home/Meridax.ini"))));

    start(second, {QStringLiteral("--run"), QStringLiteral("--config"), ini()});
    const QString refused =
        sim->slavePath() + QStringLiteral(" is in use by Nivaro, process %1").arg(first.processId());
    QByteArray said;
    EXPECT_TRUE(testutil::waitFor(
        [&] {
            // Each read empties the process's buffer and the message may arrive in pieces, so the
            // pieces are joined before the search.
            said += second.readAllStandardError();
            return said.contains(refused.toLocal8Bit());
        },
        30000))
        << said.constData();

    // The second one, not verbose, wrote its refusal and nothing of the
    // ordinary course; the first one's trail has the port and the files.
    EXPECT_FALSE(said.contains("port 2 opened:")) << said.constData();
    EXPECT_FALSE(said.contains("data file opened:")) << said.constData();
    // On the passing path this is the first read of this process's error output, since the message
    // of the ASSERT above is evaluated only on failure. The trail therefore reaches back to the
    // start.
    const QByteArray trail = first.readAllStandardError();
    EXPECT_TRUE(trail.contains("nivaro.port: port 2 opened: " + sim->slavePath().toLocal8Bit())) << trail.constData();
    EXPECT_TRUE(trail.contains("nivaro.recording: data file opened: " + dataDir().toLocal8Bit())) << trail.constData();
    EXPECT_TRUE(trail.contains("nivaro.recording: daily log opened: ")) << trail.constData();

    // The first one goes on recording.
    const qsizetype records = file("*.dat").count("\r\n");
    // The starting count is taken after the refusal, so the three further records can't be ones
    // written before it.
    EXPECT_TRUE(testutil::waitFor([&] { return file("*.dat").count("\r\n") >= records + 3; }, 10000));
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    EXPECT_TRUE(second.waitForFinished(10000));
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    // The log is read only once the process has ended, because its Stop- entry is expected from
    // the shutdown that SIGTERM asks for.
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_TRUE(file("*.txt").contains("Stop-")) << file("*.txt").constData();
}

TEST_F(Unattended, BadOptionsAndNoDisplayAnswerOnTheTerminal) {
    // Status 2 goes with a bad option, 1 with a missing display and 0 with an answered request.
    // The last two cases show that help and version need no display.
    struct Case {
        QStringList args;
        bool noDisplay;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{QStringLiteral("--frobnicate")}, false, 2, "unknown option --frobnicate"},
        {{QStringLiteral("--config")}, false, 2, "--config needs a file name"},
        {{}, true, 1, "Nivaro needs a graphical display: DISPLAY is not set\n"},
        {{QStringLiteral("--run"), QStringLiteral("--record")}, true, 1, "DISPLAY is not set"},
        {{QStringLiteral("--help")}, true, 0, "--record"},
        {{QStringLiteral("--version")}, true, 0, "nivaro "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too, since an inherited value such as offscreen would let Qt start
        // without a display.
        if (c.noDisplay)
            for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(v));
        else env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/nivaro"), c.args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.status);
        const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
        EXPECT_TRUE(out.contains(c.says)) << out.constData();
        if (c.status == 1) {
            EXPECT_EQ(out.count('\n'), 1) << out.constData();
        }
    }
}

}  // namespace
