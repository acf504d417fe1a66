#include "views/ViewLayout.h"

#include <algorithm>
#include <cmath>

namespace viewlayout {
namespace {

// Whole twips, halves to even, kept inside a range any window can have.
std::int32_t whole(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::clamp(v, -1.0e9, 1.0e9);
    return static_cast<std::int32_t>(std::nearbyint(v));
}

std::int32_t atLeast0(std::int32_t v) { return std::max<std::int32_t>(0, v); }

}  // namespace

Rect lowerQuarter(double mainWidth, double panelWidth, double panelHeight, bool right) {
    // Whole-number division truncates, as the original formula's integer
    // division does; a main window too small for the panel gives 0, not a
    // negative size.
    const std::int32_t w = atLeast0(whole(mainWidth - panelWidth - 200) / 2);
    const std::int32_t h = atLeast0(whole(panelHeight - 60) / 2);
    return Rect{right ? w : 0, h, w, h};
}

ChartLayout chartLayout(double windowWidth, double windowHeight, double labelWidth, double labelHeight, double boxWidth,
                        double boxHeight) {
    ChartLayout l;
    l.chart.width = atLeast0(whole(windowWidth - 120));
    l.chart.height = atLeast0(whole(windowHeight - 400 - boxHeight));
    l.label.width = atLeast0(whole(labelWidth));
    l.label.height = atLeast0(whole(labelHeight));
    l.label.left = atLeast0(l.chart.width - l.label.width - 80);
    l.label.top = l.chart.height;
    l.box.width = atLeast0(whole(boxWidth));
    l.box.height = atLeast0(whole(boxHeight));
    l.box.left = atLeast0(l.label.left - l.box.width - 20);
    l.box.top = l.chart.height;
    return l;
}

GridLayout gridLayout(double windowWidth, double windowHeight) {
    GridLayout l;
    // The grid stands at 0, 0, so the 6 x left and 5 x top terms vanish.
    l.grid.width = atLeast0(whole(windowWidth - 200));
    l.grid.height = atLeast0(whole(windowHeight - 400));
    l.fontPoints = std::max(1, l.grid.width / 500);
    return l;
}

}  // namespace viewlayout
