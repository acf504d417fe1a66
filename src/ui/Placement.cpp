/*
 * Computes window positions from plain rectangles and keeps no state. The two fitting functions
 * cap the size at the visible area before they move the corner, because std::clamp needs a lower
 * bound that is not above the upper one. An empty visible area gives nothing to fit into, so the
 * stored rectangle comes back as it was.
 */
#include "ui/Placement.h"

#include <algorithm>
#include <cmath>

namespace placement {

QRectF clampInto(const QRectF& stored, const QRectF& visible, const QSizeF& minimum) {
    if (visible.isEmpty()) return stored;
    // The visible area wins over the minimum: a stored width of 2000 with a minimum of 7500 and
    // 6000 visible gives 6000.
    const double w = std::min(std::max(stored.width(), minimum.width()), visible.width());
    const double h = std::min(std::max(stored.height(), minimum.height()), visible.height());
    const double left = std::clamp(stored.left(), visible.left(), visible.right() - w);
    const double top = std::clamp(stored.top(), visible.top(), visible.bottom() - h);
    return {left, top, w, h};
}

QRectF keepVisible(const QRectF& stored, const QRectF& visible) {
    if (visible.isEmpty()) return stored;
    const double w = std::min(stored.width(), visible.width());
    const double h = std::min(stored.height(), visible.height());
    const double left = std::clamp(stored.left(), visible.left(), visible.right() - w);
    const double top = std::clamp(stored.top(), visible.top(), visible.bottom() - h);
    return {left, top, stored.width(), stored.height()};
}

GraphAction graphAction(const GraphPlacement& stored, bool minimizedOrMaximized) {
    if (stored.x1 + stored.x2 + stored.y1 + stored.y2 == 0) return GraphAction::Tile;
    return minimizedOrMaximized ? GraphAction::SetState : GraphAction::SetGeometry;
}

QRectF digitalViewRect(double mainWidth, double panelWidth, double panelHeight) {
    // For W 15000, P 3000 and H 7001 this gives 11800 / 2 = 5900 across and 6941 / 2 = 3470 down.
    const long long across = std::llround(mainWidth - panelWidth - 200) / 2;
    const long long down = std::llround(panelHeight - 60) / 2;
    return {double(across), 0.0, double(across), double(down)};
}

}  // namespace placement
