// The value window is made larger by dragging its edge, and its number
// grows with it; dragging the number still moves it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include "views/frmVal.h"

namespace {

// A left-button drag on `target` from `from` by `by` (local pixels), as the
// pointer delivers it: press, two moves with the button held, release.
void drag(QWidget* target, QPoint from, QPoint by, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPoint g0 = target->mapToGlobal(from);
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons held) {
        // The widget moves while it is dragged: local positions from where it is now.
        QMouseEvent e(type, QPointF(target->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, held, mods);
        QApplication::sendEvent(target, &e);
    };
    send(QEvent::MouseButtonPress, g0, Qt::LeftButton);
    send(QEvent::MouseMove, g0 + by / 2, Qt::LeftButton);
    send(QEvent::MouseMove, g0 + by, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, g0 + by, Qt::NoButton);
}

TEST(frmValResize, DraggingAnEdgeMakesItLargerAndTheNumberWithIt) {
    struct Case {
        const char* edge;
        QPoint from;  // relative to the bottom right corner when negative
        QPoint by;
        QSize grows;
        QPoint moves;
    };
    const Case cases[] = {
        {"bottom right corner", {-2, -2}, {120, 60}, {120, 60}, {0, 0}},
        {"right edge", {-2, 20}, {80, 40}, {80, 0}, {0, 0}},
        {"bottom edge", {30, -1}, {50, 90}, {0, 90}, {0, 0}},
        {"left edge", {1, 20}, {-70, 0}, {70, 0}, {-70, 0}},
        {"top left corner", {1, 1}, {-90, -45}, {90, 45}, {-90, -45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        frmVal w;
        w.move(300, 300);
        w.show();
        const QSize before = w.size();
        const QPoint at = w.pos();
        const int points = w.label()->font().pointSize();
        const QPoint from(c.from.x() < 0 ? w.width() + c.from.x() : c.from.x(),
                          c.from.y() < 0 ? w.height() + c.from.y() : c.from.y());
        QWidget* target = w.childAt(from) ? w.childAt(from) : &w;
        drag(target, target->mapFrom(&w, from), c.by);
        EXPECT_EQ(w.size(), before + c.grows);
        EXPECT_EQ(w.pos(), at + c.moves);
        // The number keeps fitting the window: it grows once both sides have.
        if (c.grows.width() > 0 && c.grows.height() > 0) EXPECT_GT(w.label()->font().pointSize(), points);
        else EXPECT_EQ(w.label()->font().pointSize(), points);
        EXPECT_EQ(w.label()->width(), w.width() - 2 * frmVal::kFrame - 6);
    }
}

TEST(frmValResize, ItNeverGetsSmallerThanAtFirstStartAndTheNumberStillMovesIt) {
    frmVal w;
    w.move(300, 300);
    w.show();
    const QSize first = w.size();
    EXPECT_EQ(first, w.baseSize());
    drag(&w, QPoint(w.width() - 2, w.height() - 2), QPoint(-100, -50));
    EXPECT_EQ(w.size(), first);
    EXPECT_EQ(w.label()->font().pointSize(), frmVal::kPoints);

    // The middle of the number: a move, not a resize.
    drag(w.label(), w.label()->rect().center(), QPoint(40, 25));
    EXPECT_EQ(w.pos(), QPoint(340, 325));
    EXPECT_EQ(w.size(), first);
}

}  // namespace
