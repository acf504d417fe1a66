/*
 * Makes file writes fail on purpose, in two ways. FullDisk mounts a small tmpfs and uses it up
 * with one filler file, whose removal gives the room back; fill() and makeReadOnly() return false
 * unless the constructor's mount worked. FileSizeLimit instead lowers a limit for the whole
 * process and restores the old limit and signal handler when destroyed, so nested objects must end
 * in reverse order.
 */
#include "support/FullDisk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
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
    // errno is read before close(), which may overwrite it. Only ENOSPC counts as full; after
    // another write error the result is false.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

bool FullDisk::makeReadOnly() {
    // A remount sets the flags anew, so nosuid and nodev are given again.
    return mounted_ && ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs",
                               MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

void FullDisk::makeRoom() { QFile::remove(filler(folder_)); }

FileSizeLimit::FileSizeLimit(long long bytes) {
    rlimit l{};
    getrlimit(RLIMIT_FSIZE, &l);
    // RLIM_INFINITY becomes -1 here and turns back into itself through the destructor's cast.
    oldSoft_ = static_cast<long long>(l.rlim_cur);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    l.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &l);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit l{};
    getrlimit(RLIMIT_FSIZE, &l);
    l.rlim_cur = static_cast<rlim_t>(oldSoft_);
    // The limit goes back before the handler, so the old handler is not in force while the lowered
    // limit still stands.
    setrlimit(RLIMIT_FSIZE, &l);
    signal(SIGXFSZ, oldHandler_);
}

}  // namespace testutil
