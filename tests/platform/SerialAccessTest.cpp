/*
 * Checks both halves of explaining a refused serial port: inspect finds a device's group and
 * whether the user belongs to it, and permissionHint turns that into advice.
 */
#include <gtest/gtest.h>

#include <QTemporaryFile>

#include <grp.h>
#include <unistd.h>

#include "platform/SerialAccess.h"

TEST(SerialAccess, RefusedOpenSaysWhichGroupAndHowToJoinIt) {
    using serialaccess::DeviceAccess;
    struct Case {
        DeviceAccess access;
        QStringList has;
    };
    // Membership changes the advice: a member is told to log in again, and an empty group falls
    // back to naming dialout and an administrator.
    const Case cases[] = {
        {{"/dev/ttyUSB0", "dialout", false},
         {"/dev/ttyUSB0", "\"dialout\"", "sudo adduser ana dialout", "log out and in again"}},
        {{"/dev/ttyUSB0", "dialout", true}, {"although you are in its group", "log out and in again"}},
        {{"/dev/ttyS9", "", false}, {"/dev/ttyS9", "dialout", "administrator"}},
    };
    for (const Case& c : cases) {
        const QString text = serialaccess::permissionHint(c.access, QStringLiteral("ana"));
        for (const QString& part : c.has) EXPECT_TRUE(text.contains(part)) << text.toStdString();
    }
}

TEST(SerialAccess, InspectFindsTheDevicesGroupAndMembership) {
    QTemporaryFile f;
    ASSERT_TRUE(f.open());
    // A file we create has our own group, so we count as a member of it.
    const serialaccess::DeviceAccess a = serialaccess::inspect(f.fileName());
    EXPECT_EQ(a.device, f.fileName());
    // The result points to storage that a later lookup may overwrite, so it is used before inspect
    // runs again.
    const group* g = ::getgrgid(::getegid());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(a.group, QString::fromLocal8Bit(g->gr_name));
    EXPECT_TRUE(a.inGroup);

    // A missing device gives an empty group and no membership, the same state as the last hint
    // case.
    const serialaccess::DeviceAccess none = serialaccess::inspect(QStringLiteral("/dev/no-such-device-here"));
    EXPECT_TRUE(none.group.isEmpty());
    EXPECT_FALSE(none.inGroup);
}
