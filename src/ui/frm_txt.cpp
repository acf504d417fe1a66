/*
 * Shows a one-line reading in a small window beside the mouse pointer. ShowHelp stores the text
 * and its owner, measures the box in twips, has placement fit it to the screen and converts to
 * pixels for the window's geometry; paintEvent then draws the stored text. The pointer and screen
 * lookups are replaceable functions, filled with the real ones on construction.
 */
#include "ui/frm_txt.h"

#include <QAccessible>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/Twips.h"

frm_txt::frm_txt(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowTransparentForInput) {
    setObjectName(QStringLiteral("frm_txt"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleDescription(QStringLiteral("Reading under the pointer"));
    QFont f(QStringLiteral("Courier New"), kFontPoints);
    f.setStyleHint(QFont::TypeWriter);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);

    pointerPos = [] { return QCursor::pos(); };
    screenAt = [](QPoint px) {
        QScreen* s = QGuiApplication::screenAt(px);
        // A point in a gap between monitors belongs to no screen, so the primary one is used, and
        // a fixed size when there is none at all.
        if (!s) s = QGuiApplication::primaryScreen();
        return s ? s->geometry() : QRect(0, 0, 1024, 768);
    };
}

// On a screen 15360 twips wide, a box of 1440 with the pointer at x 1000 starts at 1080. With the
// pointer at 14000, 14080 + 1440 + 200 passes the edge, so it starts at 15360 - 1440 - 200 =
// 13720.
QPoint frm_txt::placement(QPoint pointerTw, int widthTw, int heightTw, const QRect& screenTw) {
    const int screenRight = screenTw.x() + screenTw.width();
    const int screenBottom = screenTw.y() + screenTw.height();
    int x = pointerTw.x() + 80;
    int top = pointerTw.y() + 200;
    x = std::max(x, screenTw.x() + 20);
    const int left = x + widthTw + 200 > screenRight ? screenRight - widthTw - 200 : x;
    // Near the bottom edge the box goes above the pointer instead of off
    // the screen.
    if (top + heightTw + 200 > screenBottom) top = screenBottom - heightTw - 200;
    return {left, top};
}

void frm_txt::ShowHelp(const QString& text, const void* owner) {
    text_ = text + QLatin1Char(' ');
    owner_ = owner;
    // Courier New at 12 points is 144 twips a character and 264 twips high;
    // a stand-in font that runs wider still gets its whole text.
    const int n = static_cast<int>(text_.size());
    // Nine characters plus the blank make 12 * 12 * 10 = 1440 twips; the measured width below
    // replaces this only when larger.
    int widthTw = kFontPoints * 12 * n;
    int heightTw = kFontPoints * 22;
    const QFontMetrics fm = fontMetrics();
    widthTw = std::max(widthTw, static_cast<int>(std::ceil(twips::fromPxX(fm.horizontalAdvance(text_) + 2))));
    heightTw = std::max(heightTw, static_cast<int>(std::ceil(twips::fromPxY(fm.height()))));

    // Calling an empty std::function throws, so a cleared hook falls back here.
    const QPoint ptr = pointerPos ? pointerPos() : QCursor::pos();
    const QRect scr = screenAt ? screenAt(ptr) : QRect(0, 0, 1024, 768);
    const QRect scrTw(static_cast<int>(twips::fromPxX(scr.x())), static_cast<int>(twips::fromPxY(scr.y())),
                      static_cast<int>(twips::fromPxX(scr.width())), static_cast<int>(twips::fromPxY(scr.height())));
    const QPoint at =
        placement(QPoint(static_cast<int>(twips::fromPxX(ptr.x())), static_cast<int>(twips::fromPxY(ptr.y()))), widthTw,
                  heightTw, scrTw);
    setGeometry(twips::toPxX(at.x()), twips::toPxY(at.y()), twips::toPxX(widthTw), twips::toPxY(heightTw));

    // A screen reader hears the reading, not the box's purpose.
    setAccessibleName(text_.trimmed());
    // A box already on screen gets no new show event, so the changed name is announced explicitly.
    if (isVisible()) {
        QAccessibleEvent ev(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&ev);
    }
    update();
    show();
    raise();
}

void frm_txt::hideFor(const void* owner) {
    // A null on either side matches any window, so hideFor(nullptr) always hides. Owners are
    // compared, never dereferenced.
    if (owner && owner_ && owner != owner_) return;
    hide();
}

void frm_txt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    // drawText takes the baseline, so the ascent puts the top of the text at the box's upper edge.
    p.drawText(QPoint(0, fontMetrics().ascent()), text_);
}
