#include <gtest/gtest.h>

#include "GraphTestSupport.h"
#include "support/Helpers.h"

using namespace graphtest;

namespace {

TEST(PictureSurface, UserScaleMapsOntoPixels) {
    PictureSurface s(QSize(400, 200), rgb::make(224, 224, 224));
    s.Scale(0, 1000, 100, 0);
    EXPECT_DOUBLE_EQ(s.toPxX(50), 200);
    EXPECT_DOUBLE_EQ(s.toPxY(250), 150);
    EXPECT_DOUBLE_EQ(s.fromPxX(200), 50);
    EXPECT_DOUBLE_EQ(s.fromPxY(150), 250);
    s.setForeColor(rgb::Red);
    s.setDrawWidth(1);
    s.Line(0, 500, 100, 500);
    EXPECT_TRUE(near(s.image(), 10, 100, kRed, 0));
    EXPECT_TRUE(near(s.image(), 390, 100, kRed, 0));
    EXPECT_FALSE(near(s.image(), 10, 90, kRed, 3));
    EXPECT_DOUBLE_EQ(s.CurrentX(), 100);
    EXPECT_DOUBLE_EQ(s.CurrentY(), 500);
    s.Cls();
    EXPECT_FALSE(anyIn(s.image(), 0, 399, 0, 199, kRed));
    EXPECT_EQ(s.image().pixelColor(5, 5), QColor(224, 224, 224));
    EXPECT_DOUBLE_EQ(s.CurrentX(), 0);
}

TEST(PictureSurface, WideLinesAreClippedWhereverTheirEndsLie) {
    struct Case {
        double x1, y1, x2, y2;  // user units, scale (0, 100)-(100, 0) on 100 x 100 px
        int px, py;             // a pixel the line must cover
    };
    for (const Case c : {Case{50, -1e6, 50, 1e6, 50, 10}, Case{-1e6, -1e6, 1e6, 1e6, 50, 50},
                         Case{-20, 30, 300, 30, 99, 70}, Case{0, 0, 100, 100, 0, 99}}) {
        SCOPED_TRACE(c.px * 1000 + c.py);
        PictureSurface s(QSize(100, 100));
        s.Scale(0, 100, 100, 0);
        s.setForeColor(rgb::Red);
        s.setDrawWidth(2);
        s.Line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_TRUE(near(s.image(), c.px, c.py, kRed, 0));
        EXPECT_TRUE(near(s.image(), c.px, c.py, kRed, 1));
    }
    // Two pixels across a steep wide line, one either side of its centre is not.
    PictureSurface s(QSize(100, 100));
    s.Scale(0, 100, 100, 0);
    s.setForeColor(rgb::Red);
    s.setDrawWidth(2);
    s.Line(50, 10, 50, 90);
    const QImage& img = s.image();
    EXPECT_EQ(img.pixelColor(49, 50), kRed);
    EXPECT_EQ(img.pixelColor(50, 50), kRed);
    EXPECT_NE(img.pixelColor(48, 50), kRed);
    EXPECT_NE(img.pixelColor(51, 50), kRed);
}

TEST(PictureSurface, ResizeClearsTheImageKeepsTheScaleAndTellsTheOwner) {
    PictureSurface s(QSize(100, 100));
    s.Scale(0, 10, 10, 0);
    s.setForeColor(rgb::Red);
    s.PSet(5, 5);
    int told = 0;
    s.onResized = [&] { ++told; };
    s.setSize(QSize(300, 50));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(s.image().size(), QSize(300, 50));
    EXPECT_FALSE(anyIn(s.image(), 0, 299, 0, 49, kRed));
    EXPECT_EQ(s.ScaleTop(), 10);
    EXPECT_EQ(s.ScaleWidth(), 10);
}

TEST(PictureSurface, OverlaysDrawAboveTheImageAndTheCursorLineInverts) {
    PictureSurface s(QSize(200, 100), rgb::make(224, 224, 224));
    s.Scale(0, 100, 200, 0);
    PictureLine& solid = s.addLine("ln");
    solid.setColor(rgb::make(255, 128, 0));
    solid.setWidth(4);
    solid.setX1(0);
    solid.setX2(200);
    solid.setY1(50);
    solid.setY2(50);
    PictureLine& inv = s.addLine("cursor");
    inv.setInvert(true);
    inv.setX1(100);
    inv.setX2(100);
    inv.setY1(0);
    inv.setY2(100);
    const QImage shown = s.composed();
    EXPECT_TRUE(near(shown, 20, 50, kOrange));
    EXPECT_EQ(shown.pixelColor(100, 10), QColor(31, 31, 31));  // inverted background
    EXPECT_EQ(s.image().pixelColor(100, 10), QColor(224, 224, 224));
    inv.setVisible(false);
    EXPECT_EQ(s.composed().pixelColor(100, 10), QColor(224, 224, 224));
    // Positions read back in the scale they are asked in.
    s.Scale(0, 200, 400, 0);
    EXPECT_DOUBLE_EQ(solid.y1(), 100);
    EXPECT_EQ(&s.addLine("ln"), &solid);
    EXPECT_EQ(&s.labelAt(3), &s.labelAt(3));
    EXPECT_EQ(s.label(4), nullptr);
}

// What is dirty is what took a new colour, nothing more: a reading that
// lands on pixels of the trace's own colour (many readings per column)
// asks for no repaint at all.
TEST(PictureSurface, OnlyPixelsThatTakeANewColourAreDirty) {
    PictureSurface s(QSize(400, 200), rgb::make(224, 224, 224));
    s.Scale(0, 0, 400, 200);
    s.setForeColor(rgb::Red);
    s.setDrawWidth(2);
    s.takeDirty();
    // The dirty rectangle is the bounding box of the pixels in that colour.
    auto boundsOf = [&](const QColor& c) {
        QRect all;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 400; ++x)
                if (s.image().pixel(x, y) == c.rgb()) all |= QRect(x, y, 1, 1);
        return all;
    };

    s.Line(10, 50, 40, 80);
    s.PSet(200, 100);
    EXPECT_EQ(s.takeDirty(), boundsOf(kRed));
    s.Line(40, 80, 10, 50);  // the same pixels, drawn the other way
    s.PSet(200, 100);
    s.LineTo(200, 100);
    EXPECT_FALSE(s.hasDirty());
    EXPECT_TRUE(s.takeDirty().isEmpty());

    // A longer segment: only its new end is dirty.
    s.Line(40, 80, 40, 90);
    const QRect tail = s.takeDirty();
    EXPECT_GE(tail.top(), 81);
    EXPECT_LE(tail.bottom(), 91);
    EXPECT_LE(tail.width(), 2);

    // A colour change repaints the pixels it covers.
    s.setForeColor(rgb::make(0, 0, 255));
    s.Line(10, 50, 40, 80);
    EXPECT_EQ(s.takeDirty(), boundsOf(QColor(0, 0, 255)));
}

TEST(PictureBox, ABurstOfDrawingCallsPaintsOnce) {
    PictureBox box(nullptr, rgb::make(224, 224, 224));
    box.resize(400, 200);
    box.show();
    ASSERT_TRUE(testutil::waitFor([&] { return box.paintCount() > 0; }));
    ASSERT_EQ(box.surface().size(), QSize(400, 200));
    const int before = box.paintCount();
    PictureSurface& s = box.surface();
    s.Scale(0, 1000, 2000, 0);
    s.setForeColor(rgb::Red);
    for (int j = 0; j < 2000; ++j) s.LineTo(j, j % 1000);
    EXPECT_EQ(box.paintCount(), before);  // nothing painted inside the burst
    ASSERT_TRUE(testutil::waitFor([&] { return box.paintCount() > before; }));
    EXPECT_LE(box.paintCount() - before, 2);
}

}  // namespace
