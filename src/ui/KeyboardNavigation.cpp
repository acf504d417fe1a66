/*
 * Moves the keyboard focus by control, document window or region, from a filter that sees key
 * presses before the widgets do. The filter picks the kind of move from the key and swallows it.
 * Targets come from tabChain, which is built anew for each move, so controls enabled, hidden or
 * added in the meantime need no registration.
 */
#include "ui/KeyboardNavigation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <algorithm>

KeyboardNavigation::KeyboardNavigation(QWidget* mainWindow, QWidget* toolbar, QWidget* panel, QMdiArea* documents)
    : QObject(mainWindow), main_(mainWindow), toolbar_(toolbar), panel_(panel), documents_(documents) {
    // On the application: a document window hands Tab around inside itself
    // before the main window would see it.
    qApp->installEventFilter(this);
}

KeyboardNavigation::~KeyboardNavigation() {
    if (qApp) qApp->removeEventFilter(this);
}

namespace {
bool takesTab(const QWidget* w) {
    // A box's edit field takes the keyboard through its box.
    return w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisible();
}
}  // namespace

// The focus chain is a ring, so the walk starts behind the main window and ends on coming round to
// it.
QList<QWidget*> KeyboardNavigation::tabChain() const {
    QMdiSubWindow* active = documents_ ? documents_->activeSubWindow() : nullptr;
    QList<QWidget*> chain;
    // The widgets' own focus order (the order the controls were made),
    // without the document windows that are not active.
    for (QWidget* w = main_->nextInFocusChain(); w && w != main_; w = w->nextInFocusChain()) {
        if (!takesTab(w) || w->window() != main_) continue;
        if (documents_ && documents_->isAncestorOf(w)) {
            // A minimized active document contributes nothing, and neither do the inactive ones.
            if (!active || !active->isAncestorOf(w) || active->isMinimized()) continue;
            if (!active->widget() || !active->widget()->isAncestorOf(w)) continue;  // the sub-window's own buttons
        }
        chain << w;
    }
    // Across the window as it reads: the toolbar, the Commands panel, the
    // document area, then the rest, each in its own order.
    auto region = [this](const QWidget* w) {
        if (toolbar_ && toolbar_->isAncestorOf(w)) return 0;
        if (panel_ && panel_->isAncestorOf(w)) return 1;
        if (documents_ && documents_->isAncestorOf(w)) return 2;
        return 3;
    };
    // The sort must be stable: controls of the same region compare as equal and have to keep their
    // focus order.
    std::stable_sort(chain.begin(), chain.end(),
                     [&](const QWidget* a, const QWidget* b) { return region(a) < region(b); });
    return chain;
}

void KeyboardNavigation::focus(QWidget* w) {
    // With the Tab reason a line edit selects its text, as users expect from the key.
    if (w) w->setFocus(Qt::TabFocusReason);
}

void KeyboardNavigation::tab(bool forward) {
    const QList<QWidget*> chain = tabChain();
    if (chain.isEmpty()) return;
    QWidget* now = QApplication::focusWidget();
    // The focus may sit on a child inside a listed control; that control then counts as the
    // current one. -1 means the focus is outside the chain.
    qsizetype i = -1;
    for (qsizetype k = 0; k < chain.size(); ++k)
        if (chain[k] == now || (now && chain[k]->isAncestorOf(now))) i = k;
    const qsizetype n = chain.size();
    // Adding n - 1 steps back without going negative: with n = 5 and i = 0 it gives 4, the last
    // control. From outside the chain, forward enters at the first control and backward at the
    // last.
    const qsizetype next = i < 0 ? (forward ? 0 : n - 1) : (i + (forward ? 1 : n - 1)) % n;
    focus(chain[next]);
}

QWidget* KeyboardNavigation::firstIn(const QWidget* region) const {
    for (QWidget* w : tabChain())
        if (region && region->isAncestorOf(w)) return w;
    return nullptr;
}

void KeyboardNavigation::nextDocument(bool forward) {
    if (!documents_) return;
    if (forward) documents_->activateNextSubWindow();
    else documents_->activatePreviousSubWindow();
    QMdiSubWindow* active = documents_->activeSubWindow();
    QWidget* now = QApplication::focusWidget();
    // Activation may already have put the focus inside the document, and then it stays there;
    // otherwise the first control gets it.
    if (active && !(now && active->isAncestorOf(now))) focus(firstIn(active));
}

void KeyboardNavigation::nextRegion(bool forward) {
    const QList<const QWidget*> regions{toolbar_.data(), panel_.data(), documents_.data()};
    QWidget* now = QApplication::focusWidget();
    qsizetype i = -1;
    for (qsizetype k = 0; k < regions.size(); ++k)
        if (regions[k] && now && regions[k]->isAncestorOf(now)) i = k;
    const qsizetype n = regions.size();
    for (qsizetype step = 1; step <= n; ++step) {
        // With three regions and the toolbar (0) current, forward tries 1, 2, 0 and backward 2, 1,
        // 0. Without a current region the start values give 0, 1, 2 and 2, 1, 0. Regions with no
        // usable control are passed over, and the current one comes last.
        const qsizetype k = ((i < 0 ? (forward ? -1 : 0) : i) + (forward ? step : n - step) + n) % n;
        if (QWidget* w = firstIn(regions[k])) {
            focus(w);
            return;
        }
    }
}

bool KeyboardNavigation::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    // An application filter sees the keys of all windows; those of other top-level windows, or
    // pressed while a popup or modal dialog is up, must pass through untouched.
    if (w->window() != main_ || QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    if (mods & Qt::AltModifier) return false;
    switch (k->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Shift+Tab can arrive as Backtab or as Tab with Shift held; both mean backwards.
        const bool forward = k->key() == Qt::Key_Tab && !shift;
        if (ctrl) nextDocument(forward);
        else tab(forward);
        // The key is swallowed even when nothing could take the focus, so no text field receives
        // it as input.
        return true;
    }
    case Qt::Key_F6:
        if (ctrl) nextDocument(!shift);
        else nextRegion(!shift);
        return true;
    default: return false;
    }
}
