#pragma once
#include <QPoint>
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

    QString valueText() const override;
    void setValueText(const QString& text) override;
    std::int32_t backColor() const override { return back_; }
    void setBackColor(std::int32_t rgb) override;
    // The number shown is the last one that came: a screen reader says so.
    void setNoData(bool on) override;
    bool noData() const { return noData_; }
    void setAlarmLevel(int level) override;
    // -1 before the first reading.
    int alarmLevel() const { return level_; }
    // The state in words, as a screen reader hears it in the window's
    // description: "normal", "above threshold 1", "above threshold 2".
    static QString stateWords(int level);

    QLabel* label() const { return Label1; }
    // Places the window above all others without moving or activating it.
    void makeTopmost();

    // Width of the dialog frame around the client area, in pixels.
    static constexpr int kFrame = 3;
    // How far in from the window's edge a drag resizes it, in pixels.
    static constexpr int kGrip = 6;
    // The number's size at the first-start size; it grows with the window.
    static constexpr int kPoints = 48;
    // The first-start size, also the smallest.
    QSize baseSize() const { return baseSize_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void applyText();
    void layOut();
    Qt::Edges edgesAt(QPoint local) const;
    void showCursorFor(QPoint local, Qt::KeyboardModifiers mods);
    bool pressAt(QPoint local, QPoint global, Qt::KeyboardModifiers mods);
    void dragResize(QPoint global);

    QLabel* Label1 = nullptr;
    // The reading as it came ("00.0"); the label shows it with the
    // system's separator. Readings can come far faster than a screen
    // refresh: the label follows on the plots' repaint clock.
    QString text_;
    bool textPending_ = false;
    std::int32_t back_;
    bool noData_ = false;
    int level_ = -1;
    QPoint anchor_;
    QSize baseSize_;
    Qt::Edges resizing_;  // the edges a drag is moving, none while it moves the window
    QRect resizeFrom_;
    QPoint pressGlobal_;
};
