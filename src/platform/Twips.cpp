/*
 * Converts between twips and pixels for each axis, asking the primary screen for its logical DPI
 * on every call and assuming 96 without a GUI application or screen.
 */
#include "platform/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace twips {
namespace {
double dpi(bool x) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* s = app->primaryScreen()) {
            const double d = x ? s->logicalDotsPerInchX() : s->logicalDotsPerInchY();
            if (d > 0) return d;
        }
    }
    return 96.0;
}
}  // namespace
double perPixelX() { return 1440.0 / dpi(true); }
double perPixelY() { return 1440.0 / dpi(false); }
// At 96 DPI, 100 twips are 6.67 pixels and become 7.
int toPxX(double tw) { return static_cast<int>(std::lround(tw / perPixelX())); }
int toPxY(double tw) { return static_cast<int>(std::lround(tw / perPixelY())); }
double fromPxX(int px) { return px * perPixelX(); }
double fromPxY(int px) { return px * perPixelY(); }
}  // namespace twips
