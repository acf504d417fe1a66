#include "core/CenterForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

#include "platform/Twips.h"

bool CenterForm(QWidget& w) {
    QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (!screen) return true;
    const QRect area = screen->geometry();
    // Before the first show the frame is not known yet; the window's own
    // size is then the best measure of its outer size.
    const QSize outer = w.isVisible() ? w.frameGeometry().size() : w.size();
    const long screenW = std::lround(twips::fromPxX(area.width()));
    const long screenH = std::lround(twips::fromPxY(area.height()));
    const long winW = std::lround(twips::fromPxX(outer.width()));
    const long winH = std::lround(twips::fromPxY(outer.height()));
    const long left = (screenW - winW) / 2;
    const long top = (screenH - winH) / 2;
    w.move(area.x() + twips::toPxX(double(left)), area.y() + twips::toPxY(double(top)));
    return true;
}
