#pragma once
#include <QColor>
#include <QImage>
#include <QString>
#include <memory>

#include "core/DateText.h"
#include "core/SharedState.h"
#include "graph/GraphEngine.h"
#include "platform/Colors.h"
#include "platform/PictureBox.h"

namespace graphtest {

inline const QColor kRed = rgb::toQColor(rgb::Red);
inline const QColor kBlue = QColor(0, 0, 255);
inline const QColor kMagenta = QColor(255, 0, 255);
inline const QColor kOrange = QColor(255, 128, 0);

// Whether a pixel of colour c lies within the box x0..x1, y0..y1 (inclusive,
// clipped to the image).
inline bool anyIn(const QImage& img, int x0, int x1, int y0, int y1, const QColor& c) {
    for (int y = std::max(0, y0); y <= std::min(img.height() - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(img.width() - 1, x1); ++x)
            if (img.pixelColor(x, y).rgb() == c.rgb()) return true;
    return false;
}
// A line must cover (x, y) give or take one pixel (pen widths of 2 lie on
// either side of the exact row).
inline bool near(const QImage& img, double x, double y, const QColor& c, int r = 1) {
    const int px = int(std::lround(x)), py = int(std::lround(y));
    return anyIn(img, px - r, px + r, py - r, py + r, c);
}

// The controls as plain values, for driving the rules without a window.
class FakeControls : public GraphControls {
public:
    bool log = false;
    bool synch = false;
    QString yText = QStringLiteral("1000");
    QString xText = QStringLiteral("1000");
    std::vector<GraphEngine*> peers;
    bool logY() const override { return log; }
    bool synchro() const override { return synch; }
    QString scaleYText() const override { return yText; }
    void setScaleYText(const QString& t) override { yText = t; }
    QString scaleXText() const override { return xText; }
    void setScaleXText(const QString& t) override { xText = t; }
    std::vector<GraphEngine*> synchroPeers() const override { return peers; }
};

// An engine on a 1000 x 500 px surface at 1000 points per screen with full
// scale 1000: one user unit across is one pixel, 2 units up are one pixel.
struct Rig {
    SharedState state;
    PictureSurface pict{QSize(1000, 500)};
    FakeControls controls;
    std::unique_ptr<GraphEngine> g;

    explicit Rig(int points = 1000, const QString& fullScale = QStringLiteral("1000")) {
        g = std::make_unique<GraphEngine>(state, pict, controls);
        controls.yText = fullScale;
        g->sizeBuffers(points);
        g->SetScalesX(points);
        g->SetScalesY(textnum_round(fullScale));
    }
    static std::int32_t textnum_round(const QString& s) { return s.toInt(); }

    // The plot's pixel of user point (x, y).
    double px(double x) const { return pict.toPxX(x); }
    double py(double y) const { return pict.toPxY(y); }

    void feed(const QString& text) {
        state.LastValueText[0] = text;
        g->SetNewPointA();
    }
    void feed(std::int32_t v) { feed(QString::number(v)); }
};

}  // namespace graphtest
