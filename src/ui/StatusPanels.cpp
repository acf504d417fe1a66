#include "ui/StatusPanels.h"

#include <QDateTime>
#include <QLabel>
#include <QStatusBar>

StatusPanels::StatusPanels(QStatusBar* bar, QObject* parent) : QObject(parent) {
    bar->setObjectName(QStringLiteral("StatusBar1"));
    const char* roles[5] = {"Message", "Time", "Date", "Data", "Marker"};
    for (int i = 0; i < 5; ++i) {
        auto* l = new QLabel(bar);
        l->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i + 1));
        // No accessible name: the label's own text is what is announced.
        l->setAccessibleDescription(QString::fromLatin1(roles[i]));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setContentsMargins(4, 0, 4, 0);
        if (i == 0) bar->addWidget(l, 1);
        else bar->addPermanentWidget(l);
        panels_[std::size_t(i)] = l;
    }
    panels_[3]->setText(QStringLiteral("0"));
    panels_[4]->setText(QStringLiteral("0"));
    clock_.setSingleShot(true);
    connect(&clock_, &QTimer::timeout, this, &StatusPanels::tick);
    tick();
}

void StatusPanels::setMessage(const QString& text) { panels_[0]->setText(text); }
QString StatusPanels::message() const { return panels_[0]->text(); }

void StatusPanels::tick() {
    const QDateTime now = QDateTime::currentDateTime();
    const QString time = now.toString(QStringLiteral("hh:mm"));
    const QString date = now.toString(QStringLiteral("dd.MM.yyyy"));
    if (panels_[1]->text() != time) panels_[1]->setText(time);
    if (panels_[2]->text() != date) panels_[2]->setText(date);
    // The panels show minutes: wake at the next minute, not every second.
    // A clock set back or forward is followed at the latest a minute later.
    const int intoMinute = now.time().second() * 1000 + now.time().msec();
    clock_.start(60 * 1000 - intoMinute + 20);
}
