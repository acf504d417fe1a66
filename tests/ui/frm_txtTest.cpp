/*
 * Checks the small box that shows a graph reading beside the pointer, first by itself and then
 * through GraphReadout, which ties it to the graph windows and the Show Value menu item. The box
 * sizes itself to its text, finds its place from the pointer and the screen, and remembers which
 * window showed it. In the second part both graphs share one readout, which creates the box when
 * it is first needed.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include "core/SharedState.h"
#include "graph/frmOscil.h"
#include "platform/PictureBox.h"
#include "platform/Twips.h"
#include "ui/GraphHookup.h"
#include "ui/frm_txt.h"

namespace {

TEST(frm_txt, PlacementRightOfAndBelowThePointerKeptOnTheScreen) {
    // A 24000 x 15000 twips screen (1600 x 1000 pixels); a box of 2000 x 264.
    const QRect screen(0, 0, 24000, 15000);
    struct Case {
        QPoint pointer, at;
    };
    // The box goes 80 right of and 200 below the pointer and is then pulled back. For 21900 the
    // sum 21980 is beyond 24000 - 200 - 2000, so it lands at 21800; for 14700 the sum 14900 is
    // beyond 15000 - 200 - 264, so it lands at 14536.
    for (const Case c : {Case{{3000, 4000}, {3080, 4200}},    // beside the pointer
                         Case{{-500, 4000}, {20, 4200}},      // never left of 20
                         Case{{21900, 4000}, {21800, 4200}},  // right edge 200 inside the screen
                         Case{{3000, 14700}, {3080, 14536}},  // bottom edge too
                         Case{{23000, 14900}, {21800, 14536}}}) {
        EXPECT_EQ(frm_txt::placement(c.pointer, 2000, 264, screen), c.at) << c.pointer.x() << "," << c.pointer.y();
    }
}

TEST(frm_txt, ShowHelpShowsTheTextWithABlankInTheSizeOfItsFont) {
    frm_txt box;
    // A fixed pointer and screen, both in pixels, make the position independent of the machine's
    // mouse and display.
    box.pointerPos = [] { return QPoint(200, 300); };
    box.screenAt = [](QPoint) { return QRect(0, 0, 1600, 1000); };
    box.ShowHelp(QStringLiteral("CH4(ppm)=57 (02.06.2025 09:30:37)"));
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.text(), "CH4(ppm)=57 (02.06.2025 09:30:37) ");
    const int n = int(box.text().size());
    // A character counts as 144 twips and the line as 264, with one pixel allowed for rounding.
    // The check after this one makes sure that the text also fits in the font really used.
    EXPECT_GE(box.width(), twips::toPxX(12 * 12 * n) - 1);
    EXPECT_GE(box.width(), box.fontMetrics().horizontalAdvance(box.text()));
    EXPECT_GE(box.height(), twips::toPxY(12 * 22) - 1);
    // The offsets are twips, so the pointer is converted to twips, moved and only then converted
    // back to pixels.
    EXPECT_EQ(box.pos(), QPoint(twips::toPxX(twips::fromPxX(200) + 80), twips::toPxY(twips::fromPxY(300) + 200)));
    EXPECT_FALSE(box.isActiveWindow());
    // A screen reader hears the reading.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "CH4(ppm)=57 (02.06.2025 09:30:37)");
    EXPECT_FALSE(a->text(QAccessible::Description).isEmpty());
}

TEST(frm_txt, HiddenOnlyForTheWindowThatShowedIt) {
    frm_txt box;
    // Only the addresses count, as marks for two different windows.
    int a = 0, b = 0;
    box.ShowHelp(QStringLiteral("x"), &a);
    box.hideFor(&b);
    EXPECT_TRUE(box.isVisible());
    box.hideFor(&a);
    EXPECT_FALSE(box.isVisible());
    box.ShowHelp(QStringLiteral("x"), &a);
    // Null hides the box whoever showed it.
    box.hideFor(nullptr);
    EXPECT_FALSE(box.isVisible());
}

// The main window's "SV" menu, its one "Sh&ow Value" item and two graph
// windows hooked to them.
struct Hookup {
    SharedState st;
    QMenu mnuSV{QStringLiteral("SV")};
    QAction* mnuShowVal = mnuSV.addAction(QStringLiteral("Sh&ow Value"));
    GraphReadout readout{&mnuSV, mnuShowVal};
    // Members are destroyed in reverse order, so the graphs go before the readout and the menu
    // they are attached to, and st goes last.
    frmOscil main{st}, add{st};
    int valueShown = 0;
    Hookup() {
        // As the main window routes its menu item.
        QObject::connect(mnuShowVal, &QAction::triggered, &readout, &GraphReadout::showValueSwitched);
        for (frmOscil* g : {&main, &add}) {
            g->resize(600, 400);
            g->show();
            readout.attach(*g, [this] { ++valueShown; });
            // The value must be set before the point is made, as hovering later shows this text
            // for it.
            st.LastValueText[0] = QStringLiteral("42");
            g->SetNewPointA();
        }
    }
    void hover(frmOscil& g, double x) {
        PictureBox* p = g.MyPict();
        // x is in the picture's own scale and has to become a pixel. sendEvent handles the move
        // before it returns and leaves the real pointer alone.
        const QPoint at(int(p->surface().toPxX(x)), 5);
        QMouseEvent ev(QEvent::MouseMove, at, p->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(p, &ev);
    }
};

TEST(GraphReadout, ShowValueSwitchesTheReadoutOfEveryGraphWindow) {
    Hookup h;
    h.hover(h.main, 0);
    // With the item unchecked a move creates no box, yet the callback still runs.
    EXPECT_EQ(h.readout.boxIfCreated(), nullptr);
    EXPECT_EQ(h.valueShown, 1);

    h.mnuShowVal->trigger();  // checked
    for (frmOscil* g : {&h.main, &h.add}) {
        h.hover(*g, 0);
        ASSERT_NE(h.readout.boxIfCreated(), nullptr);
        EXPECT_TRUE(h.readout.box().isVisible());
        EXPECT_TRUE(h.readout.box().text().startsWith("CH4(ppm)=42 ("));
    }
    // Switched off: the box goes at once.
    h.mnuShowVal->trigger();
    EXPECT_FALSE(h.readout.box().isVisible());
    h.hover(h.add, 0);
    EXPECT_FALSE(h.readout.box().isVisible());
}

TEST(GraphReadout, RightClickPopsUpTheSVMenu) {
    Hookup h;
    QTest::mouseClick(h.add.MyPict(), Qt::RightButton, {}, QPoint(30, 30));
    // Reached only because the menu pops up without blocking; one that ran its own loop would hold
    // up the click.
    EXPECT_TRUE(h.mnuSV.isVisible());
    h.mnuSV.hide();
}

}  // namespace
