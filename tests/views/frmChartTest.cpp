#include <gtest/gtest.h>

#include <QAccessible>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QSignalSpy>
#include <QTest>

#include "core/SharedState.h"
#include "platform/Twips.h"
#include "views/ViewLayout.h"
#include "views/frmChart.h"

namespace {
QStringList items(const QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
}

// Types (key by key) or pastes (in one piece) into the scale box as a user
// does, after deleting what is there.
void typeScale(frmChart& w, const QString& text, bool paste, bool enter) {
    // Keys go to the box, which has the focus and hands them to its edit
    // field, as on screen.
    QComboBox* box = w.scaleBox();
    QLineEdit* edit = box->lineEdit();
    edit->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    if (paste) edit->insert(text);
    else QTest::keyClicks(box, text);
    if (enter) QTest::keyClick(box, Qt::Key_Return);
}
}  // namespace

TEST(frmChart, OpensWithTheLinearListAndTheStoredEntry) {
    const QStringList expected = {"200000", "100000", "25000", "10000", "2500", "1000", "250", "100", "25", "10"};
    struct Case {
        int stored;
        const char* selected;
        double maximum;
    };
    // The graph's own list is longer, so the settings file can name entries
    // this list does not have: those select the default entry.
    const Case cases[] = {{4, "2500", 2500}, {0, "200000", 200000}, {9, "10", 10},
                          {5, "1000", 1000}, {12, "2500", 2500},    {-1, "2500", 2500}};
    for (const Case& c : cases) {
        SharedState st;
        st.InitScaleYIndex = c.stored;
        frmChart w(st);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Diagram"));
        EXPECT_EQ(items(w.scaleBox()), expected);
        EXPECT_EQ(w.scaleBox()->currentText(), QString::fromLatin1(c.selected)) << c.stored;
        EXPECT_EQ(w.axisMaximum(), c.maximum) << c.stored;
        EXPECT_EQ(w.scaleLabel()->text(), QStringLiteral("Y (ppm)  "));
    }
}

TEST(frmChart, LoadScaleYListFillsTheBoxOfTheGivenWindowAndSelects1000) {
    QWidget other;
    auto* box = new QComboBox(&other);
    box->setObjectName(QStringLiteral("cmbScale"));
    LoadScaleYList(&other);
    EXPECT_EQ(box->count(), 10);
    EXPECT_EQ(box->currentIndex(), 5);
    EXPECT_EQ(box->currentText(), QStringLiteral("1000"));
    LoadScaleYList(nullptr);  // nothing to fill: no harm
}

TEST(frmChart, ChoosingAnEntrySetsTheMaximum) {
    SharedState st;
    frmChart w(st);
    w.scaleBox()->setCurrentIndex(7);
    EXPECT_EQ(w.axisMaximum(), 100);
    w.scaleBox()->setCurrentIndex(1);
    EXPECT_EQ(w.axisMaximum(), 100000);
}

TEST(frmChart, TypedTextRulesAndEnter) {
    struct Case {
        const char* typed;
        bool paste;
        bool enter;
        const char* textAfter;
        double maximumAfter;  // starting from 2500
    };
    // The text is tested after every edit, so key by key a lone "-" or a
    // trailing "e" is cleared on the way; pasted whole they stay.
    const Case cases[] = {
        {"5000", false, true, "5000", 5000}, {"1500", false, false, "1500", 2500}, {"15a", false, false, "", 2500},
        {"15a", true, true, "", 2500},       {"0", false, true, "0", 2500},        {"-5", false, true, "5", 5},
        {"-5", true, true, "-5", 2500},      {"abc", false, true, "", 2500},       {"12.5", false, true, "12.5", 12.5},
        {"1e3", true, true, "1e3", 1000},    {"250", false, true, "250", 250},
    };
    for (const Case& c : cases) {
        SharedState st;
        frmChart w(st);
        w.show();
        ASSERT_EQ(w.axisMaximum(), 2500);
        typeScale(w, QString::fromLatin1(c.typed), c.paste, c.enter);
        EXPECT_EQ(w.scaleBox()->currentText(), QString::fromLatin1(c.textAfter)) << c.typed;
        EXPECT_EQ(w.axisMaximum(), c.maximumAfter) << c.typed;
        // Enter never grows the list.
        EXPECT_EQ(w.scaleBox()->count(), 10) << c.typed;
    }
}

TEST(frmChart, OneColumnPerComponentWithItsNameAndALegend) {
    struct Case {
        int n;
        QStringList names;
        QStringList labels;
    };
    const Case cases[] = {
        {1, {"", "CO2"}, {"CO2"}},
        {3, {"", "CH4", "CO2", "H2O"}, {"CH4", "CO2", "H2O"}},
        // More components than names: the missing names stay empty.
        {2, {"", "CH4"}, {"CH4", ""}},
        {0, {""}, {}},
    };
    for (const Case& c : cases) {
        SharedState st;
        st.NofComponents = c.n;
        st.ComponentNames = c.names;
        frmChart w(st);
        EXPECT_EQ(w.columnLabels(), c.labels) << c.n;
        EXPECT_TRUE(w.legendShown());
    }
}

TEST(frmChart, TheLowerRightQuarterOfTheDocumentArea) {
    struct Case {
        double W, P, H;
        viewlayout::Rect right, left;
    };
    const Case cases[] = {
        {10000, 1500, 6000, {4150, 2970, 4150, 2970}, {0, 2970, 4150, 2970}},
        // Odd dividends: whole-number division.
        {10001, 1500, 6001, {4150, 2970, 4150, 2970}, {0, 2970, 4150, 2970}},
        // Halves are rounded to whole twips first (to even), then divided.
        {10000.5, 1500, 6000.5, {4150, 2970, 4150, 2970}, {0, 2970, 4150, 2970}},
        {10003.5, 1500, 6003.5, {4152, 2972, 4152, 2972}, {0, 2972, 4152, 2972}},
        // A main window narrower than its panel gives an empty quarter, never a negative one.
        {1000, 1500, 40, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const viewlayout::Rect r = viewlayout::lowerQuarter(c.W, c.P, c.H, true);
        const viewlayout::Rect l = viewlayout::lowerQuarter(c.W, c.P, c.H, false);
        EXPECT_EQ(std::tie(r.left, r.top, r.width, r.height),
                  std::tie(c.right.left, c.right.top, c.right.width, c.right.height))
            << c.W;
        EXPECT_EQ(std::tie(l.left, l.top, l.width, l.height),
                  std::tie(c.left.left, c.left.top, c.left.width, c.left.height))
            << c.W;
    }
}

TEST(frmChart, ControlsFollowTheWindowSize) {
    struct Case {
        double w, h, labelW, labelH, boxW, boxH;
        viewlayout::Rect chart, label, box;
    };
    const Case cases[] = {
        {6000, 4000, 900, 300, 1215, 330, {0, 0, 5880, 3270}, {4900, 3270, 900, 300}, {3665, 3270, 1215, 330}},
        // A tiny window: nothing negative.
        {100, 200, 900, 300, 1215, 330, {0, 0, 0, 0}, {0, 0, 900, 300}, {0, 0, 1215, 330}},
    };
    for (const Case& c : cases) {
        const viewlayout::ChartLayout l = viewlayout::chartLayout(c.w, c.h, c.labelW, c.labelH, c.boxW, c.boxH);
        EXPECT_EQ(std::tie(l.chart.left, l.chart.top, l.chart.width, l.chart.height),
                  std::tie(c.chart.left, c.chart.top, c.chart.width, c.chart.height));
        EXPECT_EQ(std::tie(l.label.left, l.label.top), std::tie(c.label.left, c.label.top));
        EXPECT_EQ(std::tie(l.box.left, l.box.top), std::tie(c.box.left, c.box.top));
    }

    // And the window applies them.
    SharedState st;
    frmChart w(st);
    w.resize(twips::toPxX(7500), twips::toPxY(4500));
    w.show();
    const int onePx = 1;
    EXPECT_NEAR(w.chartView()->width(), twips::toPxX(7500 - 120), onePx);
    EXPECT_NEAR(w.chartView()->height(), twips::toPxY(4500 - 400 - twips::fromPxY(w.scaleBox()->height())), onePx);
    EXPECT_EQ(w.scaleLabel()->y(), w.chartView()->height());
    EXPECT_LT(w.scaleBox()->x() + w.scaleBox()->width(), w.scaleLabel()->x());
    w.resize(5, 5);  // no crash, nothing negative
    EXPECT_GE(w.chartView()->width(), 0);
}

TEST(frmChart, TheCloseBoxHidesItWhileTheProgramRuns) {
    SharedState st;
    QMdiArea area;
    auto* w = new frmChart(st);
    area.addSubWindow(w);
    area.show();
    w->show();
    w->scaleBox()->setCurrentIndex(8);
    QSignalSpy hidden(w, &frmChart::hiddenByClose);
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(hidden.count(), 1);
    // Shown again it is the same window, with its scale.
    w->show();
    EXPECT_EQ(w->scaleBox()->currentText(), QStringLiteral("25"));

    st.AppClosing = true;
    EXPECT_TRUE(w->close());
    EXPECT_EQ(hidden.count(), 1);
}

TEST(frmChart, AScreenReaderFindsTheBoxByItsLabel) {
    SharedState st;
    frmChart w(st);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(w.scaleBox());
    ASSERT_NE(box, nullptr);
    // On Linux Qt names an editable box by its text and ties the label to it
    // as its "labelled by" relation, which is what a screen reader announces.
    EXPECT_EQ(box->text(QAccessible::Value), QStringLiteral("2500"));
    bool labelled = false;
    for (const auto& rel : box->relations(QAccessible::Label))
        labelled |= rel.first->text(QAccessible::Name) == QStringLiteral("Y (ppm)  ");
    EXPECT_TRUE(labelled);
    EXPECT_EQ(w.scaleBox()->accessibleName(), QStringLiteral("Y (ppm)"));
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(w.chartView());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->text(QAccessible::Name), QStringLiteral("Concentrations"));
}
