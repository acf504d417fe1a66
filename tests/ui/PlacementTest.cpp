/*
 * Checks the arithmetic behind window placement as plain function calls on twip rectangles,
 * without opening a window. clampInto may both resize and shift a rectangle to fit an area, while
 * keepVisible shifts it at its own size. graphAction chooses what a resize does with a graph
 * window, and digitalViewRect derives a rectangle from three lengths.
 */
#include <gtest/gtest.h>

#include "ui/Placement.h"

using namespace placement;

namespace {
// A 1600 x 1000 pixel screen at 15 twips per pixel, less a 30 px panel on top.
const QRectF kScreen(0, 450, 24000, 14550);
}  // namespace

TEST(Placement, StoredRectanglesAreClampedOnlyWhenUnusable) {
    struct Case {
        const char* what;
        QRectF stored, applied;
    };
    // The screen ends at x 24000 and y 15000 (450 + 14550), so a 10000 x 8000 window can start no
    // further than 14000, 7000. A size below the minimum grows to 7500 x 5250 with its corner
    // kept.
    const Case cases[] = {
        {"inside at a usable size: as stored", {300, 600, 10000, 8000}, {300, 600, 10000, 8000}},
        {"right of the screen (a monitor gone)", {30000, 600, 10000, 8000}, {14000, 600, 10000, 8000}},
        {"above and left of it", {-20000, -9000, 10000, 8000}, {0, 450, 10000, 8000}},
        {"below it", {300, 40000, 10000, 8000}, {300, 7000, 10000, 8000}},
        {"no size at all", {50, 600, 0, 0}, {50, 600, 7500, 5250}},
        {"tiny", {50, 600, 15, 15}, {50, 600, 7500, 5250}},
        {"larger than the screen", {0, 0, 40000, 30000}, {0, 450, 24000, 14550}},
        {"hanging over the right edge", {20000, 600, 10000, 8000}, {14000, 600, 10000, 8000}},
    };
    for (const Case& c : cases) EXPECT_EQ(clampInto(c.stored, kScreen, kMainMinimum), c.applied) << c.what;
}

TEST(Placement, AGraphWindowStaysInTheDocumentArea) {
    const QRectF area(0, 0, 12000, 9000);
    EXPECT_EQ(clampInto({6000, 0, 6000, 9000}, area, kGraphMinimum), QRectF(6000, 0, 6000, 9000));
    EXPECT_EQ(clampInto({15000, 12000, 6000, 4000}, area, kGraphMinimum), QRectF(6000, 5000, 6000, 4000));
    EXPECT_EQ(clampInto({100, 100, 10, 10}, area, kGraphMinimum), QRectF(100, 100, 3000, 2250));
}

TEST(Placement, TheValueWindowKeepsItsSize) {
    EXPECT_EQ(keepVisible({0, 360, 3300, 1100}, kScreen), QRectF(0, 450, 3300, 1100));
    EXPECT_EQ(keepVisible({17000, 1200, 3300, 1100}, kScreen), QRectF(17000, 1200, 3300, 1100));
    // Pulled back from the far corner: 24000 - 3300 = 20700 and 15000 - 1100 = 13900.
    EXPECT_EQ(keepVisible({50000, 50000, 3300, 1100}, kScreen), QRectF(20700, 13900, 3300, 1100));
}

TEST(Placement, WhatAResizeDoesWithAGraphWindow) {
    // The fifth value alone does not count as a stored placement: with the first four at zero the
    // window is tiled.
    EXPECT_EQ(graphAction({0, 0, 0, 0, 2}, false), GraphAction::Tile);
    EXPECT_EQ(graphAction({0, 0, 0, 0, 0}, true), GraphAction::Tile);
    EXPECT_EQ(graphAction({100, 5000, 0, 4000, 0}, false), GraphAction::SetGeometry);
    EXPECT_EQ(graphAction({100, 5000, 0, 4000, 1}, true), GraphAction::SetState);
    // Values that cancel out count as nothing stored, as they always have.
    EXPECT_EQ(graphAction({-100, 100, 0, 0, 0}, false), GraphAction::Tile);
}

// In the second case 10001.6 - 1700 = 8301.6 rounds to 8302, half of which is 4151.
TEST(Placement, TheDigitalViewTakesTheUpperRightQuarter) {
    // W 10000, P 1500, H 6000: (10000 - 1500 - 200) / 2 = 4150, (6000 - 60) / 2 = 2970.
    EXPECT_EQ(digitalViewRect(10000, 1500, 6000), QRectF(4150, 0, 4150, 2970));
    // Each dividend is rounded first, then divided as whole numbers.
    EXPECT_EQ(digitalViewRect(10001.6, 1500, 6000.5), QRectF(4151, 0, 4151, 2970));
}
