// Exit from each of its starts ends the same way: "CDAT?" on the line, the
// day's log closed with one "Stop-" line, every window gone.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "acquisition/Acquisition.h"
#include "core/SharedState.h"
#include "core/Startup.h"
#include "engine/SimHost.h"
#include "platform/CommControl.h"
#include "recording/Recorder.h"
#include "support/Helpers.h"
#include "ui/MDIFrm.h"
#include "views/frmVal.h"

namespace {

// The ways to start Exit. A new one needs a branch in the test, a name in startName and a place in
// the list of values at the end.
enum class Start { Menu, Toolbar, CloseBox, DesktopEnd };

class ExitFrom : public ::testing::TestWithParam<Start> {
protected:
    // The order matters: the simulator must run before its port path can go into the settings
    // file, and that file must exist before the window starts from it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        savedCwd = QDir::currentPath();
        orvexsim::Options o;
        o.rate = 100;
        sim = std::make_unique<orvexsim::SimHost>(o);
        ASSERT_TRUE(sim->start()) << sim->errorString().toStdString();
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        const QString ini = dir.filePath(QStringLiteral("Meridax.ini"));
        ASSERT_TRUE(testutil::writeBytes(
            ini, "[COMPORTS]\nCOM2=" + sim->slavePath().toLocal8Bit() +
                     "\n[Path]\nIniPathDat=" + dir.filePath(QStringLiteral("data")).toLocal8Bit() + "\n"));
        st.IniFile = ini;
        w = std::make_unique<MDIFrm>(st);
        iniDef(st);
        // Set after iniDef, so the test's choice is the one that stands. Port 2 is the COM2 entry
        // written above, which leads to the simulator.
        st.NCOM = 2;
        w->comm().setCommPort(st.NCOM);
        w->startUp();
    }
    void TearDown() override {
        // The window goes first, while the simulator, the shared state and the message log it may
        // still use exist. The checks below cover a SetUp that stopped early, with no simulator
        // made or no directory saved.
        w.reset();
        if (sim) sim->stop();
        if (!savedCwd.isEmpty()) QDir::setCurrent(savedCwd);
    }

    QTemporaryDir dir;
    QString savedCwd;
    SharedState st;
    std::unique_ptr<orvexsim::SimHost> sim;
    std::unique_ptr<MDIFrm> w;
    testutil::MessageLog log;
};

TEST_P(ExitFrom, StopsTheAnalyzerEndsTheRecordingOnceAndClosesEverything) {
    w->action(QStringLiteral("mnuRunSaving"))->trigger();
    ASSERT_TRUE(w->recorder().isRecording());
    // Taken as a full path while the recording is open, so the log can still be found after Exit
    // has ended it.
    const QString logFile = QDir::current().filePath(w->recorder().textFileName());
    w->action(QStringLiteral("mnuRun"))->trigger();
    // Waits for real readings, so that Exit has to interrupt a running measurement and not an idle
    // program.
    ASSERT_TRUE(testutil::waitFor([&] { return w->acquisition().readingsTaken() >= 3; }, 10000));

    switch (GetParam()) {
    case Start::Menu: w->action(QStringLiteral("mnuExit"))->trigger(); break;
    case Start::Toolbar: w->action(QStringLiteral("Exit"))->trigger(); break;
    case Start::CloseBox: EXPECT_TRUE(w->close()); break;
    case Start::DesktopEnd: {
        // What the desktop's end of the session delivers to the program.
        QEvent quit(QEvent::Quit);
        // Sent, not posted: the handler has finished when this returns, and the event can live on
        // the stack.
        QCoreApplication::sendEvent(qApp, &quit);
        break;
    }
    }
    // This and the recorder are checked without waiting, so both must be settled when the start
    // returns. The windows, the command and the stream get time, as the last two depend on the
    // other end of the line.
    EXPECT_TRUE(st.AppClosing);
    EXPECT_FALSE(w->recorder().isRecording());
    EXPECT_TRUE(testutil::waitFor([&] { return !w->isVisible() && !w->valWindow()->isVisible(); }));
    EXPECT_TRUE(testutil::waitFor([&] { return sim->commandsReceived().contains("CDAT?"); }));
    EXPECT_TRUE(testutil::waitFor([&] { return !sim->streaming(); }));

    // A second Exit, as the window's own close would start, changes nothing.
    w->mnuExit_Click();
    w->close();
    // Read only after the second Exit, so the count of one also proves that the repeat wrote no
    // further "Stop-" line.
    const QByteArray text = testutil::readBytes(logFile);
    EXPECT_EQ(text.count("Stop-"), 1) << text.constData();
    EXPECT_TRUE(text.endsWith("\r\n\r\n"));
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}

// Gives each case a readable suffix instead of a number, such as EveryStart/ExitFrom.<test>/Menu.
// GoogleTest requires these names to be unique.
std::string startName(const ::testing::TestParamInfo<Start>& i) {
    switch (i.param) {
    case Start::Menu: return "Menu";
    case Start::Toolbar: return "Toolbar";
    case Start::CloseBox: return "CloseBox";
    case Start::DesktopEnd: return "DesktopEnd";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(EveryStart, ExitFrom,
                         ::testing::Values(Start::Menu, Start::Toolbar, Start::CloseBox, Start::DesktopEnd), startName);

}  // namespace
