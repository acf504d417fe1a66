/*
 * Turns one section of the settings file into a struct and back, and derives from it what a
 * publishing connection needs: topic names, a check of the broker's address, and the password.
 * Empty names stay empty in the struct and get their fallbacks only when a topic is built, so
 * writing the struct back does not store a host name the user never entered. The password takes a
 * separate path, from a file whose owner and mode are checked first.
 */
#include "network/NetworkSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "core/Settings.h"
#include "platform/Profile.h"

namespace {
const QString kSection = QStringLiteral("NETWORK");

QString value(const QString& file, const char* key) {
    return profile::ReadIniValue(file, kSection, QLatin1String(key));
}
}  // namespace

NetworkSettings NetworkSettings::read(const QString& iniFile) {
    NetworkSettings s;
    const QString publish = value(iniFile, "Publish");
    // An empty value leaves the default alone. Text that is not a number converts to 0, so "yes"
    // turns publishing off.
    if (!publish.isEmpty()) s.Publish = publish.trimmed().toInt() != 0;
    const QString broker = value(iniFile, "Broker");
    if (!broker.isEmpty()) s.Broker = broker;
    s.Station = value(iniFile, "Station");
    s.Device = value(iniFile, "Device");
    s.User = value(iniFile, "User");
    s.PasswordFile = value(iniFile, "PasswordFile");
    s.CAFile = value(iniFile, "CAFile");
    bool ok = false;
    const int mb = value(iniFile, "QueueMB").trimmed().toInt(&ok);
    // Zero, negative and non-numeric sizes are ignored, leaving the default of 500.
    if (ok && mb > 0) s.QueueMB = mb;
    return s;
}

bool NetworkSettings::write(const QString& iniFile) const {
    std::vector<profile::IniSet> sets;
    auto put = [&](const char* key, const QString& v) { sets.push_back({kSection, QLatin1String(key), v}); };
    put("Publish", Publish ? QStringLiteral("1") : QStringLiteral("0"));
    put("Broker", Broker);
    put("Station", Station);
    put("Device", Device);
    put("User", User);
    put("PasswordFile", PasswordFile);
    put("CAFile", CAFile);
    put("QueueMB", QString::number(QueueMB));
    return settings::WriteSettings(iniFile, sets);
}

QString network::topicSafe(const QString& name) {
    QString out = name.trimmed();
    // Replacing one character by one keeps the length, so "lab/2" becomes "lab_2" and stays a
    // single topic level. Control characters are replaced too.
    for (QChar& c : out)
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#') || c.unicode() < 32)
            c = QLatin1Char('_');
    return out;
}

QString NetworkSettings::stationName() const {
    QString s = Station.trimmed();
    if (s.isEmpty()) s = QSysInfo::machineHostName();
    if (s.isEmpty()) s = QStringLiteral("station");
    return network::topicSafe(s);
}

QString NetworkSettings::deviceName(const QString& portDevicePath) const {
    QString d = Device.trimmed();
    if (d.isEmpty()) d = QFileInfo(portDevicePath).fileName();
    if (d.isEmpty()) d = QStringLiteral("port");
    return network::topicSafe(d);
}

QString NetworkSettings::topicPrefix(const QString& portDevicePath) const {
    // Both names are cleaned before they are joined, so the slashes added here are the only level
    // separators. Station "lab/2" with an empty Device and the path /dev/ttyUSB0 gives
    // "nivaro/lab_2/ttyUSB0/".
    return QStringLiteral("nivaro/") + stationName() + QLatin1Char('/') + deviceName(portDevicePath) + QLatin1Char('/');
}

bool NetworkSettings::usesTls() const {
    const QString b = Broker.trimmed().toLower();
    return b.startsWith(QLatin1String("ssl://")) || b.startsWith(QLatin1String("mqtts://"));
}

QString NetworkSettings::brokerProblem() const {
    const QString b = Broker.trimmed();
    const QUrl url(b, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (b.isEmpty()) return QStringLiteral("no broker given");
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("tcp") && scheme != QLatin1String("ssl") && scheme != QLatin1String("mqtt") &&
         scheme != QLatin1String("mqtts")))
        return QStringLiteral("the broker must be given as tcp://host:1883 or ssl://host:8883, not \"%1\"").arg(b);
    if (url.port() <= 0) return QStringLiteral("the broker address \"%1\" has no port").arg(b);
    return QString();
}

bool network::readPasswordFile(const QString& path, QString& password, QString& error) {
    password.clear();
    error.clear();
    if (path.trimmed().isEmpty()) return true;
    const QByteArray native = QFile::encodeName(path);
    // With O_NOFOLLOW a symbolic link as the last part of the path fails to open, and O_CLOEXEC
    // keeps the descriptor out of programs started later.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = QStringLiteral("Password file %1 cannot be read: %2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    // Checked on the open file, so what is checked is what is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = QStringLiteral("Password file %1 is not a regular file").arg(path);
        return false;
    }
    // One permission bit for group or others is enough to refuse: 0640 fails, while 0600 and 0400
    // pass.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        error = QStringLiteral(
                    "Password file %1 must belong to you and be readable by you only (chmod 600); "
                    "it is not used")
                    .arg(path);
        return false;
    }
    QByteArray bytes;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal can interrupt the read before data arrives; that is neither an error nor the
        // end, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, n);
        if (bytes.size() > 4096) break;
    }
    ::close(fd);
    // The first line is the password; an editor's final line end is not part of it.
    const qsizetype eol = bytes.indexOf('\n');
    if (eol >= 0) bytes.truncate(eol);
    // Must follow the cut at the newline: "abc\r\n" first becomes "abc\r", then "abc". Spaces are
    // kept as part of the password.
    if (bytes.endsWith('\r')) bytes.chop(1);
    password = QString::fromUtf8(bytes);
    return true;
}
