#pragma once
#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QToolBar;

// The round indicator on the toolbar; green, and nothing changes it.
class ShapeIndicator : public QWidget {
public:
    explicit ShapeIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// The toolbar Tbr1 with its keyed buttons in the designed order, the spacers
// and the small boxes. Each button's QAction has the key as objectName and
// the caption as text; a press of any button calls `dispatch` with the key.
// The toolbar takes two rows so that no caption is cut off at the default
// window size; the second row (Tbr1Row2) continues the first.
struct MainToolbar {
    QToolBar* Tbr1 = nullptr;
    QToolBar* row2 = nullptr;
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

MainToolbar buildMainToolbar(QMainWindow* window, std::function<void(const QString& key)> dispatch);
