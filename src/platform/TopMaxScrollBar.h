#pragma once
#include <QScrollBar>

// A vertical scroll bar for a number with its largest value at the top: the
// up arrow, the Up key and dragging upwards all raise the number. A plain
// QScrollBar with inverted appearance still lowers its value with the top
// arrow, so the bar runs on the negated number underneath; number() and
// numberChanged() (and the accessibility value) give the number itself.
class TopMaxScrollBar : public QScrollBar {
    Q_OBJECT
public:
    TopMaxScrollBar(int minimum, int maximum, QWidget* parent = nullptr);

    int number() const { return -value(); }
    // Puts the bar at the number (clamped to its range).
    void setNumber(int n) { setValue(-n); }
    int minimumNumber() const { return -maximum(); }
    int maximumNumber() const { return -minimum(); }

signals:
    // The user (or setNumber) moved the bar; while dragging only once the
    // handle is released.
    void numberChanged(int n);
};
