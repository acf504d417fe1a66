#include "views/frmVal.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "core/ShownNumber.h"
#include "platform/Colors.h"
#include "platform/RepaintPacer.h"
#include "platform/Twips.h"

frmVal::frmVal(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), back_(-1) {
    setObjectName(QStringLiteral("frmVal"));
    setAccessibleName(QStringLiteral("Concentration"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);

    Label1 = new QLabel(shownnumber::shown(QStringLiteral("00.0")), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // A screen reader hears the reading itself (the label's text); what the
    // number is stays in the description.
    Label1->setAccessibleDescription(QStringLiteral("Concentration, ppm"));
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    f.setBold(true);
    f.setPointSize(48);
    Label1->setFont(f);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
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
    setFixedSize(clientW + 2 * kFrame, clientH + 2 * kFrame);
    Label1->setGeometry(kFrame, kFrame, clientW - 6, clientH);

    setBackColor(rgb::Green);
}

QString frmVal::valueText() const { return shownnumber::shown(text_); }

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

void frmVal::makeTopmost() {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (!isVisible()) show();
    raise();
}

bool frmVal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) anchor_ = e->globalPosition().toPoint() - pos();
        } else if (event->type() == QEvent::MouseMove) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->buttons() & Qt::LeftButton) move(e->globalPosition().toPoint() - anchor_);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmVal::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) anchor_ = e->globalPosition().toPoint() - pos();
}

void frmVal::mouseMoveEvent(QMouseEvent* e) {
    // On the margin beside the number, only a Shift-drag moves the window.
    if ((e->buttons() & Qt::LeftButton) && e->modifiers() == Qt::ShiftModifier)
        move(e->globalPosition().toPoint() - anchor_);
}
