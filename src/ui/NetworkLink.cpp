/*
 * Turns the network settings into a running Publisher and shows its state in the status bar.
 * start() reads the settings and fixes the names, then apply() builds the publisher, lends it to
 * the acquisition and starts a 500 ms timer that calls refresh(). start() has to come before the
 * first apply(), because the client id, topic prefix and queue folder are made from the names it
 * stores.
 */
#include "ui/NetworkLink.h"

#include <QLabel>
#include <QStatusBar>

#include "acquisition/Acquisition.h"
#include "core/SharedState.h"
#include "core/Startup.h"
#include "network/Publisher.h"

NetworkLink::NetworkLink(SharedState& state, Acquisition& acquisition, QStatusBar* bar, QObject* parent)
    : QObject(parent), st_(state), acq_(acquisition), bar_(bar) {
    refresh_.setInterval(500);
    connect(&refresh_, &QTimer::timeout, this, &NetworkLink::refresh);
}

NetworkLink::~NetworkLink() { stopPublishing(); }

QString NetworkLink::clientId() const { return QStringLiteral("nivaro-") + station_ + QLatin1Char('-') + device_; }

void NetworkLink::start() {
    settings_ = NetworkSettings::read(st_.IniFile);
    const QString port = devicePathForPort(st_.IniFile, st_.NCOM);
    station_ = settings_.stationName();
    device_ = settings_.deviceName(port);
    prefix_ = settings_.topicPrefix(port);
    apply(settings_);
}

void NetworkLink::stopPublishing() {
    refresh_.stop();
    // The acquisition has only a raw pointer, so it is told to drop it before reset() destroys the
    // publisher.
    acq_.setPublisher(nullptr);
    publisher_.reset();
}

void NetworkLink::apply(const NetworkSettings& s) {
    // Station and device keep the names of this run (see start()).
    settings_ = s;
    stopPublishing();
    if (!settings_.Publish) {
        if (panel_) {
            panel_->deleteLater();
            panel_ = nullptr;
        }
        return;
    }
    Publisher::Options o;
    o.settings = settings_;
    o.topicPrefix = prefix_;
    o.clientId = clientId();
    o.queueFolder = Publisher::defaultQueueFolder(station_, device_);
    QString error;
    problem_.clear();
    // The password file is read only when the broker setting has no problem. In either case the
    // publisher is still created and given the problem as startProblem, so the panel has a
    // snapshot to show.
    if (const QString b = settings_.brokerProblem(); !b.isEmpty()) problem_ = b;
    else if (!network::readPasswordFile(settings_.PasswordFile, o.password, error)) problem_ = error;
    o.startProblem = problem_;
    publisher_ = std::make_unique<Publisher>(std::move(o));
    acq_.setPublisher(publisher_.get());
    if (!panel_) {
        panel_ = new QLabel(bar_);
        panel_->setObjectName(QStringLiteral("StatusBar1PanelMQTT"));
        panel_->setAccessibleDescription(QStringLiteral("MQTT link"));
        panel_->setFrameShape(QFrame::Panel);
        panel_->setFrameShadow(QFrame::Sunken);
        panel_->setContentsMargins(4, 0, 4, 0);
        bar_->addPermanentWidget(panel_);
    }
    refresh();
    refresh_.start();
}

void NetworkLink::refresh() {
    if (!panel_ || !publisher_) return;
    const QString text = Publisher::statusText(publisher_->snapshot());
    if (panel_->text() != text) panel_->setText(text);
}
