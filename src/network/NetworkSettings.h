#pragma once
#include <QString>

// Section "NETWORK" of the settings file: whether and where readings, alarms
// and the station's state are published. The password itself is never kept
// here; it is read from PasswordFile when a connection is made.
struct NetworkSettings {
    bool Publish = false;
    QString Broker = QStringLiteral("tcp://localhost:1883");
    QString Station;  // empty: the host name
    QString Device;   // empty: the file name of the port's device
    QString User;
    QString PasswordFile;
    QString CAFile;
    int QueueMB = 500;

    // Missing keys keep the defaults above.
    static NetworkSettings read(const QString& iniFile);
    // All keys as one change of the file; false (the file as it was, and
    // the settings file's failure box shown) when it cannot be written.
    bool write(const QString& iniFile) const;

    // The names that go into the topics: the settings, else the host name
    // and the port's device file name; characters MQTT gives a meaning in a
    // topic ('/', '+', '#') become '_'.
    QString stationName() const;
    QString deviceName(const QString& portDevicePath) const;
    // "nivaro/<station>/<device>/"
    QString topicPrefix(const QString& portDevicePath) const;

    // What is wrong with the broker address, or empty when it is usable.
    QString brokerProblem() const;
    bool usesTls() const;
};

namespace network {
// Reads the password from its file. The file must belong to the user and be
// readable by nobody else; otherwise (or when it cannot be read) false, with
// the reason in `error`. An empty path is no password at all.
bool readPasswordFile(const QString& path, QString& password, QString& error);

// Topic names hold no wildcards and no level separators of their own.
QString topicSafe(const QString& name);
}  // namespace network
