#include "support/FullDisk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace testutil {

namespace {
QString filler(const QString& folder) { return folder + QStringLiteral("/.filler"); }
}  // namespace

FullDisk::FullDisk(const QString& folder, int kibibytes) : folder_(folder) {
    if (!QDir().mkpath(folder)) {
        why_ = QStringLiteral("cannot make ") + folder;
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(kibibytes) + "k,mode=0777";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) !=
        0) {
        why_ = QStringLiteral("a full disk needs a tmpfs mount, which failed here: ") +
               QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mounted_ = true;
}

FullDisk::~FullDisk() {
    // Lazily: the program under test may still hold a file open there.
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

bool FullDisk::fill() {
    if (!mounted_) return false;
    const int fd =
        ::open(QFile::encodeName(filler(folder_)).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    static const char block[4096] = {};
    ssize_t n = 0;
    do {
        n = ::write(fd, block, sizeof block);
    } while (n > 0 || (n < 0 && errno == EINTR));
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void FullDisk::makeRoom() { QFile::remove(filler(folder_)); }

}  // namespace testutil
