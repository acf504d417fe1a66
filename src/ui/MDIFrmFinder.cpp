// The main window's side of the device finder: creating it with what it
// reaches here (the views' captions, the table's grid, further graph
// windows), opening it from "Find", Run's disabling and the unload at Exit.
#include <QAction>
#include <QMdiSubWindow>

#include "core/SharedState.h"
#include "graph/frmOscil.h"
#include "service/frmFind.h"
#include "ui/MDIFrm.h"
#include "views/frmChart.h"
#include "views/frmData.h"
#include "views/frmFData.h"

frmFind& MDIFrm::finder() {
    if (find_) return *find_;
    find_ = new frmFind(st_, this);
    find_->setMyComm(myComm);
    find_->links.captionViews = [this](const QString& caption) {
        // Each view is created (hidden) if need be so it already bears the
        // caption when it is first shown.
        tableView()->setWindowTitle(caption);
        digitalView()->setCaption(caption);
        diagramView()->setWindowTitle(caption);
    };
    find_->links.resetTableGrid = [this] { tableView()->resetGrid(); };
    find_->links.newGraphWindow = [this] {
        auto* g = new frmOscil(st_);
        g->setWindowTitle(QStringLiteral("GRAPH"));
        hostInDocumentArea(g, "frmOscilDeviceWindow")->hide();
        wireGraphWindow(g);
        return g;
    };
    // Over the middle of the main window the first time it shows.
    find_->move(geometry().center() - find_->rect().center());
    return *find_;
}

void MDIFrm::mnuFind_Click() {
    if (QAction* a = action(QStringLiteral("Find")); a && !a->isEnabled()) return;
    finder().openAndScan(myComm);
}

void MDIFrm::disableFind() {
    finder().disableScanButtons();
    if (QAction* a = action(QStringLiteral("Find"))) a->setEnabled(false);
    if (QAction* m = action(QStringLiteral("mnuFind"))) m->setEnabled(false);
}

void MDIFrm::unloadFinder() {
    if (find_) find_->unloadAtExit();
}
