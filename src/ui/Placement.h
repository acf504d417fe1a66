#pragma once
#include <QRectF>
#include <QSizeF>

// Where the main window, the graph windows and the value window go, as rules
// over rectangles in twips, so they are checked without a screen.
namespace placement {

// Below these sizes a window stored in the settings file is of no use: the
// main window could not show its toolbar, a graph window its scale boxes.
inline constexpr QSizeF kMainMinimum{7500, 5250};
inline constexpr QSizeF kGraphMinimum{3000, 2250};

// A stored rectangle as it is applied: at least the minimum size, at most the
// visible area's size, and moved inside the visible area. A rectangle that
// already lies wholly inside at a usable size is returned unchanged. The
// settings file keeps what it had; only what is applied is clamped.
QRectF clampInto(const QRectF& stored, const QRectF& visible, const QSizeF& minimum);

// A window of fixed size (the value window) keeps its size; only its corner
// is moved so that the whole window lies in the visible area.
QRectF keepVisible(const QRectF& stored, const QRectF& visible);

// What a resize of the main window does with one graph window: the stored
// values X1 (left), X2 (width), Y1 (top), Y2 (height) and State.
struct GraphPlacement {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    int state = 0;  // 0 normal, 1 minimized, 2 maximized
};

enum class GraphAction {
    Tile,         // nothing stored: the document windows side by side
    SetState,     // the window is minimized or maximized: it takes the stored state
    SetGeometry,  // the window is normal: it takes the stored rectangle
};

GraphAction graphAction(const GraphPlacement& stored, bool minimizedOrMaximized);

// The digital view's place in the upper right quarter of the document area,
// from the main window's outer width W and the side panel's width P and
// height H (twips); whole-number division after rounding each dividend.
QRectF digitalViewRect(double mainWidth, double panelWidth, double panelHeight);

}  // namespace placement
