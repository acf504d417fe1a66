/*
 * Ignores close requests until the shared AppClosing flag is set, hiding the window before it
 * signals; after that the base class handles them.
 */
#include "views/DocumentView.h"

#include <QCloseEvent>

#include "core/SharedState.h"

DocumentView::DocumentView(SharedState& state, QWidget* parent) : QMdiSubWindow(parent), st_(state) {
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void DocumentView::closeEvent(QCloseEvent* e) {
    if (!st_.AppClosing) {
        e->ignore();
        hide();
        emit hiddenByClose();
        return;
    }
    QMdiSubWindow::closeEvent(e);
}
