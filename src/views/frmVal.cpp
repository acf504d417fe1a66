#include "views/frmVal.h"

#include <qdrawutil.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <vector>

#include "core/ShownNumber.h"
#include "platform/Colors.h"
#include "platform/RepaintPacer.h"
#include "platform/Twips.h"

namespace {

// The number in large type, redrawn up to 25 times a second. Laying the
// text out again for every repaint was most of the window's cost, and the
// readings of a quiet air repeat a handful of texts: each text is drawn
// once, in the window's colours, exactly as a label draws it, and then only
// copied. The label paints its whole area itself, background included.
class ReadingLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* e) override {
        if (textFormat() == Qt::RichText || !pixmap().isNull()) {
            QLabel::paintEvent(e);
            return;
        }
        QPainter p(this);
        p.drawImage(QPoint(0, 0), drawn());
    }

    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) cache_.clear();
        QLabel::changeEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        cache_.clear();
        QLabel::resizeEvent(e);
    }

private:
    struct Drawn {
        QString text;
        QRgb back, fore;
        QImage image;
    };
    static constexpr std::size_t kTexts = 24;

    const QImage& drawn() {
        const QString t = text();
        const QRgb back = palette().color(backgroundRole()).rgba();
        const QRgb fore = palette().color(foregroundRole()).rgba();
        for (const Drawn& d : cache_)
            if (d.back == back && d.fore == fore && d.text == t) return d.image;

        const qreal dpr = devicePixelRatio();
        QImage img(size() * dpr, QImage::Format_RGB32);
        img.setDevicePixelRatio(dpr);
        img.fill(back);
        {
            QPainter p(&img);
            p.setFont(font());
            QStyleOption opt;
            opt.initFrom(this);
            // What a plain-text label draws (no frame, margin or indent here).
            const bool rtl = t.isRightToLeft();
            int flags = int(QStyle::visualAlignment(rtl ? Qt::RightToLeft : Qt::LeftToRight, alignment()));
            flags |= rtl ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
            if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &opt, this)) flags |= Qt::TextHideMnemonic;
            style()->drawItemText(&p, contentsRect(), flags, opt.palette, isEnabled(), t, foregroundRole());
        }
        if (cache_.size() >= kTexts) cache_.erase(cache_.begin());
        cache_.push_back({t, back, fore, std::move(img)});
        return cache_.back().image;
    }

    std::vector<Drawn> cache_;
};

}  // namespace

frmVal::frmVal(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), back_(-1) {
    setObjectName(QStringLiteral("frmVal"));
    setAccessibleName(QStringLiteral("Concentration"));
    // Red and green look alike to a screen reader: the state is said in words.
    setAccessibleDescription(stateWords(level_));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);

    Label1 = new ReadingLabel(shownnumber::shown(QStringLiteral("00.0")), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // A screen reader hears the reading itself (the label's text); what the
    // number is stays in the description.
    Label1->setAccessibleDescription(QStringLiteral("Concentration, ppm"));
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    f.setBold(true);
    f.setPointSize(kPoints);
    Label1->setFont(f);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // It paints the window's colour under the number itself.
    Label1->setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette lp = Label1->palette();
    lp.setColor(QPalette::WindowText, QColor(255, 255, 128));
    Label1->setPalette(lp);
    Label1->setCursor(Qt::SizeAllCursor);
    Label1->installEventFilter(this);
    text_ = QStringLiteral("00.0");

    // Client area of about 3264 x 1068 twips; the label leaves a thin margin
    // on the right where Shift-dragging moves the window too.
    // The fixed dialog frame goes around it.
    const int w = twips::toPxX(3264), h = twips::toPxY(1068);
    const int needed = QFontMetrics(f).horizontalAdvance(QStringLiteral("8888.8")) + 8;
    const int clientW = std::max(w, needed), clientH = std::max(h, QFontMetrics(f).height() + 4);
    // That is also the smallest it gets; dragging an edge makes it larger
    // and the number with it, for a reading seen across the room.
    baseSize_ = QSize(clientW + 2 * kFrame, clientH + 2 * kFrame);
    setMinimumSize(baseSize_);
    resize(baseSize_);
    layOut();
    setMouseTracking(true);
    Label1->setMouseTracking(true);

    setBackColor(rgb::Green);
}

QString frmVal::valueText() const { return shownnumber::shown(text_); }

void frmVal::setNoData(bool on) {
    noData_ = on;
    // While no reading comes, that is what a screen reader hears first.
    setAccessibleDescription(on ? QStringLiteral("no data") : stateWords(level_));
    Label1->setAccessibleDescription(on ? QStringLiteral("no data") : QStringLiteral("Concentration, ppm"));
}

void frmVal::setValueText(const QString& text) {
    text_ = text;
    if (textPending_) return;
    textPending_ = true;
    RepaintPacer::request(this, [this] { applyText(); });
}

void frmVal::applyText() {
    textPending_ = false;
    // The reading comes as "00.0"; the user reads it with the system's separator.
    const QString shown = shownnumber::shown(text_);
    if (Label1->text() != shown) Label1->setText(shown);
}

void frmVal::setBackColor(std::int32_t c) {
    // Every calm reading asks for green again; a palette change is not free.
    if (c == back_) return;
    back_ = c;
    QPalette p = palette();
    p.setColor(QPalette::Window, rgb::toQColor(c));
    setPalette(p);
}

void frmVal::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    // A fixed dialog border without a title bar: a raised frame in the
    // desktop's own 3D colours around the coloured client area.
    QPainter p(this);
    const QPalette grey = QApplication::palette();
    qDrawWinPanel(&p, rect(), grey, false);
    p.setPen(grey.color(QPalette::Button));
    p.drawRect(rect().adjusted(2, 2, -3, -3));
}

QString frmVal::stateWords(int level) {
    switch (level) {
    case 0: return QStringLiteral("normal");
    case 1: return QStringLiteral("above threshold 1");
    case 2: return QStringLiteral("above threshold 2");
    default: return QStringLiteral("no reading yet");
    }
}

void frmVal::setAlarmLevel(int level) {
    if (level == level_) return;
    level_ = level;
    if (!noData_) setAccessibleDescription(stateWords(level));
}

void frmVal::makeTopmost() {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (!isVisible()) show();
    raise();
}

void frmVal::layOut() {
    const int clientW = width() - 2 * kFrame, clientH = height() - 2 * kFrame;
    Label1->setGeometry(kFrame, kFrame, clientW - 6, clientH);
    // The number grows with the window, by the side that allows less.
    const double grow = std::min(double(width()) / baseSize_.width(), double(height()) / baseSize_.height());
    QFont f = Label1->font();
    const int points = std::max(kPoints, int(kPoints * grow));
    if (f.pointSize() != points) {
        f.setPointSize(points);
        Label1->setFont(f);
    }
}

void frmVal::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layOut();
}

Qt::Edges frmVal::edgesAt(QPoint local) const {
    Qt::Edges edges;
    if (local.x() < kGrip) edges |= Qt::LeftEdge;
    if (local.x() >= width() - kGrip) edges |= Qt::RightEdge;
    if (local.y() < kGrip) edges |= Qt::TopEdge;
    if (local.y() >= height() - kGrip) edges |= Qt::BottomEdge;
    return edges;
}

void frmVal::showCursorFor(QPoint local, Qt::KeyboardModifiers mods) {
    const Qt::Edges e = mods == Qt::ShiftModifier ? Qt::Edges() : edgesAt(local);
    Qt::CursorShape shape = Qt::SizeAllCursor;
    if (e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge)) shape = Qt::SizeFDiagCursor;
    else if (e == (Qt::RightEdge | Qt::TopEdge) || e == (Qt::LeftEdge | Qt::BottomEdge)) shape = Qt::SizeBDiagCursor;
    else if (e & (Qt::LeftEdge | Qt::RightEdge)) shape = Qt::SizeHorCursor;
    else if (e & (Qt::TopEdge | Qt::BottomEdge)) shape = Qt::SizeVerCursor;
    else if (!Label1->geometry().contains(local)) shape = Qt::ArrowCursor;
    if (Label1->cursor().shape() != shape) Label1->setCursor(shape);
    if (cursor().shape() != shape) setCursor(shape);
}

bool frmVal::pressAt(QPoint local, QPoint global, Qt::KeyboardModifiers mods) {
    // An edge resizes (a Shift-drag on the margin still moves, as before).
    resizing_ = mods == Qt::ShiftModifier ? Qt::Edges() : edgesAt(local);
    resizeFrom_ = geometry();
    anchor_ = global - pos();
    pressGlobal_ = global;
    return bool(resizing_);
}

void frmVal::dragResize(QPoint global) {
    const QPoint d = global - pressGlobal_;
    QRect r = resizeFrom_;
    const QSize min = minimumSize();
    if (resizing_ & Qt::LeftEdge) r.setLeft(std::min(r.left() + d.x(), r.right() + 1 - min.width()));
    if (resizing_ & Qt::RightEdge) r.setRight(std::max(r.right() + d.x(), r.left() - 1 + min.width()));
    if (resizing_ & Qt::TopEdge) r.setTop(std::min(r.top() + d.y(), r.bottom() + 1 - min.height()));
    if (resizing_ & Qt::BottomEdge) r.setBottom(std::max(r.bottom() + d.y(), r.top() - 1 + min.height()));
    setGeometry(r);
}

bool frmVal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton)
                pressAt(Label1->mapToParent(e->position().toPoint()), e->globalPosition().toPoint(), e->modifiers());
        } else if (event->type() == QEvent::MouseMove) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (!(e->buttons() & Qt::LeftButton))
                showCursorFor(Label1->mapToParent(e->position().toPoint()), e->modifiers());
            else if (resizing_) dragResize(e->globalPosition().toPoint());
            else move(e->globalPosition().toPoint() - anchor_);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            resizing_ = {};
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmVal::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pressAt(e->position().toPoint(), e->globalPosition().toPoint(), e->modifiers());
}

void frmVal::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) {
        showCursorFor(e->position().toPoint(), e->modifiers());
        return;
    }
    if (resizing_) {
        dragResize(e->globalPosition().toPoint());
        return;
    }
    // On the margin beside the number, only a Shift-drag moves the window.
    if (e->modifiers() == Qt::ShiftModifier) move(e->globalPosition().toPoint() - anchor_);
}

void frmVal::mouseReleaseEvent(QMouseEvent*) { resizing_ = {}; }
