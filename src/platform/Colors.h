#pragma once
#include <QColor>
#include <cstdint>

// Colours travel through the program as 32-bit RGB values with red in the
// lowest byte (255 is red, 32768 is dark green), as the settings and the
// alarm logic expect; convert only where a QColor is needed.
namespace rgb {
constexpr std::int32_t make(int r, int g, int b) { return r | (g << 8) | (b << 16); }
constexpr std::int32_t Red = make(255, 0, 0);
constexpr std::int32_t Green = make(0, 128, 0);
inline QColor toQColor(std::int32_t c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }
inline std::int32_t fromQColor(const QColor& c) { return make(c.red(), c.green(), c.blue()); }
// The text colour for a fixed background: the palette's own text colour
// is light in a dark desktop theme, and unreadable on a light ground.
inline QColor textOn(const QColor& back) { return back.lightnessF() < 0.5 ? QColor(Qt::white) : QColor(Qt::black); }
}  // namespace rgb
