/*
 * Checks how device entries, captions and commands are built and read back, and then how the
 * finder window behaves without any scan. An entry carries its device address only as its last
 * three characters, so the handlers depend on the same parsing that the first test covers alone.
 * The window tests use a rig with shared state, two graph windows and a message recorder, but
 * start no simulated line. Shared state that affects loading has to be set before makeFinder, and
 * the recorder is cleared after it where messages are counted. Qt signals that only a user's
 * action would raise are emitted by hand.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "FinderRig.h"
#include "platform/Profile.h"
#include "platform/TopMaxScrollBar.h"
#include "service/CmdTerminal.h"
#include "service/FindRules.h"

using findrules::addressFromEntry;

// The result is optional because 0 is a valid address and cannot stand for "none".
TEST(FindRules, AddressOfAnEntryIsItsLastThreeDigits) {
    struct Case {
        QString text;
        int address;  // -1: no address
    };
    // What precedes the three digits does not matter, so "x099" gives 99. The digits are decimal
    // even with a leading zero: "010" is 10. All three must be plain digits, so " 10" and "-01"
    // fail although a lenient number parser would take them, and a trailing space shifts the last
    // three to "10 ".
    const Case cases[] = {
        {QStringLiteral("12345678 at Addr=010"), 10},
        {QStringLiteral("12345678 at Addr=000"), 0},
        {QStringLiteral("12345678 at Addr=255"), 255},
        {QStringLiteral("000"), 0},
        {QStringLiteral("x099"), 99},
        {QStringLiteral("12345678 at Addr=256"), -1},
        {QStringLiteral("12345678 at Addr=999"), -1},
        {QStringLiteral("12345678 at Addr=-01"), -1},
        {QStringLiteral("12345678 at Addr= 10"), -1},
        {QStringLiteral("12345678 at Addr=0A1"), -1},
        {QStringLiteral("12345678 at Addr=10"), -1},  // "=10" is no number
        {QStringLiteral("12"), -1},
        {QString(), -1},
        {QStringLiteral("abc"), -1},
        {QStringLiteral("Addr=\u0661\u0662\u0663"), -1},  // digits of another script
        {QStringLiteral("Addr=010 "), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto a = addressFromEntry(c.text);
        if (c.address < 0) EXPECT_FALSE(a.has_value());
        else EXPECT_EQ(a, std::optional<std::uint8_t>(static_cast<std::uint8_t>(c.address)));
    }
}

// The same address appears in three forms: 10 is "010" in an entry, "0A" in commands, and both
// "0A" and an unpadded "10" in a caption.
TEST(FindRules, Texts) {
    EXPECT_EQ(findrules::deviceEntry(QStringLiteral("12345678"), 10), QStringLiteral("12345678 at Addr=010"));
    EXPECT_EQ(findrules::deviceCaption(QStringLiteral("12345678"), 10),
              QStringLiteral("12345678 At Address=0A (Dec=10)"));
    EXPECT_EQ(findrules::deviceCaption(QStringLiteral("FF-LAST1"), 255),
              QStringLiteral("FF-LAST1 At Address=FF (Dec=255)"));
    // The probe includes its closing carriage return; the prepared commands below do not.
    EXPECT_EQ(findrules::probeCommand(1), QStringLiteral("#01SRAL?\r"));
    // Takes the address already as two hex digits. The order counts as well as the texts, since
    // the scan tests pick commands by index: 0 is SRAL?, 9 is DATA? and 13 is the last.
    const QStringList cmds = findrules::preparedCommands(QStringLiteral("0A"));
    EXPECT_EQ(cmds, (QStringList{"#0ASRAL?", "#0AF", "#0AALMH?", "#0AALML?", "#0AALMH ####", "#0AZERO", "#0AINIT",
                                 "#0AALML ####", "#0ACALB ####", "#0ADATA?", "#0ACLBON", "#0ACLBOFF", "#0AAMB?",
                                 "#0AAMB ####"}));
}

TEST(FindRules, AnEditedEntryWithoutAddressIsIgnoredWithAMessage) {
    // The lists are editable: a typed text never indexes the tables.
    findertest::Rig r;
    frmFind& f = r.makeFinder();
    r.log.messages.clear();
    // A value that no entry here contains, so any change of the selection shows.
    f.setSelectedDevice(7);

    f.cmbDevices()->setEditText(QStringLiteral("12345678 at Addr=300"));
    // Setting the text from code does not raise the list's activated signal, so the handler is
    // called directly.
    f.cmbDevices_Click();
    EXPECT_EQ(f.SelectedDevice(), 7);
    EXPECT_TRUE(r.viewCaptions.isEmpty());
    // Stop reads the entry too. It must keep the selection and report the bad text, yet still
    // raise ScanStop.
    f.cmdStop_Click();
    EXPECT_EQ(f.SelectedDevice(), 7);
    EXPECT_TRUE(r.st.ScanStop);

    f.cmbDevicesA()->setEditText(QStringLiteral("junk"));
    f.cmdAdd_Click();
    EXPECT_TRUE(r.opened.empty());
    // One message from each of the three handlers called above.
    ASSERT_EQ(r.log.messages.size(), 3u);
    for (const auto& m : r.log.messages)
        EXPECT_TRUE(m.text.contains(QStringLiteral("000 to 255"))) << m.text.toStdString();
}

TEST(FindRules, UndoHintFollowsOnlyTheUsersTyping) {
    findertest::Rig r;
    frmFind& f = r.makeFinder();
    r.log.messages.clear();
    // Entries added and texts set by code say nothing.
    f.cmbDevices()->addItem(QStringLiteral("12345678 at Addr=010"));
    f.cmbDevices()->setEditText(QStringLiteral("x"));
    EXPECT_TRUE(r.log.messages.empty());
    // Each change the user types does.
    f.show();
    QTest::keyClicks(f.cmbDevices()->lineEdit(), QStringLiteral("ab"));
    // Two keys typed, two messages: the hint comes per change, not per edit.
    EXPECT_EQ(r.log.texts(), QStringList(2, QStringLiteral("You can select UNDO by right mouse Button")));
    EXPECT_EQ(f.cmbDevices()->currentText(), QStringLiteral("xab"));  // the typed text stays
}

TEST(FinderWindow, LoadStepsAndClosingRules) {
    findertest::Rig r;
    // A zero scale differs from the 10000 of the others; it must be written at exit as "0" and not
    // be replaced by a default.
    r.st.ScaleY[5] = 0;
    frmFind& f = r.makeFinder();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("LAN RS-485"));
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Loading also runs the component handler: the label, the shared state and the marks in both
    // graph windows must all agree with the number 9.
    EXPECT_EQ(f.scrNC()->number(), 9);
    EXPECT_EQ(f.lblNC()->text(), QStringLiteral("9"));
    EXPECT_EQ(r.st.ExtraComponent, 9);
    EXPECT_NE(r.mainGraph->engine().CompsToShow()[9], 0);
    EXPECT_NE(r.addGraph->engine().CompsToShow()[9], 0);
    QStringList scales;
    for (int i = 0; i < f.cmbScaleY()->count(); ++i) scales << f.cmbScaleY()->itemText(i);
    EXPECT_EQ(scales, (QStringList{"200000", "100000", "25000", "10000", "2500", "1000", "250", "100", "25", "10"}));
    // Filling the list left the text the component handler put there.
    EXPECT_EQ(f.cmbScaleY()->currentText(), QString::number(r.mainGraph->GetabScaleY(9)));
    EXPECT_EQ(f.lblAddr()->text(), QStringLiteral("000"));
    // isHidden asks for the box's own state. isVisible would be false here for every child, as the
    // window has not been shown yet.
    EXPECT_TRUE(f.chkRus()->isHidden());
    EXPECT_FALSE(f.chkAutoFN()->isChecked());
    EXPECT_TRUE(f.terminal()->findChild<QCheckBox*>(QStringLiteral("chkCR"))->isChecked());
    EXPECT_FALSE(f.terminal()->tmr().isActive());

    // The close box changes nothing while the program runs.
    f.show();
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    // The folder is fresh, so a missing file proves that the refused close saved nothing.
    EXPECT_FALSE(QFile::exists(r.st.IniFile));
    // The flag comes before the unload, the same order as at program exit.
    r.st.AppClosing = true;
    f.unloadAtExit();
    EXPECT_FALSE(f.isVisible());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(profile::ReadIniValue(r.st.IniFile, QStringLiteral("SCALES"), QStringLiteral("SCALEY%1").arg(i)),
                  i == 5 ? QStringLiteral("0") : QStringLiteral("10000"));
}

TEST(FinderWindow, RusFormatShowsItsBoxTicked) {
    findertest::Rig r;
    // Must be set before makeFinder, since the box takes its state while the window loads.
    r.st.RusFormat = true;
    frmFind& f = r.makeFinder();
    EXPECT_FALSE(f.chkRus()->isHidden());
    EXPECT_TRUE(f.chkRus()->isChecked());
}

TEST(FinderWindow, ComponentAndItsScale) {
    findertest::Rig r;
    frmFind& f = r.makeFinder();
    // Set before the component changes, because the scale text is fetched from the main graph when
    // the number moves to 8.
    r.mainGraph->SetabScaleY(8, 2500);
    f.scrNC()->setNumber(8);
    EXPECT_EQ(f.lblNC()->text(), QStringLiteral("8"));
    EXPECT_EQ(r.st.ExtraComponent, 8);
    EXPECT_EQ(f.cmbScaleY()->currentText(), QStringLiteral("2500"));
    // Moving from 9 to 8 sets the mark of 8 and clears that of 9, while the main component stays
    // shown in both windows.
    for (frmOscil* g : {r.mainGraph, r.addGraph}) {
        EXPECT_NE(g->engine().CompsToShow()[8], 0);
        EXPECT_NE(g->engine().CompsToShow()[r.st.MainComponent], 0);
        EXPECT_EQ(g->engine().CompsToShow()[9], 0);
    }

    // A list click gives every window in the table that scale.
    f.scrNC()->setNumber(3);
    f.cmbScaleY()->setCurrentIndex(2);
    // setCurrentIndex alone does not raise activated, which Qt keeps for the user's choice. Index
    // 2 is 25000 in the list checked above.
    emit f.cmbScaleY()->activated(2);
    EXPECT_EQ(r.addGraph->GetabScaleY(3), 25000);

    // Typing does not stick.
    f.show();
    const QString before = f.cmbScaleY()->currentText();
    QTest::keyClick(f.cmbScaleY(), Qt::Key_5);
    EXPECT_EQ(f.cmbScaleY()->currentText(), before);
}
