#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>

#include "GraphTestSupport.h"
#include "core/TextNum.h"
#include "graph/frmOscil.h"
#include "platform/Clock.h"
#include "platform/Twips.h"
#include "support/Helpers.h"

using namespace graphtest;

namespace {

const char* const kRow[] = {"chkLog", "chkSynh", "cmbScaleX", "lblScaleX", "cmbScaleY", "lblScaleY"};

// A graph window in a sub-window of a document area, as the main window
// holds it.
struct Hosted {
    SharedState st;
    QMdiArea area;
    frmOscil* w;
    QMdiSubWindow* sub;
    Hosted() {
        area.resize(1500, 900);
        w = new frmOscil(st);
        sub = area.addSubWindow(w);
        area.show();
    }
    void setOuter(double widthTw, double heightTw) {
        sub->setGeometry(0, 0, twips::toPxX(widthTw), twips::toPxY(heightTw));
        QCoreApplication::processEvents();
    }
    QWidget* child(const char* name) const { return w->findChild<QWidget*>(name); }
};

// What the widget must show of its caption.
int captionWidth(const QWidget* c) {
    if (auto* l = qobject_cast<const QLabel*>(c)) return l->fontMetrics().horizontalAdvance(l->text().trimmed());
    if (auto* b = qobject_cast<const QCheckBox*>(c)) return b->sizeHint().width();
    return 0;
}

TEST(GraphLayout, BottomRowWholeAtEveryTiledWidth) {
    // A full-width window of the default main window, half of it (tiled side
    // by side) and the narrowest tiled width, beside the Commands panel.
    for (double widthTw : {10000.0, 5000.0, 3600.0}) {
        SCOPED_TRACE(widthTw);
        Hosted h;
        h.setOuter(widthTw, 6000);
        const QRect client = h.w->rect();
        const QRect plot = h.child("MyPict")->geometry();
        EXPECT_EQ(plot.topLeft(), QPoint(twips::toPxX(40), twips::toPxY(30)));
        EXPECT_EQ(plot.width(), twips::toPxX(twips::fromPxX(h.sub->width()) - 200));
        EXPECT_GT(plot.height(), 100);
        std::vector<QRect> placed{plot};
        for (const char* name : kRow) {
            SCOPED_TRACE(name);
            const QWidget* c = h.child(name);
            const QRect r = c->geometry();
            EXPECT_TRUE(client.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            EXPECT_GE(r.width(), captionWidth(c));
            EXPECT_GE(r.height(), c->sizeHint().height());
            if (qobject_cast<const QComboBox*>(c)) {
                EXPECT_GE(r.width(), twips::toPxX(920));
            }
            EXPECT_GT(r.top(), plot.bottom());
            for (const QRect& other : placed) EXPECT_FALSE(r.intersects(other));
            placed.push_back(r);
        }
    }
}

TEST(GraphLayout, WideWindowKeepsTheDesignedRow) {
    Hosted h;
    h.setOuter(10000, 6000);
    const QRect plot = h.child("MyPict")->geometry();
    const int top = plot.bottom() + 1 + twips::toPxY(10);
    for (const char* name : kRow) EXPECT_EQ(h.child(name)->y(), top) << name;
    auto g = [&](const char* n) { return h.child(n)->geometry(); };
    EXPECT_EQ(g("lblScaleY").right(), plot.right());
    EXPECT_EQ(g("cmbScaleY").right() + 1 + twips::toPxX(10), g("lblScaleY").left());
    EXPECT_EQ(g("lblScaleX").right() + 1 + twips::toPxX(20), g("cmbScaleY").left());
    EXPECT_EQ(g("cmbScaleX").right() + 1 + twips::toPxX(30), g("lblScaleX").left());
    EXPECT_EQ(g("chkLog").left(), plot.left());
    // The plot's height is the window's less 850 twips.
    EXPECT_EQ(plot.height(), twips::toPxY(twips::fromPxY(h.sub->height()) - 850));
}

TEST(GraphLayout, FirstSizeComesFromTheMainWindowAndItsPanel) {
    Hosted h;
    h.w->sizeFromMain(10000, 1500, 7000);
    EXPECT_EQ(h.sub->geometry(), QRect(0, 0, twips::toPxX(10000 - 1500 - 160), twips::toPxY(3470)));
    h.w->setLeftTwips(1200);
    EXPECT_EQ(h.sub->x(), twips::toPxX(1200));
    EXPECT_EQ(h.sub->y(), 0);
}

// What a text put into the scale boxes (pasted, as one edit) does, starting
// from "10000" and "120".
TEST(GraphScaleBoxes, TypedTextRules) {
    struct Case {
        const char* box;  // "Y" or "X"
        const char* typed;
        bool log, enter;
        const char* textAfter;
        double top;  // full scale the plot shows
        int fullScale, points;
    };
    // clang-format off
    const Case cases[] = {
        {"Y", "abc", false, false, "", 10000, 10000, 120},    // not a number: emptied, nothing changes
        {"Y", "12a", false, false, "", 10000, 10000, 120},    // a number and more: the same
        {"Y", "2500", false, false, "2500", 2500, 2500, 120}, // applies at once
        {"Y", "2500", true, false, "2500", 2500, 2500, 120},  // "Log Y": the logarithm
        {"Y", "0", false, false, "0", 10000, 10000, 120},     // no plot of height 0
        {"Y", "-50", false, false, "-50", 10000, 10000, 120}, // nor below
        {"Y", "0", false, true, "0", 10000, 10000, 120},      // Enter refuses it as well
        {"Y", "750", false, true, "750", 750, 750, 120},      // Enter applies
        {"X", "77", false, false, "120", 10000, 10000, 120},  // the X box takes its list only
        {"X", "77", false, true, "120", 10000, 10000, 120},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed + (c.log ? " log" : "") + (c.enter ? " Enter" : ""));
        SharedState st;
        frmOscil w(st);
        w.chkLog()->setChecked(c.log);
        QComboBox* box = *c.box == 'Y' ? w.cmbScaleY() : w.cmbScaleX();
        box->lineEdit()->selectAll();
        box->lineEdit()->insert(c.typed);
        if (c.enter) QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(box->currentText(), c.textAfter);
        EXPECT_FLOAT_EQ(float(w.MyPict()->surface().ScaleTop()),
                        c.log ? GraphEngine::Log10(float(c.top)) : float(c.top));
        EXPECT_EQ(w.engine().FullScale(), c.fullScale);
        EXPECT_EQ(w.MyPict()->surface().label(0)->caption(), textnum::format(c.fullScale / 10.0, "0.0"));
        EXPECT_EQ(w.engine().PntPerScreen(), c.points);
    }
}

// Main window in one mode, the additional one in the other: the scale picked
// in either reaches both as a full scale, each drawing it in its own mode.
TEST(GraphSynchro, FullScaleReachesBothWindowsInTheirOwnModes) {
    struct Case {
        bool mainLog, addLog, pickInMain;
        int entry;  // Y list entry
        const char* text;
    };
    for (const Case c : {Case{true, false, true, 7, "1000"}, Case{false, true, true, 6, "2500"},
                         Case{true, false, false, 6, "2500"}, Case{false, false, false, 8, "500"}}) {
        SCOPED_TRACE(std::string(c.text) + (c.pickInMain ? " in main" : " in add"));
        SharedState st;
        frmOscil main(st), add(st);
        st.MainGraph = &main;
        st.GraphWindows[0] = &add;
        main.chkLog()->setChecked(c.mainLog);
        add.chkLog()->setChecked(c.addLog);
        frmOscil& from = c.pickInMain ? main : add;
        frmOscil& other = c.pickInMain ? add : main;
        from.chkSynh()->setChecked(true);
        EXPECT_TRUE(other.chkSynh()->isChecked());
        from.cmbScaleY()->setCurrentIndex(c.entry);
        const int full = QString(c.text).toInt();
        for (frmOscil* w : {&main, &add}) {
            const bool log = w->chkLog()->isChecked();
            EXPECT_EQ(w->cmbScaleY()->currentText(), c.text);
            EXPECT_EQ(w->cmbScaleY()->currentIndex(), c.entry);  // what Save Config stores
            EXPECT_EQ(w->engine().FullScale(), full);
            EXPECT_FLOAT_EQ(w->engine().PlotTop(), log ? GraphEngine::Log10(full) : float(full));
            EXPECT_FLOAT_EQ(float(w->MyPict()->surface().ScaleTop()), log ? GraphEngine::Log10(full) : float(full));
            EXPECT_EQ(w->MyPict()->surface().label(0)->caption(), textnum::format(full / 10.0, "0.0"));
        }
        // Unticked in the other window: both go their own way again.
        other.chkSynh()->setChecked(false);
        EXPECT_FALSE(from.chkSynh()->isChecked());
        other.cmbScaleY()->setCurrentIndex(10);  // "100"
        EXPECT_EQ(from.engine().FullScale(), full);
        EXPECT_EQ(other.engine().FullScale(), 100);
        st.GraphWindows.fill(nullptr);
    }
}

TEST(GraphSynchro, XScaleFromTheAdditionalWindowReachesTheMainOne) {
    SharedState st;
    frmOscil main(st), add(st);
    st.MainGraph = &main;
    st.GraphWindows[0] = &add;
    add.chkSynh()->setChecked(true);
    add.cmbScaleX()->setCurrentIndex(3);  // "2400"
    for (frmOscil* w : {&main, &add}) {
        EXPECT_EQ(w->engine().PntPerScreen(), 2400);
        EXPECT_EQ(w->cmbScaleX()->currentText(), "2400");
    }
    st.GraphWindows.fill(nullptr);
}

// --- the mouse read-out

struct Readout {
    Hosted h;
    bool showValue = true;
    QStringList shown;
    int hidden = 0, valueWindowShown = 0;
    QPoint popupAt;
    Readout() {
        h.setOuter(10000, 6000);
        frmOscil& w = *h.w;
        w.showValueChecked = [this] { return showValue; };
        w.showHelp = [this](const QString& t) { shown << t; };
        w.hideHelp = [this] { ++hidden; };
        w.showValueWindow = [this] { ++valueWindowShown; };
        w.popupMenu = [this](QPoint p) { popupAt = p; };
    }
    // Moves the mouse over user X in the plot.
    void moveTo(double x) {
        PictureBox* p = h.w->MyPict();
        const QPoint at(int(std::lround(p->surface().toPxX(x))), p->height() / 2);
        QMouseEvent ev(QEvent::MouseMove, at, p->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(p, &ev);
    }
};

TEST(GraphReadoutTest, PointUnderThePointerThenHiddenWhenItLeaves) {
    Readout r;
    ManualClock clock(QDateTime(QDate(2025, 6, 2), QTime(9, 30)));
    Clock::install(&clock);
    for (int j = 0; j < 40; ++j) {
        r.h.st.LastValueText[0] = QString::number(j == 37 ? 1234 : j);
        r.h.w->SetNewPointA();
        clock.advanceSecs(1);
    }
    Clock::install(nullptr);
    const PictureLine* lnX = r.h.w->engine().pict().line("lnX");

    r.showValue = false;
    r.moveTo(37);
    EXPECT_TRUE(r.shown.isEmpty());
    EXPECT_FALSE(lnX->isVisible());
    EXPECT_EQ(r.valueWindowShown, 1);

    r.showValue = true;
    r.moveTo(37);
    ASSERT_EQ(r.shown.size(), 1);
    EXPECT_EQ(r.shown[0], "CH4(ppm)=1234 (" + datetext::general(QDateTime(QDate(2025, 6, 2), QTime(9, 30, 37))) + ")");
    EXPECT_TRUE(lnX->isVisible());
    EXPECT_NEAR(lnX->x1(), 37, 1);

    // Timer1 finds the pointer outside the window: line and box go.
    QCursor::setPos(r.h.area.mapToGlobal(QPoint(r.h.sub->width() + 200, 10)));
    EXPECT_TRUE(r.h.w->Timer1().isActive());
    EXPECT_TRUE(testutil::waitFor([&] { return r.hidden > 0; }, 3000));
    EXPECT_FALSE(lnX->isVisible());
    // Nothing left to hide: Timer1 stands until the pointer comes back.
    EXPECT_FALSE(r.h.w->Timer1().isActive());
    r.moveTo(37);
    EXPECT_TRUE(r.h.w->Timer1().isActive());
}

TEST(GraphReadoutTest, RightClickOpensTheContextMenuAtThePointer) {
    Readout r;
    PictureBox* p = r.h.w->MyPict();
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(r.popupAt.isNull());
    QCursor::setPos(p->mapToGlobal(QPoint(20, 30)));
    QTest::mouseClick(p, Qt::RightButton, {}, QPoint(20, 30));
    EXPECT_EQ(r.popupAt, QCursor::pos());
}

TEST(GraphReadoutTest, PointerOutsideByTheWindowAndClientRule) {
    // Window 100,50 300x200 (right 400, bottom 250), client 170 high with a
    // 4-pixel border: the client area starts at 250 - 170 - 4 = 76.
    const QRect win(100, 50, 300, 200);
    struct Case {
        QPoint p;
        bool outside;
    };
    for (const Case c :
         {Case{{200, 150}, false}, Case{{100, 150}, true}, Case{{101, 150}, false}, Case{{400, 150}, true},
          Case{{399, 150}, false}, Case{{200, 250}, true}, Case{{200, 249}, false}, Case{{200, 76}, true},
          Case{{200, 77}, false}, Case{{200, 60}, true}}) {
        EXPECT_EQ(frmOscil::pointerOutside(c.p, win, 170, 4), c.outside) << c.p.x() << "," << c.p.y();
    }
}

}  // namespace
