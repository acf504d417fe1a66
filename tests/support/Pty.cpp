/*
 * Opens a pseudo-terminal pair in raw mode, so that bytes such as \r and \n pass unchanged, and
 * lets a test write and read on the master side. The master is non-blocking: readAvailable()
 * drains it until nothing is left, while read() and write() wait in short polls between attempts.
 * closeMaster() sets the descriptor to -1, which makes later calls return at once.
 */
#include "support/Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>

PtyPair::PtyPair() {
    int m = -1, s = -1;
    char name[256] = {};
    termios tio{};
    cfmakeraw(&tio);
    if (openpty(&m, &s, name, &tio, nullptr) != 0) return;
    master_ = m;
    slaveKeep_ = s;
    slavePath_ = QString::fromLocal8Bit(name);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    closeMaster();
    if (slaveKeep_ >= 0) ::close(slaveKeep_);
}

void PtyPair::write(const QByteArray& bytes) {
    qsizetype off = 0;
    while (master_ >= 0 && off < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + off, static_cast<size_t>(bytes.size() - off));
        if (n > 0) {
            off += n;
        } else {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
    }
}

QByteArray PtyPair::readAvailable() {
    QByteArray out;
    char buf[4096];
    while (master_ >= 0) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, n);
    }
    return out;
}

QByteArray PtyPair::read(int n, int timeoutMs) {
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (master_ >= 0 && out.size() < n && t.elapsed() < timeoutMs) {
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 20);
        // One pass may bring more than n bytes; they are all returned, since nothing is kept for a
        // later call.
        out += readAvailable();
    }
    return out;
}

void PtyPair::closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}
