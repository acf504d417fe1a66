/*
 * Fills a graph window's callbacks so that they reach the main window's menu, switch and read-out
 * box, and works out a graph window's size from the main window. All attached windows share one
 * box, which is created on the first request to show help; requests to hide it never create it.
 */
#include "ui/GraphHookup.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>

#include "graph/frmOscil.h"
#include "platform/Twips.h"
#include "ui/frm_txt.h"

GraphReadout::GraphReadout(QMenu* mnuSV, QAction* mnuShowVal, QObject* parent)
    : QObject(parent), mnuSV_(mnuSV), mnuShowVal_(mnuShowVal) {
    if (mnuShowVal_) mnuShowVal_->setCheckable(true);
}

void GraphReadout::showValueSwitched() {
    if (!showValueChecked() && box_) box_->hideFor(nullptr);
}

GraphReadout::~GraphReadout() = default;

bool GraphReadout::showValueChecked() const { return mnuShowVal_ && mnuShowVal_->isChecked(); }

frm_txt& GraphReadout::box() {
    if (!box_) box_ = std::make_unique<frm_txt>();
    return *box_;
}

// Hide requests that come later find no box and do nothing, but another call of box() would create
// a new one.
void GraphReadout::unload() {
    if (box_) box_->close();
    box_.reset();
}

void GraphReadout::attach(frmOscil& g, std::function<void()> showValueWindow) {
    // The guarded pointer turns null when the graph window is destroyed. The callbacks also
    // capture this object unguarded, so it must still exist whenever one of them is called.
    QPointer<frmOscil> window(&g);
    g.popupMenu = [this](QPoint at) {
        if (mnuSV_) mnuSV_->popup(at);
    };
    g.showValueWindow = std::move(showValueWindow);
    g.showValueChecked = [this] { return showValueChecked(); };
    g.showHelp = [this, window](const QString& text) { box().ShowHelp(text, window.data()); };
    g.hideHelp = [this, window] {
        if (box_) box_->hideFor(window.data());
    };
}

void sizeGraphFromMain(frmOscil& g, const QMainWindow& main, bool mainGraph, int W1X1) {
    const QWidget* pct = main.findChild<QWidget*>(QStringLiteral("pct"));
    const double mainWidth = twips::fromPxX(main.frameGeometry().width());
    // isVisibleTo asks whether the panel would show once the main window does, so it counts even
    // while the main window is still hidden. A panel hidden by itself gives width 0.
    const double pctWidth = pct && pct->isVisibleTo(&main) ? twips::fromPxX(pct->width()) : 0;
    // Without the panel, the document area's height stands in for it.
    const QWidget* area = main.centralWidget();
    const double pctHeight = pct && pct->isVisibleTo(&main) ? twips::fromPxY(pct->height())
                             : area                         ? twips::fromPxY(area->height())
                                                            : twips::fromPxY(main.height());
    g.sizeFromMain(mainWidth, pctWidth, pctHeight);
    if (mainGraph) g.setLeftTwips(W1X1);
}
