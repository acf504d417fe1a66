/*
 * Exercises the table window: a grid addressed through row and column text calls, where row 0
 * stands for the headings. Resetting must drop the data but restore the headings, resizing must
 * recompute grid and font from the window's size in twips, and closing only hides the window until
 * AppClosing is set in the SharedState it was built with.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMdiArea>
#include <QSignalSpy>
#include <QTableWidget>

#include "core/SharedState.h"
#include "platform/Twips.h"
#include "views/ViewLayout.h"
#include "views/frmFData.h"

namespace {
QStringList headings(const frmFData& w) {
    QStringList l;
    for (int c = 0; c < 4; ++c) l << w.TextMatrix(0, c);
    return l;
}
const QStringList kHeadings = {"N", "Time", "Value", "Temper"};
}  // namespace

TEST(frmFData, OpensWithTheHeadingsAndNoData) {
    SharedState st;
    frmFData w(st);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("TABLE"));
    EXPECT_EQ(w.grid()->columnCount(), 4);
    EXPECT_EQ(headings(w), kHeadings);
    for (int r = 1; r < w.Rows(); ++r)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(w.TextMatrix(r, c).isEmpty());
    // What the user sees: the header row shows the four headings.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(w.grid()->model()->headerData(c, Qt::Horizontal).toString(), kHeadings[c]);
}

TEST(frmFData, ResetLeavesOnlyTheHeadingRow) {
    SharedState st;
    frmFData w(st);
    w.setRows(5);
    w.setTextMatrix(2, 1, QStringLiteral("12:00:00"));
    // A heading is overwritten too, so the reset has to write the headings again and not merely
    // drop the rows below them.
    w.setTextMatrix(0, 3, QStringLiteral("x"));
    w.resetGrid();
    // Rows() counts the heading row while the table widget does not, so one row here is zero rows
    // there.
    EXPECT_EQ(w.Rows(), 1);
    EXPECT_EQ(w.grid()->rowCount(), 0);
    EXPECT_EQ(headings(w), kHeadings);
    // Growing it again gives empty rows, not the old cell.
    w.setRows(3);
    EXPECT_TRUE(w.TextMatrix(2, 1).isEmpty());
}

TEST(frmFData, GridSizeAndTextSizeFollowTheWindow) {
    struct Case {
        double width, height;
        int gridWidth, gridHeight, points;
    };
    // The rows fit a margin of 200 twips in width and 400 in height, and one point per full 500
    // twips of grid width: 5699 leaves 5499, just short of 11 points, so 10.
    const Case cases[] = {
        {3000, 2000, 2800, 1600, 5},
        {5200, 3400, 5000, 3000, 10},
        {5699, 3000, 5499, 2600, 10},
        // A window too small for its margins: no negative size, no 0-point font.
        {150, 300, 0, 0, 1},
        {600, 500, 400, 100, 1},
    };
    for (const Case& c : cases) {
        const viewlayout::GridLayout l = viewlayout::gridLayout(c.width, c.height);
        EXPECT_EQ(l.grid.left, 0);
        EXPECT_EQ(l.grid.top, 0);
        EXPECT_EQ(l.grid.width, c.gridWidth) << c.width;
        EXPECT_EQ(l.grid.height, c.gridHeight) << c.width;
        EXPECT_EQ(l.fontPoints, c.points) << c.width;
    }

    // The window applies them: 3000 twips wide gives a 2800-twip grid in 5 points.
    SharedState st;
    frmFData w(st);
    w.resize(twips::toPxX(3000), twips::toPxY(2000));
    w.show();
    // Twips become whole pixels on the way, so the width may be off by one pixel's worth of twips.
    EXPECT_NEAR(twips::fromPxX(w.grid()->width()), 2800, twips::perPixelX());
    EXPECT_EQ(w.grid()->pos(), QPoint(0, 0));
    EXPECT_EQ(w.grid()->font().pointSize(), 5);
    w.resize(twips::toPxX(5200), twips::toPxY(3400));
    EXPECT_EQ(w.grid()->font().pointSize(), 10);
    // Three pixels are less than the margin, which brings the lower bounds into play in the real
    // window as well.
    w.resize(3, 3);
    EXPECT_EQ(w.grid()->font().pointSize(), 1);
    EXPECT_EQ(w.grid()->width(), 0);
}

TEST(frmFData, TheCloseBoxHidesItWhileTheProgramRuns) {
    SharedState st;
    QMdiArea area;
    auto* w = new frmFData(st);
    area.addSubWindow(w);
    area.show();
    w->show();
    QSignalSpy hidden(w, &frmFData::hiddenByClose);
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(hidden.count(), 1);
    st.AppClosing = true;
    EXPECT_TRUE(w->close());
}
