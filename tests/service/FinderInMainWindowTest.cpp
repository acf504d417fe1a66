// The finder inside the whole program: "Find" opens it and scans, Run
// creates it hidden and takes its buttons, Exit unloads it (also in the
// middle of a scan) and writes the per-component Y scales.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "FinderRig.h"
#include "core/SharedState.h"
#include "core/Startup.h"
#include "engine/SimHost.h"
#include "graph/frmOscil.h"
#include "platform/CommControl.h"
#include "platform/Profile.h"
#include "service/CmdTerminal.h"
#include "service/frmFind.h"
#include "support/FullDisk.h"
#include "support/Helpers.h"
#include "support/MainWindowStart.h"
#include "ui/MDIFrm.h"
#include "views/frmChart.h"
#include "views/frmData.h"
#include "views/frmFData.h"

namespace {

class FinderInProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        sim = std::make_unique<orvexsim::SimHost>(findertest::lineOf({0, 2, 3, 255}));
        ASSERT_TRUE(sim->start()) << sim->errorString().toStdString();
        ini = dir.filePath(QStringLiteral("Meridax.ini"));
        ASSERT_TRUE(testutil::writeBytes(ini, "[COMPORTS]\nCOM2=" + sim->slavePath().toLocal8Bit() +
                                                  "\n[Path]\nIniPathDat=" + dir.path().toLocal8Bit() + "\n"));
        st.IniFile = ini;
        w = testutil::startMainWindow(st);
    }
    void TearDown() override {
        testutil::exitMainWindow(w);
        if (sim) sim->stop();
    }
    QString scaleKey(int i) const {
        return profile::ReadIniValue(ini, QStringLiteral("SCALES"), QStringLiteral("SCALEY%1").arg(i));
    }

    QTemporaryDir dir;
    QString ini;
    SharedState st;
    std::unique_ptr<orvexsim::SimHost> sim;
    std::unique_ptr<MDIFrm> w;
    testutil::MessageLog log;
};

}  // namespace

TEST_F(FinderInProgram, FindOpensTheFinderOnTopAndScans) {
    EXPECT_EQ(w->finderIfCreated(), nullptr);
    QAction* find = w->action(QStringLiteral("Find"));
    QAction* menuFind = w->action(QStringLiteral("mnuFind"));
    ASSERT_TRUE(find && menuFind);
    EXPECT_TRUE(find->isEnabled());
    EXPECT_TRUE(menuFind->isEnabled());
    w->finder().setScanRange(0, 2);
    find->trigger();

    frmFind* f = w->finderIfCreated();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->isWindow());
    EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(f->cmbDevices()->count(), 2);
    EXPECT_EQ(f->cmbDevices()->currentText(), QStringLiteral("AB123456 at Addr=002"));
    const QString caption = QStringLiteral("AB123456 At Address=02 (Dec=2)");
    EXPECT_EQ(w->graphWindow()->windowTitle(), caption);
    EXPECT_EQ(w->graphWindow()->parentWidget()->windowTitle(), caption);
    EXPECT_EQ(w->digitalView()->frame()->windowTitle(), caption);
    EXPECT_EQ(w->tableView()->windowTitle(), caption);
    EXPECT_EQ(w->diagramView()->windowTitle(), caption);
    EXPECT_FALSE(w->tableView()->isVisible());  // created hidden, captioned for when it shows
    EXPECT_EQ(w->tableView()->Rows(), 1);       // the heading row only
    EXPECT_EQ(w->tableView()->TextMatrix(0, 3), QStringLiteral("Temper"));
    EXPECT_EQ(st.GraphWindows[2], w->graphWindow());
    EXPECT_EQ(w->statusText(), QStringLiteral("Reply OK"));

    // The terminal reaches the chosen device over the main port.
    CmdTerminal& t = *f->terminal();
    t.cmbComand()->setCurrentIndex(0);
    t.cmdSend()->click();
    ASSERT_TRUE(testutil::waitFor([&] { return !t.tmr().isActive(); }));
    EXPECT_EQ(t.replyText(), QStringLiteral("AB123456XYZ\r"));

    // "&Add" opens a further graph window in the document area; it cannot
    // be closed while the program runs.
    f->cmbDevicesA()->setCurrentIndex(0);
    f->cmdAdd()->click();
    auto* g = dynamic_cast<frmOscil*>(st.GraphWindows[0]);
    ASSERT_EQ(g, w->addGraphWindow());  // address 0 already has the additional window
    f->cmbDevices()->setCurrentIndex(0);
    emit f->cmbDevices()->activated(0);
    f->cmbDevicesA()->setCurrentIndex(1);
    f->cmdAdd()->click();
    auto* g2 = dynamic_cast<frmOscil*>(st.GraphWindows[2]);
    ASSERT_EQ(g2, w->graphWindow());  // the scan gave address 2 the main graph window
    EXPECT_EQ(w->graphWindow()->windowTitle(), QStringLiteral("SN000000 At Address=00 (Dec=0)"));

    // The close box leaves the finder as it is.
    EXPECT_FALSE(f->close());
    EXPECT_TRUE(f->isVisible());

    // The first Run takes the line: "Find" and the scan buttons go off.
    w->action(QStringLiteral("Run"))->trigger();
    EXPECT_FALSE(find->isEnabled());
    EXPECT_FALSE(menuFind->isEnabled());
    EXPECT_FALSE(f->cmdScanDev()->isEnabled());
    EXPECT_FALSE(f->cmdStop()->isEnabled());
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(FinderInProgram, AddOpensAGraphWindowForAnotherDevice) {
    w->finder().setScanRange(2, 3);
    w->mnuFind_Click();
    frmFind& f = w->finder();
    ASSERT_EQ(f.cmbDevices()->count(), 2);
    EXPECT_EQ(st.GraphWindows[3], w->graphWindow());
    f.cmbDevicesA()->setCurrentIndex(0);
    const auto before = w->documentArea()->findChildren<QMdiSubWindow*>().size();
    f.cmdAdd()->click();
    ASSERT_EQ(w->documentArea()->findChildren<QMdiSubWindow*>().size(), before + 1)
        << log.texts().join(QLatin1Char('|')).toStdString();
    auto* g = dynamic_cast<frmOscil*>(st.GraphWindows[2]);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g, w->graphWindow());
    EXPECT_TRUE(g->isVisible());
    EXPECT_EQ(g->windowTitle(), QStringLiteral("AB123456 At Address=02 (Dec=2)"));
    auto* sub = qobject_cast<QMdiSubWindow*>(g->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(sub->close());
    EXPECT_TRUE(sub->isVisible());
    // The stream receiver still feeds the main graph; the new one is the
    // finder's component marks' business.
    EXPECT_NE(g->engine().CompsToShow()[9], 0);
}

TEST_F(FinderInProgram, RunCreatesItHiddenAndExitWritesTheScales) {
    st.ScaleY[4] = 2500;
    w->action(QStringLiteral("Run"))->trigger();
    frmFind* f = w->finderIfCreated();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(f->cmdScanDev()->isEnabled());
    EXPECT_FALSE(f->cmdStop()->isEnabled());
    EXPECT_EQ(st.ExtraComponent, 9);
    EXPECT_NE(w->graphWindow()->engine().CompsToShow()[9], 0);
    EXPECT_TRUE(scaleKey(0).isEmpty());
    w->mnuExit_Click();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(scaleKey(i), i == 4 ? QStringLiteral("2500") : QStringLiteral("10000"));
    EXPECT_TRUE(testutil::readBytes(ini).contains("SCALEY4= 2500"));
}

// The scales that cannot be written at exit: the file stays as it was and
// the box says why.
TEST_F(FinderInProgram, ScalesThatCannotBeWrittenAtExitKeepTheFileAndSayWhy) {
    w->action(QStringLiteral("Run"))->trigger();
    ASSERT_NE(w->finderIfCreated(), nullptr);
    const QByteArray before = testutil::readBytes(ini);
    {
        const testutil::FileSizeLimit limit(before.size() / 2);
        w->mnuExit_Click();
    }
    EXPECT_EQ(testutil::readBytes(ini), before);
    EXPECT_EQ(log.texts(), QStringList{QStringLiteral("Save Config failed: File too large")});
}

TEST_F(FinderInProgram, WithoutTheFinderExitWritesNoScales) {
    w->mnuExit_Click();
    EXPECT_FALSE(testutil::readBytes(ini).contains("SCALEY"));
}

TEST_F(FinderInProgram, ExitDuringAScanIsSafe) {
    frmFind& f = w->finder();
    bool exited = false;
    QObject::connect(f.PBar(), &QProgressBar::valueChanged, &f, [&](int a) {
        if (a == 1 && !exited) {
            exited = true;
            QTimer::singleShot(20, w.get(), [&] { w->mnuExit_Click(); });
        }
    });
    w->mnuFind_Click();  // the whole line: Exit ends it
    EXPECT_TRUE(exited);
    EXPECT_TRUE(st.AppClosing);
    EXPECT_FALSE(f.scanning());
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(w->comm().PortOpen());
    EXPECT_LE(sim->commandsReceived().size(), 6);  // a few probes, then CDAT? of the Exit
    EXPECT_EQ(scaleKey(9), QStringLiteral("10000"));
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}
