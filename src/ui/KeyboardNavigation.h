#pragma once
#include <QObject>
#include <QPointer>

class QMdiArea;
class QWidget;

// The desktop's usual keys in the main window: Tab and Shift+Tab through
// every control of the toolbar, the Commands panel and the active document
// window (a document window does not keep the keyboard to itself),
// Ctrl+Tab / Ctrl+F6 (with Shift: backwards) from one document window to the
// next, and F6 / Shift+F6 between the toolbar, the Commands panel and the
// document area.
class KeyboardNavigation : public QObject {
public:
    KeyboardNavigation(QWidget* mainWindow, QWidget* toolbar, QWidget* panel, QMdiArea* documents);
    ~KeyboardNavigation() override;

    // The controls Tab passes through, in order.
    QList<QWidget*> tabChain() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void tab(bool forward);
    void nextDocument(bool forward);
    void nextRegion(bool forward);
    // The first control that takes the keyboard inside `region`.
    QWidget* firstIn(const QWidget* region) const;
    static void focus(QWidget* w);

    QWidget* main_;
    QPointer<QWidget> toolbar_;
    QPointer<QWidget> panel_;
    QPointer<QMdiArea> documents_;
};
