/*
 * Exercises one graph window, frmOscil, and small groups of them: what loading builds, points
 * coming in, redraw after a resize, the scale boxes, Log Y, synchronising and closing. A test
 * fills a SharedState, builds the window on it, works the controls, then compares the engine's
 * numbers with what the plot surface shows, as the two must move together. The window goes on
 * using that state, so the state is declared first and outlives it. Synchronised windows find one
 * another through st.GraphWindows.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include "GraphTestSupport.h"
#include "graph/frmOscil.h"
#include "support/Helpers.h"

using namespace graphtest;

namespace {

TEST(frmOscil, LoadBuildsTheControlsAndTakesTheStoredScales) {
    SharedState st;  // InitScaleXIndex 7 ("120"), InitScaleYIndex 4 ("10000")
    frmOscil w(st);
    EXPECT_EQ(w.windowTitle(), "GRAPH");
    struct Named {
        const char* name;
        const char* text;
    };
    for (const Named n : {Named{"chkLog", "Log Y"}, Named{"chkSynh", "Synchro"}}) {
        auto* c = w.findChild<QCheckBox*>(n.name);
        ASSERT_NE(c, nullptr) << n.name;
        EXPECT_EQ(c->text(), n.text);
        EXPECT_FALSE(c->isChecked());
        EXPECT_EQ(c->accessibleName(), n.text);
    }
    for (const Named n : {Named{"lblScaleX", "X(Pnt/Screen)  "}, Named{"lblScaleY", "Y(ppm x10)"}}) {
        auto* l = w.findChild<QLabel*>(n.name);
        ASSERT_NE(l, nullptr) << n.name;
        EXPECT_EQ(l->text(), n.text);
    }
    ASSERT_NE(w.findChild<PictureBox*>("MyPict"), nullptr);
    auto* x = w.findChild<QComboBox*>("cmbScaleX");
    auto* y = w.findChild<QComboBox*>("cmbScaleY");
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->accessibleName(), "X(Pnt/Screen)");
    EXPECT_EQ(y->accessibleName(), "Y(ppm x10)");
    QStringList xs, ys;
    for (int i = 0; i < x->count(); ++i) xs << x->itemText(i);
    for (int i = 0; i < y->count(); ++i) ys << y->itemText(i);
    EXPECT_EQ(xs, GraphEngine::scaleXList());
    EXPECT_EQ(ys, GraphEngine::scaleYList());
    EXPECT_EQ(x->currentIndex(), 7);
    EXPECT_EQ(y->currentIndex(), 4);

    // Entry 7 is 120 points per screen, so the table holds 120 columns of 10 values, 1200 in all.
    // The top label shows a tenth of the full scale: 10000 reads 1000.0.
    const GraphEngine& g = w.engine();
    EXPECT_EQ(g.PntPerScreen(), 120);
    EXPECT_EQ(g.columns(), 120);
    EXPECT_EQ(g.abData().size(), 1200u);
    EXPECT_EQ(g.curPoint(), 0);
    EXPECT_EQ(g.PlotTop(), 10000);
    EXPECT_EQ(g.FullScale(), 10000);
    EXPECT_EQ(w.GetabScaleY(8), 10000);
    EXPECT_EQ(w.GetabScaleY(3), 10000);
    EXPECT_EQ(g.CompsToShow()[8], -1);
    EXPECT_EQ(g.CompsToShow()[0], -1);
    EXPECT_EQ(w.MyPict()->surface().label(0)->caption(), "1000.0");
    EXPECT_FALSE(w.engine().pict().line("lnX")->isVisible());
    EXPECT_EQ(w.MyPict()->surface().ScaleWidth(), 120);
}

// Neither 99 nor -3 is used as an index: each box falls back on its own to its default entry, 120
// for X and 10000 for Y.
TEST(frmOscil, StoredIndexOutsideTheListTakesTheDefaultEntry) {
    SharedState st;
    st.InitScaleXIndex = 99;
    st.InitScaleYIndex = -3;
    frmOscil w(st);
    EXPECT_EQ(w.cmbScaleX()->currentText(), "120");
    EXPECT_EQ(w.cmbScaleY()->currentText(), "10000");
    EXPECT_EQ(w.engine().PntPerScreen(), 120);
}

TEST(frmOscil, ReceivesPointsThroughTheWindowApi) {
    SharedState st;
    frmOscil w(st);
    w.MyPict()->surface().setSize(QSize(600, 300));
    GraphWindowApi& api = w;
    // The table is full at 120 points, so the 121st needs room first. A fifth goes, 120 / 5 = 24
    // columns, which leaves the 96 named below.
    for (int j = 0; j < 121; ++j) {
        st.LastValueText[0] = QString::number(5000);
        api.setCurValue(5000);
        api.SetNewPointA();
    }
    EXPECT_EQ(api.curValue(), 5000);
    EXPECT_EQ(w.curPoint(), 97);  // scrolled once at 120 points: 96 kept + 1
    // 600 pixels over 120 columns is 5 per column, so x 200 is column 40, within the 97 held; 5000
    // of 10000 puts the trace at half of the 300 pixels.
    EXPECT_TRUE(near(w.MyPict()->surface().image(), 200, 150, kRed));
}

TEST(frmOscil, ResizeRedrawsFrameAndTrace) {
    SharedState st;
    frmOscil w(st);
    w.MyPict()->surface().setSize(QSize(600, 300));
    for (int j = 0; j < 60; ++j) {
        st.LastValueText[0] = QStringLiteral("05000");
        w.SetNewPointA();
    }
    // Changing the size clears the image, so what is found afterwards must have been drawn again
    // from the stored points. Their value came in through LastValueText alone, without
    // setCurValue.
    w.MyPict()->surface().setSize(QSize(1200, 500));
    const QImage img = w.MyPict()->surface().image();
    EXPECT_TRUE(near(img, 300, 250, kRed));  // column 30 of 120, half of 10000
    // 1200 pixels over 120 columns is 10 per column: x 900 is column 90, past the 60 points taken,
    // so the trace must not reach it.
    EXPECT_FALSE(near(img, 900, 250, kRed, 3));
    EXPECT_TRUE(near(img, 100, 400, kBlue, 0));  // grid at 1/5 height
    EXPECT_EQ(w.MyPict()->surface().label(0)->caption(), "1000.0");
}

TEST(frmOscil, TypedYTextThatIsNotANumberIsEmptiedAndChangesNothing) {
    SharedState st;
    frmOscil w(st);
    QLineEdit* edit = w.cmbScaleY()->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "abc");
    EXPECT_EQ(w.cmbScaleY()->currentText(), "");
    EXPECT_EQ(w.engine().PlotTop(), 10000);
    EXPECT_EQ(w.engine().FullScale(), 10000);

    edit->selectAll();
    QTest::keyClicks(edit, "2500");
    EXPECT_EQ(w.engine().PlotTop(), 2500);
    EXPECT_EQ(w.engine().FullScale(), 2500);
    EXPECT_EQ(w.MyPict()->surface().label(0)->caption(), "250.0");
    EXPECT_EQ(w.MyPict()->surface().ScaleTop(), 2500);
}

// Unlike the Y box, this one takes no number outside its list: the text goes back to the current
// entry and the points per screen stay at 120.
TEST(frmOscil, XTypedTextNeverSticks) {
    SharedState st;
    frmOscil w(st);
    QLineEdit* edit = w.cmbScaleX()->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "77");
    EXPECT_EQ(w.cmbScaleX()->currentText(), "120");
    EXPECT_EQ(w.engine().PntPerScreen(), 120);
}

TEST(frmOscil, YListAndLogYFollowTheSelection) {
    SharedState st;
    frmOscil w(st);
    w.cmbScaleY()->setCurrentIndex(8);  // "500", from code: handled as a click
    EXPECT_EQ(w.engine().PlotTop(), 500);
    EXPECT_EQ(w.engine().FullScale(), 500);
    EXPECT_EQ(w.MyPict()->surface().ScaleTop(), 500);
    EXPECT_EQ(w.GetabScaleY(8), 500);

    // Log Y changes only the scale the surface draws in: its top becomes Log10(500), about 2.7,
    // while FullScale stays 500, so unticking brings back exactly 500.
    w.chkLog()->setChecked(true);
    EXPECT_EQ(w.engine().FullScale(), 500);
    EXPECT_FLOAT_EQ(float(w.MyPict()->surface().ScaleTop()), GraphEngine::Log10(500));
    EXPECT_TRUE(w.MyPict()->surface().plotVisible());
    w.chkLog()->setChecked(false);
    EXPECT_EQ(w.MyPict()->surface().ScaleTop(), 500);
}

// Two further windows held in GraphWindows beside a main window.
struct Trio {
    SharedState st;
    frmOscil main{st};
    frmOscil add{st};
    frmOscil dev{st};
    Trio() {
        st.GraphWindows[0] = &add;
        st.GraphWindows[5] = &dev;
    }
    // Runs before the members are destroyed, so the table holds no pointer to add or dev while
    // they go down.
    ~Trio() { st.GraphWindows.fill(nullptr); }
};

TEST(frmOscil, SynchroSpreadsTheXScaleToEveryWindowInGraphWindows) {
    for (bool synchro : {true, false}) {
        SCOPED_TRACE(synchro);
        Trio t;
        t.main.chkSynh()->setChecked(synchro);
        EXPECT_EQ(t.add.chkSynh()->isChecked(), synchro);
        EXPECT_EQ(t.dev.chkSynh()->isChecked(), synchro);
        t.main.cmbScaleX()->setCurrentIndex(3);  // "2400"
        EXPECT_EQ(t.main.engine().PntPerScreen(), 2400);
        EXPECT_EQ(t.main.engine().columns(), 2400);
        for (frmOscil* w : {&t.add, &t.dev}) {
            EXPECT_EQ(w->engine().PntPerScreen(), synchro ? 2400 : 120);
            EXPECT_EQ(w->engine().columns(), synchro ? 2400 : 120);
            EXPECT_EQ(w->cmbScaleX()->currentText(), synchro ? "2400" : "120");
        }
    }
}

TEST(frmOscil, EnterInTheYBoxWithSynchroSaysForKeyPressAfterTheScales) {
    Trio t;
    t.main.chkSynh()->setChecked(true);
    testutil::MessageLog log;
    float peerTopAtMessage = 0;
    // Reads the peer at the moment the message comes up. A value of 2500 there proves that the
    // scales were spread first; reading it afterwards could not tell the order.
    log.onMessage = [&](const msgbox::Message&) { peerTopAtMessage = t.dev.engine().PlotTop(); };
    QLineEdit* edit = t.main.cmbScaleY()->lineEdit();
    edit->setText("2500");  // no edit signal: only the key below acts
    // The key goes to the box, as the keyboard's keys do.
    QTest::keyClick(t.main.cmbScaleY(), Qt::Key_Return);
    ASSERT_TRUE(testutil::waitFor([&] { return !log.messages.empty(); }));
    EXPECT_EQ(log.texts(), QStringList{"For KeyPress"});
    EXPECT_EQ(peerTopAtMessage, 2500);
    EXPECT_EQ(t.add.engine().PlotTop(), 2500);
    EXPECT_EQ(t.main.engine().PlotTop(), 2500);
}

TEST(frmOscil, CloseIsRefusedUntilTheProgramExits) {
    SharedState st;
    QMdiArea area;
    auto* w = new frmOscil(st);
    QMdiSubWindow* sub = area.addSubWindow(w);
    // The sub-window owns w, and a close that went through could delete it; the guarded pointer
    // shows that both refusals left it alive.
    QPointer<frmOscil> alive(w);
    EXPECT_FALSE(sub->close());
    EXPECT_FALSE(w->close());
    ASSERT_FALSE(alive.isNull());
    st.AppClosing = true;
    EXPECT_TRUE(w->close());
}

}  // namespace
