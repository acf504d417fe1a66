// The service functions in the whole program: the eight buttons of the
// "Commands" panel, the zero commands of the toolbar and the F5 menu item,
// clicked on the real main window against the simulated analyzer.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "acquisition/Acquisition.h"
#include "acquisition/ZeroCorrection.h"
#include "core/SharedState.h"
#include "core/Startup.h"
#include "engine/SimHost.h"
#include "platform/Beep.h"
#include "platform/CommControl.h"
#include "recording/Recorder.h"
#include "service/ServiceController.h"
#include "support/Helpers.h"
#include "ui/MDIFrm.h"
#include "views/frmVal.h"

namespace {

// Each test drives a complete MDIFrm whose COM2 is the line of a simulated analyzer, with a
// temporary directory as the current one. The simulator has to start first, because its
// slavePath() goes into the ini file that the window then works from.
class MainWindowService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        savedCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        orvexsim::Options o;
        o.replyDelayMs = 5;
        o.rate = 20;
        // 153 counts tenths of a ppm: the reading shows as 15.3, the zero reply as 0153, and the
        // zero differences below start from it.
        o.profile.value = 153;
        sim = std::make_unique<orvexsim::SimHost>(o);
        ASSERT_TRUE(sim->start()) << sim->errorString().toStdString();
        QFile ini(dir.filePath(QStringLiteral("Meridax.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[COMPORTS]\nCOM2=" + sim->slavePath().toLocal8Bit() +
                  "\n[Path]\nIniPathDat=" + dir.path().toLocal8Bit() + "\n");
        ini.close();
        st.IniFile = ini.fileName();
        sound::setBeepHook([] {});
        w = std::make_unique<MDIFrm>(st);
        iniDef(st);
        st.NCOM = 2;
        w->comm().setCommPort(st.NCOM);
        w->startUp();
        w->service().commands().timing().pauseMs = 100;
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT in SetUp, so both pointers may be null. The
        // window exits first, while the other end of its line is still there.
        if (w) {
            w->mnuExit_Click();
            w.reset();
        }
        if (sim) sim->stop();
        sound::setBeepHook(nullptr);
        QDir::setCurrent(savedCwd);
    }

    QPushButton* button(int i) { return w->commandsPanel().cmdCommands[std::size_t(i)]; }

    // What the analyzer received since the last call, once `expected` has come.
    QByteArray lineShows(const QByteArray& expected) {
        // A timeout is not an error here; the caller's comparison then fails on what did arrive.
        // An empty expectation is met at once.
        testutil::waitFor([&] { return sim->bytesReceived().size() >= expected.size(); }, 2000);
        const QByteArray got = sim->bytesReceived();
        sim->clearReceived();
        return got;
    }

    // The user's part in the modal dialog the next click opens.
    static void inModalDialog(std::function<void(QWidget&)> user) {
        // Must be set up before the click, which does not return until the dialog closes; the zero
        // timer fires inside the dialog's own event loop. The function is captured by copy because
        // the parameter is gone by then.
        QTimer::singleShot(0, [user] {
            QWidget* d = QApplication::activeModalWidget();
            ASSERT_NE(d, nullptr);
            user(*d);
        });
    }

    QTemporaryDir dir;
    QString savedCwd;
    SharedState st;
    std::unique_ptr<orvexsim::SimHost> sim;
    std::unique_ptr<MDIFrm> w;
    testutil::MessageLog log;
};

}  // namespace

TEST_F(MainWindowService, EachButtonSendsItsCommandAndShowsItsResult) {
    // "DATA?" and "CDAT?" are disabled; their handlers still do their work.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(button(i)->isEnabled(), i < 6) << i;
    struct Case {
        int index;
        QByteArray bytes;
        std::function<void(QWidget&)> user;  // in the button's modal dialog
    };
    // The cases run in order on one analyzer, and the checks after the loop look at what cases 3,
    // 5 and 6 left. The comma typed in case 3 goes out as a point. In case 5 Set pads 8 characters
    // to 14 with spaces, sends them and reads the ID back before OK closes the dialog.
    const Case cases[] = {
        {0, "", nullptr},
        {1, "ZERO\r", nullptr},
        {2, "INIT\r", nullptr},
        {3, "CALB 2.5\r",
         [](QWidget& d) {
             QTest::keyClicks(d.findChild<QLineEdit*>("txtConc"), "2,5");
             d.findChild<QPushButton*>("cmdEnter")->click();
         }},
        {4, "CUST?\r", nullptr},
        {5, "CUST NIVARO-7      \rCUST?\r",
         [](QWidget& d) {
             QTest::keyClicks(d.findChild<QLineEdit*>("txtCUSTN"), "NIVARO-7");
             d.findChild<QPushButton*>("cmdSet")->click();
             EXPECT_EQ(d.findChild<QLineEdit*>("txtNewID")->text(), "NIVARO-7      ");
             d.findChild<QPushButton*>("cmdOK")->click();
         }},
        {6, "DATA?\r", nullptr},
        {7, "CDAT?\r", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        if (c.user) inModalDialog(c.user);
        // click() does nothing on a disabled button, so the last two cases go straight to the
        // handler.
        if (c.index < 6) button(c.index)->click();
        else w->cmdCommands_Click(c.index);
        EXPECT_EQ(lineShows(c.bytes), c.bytes);
        // No stream was running, so a command must not leave receive notifications on: either the
        // port is closed or its threshold is 0.
        EXPECT_FALSE(w->comm().PortOpen() && w->comm().RxThreshold() != 0);
    }
    // What the user saw: the ID read from the analyzer, the reading of DATA?.
    auto* cust = w->findChild<QWidget*>("frmCUST");
    ASSERT_NE(cust, nullptr);
    EXPECT_EQ(sim->device(1).customerId, "NIVARO-7      ");
    EXPECT_EQ(sim->device(1).lastCalibration, "2.5");
    EXPECT_EQ(w->valWindow()->valueText(), "15.3");
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}

TEST_F(MainWindowService, ReadingsGoOnWhileADialogWaitsForTyping) {
    w->mnuRun_Click();
    Acquisition& acq = w->acquisition();
    ASSERT_TRUE(testutil::waitFor([&] { return acq.readingsTaken() > 0; }));
    // While the dialog is open the user types; the stream is not stopped
    // for it: readings keep arriving (20 a second here).
    const auto waitForReadings = [&acq] {
        // Counted afresh at each call, so earlier readings do not satisfy it; 10 new ones take
        // about half a second.
        const qint64 before = acq.readingsTaken();
        EXPECT_TRUE(testutil::waitFor([&] { return acq.readingsTaken() >= before + 10; }, 3000));
    };
    inModalDialog([&](QWidget& d) {
        waitForReadings();
        QTest::keyClicks(d.findChild<QLineEdit*>("txtConc"), "25");
        d.findChild<QPushButton*>("cmdEnter")->click();
    });
    button(3)->click();
    // The expected text sets how many bytes to wait for, 6 + 8 = 14. Just the end is compared,
    // whatever the run sent before it.
    EXPECT_TRUE(lineShows("XDAT?\rCALB 25\r").endsWith("CALB 25\r"));
    inModalDialog([&](QWidget& d) {
        waitForReadings();
        QTest::keyClicks(d.findChild<QLineEdit*>("txtCUSTN"), "NIVARO-8");
        d.findChild<QPushButton*>("cmdSet")->click();
        EXPECT_EQ(d.findChild<QLineEdit*>("txtNewID")->text(), "NIVARO-8      ");
        // Set has talked to the analyzer by now, and the stream must go on though the dialog is
        // still open.
        waitForReadings();
        d.findChild<QPushButton*>("cmdOK")->click();
    });
    button(5)->click();
    EXPECT_EQ(sim->device(1).customerId, "NIVARO-8      ");
    // And on after the press.
    waitForReadings();
    EXPECT_EQ(w->comm().RxThreshold(), 7);
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}

TEST_F(MainWindowService, CustShowsTheIdInItsDialog) {
    button(4)->click();
    auto* cust = w->findChild<QWidget*>("frmCUST");
    ASSERT_NE(cust, nullptr);
    EXPECT_TRUE(cust->isVisible());
    EXPECT_EQ(cust->findChild<QLineEdit*>("txtCUSTN")->text(), "CUSTOMER-00001");
    // Here the ID can be seen but not edited, and the click returns with the dialog open, so
    // inModalDialog is not needed. A hidden form would make cmdSet count as invisible too, hence
    // the earlier check of the form itself.
    EXPECT_FALSE(cust->findChild<QLineEdit*>("txtCUSTN")->isEnabled());
    EXPECT_FALSE(cust->findChild<QPushButton*>("cmdSet")->isVisible());
}

TEST_F(MainWindowService, ZeroCommandsFromTheToolbarAndF5) {
    w->mnuRun_Click();
    w->recorder().startRecording();
    ASSERT_TRUE(testutil::waitFor([&] { return w->acquisition().readingsTaken() >= 2; }));
    sim->clearReceived();

    w->txtZ()->setText("30");
    w->action("Z")->trigger();
    // The typed 30 goes out as four digits. The reply carries the reading 0153, so ZCorr becomes
    // 153 - 30 = 123.
    EXPECT_EQ(lineShows("AMB 0030\r"), "AMB 0030\r");
    EXPECT_EQ(w->lblToZ()->text(), "0153");
    EXPECT_EQ(st.ZCorr, 123);
    EXPECT_EQ(w->txtZ()->property("backColor").toInt(), ZeroCorrection::LightGreen);
    EXPECT_EQ(w->txtZ()->palette().color(QPalette::Base), QColor(192, 255, 192));
    EXPECT_EQ(w->statusText(), "Send AMB 0030\r Reply A0030 0153\r");

    // Z0 asks for the zero value without changing it: the 0030 set above comes back into the box,
    // which takes another colour.
    w->action("Z0")->trigger();
    EXPECT_EQ(lineShows("AMB?\r"), "AMB?\r");
    EXPECT_EQ(w->txtZ()->text(), "0030");
    EXPECT_EQ(w->txtZ()->palette().color(QPalette::Base), QColor(255, 224, 192));

    QAction* f5 = w->action("mnu2ppmNow");
    ASSERT_NE(f5, nullptr);
    EXPECT_EQ(f5->shortcut(), QKeySequence(Qt::Key_F5));
    // trigger() bypasses the keyboard, hence the separate check of the shortcut. The command sets
    // 20, that is 2.0 ppm, and ZCorr moves to 153 - 20 = 133.
    f5->trigger();
    EXPECT_EQ(lineShows("AMB 0020\r"), "AMB 0020\r");
    EXPECT_EQ(w->txtZ()->text(), "20");
    EXPECT_EQ(st.ZCorr, 133);
    // The stream goes on, and its records now carry the new difference.
    const qint64 taken = w->acquisition().readingsTaken();
    ASSERT_TRUE(testutil::waitFor([&] { return w->acquisition().readingsTaken() >= taken + 2; }));
    const QByteArray file = testutil::readBytes(w->recorder().dataFileName());
    // Read while recording goes on. trimmed() takes off the line end, leaving the newest record's
    // last two fields to compare; field 4 is ZCorr padded to five digits.
    EXPECT_TRUE(file.trimmed().endsWith("\t00133\t3")) << file.right(80).constData();
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}
