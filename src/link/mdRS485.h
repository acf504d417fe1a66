#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

class CommControl;
struct SharedState;

// The small serial routines every exchange with an analyzer uses: address
// text, sending a command, waiting for a reply, cutting the RS-485 full-data
// frame, and timed pauses. Messages go through the message-box service and
// the first status-bar panel (state.StatusLine).
namespace rs485 {

// Two uppercase hexadecimal digits of the address ("0A" for 10).
bool AddrToHex(std::uint8_t address, std::array<char, 2>& pair);
QString AddrToHex(std::uint8_t address);

// Writes one command (text, one byte per character) after emptying the
// receive buffer; false on a closed port, silently.
bool SendVal(SharedState& state, const QString& command, CommControl& port);

// Waits for at least count received bytes (500 ms, then a 166 ms settling
// pause), letting window events run at least every few ms and asleep in
// between; "Reply OK" / "No Reply" in the status line.
bool ReplyIsOK(SharedState& state, const QString& address, std::int16_t count, CommControl& port);

// Checks a 73-byte full-data frame (first byte 14, last 13) and cuts its
// fields A (bytes 55..59) and B (bytes 49..53).
bool CutData(const SharedState& state, const QByteArray& frame, QString& fieldA, QString& fieldB);
bool CutGroup(const QByteArray& frame, QString& out, std::int16_t start, std::int16_t length);

// Pauses while letting window events run (at least one pass of step ms).
void SleepWait(std::int32_t totalMs, std::int32_t stepMs);
// Pauses ms ms, asleep; with pump, lets window events run every millisecond.
void Wait(std::int16_t ms, bool pump = false);

}  // namespace rs485
