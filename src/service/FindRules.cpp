/*
 * Composes and takes apart the texts used to find and address devices on the line, with no state
 * and no user interface. An address travels as a number and is written in decimal for list entries
 * and in hexadecimal for commands; addressFromEntry reads back what deviceEntry writes. refusalOf
 * is the gate for free text before it is sent.
 */
#include "service/FindRules.h"

#include "link/mdRS485.h"

namespace findrules {

// "12345678 at Addr=010" gives 10. Whatever precedes the last three characters is not examined, so
// "1234" gives 234.
std::optional<std::uint8_t> addressFromEntry(const QString& entry) {
    if (entry.size() < 3) return std::nullopt;
    int v = 0;
    for (QChar c : entry.right(3)) {
        // Only ASCII digits: QChar::isDigit also takes other scripts' digits.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        v = v * 10 + (c.unicode() - '0');
    }
    // Three digits can reach 999, so the range is tested before the narrowing cast, which would
    // turn 256 into 0.
    if (v > 255) return std::nullopt;
    return static_cast<std::uint8_t>(v);
}

// Pads only: 7 becomes "007", while a number of more than three digits keeps its full length.
QString threeDigits(int address) { return QString::number(address).rightJustified(3, QLatin1Char('0')); }

QString deviceEntry(const QString& serial, std::uint8_t address) {
    return serial + QStringLiteral(" at Addr=") + threeDigits(address);
}

QString deviceCaption(const QString& serial, std::uint8_t address) {
    return serial + QStringLiteral(" At Address=") + rs485::AddrToHex(address) + QStringLiteral(" (Dec=") +
           QString::number(address) + QLatin1Char(')');
}

// The CR is part of this text, unlike the prepared commands, whose CR the terminal adds on
// request.
QString probeCommand(std::uint8_t address) {
    return QLatin1Char('#') + rs485::AddrToHex(address) + QStringLiteral("SRAL?") + QChar(13);
}

QStringList preparedCommands(const QString& hexAddress) {
    static const char* const texts[] = {"SRAL?",     "F",         "ALMH?", "ALML?", "ALMH ####", "ZERO", "INIT",
                                        "ALML ####", "CALB ####", "DATA?", "CLBON", "CLBOFF",    "AMB?", "AMB ####"};
    QStringList list;
    for (const char* t : texts) list << QLatin1Char('#') + hexAddress + QLatin1String(t);
    return list;
}

// Reports the first offending character only. An empty command is accepted.
QString refusalOf(const QString& command, const QString& lineBreakAdvice) {
    for (qsizetype i = 0; i < command.size(); ++i) {
        const char16_t u = command.at(i).unicode();
        // Tested ahead of the general control range, which also contains 13 and 10, so that a line
        // break gets its own advice.
        if (u == 13 || u == 10)
            return QStringLiteral("The command was not sent: it holds a line break. ") + lineBreakAdvice;
        if (u < 32 || u == 127 || (u >= 0x80 && u < 0xA0))
            return QStringLiteral("The command was not sent: it holds a control character (code %1) at position %2.")
                .arg(static_cast<int>(u))
                .arg(i + 1);
        // Positions count from 1: in "#0A€" the euro sign has index 3 and is reported at position
        // 4.
        if (u > 0xFF)
            return QStringLiteral(
                       "The command was not sent: the character at position %1 cannot be sent on the "
                       "line (only Latin-1 characters can).")
                .arg(i + 1);
    }
    return {};
}

QString noAddressMessage(const QString& entry) {
    return QStringLiteral("\"%1\" does not end in a device address (three digits, 000 to 255); it is ignored.")
        .arg(entry);
}

}  // namespace findrules
