#pragma once

// Settings and layout formulas stay in twips (1/1440 inch); convert only at
// the widget boundary. Twips per pixel = 1440 / logical DPI (15 at 96 DPI).
namespace twips {
double perPixelX();
double perPixelY();
int toPxX(double tw);
int toPxY(double tw);
double fromPxX(int px);
double fromPxY(int px);
}  // namespace twips
