/*
 * Finds which group owns a device and whether this process is in it, then words advice for a user
 * who was refused access. permissionHint works only from what inspect gathered and takes the
 * refusal as given.
 */
#include "platform/SerialAccess.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace serialaccess {

DeviceAccess inspect(const QString& device) {
    DeviceAccess a;
    a.device = device;
    struct stat sb {};
    // On failure the group name stays unset, which leads permissionHint to its general advice.
    if (::stat(device.toLocal8Bit().constData(), &sb) != 0) return a;
    if (const group* g = ::getgrgid(sb.st_gid)) a.group = QString::fromLocal8Bit(g->gr_name);
    // Tested separately because getgroups need not list the effective group.
    if (sb.st_gid == ::getegid()) {
        a.inGroup = true;
        return a;
    }
    // A size of 0 only asks for the count; should the second call fail, got is -1 and the loop is
    // skipped.
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> groups(static_cast<size_t>(n));
        const int got = ::getgroups(n, groups.data());
        for (int i = 0; i < got; ++i)
            if (groups[static_cast<size_t>(i)] == sb.st_gid) a.inGroup = true;
    }
    return a;
}

QString currentUserName() {
    if (const passwd* pw = ::getpwuid(::geteuid())) return QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("$USER");
}

QString permissionHint(const DeviceAccess& a, const QString& userName) {
    // The shell fills in $USER when the command is pasted.
    const QString user = userName.isEmpty() ? QStringLiteral("$USER") : userName;
    if (a.group.isEmpty())
        return QStringLiteral(
                   "You are not allowed to open %1. Ask the administrator for access to the device "
                   "(on Debian serial devices belong to the group \"dialout\").")
            .arg(a.device);
    if (a.inGroup)
        return QStringLiteral(
                   "You are not allowed to open %1, although you are in its group \"%2\". If you joined "
                   "the group recently, log out and in again.")
            .arg(a.device, a.group);
    return QStringLiteral(
               "You are not allowed to open %1: it belongs to the group \"%2\" and your user is not in "
               "it. Join the group with  sudo adduser %3 %2  and then log out and in again.")
        .arg(a.device, a.group, user);
}

}  // namespace serialaccess
