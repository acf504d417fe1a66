#pragma once
#include <QString>

namespace comm {

enum class Parity { None, Even, Odd, Mark, Space };

// The line settings of a port, as the text "9600,n,8,1" gives them.
struct LineSettings {
    int baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    int stopBits = 1;

    // Bits on the line per byte: start, data, parity, stop.
    int bitsPerByte() const { return 1 + dataBits + (parity == Parity::None ? 0 : 1) + stopBits; }
};

// "9600,n,8,1": baud, parity n/e/o/m/s, data bits 5..8, stop bits 1 or 2.
// An unusable text leaves out as it was and returns false.
bool parseLineSettings(const QString& text, LineSettings& out);
QString lineSettingsText(const LineSettings& s);

// Bytes the receive queue holds at most: at least 10 s of the line at its
// speed, never less than one Input (rxSize).
int queueCapacityFor(const LineSettings& s, int rxSize);

}  // namespace comm
