#pragma once
#include <QMdiSubWindow>

struct SharedState;

// A view in the main window's document area that its close box only hides
// while the program runs (its toolbar button shows it again, unchanged); at
// exit it closes normally.
class DocumentView : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit DocumentView(SharedState& state, QWidget* parent = nullptr);

signals:
    // The close box hid the window: the toolbar releases the view's button.
    void hiddenByClose();

protected:
    void closeEvent(QCloseEvent* e) override;

    SharedState& st_;
};
