#pragma once
#include <QString>

// One program per serial device. The device itself is locked (flock on the
// open device, which the kernel drops when the process ends, a power cut or
// a crash included); beside it a lock file in the form serial programs share
// (/run/lock/LCK..<device>, the process id in ten characters) says who holds
// it, so a second Nivaro can name the first, and programs that only look at
// lock files keep off the device too.
namespace devicelock {

// The lock file of a device: /run/lock, or XDG_RUNTIME_DIR where /run/lock
// cannot be written; named after the device the path finally stands for, so
// /dev/serial/by-id/... and /dev/ttyUSB0 share one.
QString lockFilePath(const QString& device);

// The process named by the device's lock file when that process is alive
// (0 otherwise), and whether it is a Nivaro.
struct Holder {
    qint64 pid = 0;
    bool nivaro = false;
};
Holder holder(const QString& device);

// Takes a lock file (lockFilePath's) for this process; false when a live
// process other than this one holds it. A stale file (its process gone) is
// taken over; a folder that cannot be written costs only the note, the
// device lock holds. The path is kept by the caller for the release: the
// device a link stood for can be gone by then.
bool claim(const QString& lockFile);
// Removes the lock file when it is this process's.
void release(const QString& lockFile);

// "<device> is in use by another program", or "... by Nivaro, process <pid>".
QString inUseText(const QString& device);

}  // namespace devicelock
