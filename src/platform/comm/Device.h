#pragma once
#include <QString>

#include "platform/comm/LineSettings.h"

// The device under the serial control: opening it for this program alone
// and putting the line settings on it over termios.
namespace comm {

// The system's description of an errno value.
QString errnoText(int err);

// Puts the line settings on an open device and reads them back: a device
// that cannot do them (a pseudo-terminal always runs 8 data bits without
// parity) keeps what it had and the answer is false.
bool applyLineSettings(int fd, const LineSettings& s);

// Opens the device at path, non-blocking, raw, with the line settings, for
// this program alone, and discards what the driver still holds from
// before. Returns the descriptor; throws CommError with the system's
// description (and, for a refused access, what to do about it).
int openDevice(const QString& path, const LineSettings& line);

// Gives up the device that openDevice opened.
void closeDevice(int fd);

}  // namespace comm
