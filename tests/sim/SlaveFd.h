#pragma once
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <cerrno>

// The program's end of the simulator's line, opened with plain POSIX calls.
class SlaveFd {
public:
    explicit SlaveFd(const QString& path) {
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~SlaveFd() { close(); }
    SlaveFd(const SlaveFd&) = delete;
    SlaveFd& operator=(const SlaveFd&) = delete;

    bool ok() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    bool write(const QByteArray& bytes) {
        return ::write(fd_, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }

    // Reads until at least n bytes have come, the line ends, or the limit passes.
    QByteArray read(qsizetype n, int timeoutMs = 3000) {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.size() < n && !ended_ && t.elapsed() < timeoutMs) {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 20);
            char buf[4096];
            const ssize_t got = ::read(fd_, buf, sizeof buf);
            if (got > 0) {
                out.append(buf, got);
            } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                ended_ = true;  // EOF or EIO: the other side has gone
            }
        }
        return out;
    }

    // Reads until the bytes end with the given tail (or the limit passes).
    QByteArray readUntil(const QByteArray& tail, int timeoutMs = 3000) {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.endsWith(tail) && !ended_ && t.elapsed() < timeoutMs) out += read(1, 50);
        return out;
    }

    // Whether a read has seen the line end (EOF or an error such as EIO).
    bool ended() const { return ended_; }

private:
    int fd_ = -1;
    bool ended_ = false;
};
