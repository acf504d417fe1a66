/*
 * Drives the settings dialog through its own controls, found by object name, and checks what each
 * action does to the shared state st, the running timer, the settings file and the message log.
 * The dialog works on st and on the timer it is given, so a change of port, seconds, mode or
 * full-data flag shows there at once, while the file changes only on Save. A test that needs
 * certain settings calls load() before it builds the dialog, because the controls take their
 * starting values from st.
 */
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include "DialogFixture.h"
#include "platform/CommControl.h"
#include "support/FullDisk.h"
#include "support/Pty.h"
#include "ui/TopMaxScrollBar.h"
#include "ui/frmCOM.h"

namespace {
// The name must match the control's objectName and T its class, or findChild returns null. EXPECT
// is used because a fatal ASSERT can only stand in a function returning void; the failure prints
// the name that was not found.
template <typename T>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// A click on the bar's top arrow, where a user raises the number.
void clickTopArrow(TopMaxScrollBar* bar) {
    // The arrow's place depends on the widget style, so the style is asked for it instead of using
    // a fixed pixel. SubLine is the arrow that lowers value(); this bar counts the other way
    // round, so the same click raises number().
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    // initFrom fills in just the general part, such as rectangle, direction and palette. The
    // slider fields have to be copied by hand, or the style would work out the arrows for some
    // other bar.
    opt.orientation = Qt::Vertical;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.subControls = QStyle::SC_All;
    const QRect r = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSubLine, bar);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, r.center());
}

QString labelText(QWidget* d, const char* name) { return d->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
}  // namespace

class frmCOMTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // 4000 ms agrees with the 4 seconds the dialog shows when the file gives no interval, so
        // timer and setting match from the start. The timer runs because the tests look at
        // isActive() as well as at the interval.
        HTmr.setInterval(4000);
        HTmr.start();
    }
    QTimer HTmr;
};

// Label and bar are checked apart because they can differ: the label shows the stored number, the
// bar is held to its range. The two flags have no key in these files, so each row sets them in st
// directly.
TEST_F(frmCOMTest, OpensShowingWhatIsInForceAndChangesNothing) {
    struct Case {
        const char* ini;
        bool syncFromTimer;
        bool fullData;
        const char* port;  // lblNCom
        int portBar;
        const char* seconds;  // lblNTime
        int secondsBar;
    };
    // The form with a blank after the equals sign is the one Save writes, so it must read back
    // like the form without it. The first row passes no text and expects port 2 and 4 seconds.
    const Case cases[] = {
        {nullptr, false, true, "2", 2, "4", 4},
        {"[COMPORTS]\nNCOM=3\n[TIMER]\nINTERVAL=10\n", true, false, "3", 3, "10", 10},
        {"[COMPORTS]\nNCOM= 5\n[TIMER]\nINTERVAL= 30\n", false, true, "5", 5, "30", 30},
        // A port beyond the bar is shown as it is; the bar stands at its end.
        {"[COMPORTS]\nNCOM=8\n", false, true, "8", 6, "4", 4},
        // The loader ignores an interval below 3.
        {"[TIMER]\nINTERVAL=2\n", true, true, "2", 2, "4", 4},
    };
    for (const Case& c : cases) {
        load(c.ini);
        st.SyncFromTimer = c.syncFromTimer;
        st.FullData = c.fullData;
        // Brings the timer in step with the loaded interval before the dialog opens. Without this
        // the row with INTERVAL=10 would compare 10000 with the 4000 from SetUp and fail, though
        // the dialog had touched nothing.
        HTmr.setInterval(st.INTERVAL * 1000);
        // Taken after load() and before the dialog exists, so a difference found later can only
        // come from opening it.
        const std::int32_t ncom = st.NCOM, interval = st.INTERVAL;
        const QByteArray before = file();

        // On the heap because OK is expected to destroy the dialog; a QPointer shows below that it
        // has.
        auto* d = new frmCOM(st, HTmr);
        d->show();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Settings"));
        EXPECT_TRUE(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_FALSE(d->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(d->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(labelText(d, "lblNCom"), QString::fromLatin1(c.port)) << c.ini;
        EXPECT_EQ(child<TopMaxScrollBar>(d, "scrCom")->number(), c.portBar) << c.ini;
        EXPECT_EQ(labelText(d, "lblNTime"), QString::fromLatin1(c.seconds)) << c.ini;
        EXPECT_EQ(child<TopMaxScrollBar>(d, "scrTime")->number(), c.secondsBar) << c.ini;
        EXPECT_EQ(child<QRadioButton>(d, "optTime")->isChecked(), c.syncFromTimer);
        EXPECT_EQ(child<QRadioButton>(d, "optDevice")->isChecked(), !c.syncFromTimer);
        EXPECT_EQ(child<TopMaxScrollBar>(d, "scrTime")->isEnabled(), c.syncFromTimer);
        EXPECT_EQ(child<QCheckBox>(d, "chkAllData")->isChecked(), c.fullData);

        // Opening changed nothing: mode, timer, port number, the file.
        EXPECT_EQ(st.SyncFromTimer, c.syncFromTimer);
        EXPECT_EQ(st.NCOM, ncom);
        EXPECT_EQ(st.INTERVAL, interval);
        EXPECT_EQ(HTmr.interval(), interval * 1000);
        EXPECT_TRUE(HTmr.isActive());
        EXPECT_TRUE(log.messages.empty());

        // OK closes it and writes nothing.
        QPointer<frmCOM> guard(d);
        // The guard turns null when the dialog is destroyed. That need not have happened when
        // click() returns, so the test waits for it instead of looking once.
        child<QPushButton>(d, "cmdClose")->click();
        EXPECT_TRUE(testutil::waitFor([&] { return guard.isNull(); }));
        EXPECT_EQ(file(), before);
    }
}

TEST_F(frmCOMTest, CaptionsAndRanges) {
    frmCOM d(st, HTmr);
    EXPECT_EQ(labelText(&d, "lblCom"), QStringLiteral("COM Port Selection"));
    EXPECT_EQ(labelText(&d, "Label2"), QStringLiteral("Time Selection (sec)"));
    // Reading the title as a property lets the test ask for a plain QWidget and not depend on the
    // frame's class.
    EXPECT_EQ(child<QWidget>(&d, "framSyn")->property("title").toString(), QStringLiteral("Synchro Mode"));
    EXPECT_EQ(child<QRadioButton>(&d, "optTime")->text(), QStringLiteral("From Timer"));
    EXPECT_EQ(child<QRadioButton>(&d, "optDevice")->text(), QStringLiteral("From Device"));
    EXPECT_EQ(child<QCheckBox>(&d, "chkAllData")->text(), QStringLiteral("Full Data To File"));
    EXPECT_EQ(child<QPushButton>(&d, "cmdSave")->text(), QStringLiteral("Save"));
    EXPECT_EQ(child<QPushButton>(&d, "cmdClose")->text(), QStringLiteral("OK"));
    auto* com = child<TopMaxScrollBar>(&d, "scrCom");
    auto* time = child<TopMaxScrollBar>(&d, "scrTime");
    // These are the numbers the user sees, not the scroll bar's own minimum() and maximum(), which
    // run the opposite way.
    EXPECT_EQ(std::make_pair(com->minimumNumber(), com->maximumNumber()), std::make_pair(1, 6));
    EXPECT_EQ(std::make_pair(time->minimumNumber(), time->maximumNumber()), std::make_pair(1, 30));
}

TEST_F(frmCOMTest, TheBarsRaiseTheirNumberUpwards) {
    // Must be set before the dialog is built: in the other mode the time bar is disabled and would
    // take neither the click nor the keys.
    st.SyncFromTimer = true;
    frmCOM d(st, HTmr);
    d.show();
    // The click position is worked out from the bar's real size, which is settled only when the
    // window has been laid out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto* time = child<TopMaxScrollBar>(&d, "scrTime");
    // Starting from 4, the arrow gives 5, Up gives 6 and two Downs give 4. A step has to reach the
    // label, st and the timer, the last in milliseconds: 5 becomes 5000.
    clickTopArrow(time);
    EXPECT_EQ(time->number(), 5);
    EXPECT_EQ(st.INTERVAL, 5);
    EXPECT_EQ(labelText(&d, "lblNTime"), QStringLiteral("5"));
    EXPECT_EQ(HTmr.interval(), 5000);
    time->setFocus();
    QTest::keyClick(time, Qt::Key_Up);
    EXPECT_EQ(st.INTERVAL, 6);
    QTest::keyClick(time, Qt::Key_Down);
    QTest::keyClick(time, Qt::Key_Down);
    EXPECT_EQ(st.INTERVAL, 4);
    // The largest value is at the top.
    time->setNumber(30);
    EXPECT_EQ(time->value(), time->minimum());
}

TEST_F(frmCOMTest, SynchroModeTakesEffectAtOnce) {
    // Differs from the 4000 ms set in SetUp, so the 7000 seen after the click shows that choosing
    // From Timer takes the interval from st as well as starting the timer.
    st.INTERVAL = 7;
    frmCOM d(st, HTmr);
    d.show();
    auto* optTime = child<QRadioButton>(&d, "optTime");
    auto* optDevice = child<QRadioButton>(&d, "optDevice");
    // Stopped by hand, so that a running timer after the click can only be the work of the click.
    HTmr.stop();
    QTest::mouseClick(optTime, Qt::LeftButton);
    EXPECT_TRUE(st.SyncFromTimer);
    EXPECT_TRUE(HTmr.isActive());
    EXPECT_EQ(HTmr.interval(), 7000);
    EXPECT_TRUE(child<TopMaxScrollBar>(&d, "scrTime")->isEnabled());
    EXPECT_TRUE(child<QLabel>(&d, "lblNTime")->isEnabled());

    // From Device: the readings follow the device; the timer goes on for the
    // hourly files and the daily log.
    optDevice->setChecked(true);
    EXPECT_FALSE(st.SyncFromTimer);
    EXPECT_FALSE(child<TopMaxScrollBar>(&d, "scrTime")->isEnabled());
    EXPECT_FALSE(child<QLabel>(&d, "lblNTime")->isEnabled());
    EXPECT_TRUE(HTmr.isActive());

    // Full Data To File follows its box, however it is toggled.
    auto* chk = child<QCheckBox>(&d, "chkAllData");
    QTest::mouseClick(chk, Qt::LeftButton);
    EXPECT_FALSE(st.FullData);
    chk->toggle();
    EXPECT_TRUE(st.FullData);
}

TEST_F(frmCOMTest, SaveWritesThePortAndTheSecondsAndNothingElse) {
    // The comment line, the other keys and the extra section are there to prove that Save replaces
    // two values in place and keeps the rest byte for byte.
    const char* ini =
        "; kept as it is\n[COMPORTS]\nCOM2=/dev/ttyUSB0\nNCOM=2\nCommSettings=9600,n,8,1\n"
        "[TIMER]\nINTERVAL=4\n[LIMIT]\nLimit1=50\n";
    load(ini);
    st.SyncFromTimer = true;
    frmCOM d(st, HTmr);
    d.show();
    child<TopMaxScrollBar>(&d, "scrTime")->setNumber(2);
    child<TopMaxScrollBar>(&d, "scrCom")->setNumber(3);
    // Neither the mode nor Full Data is saved.
    child<QCheckBox>(&d, "chkAllData")->setChecked(false);
    // By now the bars have moved, but the file must stay as loaded until Save is clicked.
    ASSERT_EQ(file(), QByteArray(ini));
    child<QPushButton>(&d, "cmdSave")->click();
    QByteArray expected(ini);
    // Save puts a blank before the number, so NCOM=2 becomes "NCOM= 3". The line end in the search
    // text keeps a longer number from matching.
    expected.replace("NCOM=2\n", "NCOM= 3\n").replace("INTERVAL=4\n", "INTERVAL= 2\n");
    EXPECT_EQ(file(), expected);
    EXPECT_TRUE(d.isVisible());  // Save does not close it

    // Into an empty file: the two keys in their sections, leading-space form.
    QFile::remove(st.IniFile);
    // With the file removed, Save has to create it. Only the presence of sections and keys is
    // checked, so their order is left open.
    child<QPushButton>(&d, "cmdSave")->click();
    const QByteArray fresh = file();
    EXPECT_TRUE(fresh.contains("[COMPORTS]")) << fresh.constData();
    EXPECT_TRUE(fresh.contains("NCOM= 3")) << fresh.constData();
    EXPECT_TRUE(fresh.contains("[TIMER]")) << fresh.constData();
    EXPECT_TRUE(fresh.contains("INTERVAL= 2")) << fresh.constData();

    // A port beyond the bar that the user never moved is saved as it is.
    load("[COMPORTS]\nNCOM=8\n");
    // A fresh dialog, so its bar has not been moved. That bar stands at 6 while st.NCOM is 8;
    // saving the bar's number instead of the stored one would write 6.
    frmCOM d2(st, HTmr);
    child<QPushButton>(&d2, "cmdSave")->click();
    EXPECT_TRUE(file().contains("NCOM= 8")) << file().constData();
}

// A Save that cannot be written (the file size limit stands in for a full
// disk or a quota) keeps the file as it was and says why.
TEST_F(frmCOMTest, ASaveThatCannotBeWrittenKeepsTheFileAndSaysWhy) {
    const char* ini = "[COMPORTS]\nNCOM=2\n[TIMER]\nINTERVAL=4\n";
    load(ini);
    frmCOM d(st, HTmr);
    d.show();
    child<TopMaxScrollBar>(&d, "scrCom")->setNumber(3);
    {
        // The limit object lives just for the click, so the file is read back and the result
        // reported after it has been destroyed.
        const testutil::FileSizeLimit limit(8);
        child<QPushButton>(&d, "cmdSave")->click();
    }
    // Comparing the whole text also catches a half-written file, which overwriting the old one in
    // place would leave behind.
    EXPECT_EQ(file(), QByteArray(ini));
    // The end of the message is the system's own text for a write past the size limit, so the
    // cause reaches the user.
    EXPECT_EQ(log.texts(), QStringList{QStringLiteral("Save Config failed: File too large")});
    EXPECT_TRUE(d.isVisible());
}

TEST_F(frmCOMTest, MovingThePortBarReopensAnOpenPort) {
    // Pseudo-terminals take the place of two serial devices: the control opens the slave side and
    // the test reads what arrives at the other end.
    PtyPair two, three;
    ASSERT_TRUE(two.ok() && three.ok());
    CommControl port;
    const QString missing = tmp.filePath(QStringLiteral("no-such-tty"));
    // Ports 2 and 3 lead to a terminal, other numbers to a path that does not exist, so opening
    // port 4 must fail. The lambda holds references to locals and must not be called after the
    // test returns.
    port.setDeviceResolver([&](int n) { return n == 2 ? two.slavePath() : n == 3 ? three.slavePath() : missing; });
    st.myComm = &port;
    port.setCommPort(2);
    port.setPortOpen(true);

    frmCOM d(st, HTmr);
    d.show();
    auto* bar = child<TopMaxScrollBar>(&d, "scrCom");
    EXPECT_TRUE(port.PortOpen());  // opening the dialog left the port alone
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Up);
    EXPECT_EQ(st.NCOM, 3);
    EXPECT_EQ(labelText(&d, "lblNCom"), QStringLiteral("3"));
    EXPECT_TRUE(port.PortOpen());
    EXPECT_EQ(port.CommPort(), 3);
    // An open port with the right number is not enough: the bytes must come out at the third
    // terminal, which proves that the device itself was changed.
    port.Output("XDAT?\r");
    EXPECT_EQ(three.read(6), QByteArray("XDAT?\r"));
    EXPECT_TRUE(log.messages.empty());

    // A port that cannot be opened: its error, and the port stays closed.
    QTest::keyClick(bar, Qt::Key_Up);
    EXPECT_EQ(st.NCOM, 4);
    ASSERT_EQ(log.messages.size(), 1u);
    // Only the fixed beginning is compared, as the rest depends on the error; the size check then
    // makes sure that a reason follows.
    EXPECT_TRUE(log.messages[0].text.startsWith(QStringLiteral("scrCom_Change Error ")))
        << log.messages[0].text.toStdString();
    EXPECT_GT(log.messages[0].text.size(), QStringLiteral("scrCom_Change Error ").size());
    EXPECT_FALSE(port.PortOpen());

    // With the port closed the number changes and the port stays closed.
    QTest::keyClick(bar, Qt::Key_Down);
    QTest::keyClick(bar, Qt::Key_Down);
    EXPECT_EQ(port.CommPort(), 2);
    EXPECT_FALSE(port.PortOpen());
    EXPECT_EQ(log.messages.size(), 1u);
    // port is a local and st belongs to the fixture, which lives longer, so the pointer is taken
    // back before port is destroyed.
    st.myComm = nullptr;
}

TEST_F(frmCOMTest, AScreenReaderHearsTheNumbersAndTheirCaptions) {
    frmCOM d(st, HTmr);
    QAccessibleInterface* n = QAccessible::queryAccessibleInterface(child<QLabel>(&d, "lblNCom"));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->text(QAccessible::Name), QStringLiteral("2"));
    EXPECT_EQ(n->text(QAccessible::Description), QStringLiteral("COM Port Selection"));
    auto* bar = child<TopMaxScrollBar>(&d, "scrCom");
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(QAccessible::Name), QStringLiteral("COM Port Selection"));
    ASSERT_NE(b->valueInterface(), nullptr);
    // The accessible value is number(), not the reversed value() of the scroll bar, so setting 5
    // below must arrive in st.NCOM as 5.
    EXPECT_EQ(b->valueInterface()->currentValue().toInt(), 2);
    EXPECT_EQ(b->valueInterface()->maximumValue().toInt(), 6);
    // Setting the value the way a screen reader does runs the change.
    b->valueInterface()->setCurrentValue(5);
    EXPECT_EQ(st.NCOM, 5);
    EXPECT_EQ(n->text(QAccessible::Name), QStringLiteral("5"));
    QAccessibleInterface* t = QAccessible::queryAccessibleInterface(child<QLabel>(&d, "lblNTime"));
    EXPECT_EQ(t->text(QAccessible::Name), QStringLiteral("4"));
    EXPECT_EQ(t->text(QAccessible::Description), QStringLiteral("Time Selection (sec)"));
}
