/*
 * Exercises the alarm limit dialog from opening to OK or Cancel. The dialog reads its starting
 * values from the shared state; typing and pasting are checked as they happen, and OK checks both
 * boxes again before it stores the limits and passes them to the graphs. Two recording graphs
 * stand in for the real ones, and messages are read from the fixture's log.
 */
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "DialogFixture.h"
#include "ui/frmAlarm.h"

namespace {
QLineEdit* box(QWidget* d, const char* name) { return d->findChild<QLineEdit*>(QString::fromLatin1(name)); }
void click(QWidget* d, const char* name) { d->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }

// Replaces a box's text as a user does: select all, then type or paste.
void enter(QLineEdit* b, const QString& text, bool paste) {
    // Deleting first and then typing sends each character through the box's check separately,
    // while a paste replaces the selection in one change.
    b->setFocus();
    b->selectAll();
    if (paste) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(b, QKeySequence::Paste);
    } else {
        QTest::keyClick(b, Qt::Key_Delete);
        QTest::keyClicks(b, text);
    }
}
}  // namespace

// Registers a main and an additional graph in the shared state, so that a test can see which
// limits the dialog sends to each.
class frmAlarmTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        st.MainGraph = &main;
        st.GraphWindows[0] = &add;
    }
    LimitGraph main, add;
};

TEST_F(frmAlarmTest, OpensWithTheLimitsInForce) {
    struct Case {
        const char* ini;
        const char* low;
        const char* high;
    };
    // Without a setting the limits are 50 and 80. A fractional limit is shown as a whole number,
    // 7.5 as 8, since the boxes take digits only.
    const Case cases[] = {
        {nullptr, "50", "80"},
        {"[LIMIT]\nLimit1=120\nLimit2=300\n", "120", "300"},
        {"[LIMIT]\nLimit1=7.5\n", "8", "80"},
    };
    for (const Case& c : cases) {
        load(c.ini);
        frmAlarm d(st);
        EXPECT_EQ(box(&d, "txtAlarm1")->text(), QString::fromLatin1(c.low)) << c.ini;
        EXPECT_EQ(box(&d, "txtAlarm2")->text(), QString::fromLatin1(c.high)) << c.ini;
    }
    frmAlarm d(st);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Set Alarm"));
    EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(d.windowType(), Qt::Tool);
    EXPECT_EQ(d.findChild<QGroupBox*>()->title(), QStringLiteral("Set Alarm Values (ppm x10)"));
    EXPECT_EQ(box(&d, "txtAlarm1")->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(box(&d, "txtAlarm1")->font().bold());
    EXPECT_EQ(box(&d, "txtAlarm1")->accessibleName(), QStringLiteral("1-st  (Low)"));
    EXPECT_EQ(box(&d, "txtAlarm2")->accessibleName(), QStringLiteral("2-nd (Hi)"));
    EXPECT_EQ(d.palette().color(QPalette::Window), QColor(0, 0, 128));
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(frmAlarmTest, ABoxTakesOnlyAWholeNumberFrom0To99999) {
    struct Case {
        const char* text;
        bool paste;
        bool refused;
    };
    const Case cases[] = {
        {"12a", false, true},  {"1/2", false, true},    {"-5", false, true},  {"1.5", false, true},
        {" 7", false, true},   {"99999", false, false}, {"0", false, false},  {"100000", false, true},
        {"007", false, false}, {"12a", true, true},     {"250", true, false}, {"123456", true, true},
    };
    for (const Case& c : cases) {
        log.messages.clear();
        frmAlarm d(st);
        d.show();
        QLineEdit* b = box(&d, "txtAlarm2");
        enter(b, QString::fromLatin1(c.text), c.paste);
        if (c.refused) {
            // Once, at the first wrong character, and the box is emptied.
            EXPECT_EQ(log.texts(), QStringList{QStringLiteral("Bad Data")}) << c.text << (c.paste ? " pasted" : "");
            // The box need not be empty at the end, because typing goes on after the refusal. With
            // "1.5" the point empties the box, and the 5 that follows is then accepted, leaving
            // "5".
            EXPECT_TRUE(b->text().isEmpty() || frmAlarm::isLimitText(b->text())) << c.text;
        } else {
            EXPECT_TRUE(log.messages.empty()) << c.text;
            // The text stays as typed: "007" keeps its leading zeros.
            EXPECT_EQ(b->text(), QString::fromLatin1(c.text));
        }
        EXPECT_EQ(box(&d, "txtAlarm1")->text(), QStringLiteral("50"));
    }
}

TEST_F(frmAlarmTest, OkTakesTheLimitsAndDrawsThemInBothGraphs) {
    const char* ini = "[LIMIT]\nLimit1=50\nLimit2=80\n";
    load(ini);
    // Set again after load(), so that OK draws in these two graphs whatever load() does to the
    // state.
    st.MainGraph = &main;
    st.GraphWindows[0] = &add;
    auto* d = new frmAlarm(st);
    QPointer<frmAlarm> guard(d);
    d->show();
    // Not compared with each other: 100 above 50 is taken as entered.
    enter(box(d, "txtAlarm1"), QStringLiteral("100"), false);
    enter(box(d, "txtAlarm2"), QStringLiteral("50"), false);
    click(d, "cmdOK");
    EXPECT_TRUE(testutil::waitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(st.Limit1, 100);
    EXPECT_EQ(st.Limit2, 50);
    for (const LimitGraph* g : {&main, &add}) {
        // Comparing with a one-element vector also proves that each graph was told just once.
        EXPECT_EQ(g->limit1, std::vector<std::int32_t>{100});
        EXPECT_EQ(g->limit2, std::vector<std::int32_t>{50});
    }
    // The limits live in memory; Save Config writes them.
    EXPECT_EQ(file(), QByteArray(ini));
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(frmAlarmTest, OkRefusesWhatIsMissingOrWrong) {
    struct Case {
        const char* low;
        const char* high;
        const char* message;
    };
    // The first box is checked before the second and OK stops at the first problem, so with both
    // unfilled only limit 1 is reported.
    const Case cases[] = {
        {"", "80", "Fill Limit 1 Value"},
        {"", "", "Fill Limit 1 Value"},
        {"50", "", "Fill Limit 2 Value"},
        // Only a value loaded from the settings file can be out of range here.
        {"-5", "80", "Bad Limit Value"},
        {"50", "123456", "Bad Limit Value"},
    };
    for (const Case& c : cases) {
        log.messages.clear();
        st.Limit1 = 50;
        st.Limit2 = 80;
        auto* d = new frmAlarm(st);
        QPointer<frmAlarm> guard(d);
        d->show();
        // setText() brings in values that typing would refuse, such as -5, without raising "Bad
        // Data". The log then holds nothing but the message from OK.
        box(d, "txtAlarm1")->setText(QString::fromLatin1(c.low));
        box(d, "txtAlarm2")->setText(QString::fromLatin1(c.high));
        click(d, "cmdOK");
        EXPECT_EQ(log.texts(), QStringList{QString::fromLatin1(c.message)}) << c.low << "/" << c.high;
        // The dialog stays open with the values as typed.
        ASSERT_FALSE(guard.isNull());
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(box(d, "txtAlarm1")->text(), QString::fromLatin1(c.low));
        EXPECT_EQ(st.Limit1, 50);
        EXPECT_EQ(st.Limit2, 80);
        // A refused OK leaves the dialog open, so it does not delete itself and the test has to.
        delete d;
    }
    // No refused round may have drawn a limit, not even the valid one of a pair.
    EXPECT_TRUE(main.limit1.empty());
}

TEST_F(frmAlarmTest, CancelChangesNothing) {
    auto* d = new frmAlarm(st);
    QPointer<frmAlarm> guard(d);
    d->show();
    enter(box(d, "txtAlarm1"), QStringLiteral("10"), false);
    click(d, "cmdCancel");
    // Cancel closes and deletes the dialog as OK does, but the 10 typed above must reach neither
    // the state nor the graph.
    EXPECT_TRUE(testutil::waitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(st.Limit1, 50);
    EXPECT_TRUE(main.limit1.empty());
}
