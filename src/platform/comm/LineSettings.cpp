/*
 * Translates line settings between text and LineSettings, and sizes the receive queue from them.
 * Parsing is strict about the four fields and their ranges but tolerates spaces and upper case, so
 * " 9600, N,8,1" comes back from lineSettingsText as "9600,n,8,1".
 */
#include "platform/comm/LineSettings.h"

#include <QStringList>
#include <algorithm>

namespace comm {

bool parseLineSettings(const QString& text, LineSettings& out) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) return false;

    LineSettings s;
    bool ok = false;
    const int baud = parts[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0) return false;
    s.baud = baud;

    const QString parity = parts[1].trimmed().toLower();
    // An empty field stops here too, before parity[0] is read.
    if (parity.size() != 1) return false;
    switch (parity[0].unicode()) {
    case 'n': s.parity = Parity::None; break;
    case 'e': s.parity = Parity::Even; break;
    case 'o': s.parity = Parity::Odd; break;
    case 'm': s.parity = Parity::Mark; break;
    case 's': s.parity = Parity::Space; break;
    default: return false;
    }

    const int data = parts[2].trimmed().toInt(&ok);
    if (!ok || data < 5 || data > 8) return false;
    s.dataBits = data;

    // 1.5 stop bits cannot be set on this system's serial driver.
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1")) s.stopBits = 1;
    else if (stop == QLatin1String("2")) s.stopBits = 2;
    else return false;

    // Assigned only once all four fields have passed, so a failure halfway leaves the caller's
    // settings whole.
    out = s;
    return true;
}

QString lineSettingsText(const LineSettings& s) {
    char parity = 'n';
    switch (s.parity) {
    case Parity::Even: parity = 'e'; break;
    case Parity::Odd: parity = 'o'; break;
    case Parity::Mark: parity = 'm'; break;
    case Parity::Space: parity = 's'; break;
    default: break;
    }
    return QStringLiteral("%1,%2,%3,%4").arg(s.baud).arg(QLatin1Char(parity)).arg(s.dataBits).arg(s.stopBits);
}

int queueCapacityFor(const LineSettings& s, int rxSize) {
    // 9600,n,8,1 has 10 bits per byte: 960 bytes a second, 9600 for 10 s. The 1 covers a baud
    // below the bits per byte, which would divide to 0.
    const int perSecond = std::max(1, s.baud / s.bitsPerByte());
    return std::max(rxSize, 10 * perSecond);
}

}  // namespace comm
