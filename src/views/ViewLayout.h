#pragma once
#include <cstdint>

// Where the diagram and table views go and how their inner controls follow
// the window's size. Everything is in twips; the widgets convert at the edge.
// A tiny window never gives a negative size or a font of 0 points.
namespace viewlayout {

struct Rect {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
};

// A quarter of the document area below the middle: W is the main window's
// outer width, P the width of its side panel, H the panel's height.
// width = (W - P - 200) \ 2, height = (H - 60) \ 2, top = height; left = 0
// for the lower left quarter, = width for the lower right one. Each dividend
// is rounded to a whole number first.
Rect lowerQuarter(double mainWidth, double panelWidth, double panelHeight, bool right);

// The diagram: the chart fills the window but for the row below it that holds
// the scale box and its label, right-aligned under the chart.
struct ChartLayout {
    Rect chart, label, box;
};
ChartLayout chartLayout(double windowWidth, double windowHeight, double labelWidth, double labelHeight, double boxWidth,
                        double boxHeight);

// The table: the grid at 0, 0 and its text size from its width.
struct GridLayout {
    Rect grid;
    int fontPoints = 1;
};
GridLayout gridLayout(double windowWidth, double windowHeight);

}  // namespace viewlayout
