// One program per device: a device held by another process is refused with
// a message that names it, the lock file says who holds it, and the holder
// keeps its device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <stdexcept>

#include "platform/CommControl.h"
#include "platform/DeviceLock.h"
#include "support/Helpers.h"
#include "support/Pty.h"

namespace {

QString openError(CommControl& port) {
    try {
        port.setPortOpen(true);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
    return {};
}

CommControl* portOn(const QString& device) {
    auto* p = new CommControl;
    p->setDeviceResolver([device](int) { return device; });
    return p;
}

TEST(DeviceLock, ADeviceHeldByAnotherProgramIsRefusedAndTheHolderKeepsIt) {
    if (QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty()) GTEST_SKIP() << "needs flock(1)";
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // Another program, not a Nivaro, holds the device as serial programs do.
    QProcess holder;
    // The shell opens it, flock(1) locks it, and the process that stays
    // (the same one, as sleep) holds it until it is killed.
    holder.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 3<\"$1\" && flock -n 3 && echo held && exec sleep 60"),
                  QStringLiteral("sh"), pty.slavePath()});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    std::unique_ptr<CommControl> port(portOn(pty.slavePath()));
    EXPECT_EQ(openError(*port), pty.slavePath() + QStringLiteral(" is in use by another program"));
    EXPECT_FALSE(port->PortOpen());
    EXPECT_EQ(holder.state(), QProcess::Running);
    holder.kill();
    holder.waitForFinished(5000);
    // Once it has gone, the device is free.
    EXPECT_EQ(openError(*port), QString());
    EXPECT_TRUE(port->PortOpen());
}

TEST(DeviceLock, TheLockFileNamesTheHolderAndGoesWithTheClose) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const QString lock = devicelock::lockFilePath(pty.slavePath());
    std::unique_ptr<CommControl> first(portOn(pty.slavePath()));
    ASSERT_EQ(openError(*first), QString());
    EXPECT_EQ(testutil::readBytes(lock), QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n');
    EXPECT_EQ(devicelock::holder(pty.slavePath()).pid, qint64(::getpid()));

    // A second user of the device in this process is refused too, and the
    // first one still reads what the device sends.
    std::unique_ptr<CommControl> second(portOn(pty.slavePath()));
    EXPECT_TRUE(openError(*second).startsWith(pty.slavePath() + QStringLiteral(" is in use by ")));
    pty.write("00061\r\n");
    EXPECT_TRUE(testutil::waitFor([&] { return first->InBufferCount() == 7; }));

    first->setPortOpen(false);
    EXPECT_FALSE(QFile::exists(lock));
}

TEST(DeviceLock, AStaleLockFileIsTakenOverAndALiveForeignOneRefuses) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const QString lock = devicelock::lockFilePath(pty.slavePath());
    std::unique_ptr<CommControl> port(portOn(pty.slavePath()));

    // A process that has gone (a power cut, a crash) no longer holds it.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForFinished(5000));
    ASSERT_TRUE(testutil::writeBytes(lock, QByteArray::number(gone.processId()).rightJustified(10, ' ') + '\n'));
    EXPECT_EQ(openError(*port), QString());
    port->setPortOpen(false);

    // A live program that keeps to lock files only (no lock on the device).
    QProcess live;
    live.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(live.waitForStarted(5000));
    ASSERT_TRUE(testutil::writeBytes(lock, QByteArray::number(live.processId()).rightJustified(10, ' ') + '\n'));
    EXPECT_EQ(openError(*port), pty.slavePath() + QStringLiteral(" is in use by another program"));
    EXPECT_TRUE(QFile::exists(lock));  // not ours to remove
    live.kill();
    live.waitForFinished(5000);
    QFile::remove(lock);
}

// Another user (not root, which the exclusive mode lets through) could not
// open the device again while anything else holds it: a closed port gives
// the exclusive mode back.
TEST(DeviceLock, AClosedPortLeavesTheDeviceFreeForTheNext) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const int look = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(look, 0);
    auto exclusive = [&] {
        int on = -1;
        return ::ioctl(look, TIOCGEXCL, &on) == 0 ? on : -1;
    };
    std::unique_ptr<CommControl> port(portOn(pty.slavePath()));
    ASSERT_EQ(openError(*port), QString());
    EXPECT_EQ(exclusive(), 1);
    port->setPortOpen(false);
    EXPECT_EQ(exclusive(), 0);
    ::close(look);
}

TEST(DeviceLock, EveryOpenErrorNamesTheDevice) {
    std::unique_ptr<CommControl> port(portOn(QStringLiteral("/dev/nonexistent-nivaro-port")));
    EXPECT_EQ(openError(*port), QStringLiteral("/dev/nonexistent-nivaro-port: No such file or directory"));
}

}  // namespace
