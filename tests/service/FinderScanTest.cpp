// The device finder's scan over a real pseudo-terminal, against the
// simulated analyzer playing several devices on one RS-485 line.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include "FinderRig.h"
#include "platform/Profile.h"
#include "platform/Twips.h"
#include "service/CmdTerminal.h"
#include "support/Pty.h"

using findertest::Rig;

namespace {

// What the status line last showed.
struct StatusLog : StatusLineApi {
    // Keeps every text in order, so a test can ask for one that was shown in passing as well as
    // for the last.
    QStringList texts;
    void setStatusText(const QString& t) override { texts << t; }
};

}  // namespace

// A full scan of addresses 0 to 4, with devices at 0, 2 and 3. The scan call returns only when the
// scan is over, so the results can be checked right after it. Each device found is chosen in turn,
// which is why captions and grid resets count three and the last one ends up selected.
TEST(FinderScan, ListsEveryDeviceThatAnswersAndChoosesTheLast) {
    Rig r;
    StatusLog status;
    // The shared state keeps a plain pointer to this local object, so the test takes it back at
    // its end: the rig was declared first and therefore outlives the log.
    r.st.StatusLine = &status;
    ASSERT_TRUE(r.startSim(findertest::lineOf()));
    frmFind& f = r.makeFinder();
    // Gives the main graph some points, so that the zero checked after the scan shows a clearing
    // and not a graph that was empty all along.
    for (int i = 0; i < 30; ++i) r.st.LastValueText = {QString::number(100 + i)}, r.mainGraph->SetNewPointA();
    ASSERT_GT(r.mainGraph->curPoint(), 0);

    r.scan(0, 4);
    // The times depend on the machine, so they are recorded and printed but not checked.
    RecordProperty("per_address", r.timings().toStdString());
    std::printf("[ measured ] probe time per address: %s\n", qPrintable(r.timings()));

    // Every address once, in order, as "#hhSRAL?".
    EXPECT_EQ(r.probes(), (QList<QByteArray>{"#00SRAL?", "#01SRAL?", "#02SRAL?", "#03SRAL?", "#04SRAL?"}));
    const QStringList expected{"SN000000 at Addr=000", "AB123456 at Addr=002", "CD333333 at Addr=003"};
    EXPECT_EQ(r.items(f.cmbDevices()), expected);
    EXPECT_EQ(r.items(f.cmbDevicesA()), expected);
    // Only the first eight characters of a longer answer are the serial number.
    EXPECT_EQ(r.st.sSN[2], QStringLiteral("AB123456"));
    EXPECT_TRUE(r.st.sSN[1].isEmpty());
    EXPECT_TRUE(r.st.sSN[4].isEmpty());
    // The last one found is the chosen one and owns the main graph window.
    EXPECT_EQ(f.SelectedDevice(), 3);
    EXPECT_EQ(f.SelectedDeviceADR(), QStringLiteral("03"));
    EXPECT_EQ(f.lblAddr()->text(), QStringLiteral("004"));  // where the scan stands
    EXPECT_EQ(f.cmbDevices()->currentText(), expected.last());
    EXPECT_EQ(f.cmbDevicesA()->currentText(), expected.last());
    // The main graph follows the chosen device to slot 3. Slot 0 keeps the additional window the
    // rig put there, although the device at 0 was chosen for a while.
    EXPECT_EQ(r.st.GraphWindows[3], r.mainGraph);
    EXPECT_EQ(r.st.GraphWindows[0], r.addGraph);
    const QString caption = QStringLiteral("CD333333 At Address=03 (Dec=3)");
    EXPECT_EQ(r.mainGraph->windowTitle(), caption);
    EXPECT_EQ(r.viewCaptions.last(), caption);
    EXPECT_EQ(r.viewCaptions.size(), 3);  // once per device listed
    EXPECT_EQ(r.gridResets, 3);
    EXPECT_EQ(r.mainGraph->curPoint(), 0);  // cleared for the new device
    EXPECT_EQ(f.terminal()->cmbComand()->count(), 14);
    EXPECT_EQ(f.terminal()->cmbComand()->currentText(), QStringLiteral("#03SRAL?"));
    EXPECT_FALSE(f.cmdScanDev()->isEnabled());  // until Stop
    EXPECT_EQ(f.PBar()->minimum(), 0);
    // The bar's range is the scan range, so its value is the address being probed. Other tests
    // rely on this to act at a given address.
    EXPECT_EQ(f.PBar()->maximum(), 4);
    EXPECT_TRUE(status.texts.contains(QStringLiteral("No Reply")));
    // Addresses 1 and 4 have no device; 4 comes last, so its missing reply is the final status.
    EXPECT_EQ(status.texts.last(), QStringLiteral("No Reply"));
    EXPECT_TRUE(r.log.messages.empty()) << r.log.texts().join(QLatin1Char('|')).toStdString();
    r.st.StatusLine = nullptr;
}

// After a scan that chose the device at 3, the choice moves to the one at 0. Selection, command
// list, captions, grid and graph must all follow, and then further graph windows are added.
TEST(FinderScan, ChoosingAnotherDeviceMovesEverythingToIt) {
    Rig r;
    ASSERT_TRUE(r.startSim(findertest::lineOf({0, 2, 3})));
    frmFind& f = r.makeFinder();
    r.scan(0, 3);
    ASSERT_EQ(f.cmbDevices()->count(), 3);
    // The position in the command list is what survives a change of device: index 9 is "#03DATA?"
    // now and must read "#00DATA?" after the list is rebuilt.
    f.terminal()->cmbComand()->setCurrentIndex(9);  // #03DATA?
    for (int i = 0; i < 10; ++i) r.st.LastValueText = {QStringLiteral("77")}, r.mainGraph->SetNewPointA();

    f.cmbDevices()->setCurrentIndex(0);
    // The index set by code raises no activated signal, so the user's choice is completed by hand.
    emit f.cmbDevices()->activated(0);
    EXPECT_EQ(f.SelectedDevice(), 0);
    EXPECT_EQ(f.SelectedDeviceADR(), QStringLiteral("00"));
    EXPECT_EQ(f.lblAddr()->text(), QStringLiteral("000"));
    EXPECT_EQ(f.terminal()->cmbComand()->currentText(), QStringLiteral("#00DATA?"));
    EXPECT_EQ(f.terminal()->cmbComand()->itemText(0), QStringLiteral("#00SRAL?"));
    EXPECT_EQ(r.mainGraph->windowTitle(), QStringLiteral("SN000000 At Address=00 (Dec=0)"));
    EXPECT_EQ(r.viewCaptions.last(), r.mainGraph->windowTitle());
    // Three resets from the devices the scan listed and one from this choice.
    EXPECT_EQ(r.gridResets, 4);
    EXPECT_EQ(r.mainGraph->curPoint(), 0);

    // A further graph window for the device at 2.
    f.cmbDevicesA()->setCurrentIndex(1);
    f.cmdAdd_Click();
    ASSERT_EQ(r.opened.size(), 1u);
    frmOscil* g = r.opened.front();
    EXPECT_EQ(r.st.GraphWindows[2], g);
    EXPECT_TRUE(r.st.GraphOpened[2]);
    EXPECT_TRUE(g->isVisible());
    EXPECT_EQ(g->windowTitle(), QStringLiteral("AB123456 At Address=02 (Dec=2)"));
    EXPECT_EQ(g->property("Tag").toString(), QStringLiteral("2"));
    const QWidget* mainFrame = r.mainGraph->parentWidget();
    // The new window's frame stands 600 twips to the right of and below the main graph's frame,
    // converted to pixels for each axis.
    EXPECT_EQ(g->parentWidget()->pos(), mainFrame->pos() + QPoint(twips::toPxX(600), twips::toPxY(600)));
    // Again: the same window is only shown.
    g->parentWidget()->hide();
    f.cmdAdd_Click();
    EXPECT_EQ(r.opened.size(), 1u);
    EXPECT_TRUE(g->isVisible());
    // The chosen device has the main graph window: nothing to add.
    f.cmbDevicesA()->setCurrentIndex(0);
    f.cmdAdd_Click();
    EXPECT_EQ(r.opened.size(), 1u);
    EXPECT_TRUE(r.log.messages.empty()) << r.log.texts().join(QLatin1Char('|')).toStdString();
}

TEST(FinderScan, ProbeBytesOnTheLine) {
    // The line played by hand: exactly "#hhSRAL?" CR per address, and a
    // device at 10 answering 12345678.
    Rig r;
    PtyPair line;
    ASSERT_TRUE(line.ok());
    r.usePath(line.slavePath());
    QByteArray seen;
    // The notifier fires only while events are processed. The test has one thread, so the reply
    // gets out because the scan lets events through while it waits.
    QSocketNotifier notifier(line.masterFd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        seen += line.readAvailable();
        // Bytes may arrive in pieces, so the test looks at the end of everything collected so far.
        // Address 10 is written 0A; the probe for 9 gets no answer.
        if (seen.endsWith("#0ASRAL?\r")) line.write("12345678\r");
    });
    frmFind& f = r.makeFinder();
    r.scan(9, 10);
    // Compares the whole traffic, so a repeated probe or a stray byte would fail too.
    EXPECT_EQ(seen, QByteArray("#09SRAL?\r#0ASRAL?\r"));
    EXPECT_EQ(r.items(f.cmbDevices()), QStringList{QStringLiteral("12345678 at Addr=010")});
    EXPECT_EQ(f.lblAddr()->text(), QStringLiteral("010"));
    EXPECT_EQ(f.SelectedDeviceADR(), QStringLiteral("0A"));
    EXPECT_EQ(r.viewCaptions.last(), QStringLiteral("12345678 At Address=0A (Dec=10)"));
}

// 255 is the largest value of the 8-bit address. A counter of that type would go from 255 back to
// 0, so the end of the range has to be recognised before the step.
TEST(FinderScan, EndsAfterAddress255) {
    Rig r;
    ASSERT_TRUE(r.startSim(findertest::lineOf({0, 255})));
    frmFind& f = r.makeFinder();
    r.scan(254, 255);
    EXPECT_EQ(r.probes(), (QList<QByteArray>{"#FESRAL?", "#FFSRAL?"}));
    EXPECT_EQ(r.items(f.cmbDevices()), QStringList{QStringLiteral("FF-LAST1 at Addr=255")});
    EXPECT_EQ(f.terminal()->cmbComand()->itemText(0), QStringLiteral("#FFSRAL?"));
    EXPECT_EQ(f.terminal()->cmbComand()->itemText(13), QStringLiteral("#FFAMB ####"));
    EXPECT_FALSE(f.scanning());
    // Nothing probed after it: no wrap to address 0.
    testutil::waitFor([] { return false; }, 100);
    // The wait above has a condition that is never true, so it just lets events run for 100 ms,
    // time in which a further probe would show up.
    EXPECT_EQ(r.probes().size(), 2);
}

// Stop is clicked from a timer while the scan call is still running, as a user would do it. The
// devices found up to then stay listed and the last of them stays selected.
TEST(FinderScan, StopEndsTheScanAtOnceAndKeepsWhatWasFound) {
    Rig r;
    ASSERT_TRUE(r.startSim(findertest::lineOf({0, 2, 255})));
    frmFind& f = r.makeFinder();
    // Negative means not pressed yet. It also keeps the click from being scheduled again once it
    // has happened.
    qint64 stoppedAt = -1;
    QObject::connect(f.PBar(), &QProgressBar::valueChanged, [&](int a) {
        if (a == 3 && stoppedAt < 0) {
            // The user's click, while the scan runs.
            QTimer::singleShot(50, &f, [&] {
                stoppedAt = r.clock.elapsed();
                f.cmdStop()->click();
            });
        }
    });
    r.scan(0, 255);
    const qint64 tail = r.clock.elapsed() - stoppedAt;
    std::printf("[ measured ] scan ended %lld ms after Stop\n", static_cast<long long>(tail));
    RecordProperty("stop_to_end_ms", static_cast<int>(tail));
    // Proves that the click took place; without it the tail computed above would mean nothing.
    ASSERT_GE(stoppedAt, 0);
    EXPECT_TRUE(r.st.ScanStop);
    EXPECT_FALSE(f.scanning());
    // Addresses 0 to 3 make four probes at most.
    EXPECT_LE(r.probes().size(), 4);  // never went on past the address it stood at
    EXPECT_EQ(r.items(f.cmbDevices()),
              (QStringList{QStringLiteral("SN000000 at Addr=000"), QStringLiteral("AB123456 at Addr=002")}));
    // Unlike a scan that runs to its end with devices found, a stopped one leaves the button ready
    // for the next scan.
    EXPECT_TRUE(f.cmdScanDev()->isEnabled());
    EXPECT_EQ(f.SelectedDevice(), 2);
    EXPECT_TRUE(r.log.messages.empty()) << r.log.texts().join(QLatin1Char('|')).toStdString();
}

TEST(FinderScan, NothingFoundSaysSoAndEnablesTheButton) {
    Rig r;
    // The only device is at 200, outside the scanned range. It would answer "#C8SRAL?", 200 being
    // C8 in hex, so the terminal check below does not rest on a silent line.
    ASSERT_TRUE(r.startSim(findertest::lineOf({200})));
    frmFind& f = r.makeFinder();
    r.scan(0, 1);
    EXPECT_EQ(r.log.texts(), QStringList{QStringLiteral("No Devices Found")});
    EXPECT_EQ(f.cmbDevices()->count(), 0);
    EXPECT_EQ(f.terminal()->cmbComand()->count(), 0);
    EXPECT_TRUE(f.cmdScanDev()->isEnabled());
    EXPECT_EQ(r.st.GraphWindows[0], r.addGraph);
    // With no device listed the terminal sends nothing.
    f.terminal()->cmbComand()->setEditText(QStringLiteral("#C8SRAL?"));
    f.terminal()->cmdSend_Click();
    EXPECT_FALSE(f.terminal()->tmr().isActive());
    testutil::waitFor([] { return false; }, 100);
    // Looks at what the simulator received, since an inactive timer alone would not show that
    // nothing went out.
    EXPECT_FALSE(r.sim->commandsReceived().contains("#C8SRAL?"));
}

TEST(FinderScan, PortThatCannotOpenIsReportedWithItsNumber) {
    Rig r;
    // usePath also sets the port number to 2, the number the message has to name.
    r.usePath(QStringLiteral("/nonexistent/ttyNIVARO"));
    frmFind& f = r.makeFinder();
    r.scan(0, 255);
    // Two messages for a range of 256 addresses: the scan gives up at the first failure to open
    // instead of reporting it for every address.
    ASSERT_EQ(r.log.messages.size(), 2u);
    EXPECT_TRUE(r.log.messages[0].text.endsWith(QStringLiteral("\nPort Number =2")))
        << r.log.messages[0].text.toStdString();
    // Something must stand before the port number, namely the reason for the failure.
    EXPECT_GT(r.log.messages[0].text.size(), QStringLiteral("\nPort Number =2").size());
    EXPECT_EQ(r.log.messages[1].text, QStringLiteral("No Devices Found"));
    EXPECT_TRUE(f.cmdScanDev()->isEnabled());
}

// Both attempts are made from the progress bar's signal, that is, from inside the running scan. A
// second scan or a terminal command let through would show up as extra probes on the line.
TEST(FinderScan, OneScanAtATimeAndTheTerminalWaitsForIt) {
    Rig r;
    ASSERT_TRUE(r.startSim(findertest::lineOf({0, 2})));
    frmFind& f = r.makeFinder();
    int again = 0;
    bool sendEnabled = true;
    QObject::connect(f.PBar(), &QProgressBar::valueChanged, [&](int a) {
        if (a == 1 && again == 0) {
            ++again;
            f.cmdScanDev_Click();  // "&Find" calls it even while the button is disabled
            // A reply to the terminal now would be taken for a device at 1.
            sendEnabled = f.terminal()->cmdSend()->isEnabled();
            f.terminal()->cmbComand()->setEditText(QStringLiteral("#00SRAL?"));
            // Called directly, so the handler itself has to refuse during a scan and not only the
            // disabled button. Had it sent, "#00SRAL?" would be received twice.
            f.terminal()->cmdSend_Click();
        }
    });
    r.scan(0, 2);
    EXPECT_EQ(again, 1);
    EXPECT_FALSE(sendEnabled);
    EXPECT_EQ(r.probes(), (QList<QByteArray>{"#00SRAL?", "#01SRAL?", "#02SRAL?"}));
    EXPECT_EQ(r.items(f.cmbDevices()),
              (QStringList{QStringLiteral("SN000000 at Addr=000"), QStringLiteral("AB123456 at Addr=002")}));
    EXPECT_TRUE(f.terminal()->cmdSend()->isEnabled());
}

TEST(FinderScan, RunDuringAScanEndsItAndDisablesBothButtons) {
    Rig r;
    ASSERT_TRUE(r.startSim(findertest::lineOf({0, 2})));
    frmFind& f = r.makeFinder();
    QObject::connect(f.PBar(), &QProgressBar::valueChanged, [&](int a) {
        // Called straight from the scan's own progress signal, so the scan must notice on return
        // that it is to end.
        if (a == 1) f.disableScanButtons();
    });
    r.scan(0, 255);
    EXPECT_FALSE(f.scanning());
    // Only addresses 0 and 1 can have been probed by then.
    EXPECT_LE(r.probes().size(), 2);
    EXPECT_FALSE(f.cmdScanDev()->isEnabled());
    EXPECT_FALSE(f.cmdStop()->isEnabled());
    f.cmdStop_Click();  // a disabled button cannot be pressed; its code keeps Run's state
    // After a plain Stop the Find button is enabled again; after Run it must stay off, because Run
    // has taken the line.
    EXPECT_FALSE(f.cmdScanDev()->isEnabled());
}

// The unload happens while the scan is still on the call stack. The finder object belongs to the
// rig and lives on until the scan has returned; only its window closes.
TEST(FinderScan, ClosingDuringAScanEndsItSafelyAndSavesTheScales) {
    Rig r;
    ASSERT_TRUE(r.startSim(findertest::lineOf({0, 2})));
    frmFind& f = r.makeFinder();
    f.show();
    // Changed after the finder was created, so the saved value must come from the shared state as
    // it is at unload.
    r.st.ScaleY[3] = 2500;
    QObject::connect(f.PBar(), &QProgressBar::valueChanged, [&](int a) {
        if (a == 2) {
            // The device at 2 answers only after 120 ms, so a 10 ms timer falls into the wait for
            // its reply.
            QTimer::singleShot(10, &f, [&] {
                // What Exit does: the flag, then the finder's unload.
                r.st.AppClosing = true;
                f.unloadAtExit();
            });
        }
    });
    r.scan(0, 255);
    EXPECT_FALSE(f.scanning());
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(r.port.PortOpen());
    EXPECT_LE(r.probes().size(), 3);
    EXPECT_TRUE(r.log.messages.empty()) << r.log.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(profile::ReadIniValue(r.st.IniFile, QStringLiteral("SCALES"), QStringLiteral("SCALEY3")),
              QStringLiteral("2500"));
    const QByteArray ini = testutil::readBytes(r.st.IniFile);
    // The raw file has a blank after the equals sign, which ReadIniValue leaves out of the value
    // it returns. Checking keys 0 and 9 covers both ends of the list.
    EXPECT_TRUE(ini.contains("SCALEY0= 10000")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("SCALEY9= 10000")) << ini.toStdString();
}
