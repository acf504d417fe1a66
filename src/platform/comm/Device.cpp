#include "platform/comm/Device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "platform/DeviceLock.h"
#include "platform/SerialAccess.h"
#include "platform/comm/CommError.h"

namespace comm {

namespace {

speed_t speedCode(int baud) {
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    default: return B0;
    }
}

}  // namespace

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool applyLineSettings(int fd, const LineSettings& s) {
    const speed_t speed = speedCode(s.baud);
    if (speed == B0) return false;
    termios old{};
    if (::tcgetattr(fd, &old) != 0) return false;
    termios t = old;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    switch (s.parity) {
    case Parity::None: break;
    case Parity::Even: t.c_cflag |= PARENB; break;
    case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
    case Parity::Mark: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
    }
    if (s.parity != Parity::None) t.c_iflag |= INPCK;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 1;  // a read of 0 bytes then means the device has hung up
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return false;

    termios now{};
    const tcflag_t wanted = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    if (::tcgetattr(fd, &now) != 0 || (now.c_cflag & wanted) != (t.c_cflag & wanted) || ::cfgetospeed(&now) != speed) {
        ::tcsetattr(fd, TCSANOW, &old);
        return false;
    }
    return true;
}

int openDevice(const QString& path, const LineSettings& line) {
    // Every error names the device: the port number alone does not say
    // which adapter is meant.
    const QString named = path + QStringLiteral(": ");
    const QByteArray native = QFile::encodeName(path);
    const int dev = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (dev < 0) {
        const int err = errno;
        // Busy: another program holds the device exclusively.
        if (err == EBUSY) throw CommError(devicelock::inUseText(path).toStdString());
        QString why = named + errnoText(err);
        if (err == EACCES || err == EPERM)
            why += QStringLiteral(". ") +
                   serialaccess::permissionHint(serialaccess::inspect(path), serialaccess::currentUserName());
        throw CommError(why.toStdString());
    }
    auto fail = [dev](const QString& why) {
        ::close(dev);
        throw CommError(why.toStdString());
    };
    termios probe{};
    if (::tcgetattr(dev, &probe) != 0) fail(named + errnoText(errno));
    // One user of a device at a time, this program included; the one that
    // has it is not disturbed, the one that comes second is told who.
    if (::flock(dev, LOCK_EX | LOCK_NB) != 0)
        fail(errno == EWOULDBLOCK ? devicelock::inUseText(path) : named + errnoText(errno));
    ::ioctl(dev, TIOCEXCL);
    if (!applyLineSettings(dev, line))
        fail(named + QStringLiteral("Unsupported line settings ") + lineSettingsText(line));
    // Whatever the driver still holds from before this open is stale: it
    // would otherwise be taken as a reading or a reply.
    ::tcflush(dev, TCIFLUSH);
    return dev;
}

void closeDevice(int fd) {
    if (fd < 0) return;
    // The exclusive mode stays with the terminal while anything else still
    // holds it open (a simulator's pseudo-terminal does): give it back, or the
    // next start of the program would find its own device busy.
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

}  // namespace comm
