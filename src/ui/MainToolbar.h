#pragma once
#include <QHash>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;

// The round indicator on the toolbar; green, and nothing changes it.
class ShapeIndicator : public QWidget {
public:
    explicit ShapeIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A toolbar button that runs its action's command however it is toggled. A
// press by mouse or key triggers the action already; a screen reader's
// Toggle (or any setChecked from outside) only flips the button, and a plain
// tool button would hand that state to the action without its command. Here
// the button goes back to the action's state and the action is triggered,
// so the command runs and sets the state it really reached.
class ToolbarButton : public QToolButton {
public:
    ToolbarButton(QAction* action, QWidget* parent);
    // A button without a tool tip of its own shows none (Qt would repeat
    // the caption).
    void setShowsToolTip(bool on) { showsToolTip_ = on; }

protected:
    void checkStateSet() override;
    void actionEvent(QActionEvent* e) override;
    bool event(QEvent* e) override;

private:
    void showCaption();
    bool foreignToggle_ = false;
    bool showsToolTip_ = true;
};

// The toolbar Tbr1 with its keyed buttons in the designed order, the spacers
// and the small boxes. Each button's QAction has the key as objectName and
// the caption as text; a press of any button calls `dispatch` with the key.
// The toolbar wraps onto a further row where the window is too narrow for
// one, so no caption is ever cut off.
struct MainToolbar {
    QWidget* Tbr1 = nullptr;           // the rows; its layout holds the items in order
    QHash<QString, QAction*> buttons;  // by key
    QComboBox* cmbType = nullptr;
    QLineEdit* TxtTo = nullptr;
    QLineEdit* lblToZ = nullptr;
    QLineEdit* txtZ = nullptr;
    ShapeIndicator* shpErr = nullptr;

    QAction* button(const QString& key) const { return buttons.value(key); }
    // The keys and spacers left to right over both rows (spacers by their
    // objectName; the one without a key is "").
    QStringList order() const;
};

MainToolbar buildMainToolbar(QWidget* parent, std::function<void(const QString& key)> dispatch);
