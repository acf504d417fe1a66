// What is typed is what is taken: each case types into a box of the real
// main window on the virtual desktop, key by key, and checks what the
// program took.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "desktop/OnDesktop.h"
#include "graph/frmOscil.h"
#include "platform/TopMaxScrollBar.h"
#include "service/CmdTerminal.h"
#include "service/frmFind.h"
#include "views/frmChart.h"

namespace {

using Typed = OnDesktop;

// One step of a case: a key chord, or text typed key by key.
struct Step {
    // Picks the sender in the test loop: true goes to desktop::typeText, false to desktop::press.
    // So k("Return") presses one key, while t("Return") would type six letters.
    bool text;
    const char* keys;
};
Step k(const char* chord) { return {false, chord}; }
Step t(const char* text) { return {true, text}; }

struct Case {
    const char* name;
    // Prepares the window and gives the box to type into.
    std::function<QWidget*(Typed&)> box;
    // Sent in order once the box has the keyboard. The first step that fails ends the case, so
    // check never judges half-typed input.
    std::vector<Step> steps;
    std::function<void(Typed&)> check;
};

const std::vector<Case>& cases() {
    // Built once and kept for the whole run, so the test can hold a reference into it. A case is
    // known by its index here, which the suite's range at the end must cover.
    static const std::vector<Case> all = {
        {"graph window Y box: Ctrl+A, 250, Enter",
         [](Typed& c) { return c.w->graphWindow()->cmbScaleY(); },
         {k("ctrl+a"), t("250"), k("Return")},
         [](Typed& c) {
             EXPECT_EQ(c.w->graphWindow()->cmbScaleY()->currentText(), QStringLiteral("250"));
             EXPECT_EQ(c.w->graphWindow()->engine().PlotTop(), 250);
         }},
        {"graph window Y box with Synchro: 10000, Enter reaches both windows and runs the key rule",
         [](Typed& c) {
             // Both windows leave their old scale first. The first one starts at 10000, as the
             // next case relies on, so without the 500 its check would pass with nothing typed.
             for (frmOscil* g : {c.w->graphWindow(), c.w->addGraphWindow()})
                 g->cmbScaleY()->setCurrentIndex(g->cmbScaleY()->findText(QStringLiteral("500")));
             c.w->graphWindow()->chkSynh()->setChecked(true);
             return c.w->graphWindow()->cmbScaleY();
         },
         {k("ctrl+a"), t("10000"), k("Return")},
         [](Typed& c) {
             EXPECT_TRUE(testutil::waitFor([&] { return c.log.texts().contains(QStringLiteral("For KeyPress")); }));
             for (frmOscil* g : {c.w->graphWindow(), c.w->addGraphWindow()}) EXPECT_EQ(g->engine().PlotTop(), 10000);
             EXPECT_EQ(c.w->graphWindow()->cmbScaleY()->currentText(), QStringLiteral("10000"));
         }},
        {"graph window Y box: a, Tab empties the box and changes nothing",
         [](Typed& c) { return c.w->graphWindow()->cmbScaleY(); },
         {k("ctrl+a"), t("a"), k("Tab")},
         [](Typed& c) {
             // The two checks belong together: the text is gone from the box, yet the graph still
             // draws with the scale it had.
             EXPECT_EQ(c.w->graphWindow()->cmbScaleY()->currentText(), QString());
             EXPECT_EQ(c.w->graphWindow()->engine().PlotTop(), 10000);
         }},
        {"graph window X box (120): End, 6, Tab never sticks",
         [](Typed& c) { return c.w->graphWindow()->cmbScaleX(); },
         {k("End"), t("6"), k("Tab")},
         [](Typed& c) {
             // With the caret at the end, a 6 that stuck would give 1206, so 120 shows that the
             // key was dropped.
             EXPECT_EQ(c.w->graphWindow()->cmbScaleX()->currentText(), QStringLiteral("120"));
             EXPECT_EQ(c.w->graphWindow()->engine().PntPerScreen(), 120);
         }},
        {"diagram Y box: 25, Enter",
         [](Typed& c) {
             // The view is opened before its box is looked up by object name. If none is found,
             // the null result ends the case before any key is sent.
             c.w->mnuDiagram_Click();
             return c.w->diagramView()->findChild<QComboBox*>(QStringLiteral("cmbScale"));
         },
         {k("ctrl+a"), t("25"), k("Return")},
         [](Typed& c) { EXPECT_EQ(c.w->diagramView()->axisMaximum(), 25); }},
        {"finder terminal: #0CALM, Send puts exactly that on the line",
         [](Typed& c) {
             // The prepared commands of a device at address 0C, as a scan
             // loads them: "#0CALMH?" is one of them.
             c.finder().terminal()->loadCmb(QStringLiteral("0C"));
             return c.finder().terminal()->cmbComand();
         },
         {k("ctrl+a"), t("#0CALM"), k("alt+s")},
         [](Typed& c) {
             EXPECT_TRUE(testutil::waitFor([&] { return c.sim->bytesReceived().endsWith("\r"); }));
             // The command must stand alone, either first on the line or right after another
             // command's carriage return. A box that completed the text to the prepared "#0CALMH?"
             // would fail both forms.
             EXPECT_TRUE(c.sim->bytesReceived().endsWith("\r#0CALM\r") || c.sim->bytesReceived() == "#0CALM\r")
                 << c.sim->bytesReceived().right(40).constData();
         }},
        {"finder Y box: typed keys do not stick",
         [](Typed& c) {
             // Gives the box a known text. If the typed keys stuck at its end, it would read
             // 100003a.
             c.finder().cmbScaleY()->setEditText(QStringLiteral("10000"));
             return c.finder().cmbScaleY();
         },
         {k("End"), t("3a")},
         [](Typed& c) { EXPECT_EQ(c.finder().cmbScaleY()->currentText(), QStringLiteral("10000")); }},
        {"finder component bar: Up raises the number, 9 at the top",
         [](Typed& c) {
             // From 5, the two Up keys must give 7, in the bar and in its label alike.
             c.finder().scrNC()->setNumber(5);
             return c.finder().scrNC();
         },
         {k("Up"), k("Up")},
         [](Typed& c) {
             TopMaxScrollBar* bar = c.finder().scrNC();
             EXPECT_EQ(bar->number(), 7);
             EXPECT_EQ(c.finder().lblNC()->text(), QStringLiteral("7"));
             // The handle is nearer the top the larger the number.
             desktop::press({QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up")});
             // Three more steps from 7 would make 10, so this shows the number stopping at 9.
             EXPECT_EQ(bar->number(), 9);
             // Number and scroll value run in opposite directions: the largest number sits at the
             // smallest value, which Qt places at the top of an upright bar.
             EXPECT_EQ(bar->value(), bar->minimum());
         }},
    };
    return all;
}

// The parameter is an index into cases(), not the case itself, so each test builds its own window
// and then looks its case up.
class TypedCases : public Typed, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(TypedCases, WhatIsTypedIsTaken) {
    const Case& c = cases()[GetParam()];
    SCOPED_TRACE(c.name);
    // Runs after SetUp has shown and activated the main window, since the preparation works on its
    // live widgets.
    QWidget* box = c.box(*this);
    ASSERT_NE(box, nullptr);
    // Keys sent through the X server land in whatever has the keyboard, so nothing is typed until
    // the box has it.
    ASSERT_TRUE(clickInto(box));
    for (const Step& s : c.steps)
        ASSERT_TRUE(s.text ? desktop::typeText(QString::fromUtf8(s.keys)) : desktop::press(QString::fromUtf8(s.keys)))
            << s.keys;
    c.check(*this);
}

// The end is exclusive: 0 to 7 for the eight cases above. A case added to the table runs only if
// the end is raised with it, and an end beyond the table would index past the vector.
INSTANTIATE_TEST_SUITE_P(Boxes, TypedCases, ::testing::Range<std::size_t>(0, 8));

}  // namespace
