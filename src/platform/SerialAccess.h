#pragma once
#include <QString>

// Turns a refused open of a serial device into advice a user can act on:
// which group owns the device and how to join it.
namespace serialaccess {

struct DeviceAccess {
    QString device;
    QString group;         // the device's group name, empty when unknown
    bool inGroup = false;  // the user is a member of that group
};

// What the system knows about the device and this process's groups.
DeviceAccess inspect(const QString& device);

// The text to show when opening `a.device` was refused.
QString permissionHint(const DeviceAccess& a, const QString& userName);

// The login name of this process's user, for the hint's command.
QString currentUserName();

}  // namespace serialaccess
