#pragma once
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "core/WindowApi.h"

class QLabel;

// The small floating window with the current concentration in large type.
// It stays above the other windows, its background signals an alarm, and
// the user moves it by dragging the number.
class frmVal : public QWidget, public ValueWindowApi {
    Q_OBJECT
public:
    explicit frmVal(QWidget* parent = nullptr);

    QString valueText() const override { return text_; }
    void setValueText(const QString& text) override;
    std::int32_t backColor() const override { return back_; }
    void setBackColor(std::int32_t rgb) override;

    QLabel* label() const { return Label1; }
    // Places the window above all others without moving or activating it.
    void makeTopmost();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void applyText();

    QLabel* Label1 = nullptr;
    QString text_;
    std::int32_t back_;
    QTimer repaint_;  // readings can come far faster than a screen refresh
    QPoint anchor_;
};
