/*
 * Checks the plot engine by driving it through a Rig and reading back pixels, labels, scale and
 * stored tables. The tests follow a reading's path: the frame is drawn, a value is stored at the
 * cursor and joined to the trace, and a full table scrolls before it takes the next one. Expected
 * pixel rows come from the scale: on the linear 1000 scale a value v lies at row 500 - v / 2.
 * Tests that need known time stamps install a ManualClock and take it out again before it goes out
 * of scope.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <cmath>

#include "GraphTestSupport.h"
#include "platform/Clock.h"
#include "support/Helpers.h"

using namespace graphtest;

namespace {

// ------------------------------------------------------------------ frame

TEST(PlotFrame, LinearGridLabelsAndTopLabelForFullScale1000) {
    Rig rig;
    const QImage img = rig.pict.image();
    // Horizontal grid lines at 1/5..4/5 of the height, vertical ones at
    // 1/5..4/5 of the width; nothing blue half-way between them.
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        // For i = 1 this gives row 400 and column 200. The radius of 0 asks for exactly that
        // pixel, while the checks half-way between lines allow 2 pixels around the point.
        const double y = 500 - i * 100, x = i * 200;
        EXPECT_TRUE(near(img, 100, y, kBlue, 0));
        EXPECT_TRUE(near(img, 900, y, kBlue, 0));
        EXPECT_FALSE(near(img, 100, y + 50, kBlue, 2));
        EXPECT_TRUE(near(img, x, 10, kBlue, 0));
        EXPECT_TRUE(near(img, x, 490, kBlue, 0));
        EXPECT_FALSE(near(img, x + 100, 50, kBlue, 2));
    }
    const QStringList want{"20.0", "40.0", "60.0", "80.0"};
    for (int i = 1; i <= 4; ++i) {
        // The four grid labels sit at indices 2 to 5, from the lowest line up. A caption is a
        // tenth of the stored value, so the line at 200 reads 20.0.
        const PictureLabel* l = rig.pict.label(i + 1);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->caption(), want[i - 1]);
        EXPECT_TRUE(l->isVisible());
        EXPECT_DOUBLE_EQ(l->posPx().x(), 0);
        EXPECT_NEAR(l->posPx().y(), 500 - i * 100, 0.5);  // hangs below its line
    }
    EXPECT_EQ(rig.pict.label(0)->caption(), "100.0");
    // The scale the trace is drawn in: (0, 1000)-(1000, 0).
    EXPECT_EQ(rig.pict.ScaleTop(), 1000);
    EXPECT_EQ(rig.pict.ScaleWidth(), 1000);
    EXPECT_EQ(rig.pict.ScaleHeight(), -1000);
    EXPECT_EQ(rig.pict.DrawWidth(), 2);
}

TEST(PlotFrame, LogarithmicFrameShowsTheDecadesUpToFullScale) {
    Rig rig;
    rig.controls.log = true;
    // The second argument is the top of the logarithmic scale, log10(1000) = 3, so the 500 rows
    // cover three decades from 1 to 1000.
    ASSERT_TRUE(rig.g->InitPict(1000, 3));
    EXPECT_FLOAT_EQ(float(rig.pict.ScaleTop()), 3.0f);
    EXPECT_TRUE(rig.pict.plotVisible());
    const QImage img = rig.pict.image();
    // Stored values (ppm x10) of the visible lines; the 1000 line is the top edge.
    for (int v : {2, 4, 7, 10, 20, 40, 70, 100, 200, 400, 700, 1000}) {
        SCOPED_TRACE(v);
        // A stored 100 gives (3 - 2) / 3 * 500, about row 166.7. The check covers one row either
        // side of the truncated value, which takes in the rounding and the pen width.
        const double y = (3 - std::log10(double(v))) / 3 * 500;
        EXPECT_TRUE(anyIn(img, 50, 60, int(y) - 1, int(y) + 1, kBlue));
    }
    // Between two lines nothing (away from the vertical grid lines).
    for (double y : {(3 - std::log10(3.0)) / 3 * 500, (3 - std::log10(150.0)) / 3 * 500})
        EXPECT_FALSE(anyIn(img, 50, 150, int(y) - 2, int(y) + 2, kBlue));
    // Labels: 0.2 .. 1000 ppm, the 20 of them in order; those above 100 ppm
    // lie above the top edge.
    const QStringList want{"0.2",  "0.4",  "0.7",  "1.0",   "2.0",   "4.0",   "7.0",   "10.0",
                           "20.0", "40.0", "70.0", "100.0", "200.0", "400.0", "700.0", "1000.0"};
    for (int i = 0; i < want.size(); ++i) {
        const PictureLabel* l = rig.pict.label(i + 1);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->caption(), want[i]);
    }
    EXPECT_EQ(rig.pict.label(20)->caption(), "10000.0");
    // Label 12 reads 100.0, which is stored value 1000 and so lies on the top edge. Label 13
    // stands for 2000, whose logarithm is above 3, so its row is negative.
    EXPECT_LT(rig.pict.label(13)->posPx().y(), 0);
    EXPECT_NEAR(rig.pict.label(12)->posPx().y(), 0, 0.5);
}

TEST(PlotFrame, ThresholdLinesLinearAndLogarithmic) {
    struct Case {
        bool log;
        double wantPy;
    };
    // The threshold 500 lies half-way up the linear scale, at row 250. On the logarithmic one it
    // is at (3 - 2.699) / 3 * 500, about row 50.2.
    for (const Case c : {Case{false, 250.0}, Case{true, (3 - std::log10(500.0)) / 3 * 500}}) {
        SCOPED_TRACE(c.log);
        Rig rig;
        rig.controls.log = c.log;
        // The Rig has already built a linear frame in its constructor, so the frame must be built
        // again for the changed log flag to count.
        rig.g->ReInitPict();
        rig.g->SetLimit1Y(500);
        rig.g->SetLimit2Y(800);
        const PictureLine& l1 = rig.g->lnY1();
        EXPECT_TRUE(l1.isVisible());
        EXPECT_NEAR(l1.p1Px().y(), c.wantPy, 0.01);
        EXPECT_NEAR(l1.p2Px().y(), c.wantPy, 0.01);
        EXPECT_DOUBLE_EQ(l1.p1Px().x(), 0);
        EXPECT_DOUBLE_EQ(l1.p2Px().x(), 1000);
        // The line keeps its position in the units of the scale, so in the logarithmic case y1()
        // holds the logarithm, about 2.699, and not 500.
        EXPECT_NEAR(l1.y1(), c.log ? std::log10(500.0) : 500.0, 1e-4);
        const QImage shown = rig.pict.composed();
        const int y = int(std::lround(c.wantPy));
        EXPECT_TRUE(anyIn(shown, 300, 320, y - 1, y + 1, kMagenta));  // dotted: somewhere in 20 px
        EXPECT_FALSE(anyIn(shown, 0, 999, y + 30, y + 40, kMagenta));
        // The thresholds are drawn above the image, not into it.
        EXPECT_FALSE(anyIn(rig.pict.image(), 300, 320, y - 1, y + 1, kMagenta));
        const double y2 = c.log ? (3 - std::log10(800.0)) / 3 * 500 : 100;
        EXPECT_TRUE(near(shown, 500, y2, kOrange));
    }
}

TEST(PlotFrame, Log10OfNothingIsMinusTwo) {
    EXPECT_FLOAT_EQ(GraphEngine::Log10(0), -2.0f);
    EXPECT_FLOAT_EQ(GraphEngine::Log10(-5), -2.0f);
    EXPECT_FLOAT_EQ(GraphEngine::Log10(1000), 3.0f);
    EXPECT_FLOAT_EQ(GraphEngine::Log10(500), float(std::log10(500.0)));
}

TEST(PlotFrame, ScaleListsHoldTheFixedEntries) {
    EXPECT_EQ(GraphEngine::scaleYList(), QStringList({"200000", "100000", "50000", "25000", "10000", "5000", "2500",
                                                      "1000", "500", "250", "100", "50", "25", "10"}));
    EXPECT_EQ(GraphEngine::scaleYList().at(GraphEngine::kScaleYDefault), "1000");
    EXPECT_EQ(GraphEngine::scaleXList(),
              QStringList({"24000", "12000", "6000", "2400", "1200", "600", "240", "120", "60", "20"}));
}

TEST(PlotFrame, FrameWithAYTextThatIsNotANumberFails) {
    Rig rig;
    testutil::MessageLog log;
    rig.controls.yText = QStringLiteral("abc");
    // Both numbers passed in are good, so the failure shows that the frame also reads the scale
    // text from the controls.
    EXPECT_FALSE(rig.g->InitPictLine(1000, 1000));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_TRUE(log.messages[0].text.startsWith("InitPict Error"));
    // The text must be longer than the fixed prefix, so that the report also carries a reason.
    EXPECT_GT(log.messages[0].text.size(), QStringLiteral("InitPict Error").size());
}

// ------------------------------------------------------------------ trace

TEST(Trace, ShowArrayWithNoPointsDrawsTheFirstDotAndFixesTheTop) {
    Rig rig;
    rig.g->abData()[0] = 500;
    // The text changes while the frame still has its top at 1000. The dot for 500 is expected at
    // row 250, which is the old scale, and not at 375. The new top of 2000 is in force only after
    // the dot has been drawn.
    rig.controls.yText = QStringLiteral("2000");
    ASSERT_TRUE(rig.g->showArray(0));
    const QImage img = rig.pict.image();
    EXPECT_TRUE(near(img, 0, 250, kRed));
    EXPECT_FALSE(anyIn(img, 5, 999, 0, 499, kRed));
    EXPECT_EQ(rig.pict.ScaleTop(), 2000);
    EXPECT_EQ(rig.pict.ScaleWidth(), 1000);
}

TEST(Trace, ShowArrayDrawsEveryPointOfRowZero) {
    Rig rig;
    auto& d = rig.g->abData();
    for (int j = 0; j < 1000; ++j) {
        // The table holds ten values per column, one after another, so row 0 of column j is at
        // index j * 10. Row 1 gets 100, which would show at row 450 of the image if it were drawn.
        d[std::size_t(j) * 10] = j < 500 ? 500 : 800;
        d[std::size_t(j) * 10 + 1] = 100;  // other rows are never drawn
    }
    ASSERT_TRUE(rig.g->showArray(1000));
    const QImage img = rig.pict.image();
    EXPECT_TRUE(near(img, 250, 250, kRed));
    EXPECT_TRUE(near(img, 750, 100, kRed));
    // Column 499 lies at row 250 and column 500 at row 100. Row 175 is half-way, so it is red only
    // if the two points are joined.
    EXPECT_TRUE(near(img, 500, 175, kRed));  // the step from 500 to 800
    EXPECT_FALSE(near(img, 250, 100, kRed, 3));
    EXPECT_FALSE(near(img, 750, 250, kRed, 3));
    EXPECT_FALSE(near(img, 250, 450, kRed, 3));
    EXPECT_EQ(rig.pict.ForeColor(), rgb::Red);
}

TEST(Trace, LogarithmicTraceOfZerosIsBelowTheBottom) {
    Rig rig;
    rig.controls.log = true;
    rig.g->SetScalesY(3);  // log frame, top 3
    ASSERT_TRUE(rig.g->showArray(1000));
    // Log10(0) is -2, which puts the trace at (3 + 2) / 3 * 500, about row 833 of an image with
    // 500 rows.
    EXPECT_FALSE(anyIn(rig.pict.image(), 0, 999, 0, 499, kRed));
}

TEST(Trace, ShowArrayErrors) {
    struct Case {
        const char* yText;
        int maxPnt;
    };
    // The first case asks for one point more than the 1000 columns of the table, the second has a
    // scale text that is not a number.
    for (const Case c : {Case{"1000", 1001}, Case{"abc", 10}}) {
        SCOPED_TRACE(c.yText);
        Rig rig;
        testutil::MessageLog log;
        rig.controls.yText = QString::fromLatin1(c.yText);
        rig.pict.Scale(0, 1000, 1000, 0);
        EXPECT_FALSE(rig.g->showArray(c.maxPnt));
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_TRUE(log.messages[0].text.startsWith("showArray Error"));
        EXPECT_GT(log.messages[0].text.size(), QStringLiteral("showArray Error").size());
        EXPECT_EQ(rig.pict.ScaleTop(), 1000);  // the top is not changed
    }
}

TEST(Trace, SetCompsToShowMarksTwoComponents) {
    Rig rig;
    rig.g->SetCompsToShow(3, 4);
    // The second call replaces the first: components 3 and 4 go back to 0, and only 0 and 9 hold
    // the mark, -1.
    rig.g->SetCompsToShow(0, 9);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rig.g->CompsToShow()[std::size_t(i)], (i == 0 || i == 9) ? -1 : 0) << i;
}

// ------------------------------------------------------------------ append and scroll

TEST(Append, FirstReadingIsADotAtColumnZero) {
    Rig rig;
    rig.feed(500);
    // The cursor is the column the next reading goes to, and so also the number of points stored.
    EXPECT_EQ(rig.g->curPoint(), 1);
    EXPECT_EQ(rig.g->value(0), 500);
    EXPECT_NE(rig.g->abTime()[0], 0);
    EXPECT_TRUE(near(rig.pict.image(), 0, 250, kRed));
    rig.feed(600);
    // 600 lies at row 200. Row 225 is the middle of the stroke from (0, 250) to (1, 200), so this
    // checks the join and not just the new point.
    EXPECT_TRUE(near(rig.pict.image(), 1, 225, kRed));
}

TEST(Append, ReadingTextToStoredValue) {
    struct Case {
        const char* text;
        std::int32_t want;
    };
    // The number at the start of the text counts and the rest is ignored. Halves go to the even
    // neighbour, so 12.5 becomes 12 and 13.5 becomes 14.
    for (const Case c : {Case{"01234", 1234}, Case{"00000", 0}, Case{"", 0}, Case{" 12.5", 12}, Case{"13.5x", 14}}) {
        SCOPED_TRACE(c.text);
        Rig rig;
        rig.feed(QString::fromLatin1(c.text));
        EXPECT_EQ(rig.g->value(0), c.want);
    }
}

TEST(Append, ScrollAtTheRightEdgeKeepsFourFifths) {
    struct Case {
        int points;
        int kept;
    };
    for (const Case c : {Case{1000, 800}, Case{20, 16}, Case{24000, 19200}}) {
        SCOPED_TRACE(c.points);
        Rig rig(c.points);
        ManualClock clock(QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
        Clock::install(&clock);
        std::vector<qint64> stamps;
        // This fills the table exactly and does not scroll yet. The scroll comes with the next
        // reading, which finds the cursor past the last column.
        for (int j = 0; j < c.points; ++j) {
            rig.feed(j % 1000);
            // The clock moves only after the stamp is noted, so each noted time is the one its
            // reading was stored with.
            stamps.push_back(clock.now().toMSecsSinceEpoch());
            clock.advanceSecs(1);
        }
        ASSERT_EQ(rig.g->curPoint(), c.points);
        rig.feed(900);
        const qint64 last = clock.now().toMSecsSinceEpoch();
        Clock::install(nullptr);

        const int dropped = c.points - c.kept;
        EXPECT_EQ(rig.g->curPoint(), c.kept + 1);
        for (int j = 0; j < c.kept; ++j) {
            // With 1000 points the first 200 are dropped, so column 0 now holds 200 and column 799
            // holds 999. The new reading goes to column 800 and the cursor to 801.
            ASSERT_EQ(rig.g->value(j), (j + dropped) % 1000) << j;
            ASSERT_EQ(rig.g->abTime()[std::size_t(j)], stamps[std::size_t(j + dropped)]) << j;
        }
        EXPECT_EQ(rig.g->value(c.kept), 900);
        EXPECT_EQ(rig.g->abTime()[std::size_t(c.kept)], last);
        for (int j = c.kept + 1; j < c.points; ++j) {
            ASSERT_EQ(rig.g->value(j), 0) << j;
            ASSERT_EQ(rig.g->abTime()[std::size_t(j)], 0) << j;
        }
        EXPECT_EQ(rig.pict.ScaleTop(), 1000);
        EXPECT_EQ(rig.pict.ScaleWidth(), c.points);
    }
}

TEST(Append, AfterAScrollTheNewPointJoinsPoint799) {
    Rig rig;
    // Column j holds the value j, so the trace is a straight diagonal and each column's row tells
    // which reading is drawn there.
    for (int j = 0; j < 1000; ++j) rig.feed(j);
    // Before the scroll column 900 (value 900) is on screen.
    ASSERT_TRUE(near(rig.pict.image(), 900, 50, kRed));
    rig.feed(900);
    const QImage img = rig.pict.image();
    // Redrawn part: column 400 now holds 600.
    EXPECT_TRUE(near(img, 400, 200, kRed));
    // Segment from (799, 999) to (800, 900): a vertical stroke at x = 800.
    EXPECT_TRUE(near(img, 800, 25, kRed));
    EXPECT_TRUE(near(img, 800, 45, kRed));
    // The old right fifth is gone and nothing is drawn beyond column 800.
    EXPECT_FALSE(near(img, 900, 50, kRed, 3));
    // (The frame marks the pen position at the right edge; leave that corner out.)
    EXPECT_FALSE(anyIn(img, 805, 990, 0, 490, kRed));
}

TEST(Append, AReadingDuringTheScrollsYieldWaitsForTheScroll) {
    struct Case {
        const char* name;
        bool clearDuringYield;
    };
    for (const Case c : {Case{"append", false}, Case{"append after a clear", true}}) {
        SCOPED_TRACE(c.name);
        Rig rig(20);
        ManualClock clock(QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
        Clock::install(&clock);
        for (int j = 0; j < 20; ++j) rig.feed(100 + j);
        const qint64 outerStamp = clock.now().toMSecsSinceEpoch();

        int cursorSeen = -1, col15Seen = -1, col16Seen = -1;
        // Posted before the scroll: runs inside its yield, like a serial
        // event arriving then.
        QTimer::singleShot(0, [&] {
            cursorSeen = rig.g->curPoint();
            col15Seen = rig.g->value(15);
            col16Seen = rig.g->value(16);
            if (c.clearDuringYield) rig.g->ClsOscil();
            clock.advanceSecs(1);
            rig.feed(777);
        });
        // The table is full, so 4 of its 20 columns go. Reading 119 moves from column 19 to 15 and
        // the cursor to 16, and then the scroll yields. The nested 777 must not take column 16,
        // which belongs to 555.
        rig.feed(555);
        const qint64 nestedStamp = outerStamp + 1000;
        Clock::install(nullptr);

        // The scroll had shifted the table and moved the cursor before
        // anything else ran.
        EXPECT_EQ(cursorSeen, 16);
        EXPECT_EQ(col15Seen, 119);
        EXPECT_EQ(col16Seen, 0);
        // A clear during the yield puts the cursor back to 0, and the waiting 555 must follow it
        // there instead of using column 16. Either way 777 comes directly after 555.
        const int at = c.clearDuringYield ? 0 : 16;
        EXPECT_EQ(rig.g->value(at), 555);
        EXPECT_EQ(rig.g->value(at + 1), 777);
        // The clock moved on by a second during the yield, yet 555 keeps the time at which it
        // arrived.
        EXPECT_EQ(rig.g->abTime()[std::size_t(at)], outerStamp);
        EXPECT_EQ(rig.g->abTime()[std::size_t(at + 1)], nestedStamp);
        EXPECT_EQ(rig.g->curPoint(), at + 2);
        if (!c.clearDuringYield) {
            EXPECT_EQ(rig.g->value(15), 119);
        }
    }
}

TEST(Append, FailureReportsAndRestartsAtColumnZero) {
    Rig rig(20);
    for (int j = 0; j < 20; ++j) rig.feed(100 + j);
    testutil::MessageLog log;
    rig.controls.yText = QString();  // the top of the scale cannot be read
    // The table is full, so this reading sets off a scroll. Its value is already stored in column
    // 16 when the error comes, and only the cursor goes back to 0.
    rig.feed(555);
    EXPECT_TRUE(log.texts().contains(QStringLiteral("SetNewPointA Error Type mismatch")))
        << log.texts().join('|').toStdString();
    EXPECT_EQ(rig.g->curPoint(), 0);
    EXPECT_EQ(rig.g->value(16), 555);  // the table keeps its contents
    rig.controls.yText = QStringLiteral("1000");
    rig.feed(321);
    EXPECT_EQ(rig.g->value(0), 321);
    EXPECT_EQ(rig.g->curPoint(), 1);
}

// ------------------------------------------------------------------ capacity and clear

TEST(Capacity, ChangeKeepsOrEmpties) {
    struct Case {
        int to;
        int cursor;
        bool keeps;
    };
    // Points are kept when they fit the new width: 500 fit into 2400 and 300 into 600, but 700 do
    // not fit into 600 and the table is emptied.
    for (const Case c : {Case{2400, 500, true}, Case{600, 700, false}, Case{600, 300, true}}) {
        SCOPED_TRACE(c.to);
        Rig rig;
        for (int j = 0; j < c.cursor; ++j) rig.feed(500);
        // Only columns present in both the old and the new table can be compared, hence the
        // smaller of the two sizes.
        const std::vector<qint64> stamps(rig.g->abTime().begin(), rig.g->abTime().begin() + std::min(c.to, 1000));
        rig.g->SetScalesX(c.to);
        EXPECT_EQ(rig.g->PntPerScreen(), c.to);
        EXPECT_EQ(rig.controls.xText, QString::number(c.to));
        EXPECT_EQ(rig.g->abData().size(), std::size_t(c.to) * 10);
        EXPECT_EQ(rig.g->abTime().size(), std::size_t(c.to));
        EXPECT_EQ(rig.pict.ScaleWidth(), c.to);
        EXPECT_TRUE(std::equal(stamps.begin(), stamps.end(), rig.g->abTime().begin()));  // kept either way
        const QImage img = rig.pict.image();
        // The trace is looked for in the middle of the filled part. With 500 points on a width of
        // 2400 that is column 250, about pixel 104.
        const double midX = rig.pict.toPxX(c.cursor / 2.0);
        if (c.keeps) {
            EXPECT_EQ(rig.g->curPoint(), c.cursor);
            for (int j = 0; j < c.cursor; ++j) ASSERT_EQ(rig.g->value(j), 500);
            EXPECT_TRUE(near(img, midX, 250, kRed));
            EXPECT_FALSE(anyIn(img, int(rig.pict.toPxX(c.cursor)) + 3, 999, 240, 260, kRed));
        } else {
            EXPECT_EQ(rig.g->curPoint(), 0);
            for (int j = 0; j < c.to; ++j) ASSERT_EQ(rig.g->value(j), 0);
            EXPECT_FALSE(anyIn(img, 5, 999, 240, 260, kRed));
        }
    }
}

TEST(Capacity, BadPointCountIsReported) {
    Rig rig;
    testutil::MessageLog log;
    rig.g->SetScalesX(0);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_TRUE(log.messages[0].text.startsWith("SetScalesX Error "));
    // The refused count leaves the table at its former 1000 columns.
    EXPECT_EQ(rig.g->columns(), 1000);
}

TEST(Capacity, ClsOscilEmptiesTheTableButKeepsTheTimes) {
    Rig rig;
    for (int j = 0; j < 300; ++j) rig.feed(500);
    // This is a copy, so the comparison after the clear is with the times as they were before it.
    const std::vector<qint64> stamps = rig.g->abTime();
    rig.g->ClsOscil();
    EXPECT_EQ(rig.g->curPoint(), 0);
    for (int j = 0; j < 1000; ++j) ASSERT_EQ(rig.g->value(j), 0);
    EXPECT_EQ(rig.g->abTime(), stamps);
    EXPECT_FALSE(anyIn(rig.pict.image(), 5, 999, 240, 260, kRed));
    EXPECT_TRUE(near(rig.pict.image(), 100, 400, kBlue, 0));  // the frame is back
}

TEST(Scales, YScaleChangeRedrawsInTheNewScale) {
    Rig rig;
    for (int j = 0; j < 100; ++j) rig.feed(500);
    // The text is set along with the number, because drawing the trace takes the top of the scale
    // from the controls.
    rig.controls.yText = QStringLiteral("2500");
    rig.g->SetScalesY(2500);
    EXPECT_EQ(rig.g->FullScale(), 2500);
    EXPECT_EQ(rig.g->PlotTop(), 2500);
    EXPECT_EQ(rig.pict.label(0)->caption(), "250.0");
    EXPECT_TRUE(near(rig.pict.image(), 50, 400, kRed));  // 500 of 2500: 4/5 down
    EXPECT_FALSE(near(rig.pict.image(), 50, 250, kRed, 3));
}

TEST(Readout, NearestPointAndItsTimeStamp) {
    Rig rig;
    ManualClock clock(QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    Clock::install(&clock);
    for (int j = 0; j < 40; ++j) {
        // One reading a second from 12:00:00 puts column 37 at 12:00:37, and its odd value tells
        // it from its neighbours.
        rig.feed(j == 37 ? 1234 : j);
        clock.advanceSecs(1);
    }
    Clock::install(nullptr);
    const QString stamp37 = datetext::general(QDateTime(QDate(2024, 3, 1), QTime(12, 0, 37)));
    EXPECT_EQ(rig.g->readoutText(37), "CH4(ppm)=1234 (" + stamp37 + ")");
    // A position between two points goes to the nearest, and a half goes to the even column: 36.5
    // to 36 and 37.5 to 38.
    EXPECT_TRUE(rig.g->readoutText(36.5).startsWith("CH4(ppm)=36 ("));
    EXPECT_TRUE(rig.g->readoutText(37.5).startsWith("CH4(ppm)=38 ("));
    // Columns run from 0 to 999, so these two positions lie just outside and give an empty text.
    EXPECT_EQ(rig.g->readoutText(-1), "");
    EXPECT_EQ(rig.g->readoutText(1000), "");
}

}  // namespace
