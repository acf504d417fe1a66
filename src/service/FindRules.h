#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// The texts of the RS-485 device finder and its terminal, without widgets:
// the device list entry, the device caption, the probe command, the
// terminal's prepared commands and what it refuses to send.
namespace findrules {

// The address of a device list entry: its last three characters when they
// are three decimal digits making 0..255. The lists are editable, so any
// other text has no address (and must never index the 256-entry tables).
std::optional<std::uint8_t> addressFromEntry(const QString& entry);

// "12345678 at Addr=010"
QString deviceEntry(const QString& serial, std::uint8_t address);
// "12345678 At Address=0A (Dec=10)"
QString deviceCaption(const QString& serial, std::uint8_t address);
// "#0ASRAL?" + CR
QString probeCommand(std::uint8_t address);
// The address as three decimal digits ("010").
QString threeDigits(int address);

// The terminal's fourteen commands for a two-character hexadecimal address,
// in their list order ("#0ASRAL?", "#0AF", ...), nothing appended.
QStringList preparedCommands(const QString& hexAddress);

// Why a typed text cannot go out as one command (a line break, a control
// character, a character the line's 8-bit code cannot carry); empty when it
// can. The terminal and the main window's "Send Comand:" box both use it;
// `lineBreakAdvice` tells the user how the command gets its CR there.
QString refusalOf(const QString& command,
                  const QString& lineBreakAdvice = QStringLiteral("Send one command at a time; \"Add CR\" ends it."));

// The message for a device list text that names no address.
QString noAddressMessage(const QString& entry);

}  // namespace findrules
