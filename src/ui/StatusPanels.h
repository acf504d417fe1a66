#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>

class QLabel;
class QStatusBar;

// The status bar's five panels: the message line, the time, the date, and
// "Data" and "Marker" that show 0. A screen reader hears each panel's text;
// the panel's role is its description.
class StatusPanels : public QObject {
    Q_OBJECT
public:
    StatusPanels(QStatusBar* bar, QObject* parent = nullptr);

    void setMessage(const QString& text);
    QString message() const;
    QLabel* panel(int i) const { return panels_[std::size_t(i)]; }  // 0..4

private:
    void tick();

    std::array<QLabel*, 5> panels_{};
    QTimer clock_;
};
