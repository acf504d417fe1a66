/*
 * Builds the list of serial devices a user can choose from, and the line of text shown for each.
 * present() works in two passes over the folder deviceRoot() gives: by-id links first, then plain
 * device names, skipping a device whose resolved target an earlier entry already covers. Maker,
 * product and serial come from Qt's port list, matched on that target, so a device Qt does not
 * know keeps them empty.
 */
#include "platform/SerialPorts.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>

namespace serialports {

QString deviceRoot() {
    const QString root = qEnvironmentVariable("NIVARO_DEV_ROOT");
    // cleanPath drops a trailing slash, so "/dev/" still compares equal to "/dev" in present().
    return root.isEmpty() ? QStringLiteral("/dev") : QDir::cleanPath(root);
}

namespace {

void addInfo(Port& p, const QList<QSerialPortInfo>& infos) {
    for (const QSerialPortInfo& i : infos) {
        if (i.systemLocation() != p.target) continue;
        p.maker = i.manufacturer();
        p.product = i.description();
        p.serial = i.serialNumber();
        return;
    }
}

}  // namespace

std::vector<Port> present() {
    const QString root = deviceRoot();
    const bool real = root == QLatin1String("/dev");
    // Qt reports the machine's real ports, which would not belong to a substitute folder.
    const QList<QSerialPortInfo> infos = real ? QSerialPortInfo::availablePorts() : QList<QSerialPortInfo>();
    std::vector<Port> ports;
    QSet<QString> linked;

    const QDir byId(root + QStringLiteral("/serial/by-id"));
    // QDir::System is needed because links to device nodes do not count as regular files.
    for (const QFileInfo& f : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = f.canonicalFilePath();
        if (target.isEmpty()) continue;  // a link whose device has gone
        Port p{f.absoluteFilePath(), target, {}, {}, {}};
        addInfo(p, infos);
        linked.insert(target);
        ports.push_back(p);
    }

    QStringList devices;
    if (real) {
        for (const QSerialPortInfo& i : infos) devices << i.systemLocation();
        devices.sort();
    } else {
        for (const QFileInfo& f :
             QDir(root).entryInfoList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*"), QStringLiteral("ttyS*")},
                                      QDir::System | QDir::Files, QDir::Name))
            devices << f.absoluteFilePath();
    }
    for (const QString& d : devices) {
        const QString target = QFileInfo(d).canonicalFilePath();
        // With a by-id link to /dev/ttyUSB0 already listed, ttyUSB0 itself is left out here.
        if (target.isEmpty() || linked.contains(target)) continue;
        linked.insert(target);
        Port p{d, target, {}, {}, {}};
        addInfo(p, infos);
        ports.push_back(p);
    }
    return ports;
}

QString describe(const Port& p) {
    QStringList parts;
    if (p.target != p.path) parts << QStringLiteral("= ") + p.target;
    if (!p.maker.isEmpty()) parts << p.maker;
    if (!p.product.isEmpty() && p.product != p.maker) parts << p.product;
    if (!p.serial.isEmpty()) parts << QStringLiteral("serial ") + p.serial;
    return parts.isEmpty() ? p.path : p.path + QStringLiteral("  (") + parts.join(QStringLiteral(", ")) + ')';
}

}  // namespace serialports
