#pragma once
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// The service dialogs open in the middle of the screen.
namespace servicedialog {
inline void centre(QWidget& w) {
    const QScreen* s = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect area = s->geometry();
    const QSize size = w.frameGeometry().size();
    w.move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}
}  // namespace servicedialog
