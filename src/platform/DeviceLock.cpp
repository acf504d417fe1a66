/*
 * Finds, takes and gives back the lock file that tells serial programs who uses a device. claim()
 * creates the file exclusively, so of two processes racing for an absent file only one succeeds;
 * the other reads the process id to tell a live owner from a leftover. holder() and inUseText() go
 * the same way from device to file to process id, and an unreadable file counts as no holder.
 */
#include "platform/DeviceLock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace devicelock {

namespace {

QString lockFolder() {
    const QString run = QStringLiteral("/run/lock");
    // Creating a file in a folder needs both write and search permission on it.
    if (::access(QFile::encodeName(run).constData(), W_OK | X_OK) == 0) return run;
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty()) return xdg;
    return QDir::tempPath();
}

// Signal 0 only tests for existence; EPERM means the process exists but belongs to another user.
// Ids of 0 and below are refused first, since kill() would take them as process groups.
bool alive(qint64 pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

qint64 readPid(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    bool ok = false;
    // Padding is trimmed before the split, so "      1234" and a line end give 1234; text that is
    // no number gives 0, which alive() rejects.
    const qint64 pid = QString::fromLatin1(f.read(64)).trimmed().section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
    return ok ? pid : 0;
}

QString programOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(f.readAll()).trimmed();
}

// The ten-character process id and a line end, as the lock files of the
// other serial programs hold it.
QByteArray ownLine() { return QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n'; }

}  // namespace

QString lockFilePath(const QString& device) {
    const QFileInfo fi(device);
    QString target = fi.canonicalFilePath();
    // canonicalFilePath() is empty when the device does not exist; the name then comes from the
    // path as given.
    if (target.isEmpty()) target = fi.absoluteFilePath();
    // /dev/ttyUSB0 gives LCK..ttyUSB0, /dev/pts/3 LCK..pts_3.
    QString name = target.startsWith(QLatin1String("/dev/")) ? target.mid(5) : target.mid(1);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return lockFolder() + QStringLiteral("/LCK..") + name;
}

Holder holder(const QString& device) {
    Holder h;
    const qint64 pid = readPid(lockFilePath(device));
    if (!alive(pid)) return h;
    h.pid = pid;
    h.nivaro = programOf(pid) == QLatin1String("nivaro");
    return h;
}

bool claim(const QString& file) {
    const QByteArray native = QFile::encodeName(file);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const QByteArray line = ownLine();
            [[maybe_unused]] const ssize_t w = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
            ::close(fd);
            return true;
        }
        if (errno != EEXIST) return true;  // no note possible; the device lock still holds
        const qint64 pid = readPid(file);
        // A repeated claim by the process that already holds the file succeeds.
        if (pid == ::getpid()) return true;
        if (alive(pid)) return false;
        ::unlink(native.constData());  // its process is gone
    }
    return true;
}

void release(const QString& file) {
    if (readPid(file) == ::getpid()) QFile::remove(file);
}

QString inUseText(const QString& device) {
    const Holder h = holder(device);
    if (h.nivaro) return QStringLiteral("%1 is in use by Nivaro, process %2").arg(device).arg(h.pid);
    return QStringLiteral("%1 is in use by another program").arg(device);
}

}  // namespace devicelock
