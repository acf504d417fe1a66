// Where the main window puts its windows: the main window itself, the graph
// windows on every resize, the value window, and the preset's steps. The
// rules are in Placement and Preset; this applies them to the widgets.
#include <QComboBox>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <stdexcept>

#include "core/SharedState.h"
#include "graph/frmOscil.h"
#include "platform/Twips.h"
#include "ui/MDIFrm.h"
#include "ui/Placement.h"
#include "views/frmVal.h"

namespace {
QRectF toTwips(const QRect& r) {
    return {twips::fromPxX(r.x()), twips::fromPxY(r.y()), twips::fromPxX(r.width()), twips::fromPxY(r.height())};
}

settings::Placement placementOf(const QWidget* w) {
    settings::Placement p;
    if (!w) return p;
    const QRectF r = toTwips(w->isWindow() ? w->frameGeometry() : w->geometry());
    p.left = r.left();
    p.top = r.top();
    p.width = r.width();
    p.height = r.height();
    p.windowState = w->isMinimized() ? 1 : (w->isMaximized() ? 2 : 0);
    return p;
}

QMargins frameMarginsOf(const QWidget* w) {
    const QWindow* h = w->windowHandle();
    return h ? h->frameMargins() : QMargins();
}

// Puts a top-level window's outer frame at `outer` (pixels): the client gets
// the frame less the window manager's margins. Returns the margins it took.
QMargins applyFrame(QWidget* w, const QRect& outer) {
    const QMargins m = frameMarginsOf(w);
    const QRect client = outer.marginsRemoved(m);
    w->setGeometry(client.x(), client.y(), std::max(1, client.width()), std::max(1, client.height()));
    return m;
}

// Places a window by its outer rectangle in twips. The stored values are
// the outer frame, as Save Config writes them. A window manager frames a
// window only after it is shown, so the frame is unknown at first: the
// rectangle is applied at once as if there were no frame, and once more, the
// frame taken off, when the frame shows up. Applied before the frame was
// known and left so, every start moved the window up by its title bar.
void setTwipsGeometry(QWidget* w, const QRectF& r) {
    if (!w) return;
    const QRect outer(twips::toPxX(r.left()), twips::toPxY(r.top()), std::max(1, twips::toPxX(r.width())),
                      std::max(1, twips::toPxY(r.height())));
    if (!w->isWindow()) {
        w->setGeometry(outer);
        return;
    }
    // The frame can turn up between the margins taken and here: only a
    // rectangle applied with the frame is done with.
    if (!applyFrame(w, outer).isNull() || !w->isVisible()) return;
    // Waits (at most about 2 s, without blocking) for the frame.
    delete w->findChild<QTimer*>(QStringLiteral("frameWait"), Qt::FindDirectChildrenOnly);
    auto* wait = new QTimer(w);
    wait->setObjectName(QStringLiteral("frameWait"));
    wait->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(wait, &QTimer::timeout, w, [w, wait, outer, tries] {
        const bool framed = !frameMarginsOf(w).isNull();
        if (framed) applyFrame(w, outer);
        if (framed || ++*tries >= 200) wait->deleteLater();
    });
    wait->start();
}

// The part of the desktop a top-level window at `r` (twips) can use.
QRectF screenAreaFor(const QRectF& r) {
    const QPoint centre(twips::toPxX(r.center().x()), twips::toPxY(r.center().y()));
    QScreen* s = QGuiApplication::screenAt(centre);
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? toTwips(s->availableGeometry()) : QRectF();
}
}  // namespace

// --- placement -----------------------------------------------------------------

void MDIFrm::placeMainWindow(double left, double top, double width, double height) {
    const QRectF stored(left, top, width, height);
    setTwipsGeometry(this, placement::clampInto(stored, screenAreaFor(stored), placement::kMainMinimum));
}

void MDIFrm::sizeValueWindow(double width, double height) {
    if (!val_ || width <= 0 || height <= 0) return;
    val_->resize(twips::toPxX(width), twips::toPxY(height));  // never below its smallest
}

void MDIFrm::placeValueWindowAtFirstStart() {
    if (!val_) return;
    // Beside the main window, level with the top of the document area;
    // where the screen has no room for that, in the document area's top
    // right corner. Never over the menu bar or the toolbar.
    const QRect main = frameGeometry();
    const QSize v = val_->frameGeometry().size();
    const QPoint area = mdi_->mapToGlobal(QPoint(0, 0));
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect desk = s ? s->availableGeometry() : QRect(main.topLeft(), main.size() * 2);
    QPoint at(main.right() + 1, area.y());
    if (at.x() + v.width() > desk.right() + 1) at.setX(area.x() + mdi_->width() - v.width());
    val_->move(at);
}

void MDIFrm::moveValueWindow(double left, double top) {
    if (!val_) throw std::runtime_error("no value window");
    const QRectF stored(left, top, twips::fromPxX(val_->frameGeometry().width()),
                        twips::fromPxY(val_->frameGeometry().height()));
    const QRectF r = placement::keepVisible(stored, screenAreaFor(stored));
    val_->move(twips::toPxX(r.left()), twips::toPxY(r.top()));
}

void MDIFrm::tileSideBySide() {
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* s : {graphSub_, addGraphSub_})
        if (s && s->isVisible()) subs << s;
    if (subs.isEmpty()) return;
    const QSize area = mdi_->viewport()->size();
    const int w = area.width() / static_cast<int>(subs.size());
    int x = 0;
    for (QMdiSubWindow* s : subs) {
        s->showNormal();
        s->setGeometry(x, 0, w, area.height());
        x += w;
    }
}

void MDIFrm::placeGraphWindows() {
    const QRectF area(QPointF(0, 0), toTwips(mdi_->viewport()->rect()).size());
    auto place = [&](QMdiSubWindow* s, const placement::GraphPlacement& p) {
        switch (placement::graphAction(p, s && (s->isMinimized() || s->isMaximized()))) {
        case placement::GraphAction::Tile: tileSideBySide(); return;
        case placement::GraphAction::SetState:
            if (p.state == 1) s->showMinimized();
            else if (p.state == 2) s->showMaximized();
            else s->showNormal();
            return;
        case placement::GraphAction::SetGeometry:
            if (!s) return;
            setTwipsGeometry(s, placement::clampInto(QRectF(p.x1, p.y1, p.x2, p.y2), area, placement::kGraphMinimum));
            return;
        }
    };
    place(addGraphSub_, {double(st_.W2X1), double(st_.W2X2), double(st_.W2Y1), double(st_.W2Y2), st_.W2State});
    place(graphSub_, {double(st_.W1X1), double(st_.W1X2), double(st_.W1Y1), double(st_.W1Y2), st_.W1State});
}

// --- the preset's windows ----------------------------------------------------

void MDIFrm::selectScale(Graph g, Axis a, int index) {
    frmOscil* w = g == Main ? graph_ : addGraph_;
    if (!w) throw std::runtime_error("no such graph window");
    selectScale(w, a == Y, index);
}

double MDIFrm::graphLeft(Graph g) const {
    const QMdiSubWindow* s = g == Main ? graphSub_ : addGraphSub_;
    if (!s || (g == Additional && !addGraph_)) throw std::runtime_error("no such graph window");
    return twips::fromPxX(s->x());
}

double MDIFrm::graphTop(Graph g) const {
    const QMdiSubWindow* s = g == Main ? graphSub_ : addGraphSub_;
    if (!s || (g == Additional && !addGraph_)) throw std::runtime_error("no such graph window");
    return twips::fromPxY(s->y());
}

void MDIFrm::setLimits(Graph g, int limit1, int limit2) {
    GraphWindowApi* w = g == Main ? static_cast<GraphWindowApi*>(graph_) : static_cast<GraphWindowApi*>(addGraph_);
    if (!w) throw std::runtime_error("no such graph window");
    w->SetLimit1Y(limit1);
    w->SetLimit2Y(limit2);
}

void MDIFrm::showValueWindow() {
    if (!val_) throw std::runtime_error("no value window");
    val_->show();
}

// --- placements for Save Config ------------------------------------------------

settings::Placement MDIFrm::mainWindow() const { return placementOf(this); }
settings::Placement MDIFrm::valueWindow() const { return placementOf(val_); }
settings::Placement MDIFrm::mainGraph() const { return placementOf(graphSub_); }
settings::Placement MDIFrm::addGraph() const { return placementOf(addGraphSub_); }

int MDIFrm::scaleYIndex(int graph) const {
    const frmOscil* g = graph == 0 ? graph_ : addGraph_;
    return g ? g->cmbScaleY()->currentIndex() : 0;
}

int MDIFrm::scaleXIndex(int graph) const {
    const frmOscil* g = graph == 0 ? graph_ : addGraph_;
    return g ? g->cmbScaleX()->currentIndex() : 0;
}
