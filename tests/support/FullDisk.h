#pragma once
#include <QString>

namespace testutil {

// A folder on a disk of its own that can be filled to the last block: a
// small tmpfs mounted on it (which needs root with the right to mount; ok()
// tells, why() says what stood in the way). Files already there keep the
// blocks they have, so a file made before fill() can still take a few more
// bytes within its last block, while any file that needs a new block gets
// "No space left on device". The mount goes with the object.
class FullDisk {
public:
    explicit FullDisk(const QString& folder, int kibibytes = 256);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool ok() const { return mounted_; }
    QString why() const { return why_; }
    const QString& folder() const { return folder_; }

    // Takes every free block with a filler file.
    bool fill();
    // Room again: the filler goes.
    void makeRoom();
    // The disk mounted read-only (refused even to root).
    bool makeReadOnly();

private:
    QString folder_;
    QString why_;
    bool mounted_ = false;
};

// While it stands, no file this process writes can grow beyond `bytes`
// (RLIMIT_FSIZE): a write past it fails with "File too large" instead of
// raising SIGXFSZ. It stands in for a quota, for tests that cannot mount.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    long long oldSoft_ = 0;
    void (*oldHandler_)(int) = nullptr;
};

}  // namespace testutil
