#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "network/NetworkSettings.h"

class MqttLink;

// One attempt to connect with the given settings, for the dialog's "Test":
// says what happened in words, then lets the connection go.
class ConnectionTest : public QObject {
    Q_OBJECT
public:
    explicit ConnectionTest(QObject* parent = nullptr);
    ~ConnectionTest() override;

    // finished() follows, at once when the settings cannot be used.
    void start(const NetworkSettings& settings, const QString& clientId);
    bool running() const { return running_; }

signals:
    void finished(bool ok, const QString& text);

private:
    void done(bool ok, const QString& text);

    std::unique_ptr<MqttLink> link_;
    QTimer timeout_;
    QString broker_;
    bool running_ = false;
    unsigned gen_ = 0;
};
