/*
 * Keeps a plot as an RGB32 image drawn in user coordinates and shows it in a widget, with lines
 * and labels laid over it at paint time. A drawing call maps its coordinates through the Scale()
 * range, writes pixels and passes the changed rectangle to changed(), which adds it to dirty_ and
 * calls onChanged. The widget answers by requesting a paced repaint that takes the gathered
 * rectangle and updates that part. Overlays are never drawn into the image itself, so they can
 * move without the plot being drawn again.
 */
#include "platform/PictureBox.h"
#include "platform/RepaintPacer.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Colors.h"

namespace {
// Far outside any picture, yet safe for the rasteriser's integer maths.
constexpr double kPxLimit = 1 << 20;

// A scale range of zero width divides by zero: 0/0 gives NaN and becomes 0, while an infinite
// result is clamped to the limit like any other far value.
int toInt(double px) {
    if (!(px == px)) return 0;  // NaN from a degenerate scale
    return static_cast<int>(std::lround(std::clamp(px, -kPxLimit, kPxLimit)));
}

QPen makePen(const QColor& c, int width, PenStyle style) {
    QPen pen(c);
    pen.setWidth(width <= 1 ? 0 : width);  // 0: cosmetic one-pixel pen
    pen.setStyle(style == PenStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

void preparePainter(QPainter& p) { p.setRenderHint(QPainter::Antialiasing, false); }

// Solid lines straight into the RGB32 image: the pixels a wide pen without
// antialiasing covers (`width` pixels across the line's main direction, from
// -width/2), clipped to the image. QPainter strokes every wide line into a
// polygon, which is ten times slower for a full screen of 24000 points.
// Only pixels that take a new colour count as changed: at many readings per
// pixel column most segments fall on pixels that are already red, and the
// screen need not be repainted for them.
class Raster {
public:
    // The offsets lo_ and hi_ are inclusive: width 3 covers -1 to 1, width 4 covers -2 to 1. The
    // stride is counted in pixels, not bytes. The object writes through a raw pointer, so the
    // image must keep its buffer while it is in use.
    Raster(QImage& img, QRgb color, int width)
        : bits_(reinterpret_cast<QRgb*>(img.bits())),
          stride_(img.bytesPerLine() / int(sizeof(QRgb))),
          w_(img.width()),
          h_(img.height()),
          color_(color),
          lo_(-(width / 2)),
          hi_(-(width / 2) + width - 1) {}

    // The longer direction is stepped, so the line has no holes. Ties go to Y, which also catches
    // a single point (both differences 0); stepAlongX therefore never sees dx == 0. The ends are
    // swapped so that both steppers run towards larger coordinates.
    void line(QPoint a, QPoint b) {
        const qint64 dx = b.x() - a.x(), dy = b.y() - a.y();
        if (std::abs(dy) >= std::abs(dx)) {
            if (dy < 0) std::swap(a, b);
            stepAlongY(a, b);
        } else {
            if (dx < 0) std::swap(a, b);
            stepAlongX(a, b);
        }
    }

    // The pixels that changed colour so far (empty when none did).
    QRect changed() const { return maxX_ < minX_ ? QRect() : QRect(QPoint(minX_, minY_), QPoint(maxX_, maxY_)); }

private:
    // One run of pixels across the main direction: from..to on row y
    // (along Y) or column x (along X).
    void runInRow(QRgb* row, int y, int from, int to) {
        // Only the span from the first to the last recoloured pixel is reported. When clipping
        // leaves from greater than to, the loop does not run and nothing is reported.
        int first = -1, last = -1;
        for (int x = from; x <= to; ++x) {
            if (row[x] == color_) continue;
            row[x] = color_;
            if (first < 0) first = x;
            last = x;
        }
        if (first >= 0) grow(first, y, last, y);
    }
    void runInColumn(int x, int from, int to) {
        int first = -1, last = -1;
        // Going down a column means adding one stride per pixel.
        QRgb* p = bits_ + qint64(from) * stride_ + x;
        for (int y = from; y <= to; ++y, p += stride_) {
            if (*p == color_) continue;
            *p = color_;
            if (first < 0) first = y;
            last = y;
        }
        if (first >= 0) grow(x, first, x, last);
    }
    void grow(int x0, int y0, int x1, int y1) {
        minX_ = std::min(minX_, x0);
        minY_ = std::min(minY_, y0);
        maxX_ = std::max(maxX_, x1);
        maxY_ = std::max(maxY_, y1);
    }

    // Main direction down: one run of pixels across per row.
    void stepAlongY(QPoint a, QPoint b) {
        // Rows outside the image are cut off before the loop, so a line reaching far beyond it
        // costs only its visible rows.
        const int y0 = std::max(a.y(), 0), y1 = std::min(b.y(), h_ - 1);
        if (y0 > y1) return;
        const qint64 dy = b.y() - a.y();
        // The slope is fixed point with 16 fraction bits. From (0,0) to (1,4) the step is 65536 /
        // 4 = 16384; a single point has dy 0 and gets step 0.
        const qint64 step = dy ? (qint64(b.x() - a.x()) << 16) / dy : 0;
        // Half a pixel (1 << 15) is added so that the later shift rounds to the nearest column,
        // and the last term skips ahead to the first visible row. In the example xf starts at
        // 32768 and the rows 0 to 4 get x = 0, 0, 1, 1, 1.
        qint64 xf = (qint64(a.x()) << 16) + (qint64(1) << 15) + step * (y0 - a.y());
        QRgb* row = bits_ + qint64(y0) * stride_;
        for (int y = y0; y <= y1; ++y, xf += step, row += stride_) {
            const int x = int(xf >> 16);
            runInRow(row, y, std::max(x + lo_, 0), std::min(x + hi_, w_ - 1));
        }
    }
    // Main direction right: one run of pixels across per column.
    void stepAlongX(QPoint a, QPoint b) {
        const int x0 = std::max(a.x(), 0), x1 = std::min(b.x(), w_ - 1);
        if (x0 > x1) return;
        const qint64 dx = b.x() - a.x();
        // No test for zero is needed: line() comes here only when |dx| is greater than |dy|.
        const qint64 step = (qint64(b.y() - a.y()) << 16) / dx;
        qint64 yf = (qint64(a.y()) << 16) + (qint64(1) << 15) + step * (x0 - a.x());
        for (int x = x0; x <= x1; ++x, yf += step) {
            const int y = int(yf >> 16);
            runInColumn(x, std::max(y + lo_, 0), std::min(y + hi_, h_ - 1));
        }
    }

    QRgb* bits_;
    int stride_, w_, h_;
    QRgb color_;
    int lo_, hi_;
    // The start values are inverted, so the first grow() replaces them all, and maxX_ < minX_
    // means that nothing changed.
    int minX_ = std::numeric_limits<int>::max(), minY_ = std::numeric_limits<int>::max();
    int maxX_ = -1, maxY_ = -1;
};
}  // namespace

// ---------------------------------------------------------------- labels

double PictureLabel::left() const { return owner_->fromPxX(pos_.x()); }
// Labels keep their position in pixels. A later Scale() leaves them where they are on screen but
// changes what left() and top() return, so the scale must be set before a label is placed in user
// coordinates.
double PictureLabel::top() const { return owner_->fromPxY(pos_.y()); }
void PictureLabel::setLeft(double x) {
    pos_.setX(owner_->toPxX(x));
    owner_->changed();
}
void PictureLabel::setTop(double y) {
    pos_.setY(owner_->toPxY(y));
    owner_->changed();
}
void PictureLabel::setCaption(const QString& text) {
    // An unchanged caption returns early because changed() would mark the whole image for
    // repainting.
    if (caption_ == text) return;
    caption_ = text;
    // An invalid size makes paintOverlays() measure the new text when it next draws the label.
    textSize_ = QSize();
    owner_->changed();
}
void PictureLabel::setVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    owner_->changed();
}

// ---------------------------------------------------------------- lines

double PictureLine::x1() const { return owner_->fromPxX(p1_.x()); }
double PictureLine::y1() const { return owner_->fromPxY(p1_.y()); }
double PictureLine::x2() const { return owner_->fromPxX(p2_.x()); }
double PictureLine::y2() const { return owner_->fromPxY(p2_.y()); }
void PictureLine::setX1(double v) {
    // End points are converted to pixels here, with the scale of this moment, and do not follow a
    // later Scale().
    p1_.setX(owner_->toPxX(v));
    owner_->changed();
}
void PictureLine::setY1(double v) {
    p1_.setY(owner_->toPxY(v));
    owner_->changed();
}
void PictureLine::setX2(double v) {
    p2_.setX(owner_->toPxX(v));
    owner_->changed();
}
void PictureLine::setY2(double v) {
    p2_.setY(owner_->toPxY(v));
    owner_->changed();
}
void PictureLine::setColor(std::int32_t rgb) {
    color_ = rgb;
    owner_->changed();
}
void PictureLine::setStyle(PenStyle s) {
    style_ = s;
    owner_->changed();
}
void PictureLine::setWidth(int w) {
    width_ = w < 1 ? 1 : w;
    owner_->changed();
}
void PictureLine::setVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    owner_->changed();
}
void PictureLine::setInvert(bool v) {
    invert_ = v;
    owner_->changed();
}

// ---------------------------------------------------------------- surface

PictureSurface::PictureSurface(QSize size, std::int32_t backColor)
    : image_(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32), back_(backColor) {
    // A new QImage holds undefined pixels until it is filled. Its size is at least 1 x 1, which
    // keeps fromPxX() and fromPxY() from dividing by zero.
    image_.fill(rgb::toQColor(back_));
}

PictureSurface::~PictureSurface() = default;

// Overlay changes come here without a rectangle: the whole image is marked, which covers both the
// old place of a line or label and the new one.
void PictureSurface::changed() { changed(image_.rect()); }

void PictureSurface::changed(const QRect& px) {
    // Rectangles add up to one bounding rectangle until takeDirty() collects it. An empty one adds
    // nothing, yet onChanged still runs; Refresh() relies on that.
    dirty_ |= px.intersected(image_.rect());
    if (onChanged) onChanged();
}

QRect PictureSurface::takeDirty() {
    const QRect r = dirty_;
    dirty_ = QRect();
    return r;
}

void PictureSurface::setSize(QSize px) {
    px = px.expandedTo(QSize(1, 1));
    // The same size keeps the drawing. Any other size starts from a blank image, and onResized
    // runs before changed(), so a handler finds the new size already in place when it draws.
    if (px == image_.size()) return;
    image_ = QImage(px, QImage::Format_RGB32);
    image_.fill(rgb::toQColor(back_));
    if (onResized) onResized();
    changed();
}

// Pixels already drawn keep the old background; the new colour shows after the next Cls() or
// change of size.
void PictureSurface::setBackColor(std::int32_t rgb) { back_ = rgb; }

void PictureSurface::setPlotVisible(bool v) {
    if (plotVisible_ == v) return;
    plotVisible_ = v;
    changed();
}

// Only the mapping changes: the image is neither cleared nor redrawn, and later calls use the new
// range.
void PictureSurface::Scale(double x1, double y1, double x2, double y2) {
    x1_ = x1;
    y1_ = y1;
    x2_ = x2;
    y2_ = y2;
}

double PictureSurface::toPxX(double x) const { return (x - x1_) / (x2_ - x1_) * image_.width(); }
// y1_ belongs to the top edge and may be the larger value, which makes the axis point upwards.
// With y1_ = 100, y2_ = 0 and a height of 200, y = 25 gives (25 - 100) / (0 - 100) * 200 = 150.
double PictureSurface::toPxY(double y) const { return (y - y1_) / (y2_ - y1_) * image_.height(); }
double PictureSurface::fromPxX(double px) const { return x1_ + px / image_.width() * (x2_ - x1_); }
double PictureSurface::fromPxY(double py) const { return y1_ + py / image_.height() * (y2_ - y1_); }

QColor PictureSurface::penQColor() const { return rgb::toQColor(pen_); }

void PictureSurface::Cls() {
    image_.fill(rgb::toQColor(back_));
    // The current point returns to 0,0 in user coordinates, which need not be a corner of the
    // picture. Overlays stay as they are.
    curX_ = 0;
    curY_ = 0;
    changed();
}

void PictureSurface::PSet(double x, double y) {
    const int px = toInt(toPxX(x));
    const int py = toInt(toPxY(y));
    // The current point moves even when the dot lies outside the image, so a following LineTo()
    // starts from the right place.
    curX_ = x;
    curY_ = y;
    const int w = penWidth_;
    // The dot spreads like the wide lines do: width 3 at pixel 10 covers 9 to 11. Clipping here
    // keeps the loops below inside the image.
    const QRect dot = QRect(px - w / 2, py - w / 2, w, w).intersected(image_.rect());
    const QRgb c = penQColor().rgb();
    QRect touched;  // the dot's pixels that took a new colour
    for (int y = dot.top(); y <= dot.bottom(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = dot.left(); x <= dot.right(); ++x) {
            if (row[x] == c) continue;
            row[x] = c;
            touched |= QRect(x, y, 1, 1);
        }
    }
    changed(touched);
}

void PictureSurface::Line(double x1, double y1, double x2, double y2) {
    curX_ = x1;
    curY_ = y1;
    LineTo(x2, y2);
}

void PictureSurface::LineTo(double x, double y) {
    const QPointF pt(x, y);
    LinesTo(std::span<const QPointF>(&pt, 1));
}

// Draws a connected run of segments from the current point through all the points and leaves the
// current point at the last one. An empty span changes nothing. The batch is reported once, so
// many readings cause a single notification.
void PictureSurface::LinesTo(std::span<const QPointF> points) {
    if (points.empty()) return;
    std::vector<QLine> lines;
    lines.reserve(points.size());
    // The current point is stored in user units and mapped again here; after a Scale() in between,
    // the run starts at the pixel the new range gives.
    QPoint from(toInt(toPxX(curX_)), toInt(toPxY(curY_)));
    for (const QPointF& pt : points) {
        const QPoint to(toInt(toPxX(pt.x())), toInt(toPxY(pt.y())));
        lines.emplace_back(from, to);
        from = to;
    }
    curX_ = points.back().x();
    curY_ = points.back().y();
    if (penStyle_ == PenStyle::Solid) {
        // The raster reports just the pixels that changed, so a solid line drawn over its own
        // colour leaves nothing to repaint.
        Raster r(image_, penQColor().rgb(), penWidth_);
        for (const QLine& l : lines) r.line(l.p1(), l.p2());
        changed(r.changed());
        return;
    }
    // A dotted line goes through QPainter, which does not tell which pixels it touched, so the
    // whole image is reported as changed.
    QPainter p(&image_);
    preparePainter(p);
    p.setPen(makePen(penQColor(), penWidth_, penStyle_));
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
    // The painter is finished before changed() lets a listener use the image.
    p.end();
    changed();
}

// Shows what has been drawn; what changed is already known to the repaint.
void PictureSurface::Refresh() { changed(QRect()); }

// Creates the label on first use, whereas label() only looks it up and returns null for an unknown
// index.
PictureLabel& PictureSurface::labelAt(int index) {
    auto& slot = labels_[index];
    if (!slot) {
        slot.reset(new PictureLabel(this));
        changed();
    }
    return *slot;
}

PictureLabel* PictureSurface::label(int index) {
    auto it = labels_.find(index);
    return it == labels_.end() ? nullptr : it->second.get();
}

const PictureLabel* PictureSurface::label(int index) const {
    auto it = labels_.find(index);
    return it == labels_.end() ? nullptr : it->second.get();
}

std::vector<int> PictureSurface::labelIndices() const {
    std::vector<int> out;
    out.reserve(labels_.size());
    for (const auto& [i, l] : labels_) out.push_back(i);
    return out;
}

PictureLine& PictureSurface::addLine(const QString& name) {
    // A name is used once: adding it again returns the existing line with its position, colour and
    // style untouched.
    if (PictureLine* existing = line(name)) return *existing;
    lines_.emplace_back(new PictureLine(this, name));
    changed();
    // The vector holds pointers, so this reference stays valid when further lines are added.
    return *lines_.back();
}

PictureLine* PictureSurface::line(const QString& name) {
    for (auto& l : lines_)
        if (l->name_ == name) return l.get();
    return nullptr;
}

const PictureLine* PictureSurface::line(const QString& name) const {
    for (const auto& l : lines_)
        if (l->name_ == name) return l.get();
    return nullptr;
}

// Threshold and cursor lines are horizontal or vertical: they are filled
// as rectangles (dots as a row of small ones), only where the repaint needs
// them. Stroking a dotted wide pen through QPainter on every repaint would
// cost more than all the readings it shows.
void PictureSurface::paintOverlays(QPainter& p, const QRect& area) const {
    preparePainter(p);
    // A null area stands for the whole image.
    const QRect clip = area.isNull() ? image_.rect() : area;
    for (const auto& l : lines_) {
        if (!l->visible_) continue;
        const QPoint a(toInt(l->p1_.x()), toInt(l->p1_.y()));
        const QPoint b(toInt(l->p2_.x()), toInt(l->p2_.y()));
        p.save();
        QColor color = rgb::toQColor(l->color_);
        if (l->invert_) {
            // This mode inverts the pixels already there and ignores the line's colour. The plot
            // must therefore be painted underneath first, and where two inverted lines cross, the
            // plot's own colour comes back.
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            color = Qt::black;
        }
        const int w = std::max(1, l->width_);
        if (a.y() == b.y() || a.x() == b.x()) {
            const bool horizontal = a.y() == b.y();
            // The ends may come in either order; from and to are sorted and both inclusive, hence
            // the + 1 in the lengths below.
            const int from = horizontal ? std::min(a.x(), b.x()) : std::min(a.y(), b.y());
            const int to = horizontal ? std::max(a.x(), b.x()) : std::max(a.y(), b.y());
            // Fills len pixels along the line from s, w pixels across, cut to the area being
            // repainted.
            auto run = [&](int s, int len) {
                const QRect r = horizontal ? QRect(s, a.y() - w / 2, len, w) : QRect(a.x() - w / 2, s, w, len);
                const QRect c = r.intersected(clip);
                if (!c.isEmpty()) p.fillRect(c, color);
            };
            if (l->style_ == PenStyle::Dotted) {
                // Qt's dot pattern: one pen width on, two off.
                const int lo = std::max(from, (horizontal ? clip.left() : clip.top()) - 3 * w);
                const int hi = std::min(to, horizontal ? clip.right() : clip.bottom());
                // Starting a whole number of periods after from keeps the dots in place when only
                // part of the line is repainted. With w = 2, from = 0 and a clip starting at 100,
                // lo is 94 and the first dot starts at 94 / 6 * 6 = 90, then 96 and 102. The last
                // dot is shortened to end at to.
                for (int s = from + ((lo - from) / (3 * w)) * (3 * w); s <= hi; s += 3 * w)
                    run(s, std::min(w, to - s + 1));
            } else {
                run(from, to - from + 1);
            }
        } else {
            p.setClipRect(clip);
            p.setPen(makePen(color, l->width_, l->style_));
            p.drawLine(a, b);
        }
        p.restore();
    }
    const QFont& font = p.font();
    p.setPen(Qt::black);
    for (const auto& [i, l] : labels_) {
        if (!l->visible_ || l->caption_.isEmpty()) continue;
        // Measuring text is costly for every repaint, so the size is kept until the caption or the
        // painter's font changes.
        if (!l->textSize_.isValid() || l->textFont_ != font) {
            l->textFont_ = font;
            l->textSize_ = QFontMetrics(font).size(Qt::TextSingleLine, l->caption_);
        }
        const QPoint at(toInt(l->pos_.x()), toInt(l->pos_.y()));
        const QRect box(at, l->textSize_);
        // A label is skipped only when its box misses the area completely; one that is partly
        // inside is drawn whole.
        if (!box.intersects(clip)) continue;
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, l->caption_);
    }
}

// The area serves as both source and target, so the painter's origin must match the image's top
// left corner. A hidden plot paints nothing here and leaves the background to the caller.
void PictureSurface::render(QPainter& p, const QRect& area) const {
    if (!plotVisible_) return;
    if (area.isNull()) {
        p.drawImage(QPoint(0, 0), image_);
    } else {
        p.drawImage(area.topLeft(), image_, area);
    }
    paintOverlays(p, area);
}

QImage PictureSurface::composed() const {
    // The overlays go onto a copy, since painting them into image_ would make them part of the
    // plot.
    QImage out = image_.copy();
    if (!plotVisible_) {
        out.fill(Qt::white);
        return out;
    }
    QPainter p(&out);
    paintOverlays(p, QRect());
    return out;
}

// ---------------------------------------------------------------- widget

PictureBox::PictureBox(QWidget* parent, std::int32_t backColor) : QWidget(parent), surface_(QSize(1, 1), backColor) {
    // Qt no longer clears the background before a paint, so paintEvent() has to cover every pixel:
    // with the image, which is as large as the widget, or with the window colour when the plot is
    // hidden.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events would arrive only while a button is held.
    setMouseTracking(true);
    surface_.onChanged = [this] { scheduleRepaint(); };
    surface_.setSize(size());
}

void PictureBox::scheduleRepaint() {
    // Hidden: the next show paints from the image anyway. Nothing changed
    // on screen (a segment over pixels of its own colour): no repaint.
    if (!isVisible() || !surface_.hasDirty()) return;
    // Only the part that changed goes to the screen, on the shared clock.
    RepaintPacer::request(this, [this] {
        // The rectangle is taken when the pacer runs this, not at the request, so changes made in
        // the meantime are included.
        const QRect r = surface_.takeDirty();
        if (!r.isEmpty()) update(r);
    });
}

void PictureBox::paintEvent(QPaintEvent* e) {
    ++paints_;
    QPainter p(this);
    if (!surface_.plotVisible()) {
        p.fillRect(rect(), palette().window());
        return;
    }
    surface_.render(p, e->rect());
}

void PictureBox::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A real change of size blanks the plot; whoever set onResized can draw it again.
    surface_.setSize(size());
}

void PictureBox::mousePressEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    emit mousePressed(e->button(), surface_.fromPxX(pos.x()), surface_.fromPxY(pos.y()));
}

void PictureBox::mouseMoveEvent(QMouseEvent* e) {
    // The values are not limited to the Scale() range: during a drag with a button held, the
    // pointer can leave the widget and give coordinates beyond it.
    const QPointF pos = e->position();
    emit mouseMoved(surface_.fromPxX(pos.x()), surface_.fromPxY(pos.y()));
}
