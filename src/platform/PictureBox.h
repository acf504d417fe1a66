#pragma once
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>
#include "platform/RepaintPacer.h"

class QPainter;

// The picture surface: a persistent image with a user scale, a pen and the
// overlay objects (labels and line controls) drawn above it. It needs no
// widget, so the graph rules draw into it and tests probe its pixels without
// a screen; PictureBox shows it.
//
// User scale (x1, y1)-(x2, y2): x1 at the left edge, x2 at the right edge,
// y1 at the top edge, y2 at the bottom edge. A pixel is
//   px = (x - x1) / (x2 - x1) * width,  py = (y - y1) / (y2 - y1) * height.
class PictureSurface;

enum class PenStyle { Solid, Dotted };

// A label drawn above the image. Positions are kept in pixels, as a child
// control keeps its place when the container's scale changes; they read
// and write in the picture's current user scale.
class PictureLabel {
public:
    double left() const;
    double top() const;
    void setLeft(double x);
    void setTop(double y);
    QString caption() const { return caption_; }
    void setCaption(const QString& text);
    bool isVisible() const { return visible_; }
    void setVisible(bool v);
    QPointF posPx() const { return pos_; }

private:
    friend class PictureSurface;
    explicit PictureLabel(PictureSurface* owner) : owner_(owner) {}
    PictureSurface* owner_;
    QPointF pos_;
    QString caption_;
    bool visible_ = true;
    // The caption's size in the font it was last painted with: every repaint
    // would otherwise lay the text out again just to clip it.
    mutable QSize textSize_;
    mutable QFont textFont_;
};

// A line control drawn above the image (ends in the user scale, kept in
// pixels like a label). In invert mode it inverts what lies below it.
class PictureLine {
public:
    QString name() const { return name_; }
    double x1() const;
    double y1() const;
    double x2() const;
    double y2() const;
    void setX1(double v);
    void setY1(double v);
    void setX2(double v);
    void setY2(double v);
    std::int32_t color() const { return color_; }
    void setColor(std::int32_t rgb);
    PenStyle style() const { return style_; }
    void setStyle(PenStyle s);
    int width() const { return width_; }
    void setWidth(int w);
    bool isVisible() const { return visible_; }
    void setVisible(bool v);
    bool invert() const { return invert_; }
    void setInvert(bool v);
    QPointF p1Px() const { return p1_; }
    QPointF p2Px() const { return p2_; }

private:
    friend class PictureSurface;
    PictureLine(PictureSurface* owner, QString name) : owner_(owner), name_(std::move(name)) {}
    PictureSurface* owner_;
    QString name_;
    QPointF p1_, p2_;
    std::int32_t color_ = 0;
    PenStyle style_ = PenStyle::Solid;
    int width_ = 1;
    bool visible_ = true;
    bool invert_ = false;
};

class PictureSurface {
public:
    explicit PictureSurface(QSize size = QSize(100, 100), std::int32_t backColor = 0xffffff);
    ~PictureSurface();
    PictureSurface(const PictureSurface&) = delete;
    PictureSurface& operator=(const PictureSurface&) = delete;

    // --- the image
    QSize size() const { return image_.size(); }
    // A new size gives a new, cleared image; the user scale is kept. The
    // owner redraws (onResized).
    void setSize(QSize px);
    const QImage& image() const { return image_; }
    // The image with the overlays on top: what the screen shows.
    QImage composed() const;
    std::int32_t backColor() const { return back_; }
    void setBackColor(std::int32_t rgb);
    // Hidden: the screen shows none of the picture (the image is kept).
    bool plotVisible() const { return plotVisible_; }
    void setPlotVisible(bool v);

    // --- user scale
    void Scale(double x1, double y1, double x2, double y2);
    double ScaleLeft() const { return x1_; }
    double ScaleTop() const { return y1_; }
    double ScaleWidth() const { return x2_ - x1_; }
    double ScaleHeight() const { return y2_ - y1_; }
    double toPxX(double x) const;
    double toPxY(double y) const;
    double fromPxX(double px) const;
    double fromPxY(double py) const;

    // --- pen
    std::int32_t ForeColor() const { return pen_; }
    void setForeColor(std::int32_t rgb) { pen_ = rgb; }
    int DrawWidth() const { return penWidth_; }
    void setDrawWidth(int w) { penWidth_ = w < 1 ? 1 : w; }
    PenStyle DrawStyle() const { return penStyle_; }
    void setDrawStyle(PenStyle s) { penStyle_ = s; }
    double CurrentX() const { return curX_; }
    double CurrentY() const { return curY_; }
    void setCurrentX(double x) { curX_ = x; }
    void setCurrentY(double y) { curY_ = y; }

    // --- drawing (into the image, at once)
    // Clears to the background; the pen position returns to (0, 0).
    void Cls();
    // A dot of the pen's width at (x, y); moves the pen position there.
    void PSet(double x, double y);
    void Line(double x1, double y1, double x2, double y2);
    // A line from the pen position to (x, y); moves the pen position there.
    void LineTo(double x, double y);
    // One line per point from the pen position through all points, in one
    // pass; ends with the pen position at the last point.
    void LinesTo(std::span<const QPointF> points);
    // Asks the screen to show the image again (coalesced).
    void Refresh();

    // --- overlays
    // The label with this index, created when it does not exist yet.
    PictureLabel& labelAt(int index);
    PictureLabel* label(int index);
    const PictureLabel* label(int index) const;
    std::vector<int> labelIndices() const;
    PictureLine& addLine(const QString& name);
    PictureLine* line(const QString& name);
    const PictureLine* line(const QString& name) const;

    // Draws image and overlays onto a painter (the widget's paint event);
    // only what falls inside `area` when it is given.
    void render(QPainter& p, const QRect& area = QRect()) const;

    // The part of the picture changed since the last call (all of it after
    // a clear, a resize or an overlay change), and forgets it.
    QRect takeDirty();
    bool hasDirty() const { return !dirty_.isEmpty(); }

    // Called after every change (drawing or overlay).
    std::function<void()> onChanged;
    // Called after the image got a new size.
    std::function<void()> onResized;

private:
    friend class PictureLabel;
    friend class PictureLine;
    void changed();
    void changed(const QRect& px);
    QColor penQColor() const;
    void paintOverlays(QPainter& p, const QRect& area) const;

    QImage image_;
    std::int32_t back_;
    bool plotVisible_ = true;
    double x1_ = 0, y1_ = 0, x2_ = 1, y2_ = 1;
    std::int32_t pen_ = 0;
    int penWidth_ = 1;
    PenStyle penStyle_ = PenStyle::Solid;
    double curX_ = 0, curY_ = 0;
    QRect dirty_;
    std::map<int, std::unique_ptr<PictureLabel>> labels_;
    std::vector<std::unique_ptr<PictureLine>> lines_;
};

// The widget that shows a PictureSurface. Drawing never happens in the paint
// event: the surface is drawn into at once, and the paint event only copies
// the image and draws the overlays. Repaints are coalesced: a burst of
// drawing calls asks for at most one repaint per frame interval.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr, std::int32_t backColor = 0xffffff);

    PictureSurface& surface() { return surface_; }
    const PictureSurface& surface() const { return surface_; }

    // Repaints shown so far (for the throttle's own checks).
    int paintCount() const { return paints_; }

    // Shortest time between two repaints; 40 ms is 25 per second, smooth for
    // a strip chart and cheap enough to leave running for days.
    static constexpr int kMinRepaintMs = RepaintPacer::kPeriodMs;

signals:
    void mousePressed(Qt::MouseButton button, double x, double y);
    void mouseMoved(double x, double y);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void scheduleRepaint();

    PictureSurface surface_;
    int paints_ = 0;
};
