#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "network/NetworkSettings.h"

class Acquisition;
class Publisher;
class QLabel;
class QStatusBar;
struct SharedState;

// The main window's side of publishing: starts the publisher when the
// settings say so, hands it to the acquisition, and keeps the status bar's
// "MQTT: …" panel current. With publishing off (the default) it adds
// nothing to the window and nothing to the reading path.
class NetworkLink : public QObject {
    Q_OBJECT
public:
    NetworkLink(SharedState& state, Acquisition& acquisition, QStatusBar* bar, QObject* parent = nullptr);
    ~NetworkLink() override;

    // At start-up, once the settings are loaded: the topic names are fixed
    // here for the whole run, so a subscriber's series keeps its name.
    void start();
    // New settings from the dialog: publishing starts, stops or reconnects.
    void apply(const NetworkSettings& settings);

    const NetworkSettings& settings() const { return settings_; }
    Publisher* publisher() const { return publisher_.get(); }
    QLabel* panel() const { return panel_; }
    QString topicPrefix() const { return prefix_; }
    QString clientId() const;

private:
    void refresh();
    void stopPublishing();

    SharedState& st_;
    Acquisition& acq_;
    QStatusBar* bar_;
    NetworkSettings settings_;
    QString prefix_, station_, device_;
    std::unique_ptr<Publisher> publisher_;
    QLabel* panel_ = nullptr;
    QString problem_;  // why publishing cannot connect (a password file refused)
    QTimer refresh_;
};
