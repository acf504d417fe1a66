#include "link/mdRS485.h"

#include <algorithm>
#include <stdexcept>

#include "core/SharedState.h"
#include "platform/CommControl.h"
#include "platform/MessageBox.h"
#include "platform/Waits.h"

namespace rs485 {

namespace {

// The reply's time limit: the first bytes come within it or not at all.
constexpr qint64 kReplyLimitMs = 500;
// While window events run during a wait, the longest they wait for their
// next round: less than a frame of the screen, so the window answers as
// before, and a scan of silent addresses costs about 1 % of a core (at
// 5 ms rounds it was 1.3-1.5 %).
constexpr qint64 kEventRoundMs = 10;

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

void report(const char* label, const QString& description) { msgbox::show(QLatin1String(label) + description); }

}  // namespace

bool AddrToHex(std::uint8_t address, std::array<char, 2>& pair) {
    static constexpr char digits[] = "0123456789ABCDEF";
    pair[0] = digits[address >> 4];
    pair[1] = digits[address & 0x0F];
    return true;
}

QString AddrToHex(std::uint8_t address) {
    std::array<char, 2> pair{};
    AddrToHex(address, pair);
    return QString::fromLatin1(pair.data(), 2);
}

bool SendVal(SharedState& /*state*/, const QString& command, CommControl& port) {
    try {
        if (!port.PortOpen()) return false;
        const QByteArray bytes = command.toLatin1();
        // Whatever was waiting belongs to an earlier exchange; the reply to
        // this command must not be mixed with it. One read takes at most
        // the buffer's size, so read until nothing is left.
        while (port.InBufferCount() > 0 && !port.Input().isEmpty()) {
        }
        port.Output(bytes);
        waits::letEventsRun();
        return true;
    } catch (const std::exception& e) {
        report("SendVal error ", describe(e));
    } catch (...) {
        report("SendVal error ", QStringLiteral("Unknown error"));
    }
    return false;
}

bool ReplyIsOK(SharedState& state, const QString& /*address*/, std::int16_t count, CommControl& port) {
    try {
        if (state.AppClosing) return false;
        if (!port.PortOpen()) return false;

        const qint64 start = waits::msNow();
        for (;;) {
            waits::letEventsRun();
            waits::letEventsRun();
            if (state.ScanStop || state.AppClosing) return false;
            const qint64 waited = waits::elapsed(start, waits::msNow());
            if (waited > kReplyLimitMs) break;
            if (port.InBufferCount() >= count) break;
            // Asleep until the reply comes, but never so long that the
            // window stops answering (Stop, Exit, a repaint).
            port.waitForBytes(count, static_cast<int>(std::min<qint64>(kEventRoundMs, kReplyLimitMs + 1 - waited)));
        }

        if (state.ScanStop) return false;
        // The first bytes are in; give the rest of the reply time to arrive.
        SleepWait(166, 10);
        if (state.ScanStop) return false;
        waits::letEventsRun();
        if (state.AppClosing) return false;

        if (port.InBufferCount() < count) {
            state.setStatus(QStringLiteral("No Reply"));
            return false;
        }
        state.setStatus(QStringLiteral("Reply OK"));
        return true;
    } catch (const std::exception& e) {
        report("ReplyIsOK Error ", describe(e));
    } catch (...) {
        report("ReplyIsOK Error ", QStringLiteral("Unknown error"));
    }
    return false;
}

bool CutData(const SharedState& state, const QByteArray& frame, QString& fieldA, QString& fieldB) {
    try {
        const qsizetype len = state.FrameLen485;
        if (len <= 0 || frame.size() != len) return false;
        if (static_cast<std::uint8_t>(frame[0]) != 14) return false;
        if (static_cast<std::uint8_t>(frame[len - 1]) != 13) return false;
        if (!CutGroup(frame, fieldB, 49, 5)) return false;
        if (!CutGroup(frame, fieldA, 55, 5)) return false;
        return true;
    } catch (const std::exception& e) {
        report("CutData Error ", describe(e));
    } catch (...) {
        report("CutData Error ", QStringLiteral("Unknown error"));
    }
    return false;
}

bool CutGroup(const QByteArray& frame, QString& out, std::int16_t start, std::int16_t length) {
    try {
        if (start < 0 || length < 0 || qsizetype(start) + length > frame.size())
            throw std::out_of_range("Subscript out of range");
        out = QString::fromLatin1(frame.constData() + start, length);
        return true;
    } catch (const std::exception& e) {
        report("CutGroup Error ", describe(e));
    } catch (...) {
        report("CutGroup Error ", QStringLiteral("Unknown error"));
    }
    return false;
}

void SleepWait(std::int32_t totalMs, std::int32_t stepMs) {
    const qint64 start = waits::msNow();
    // The test comes after the pass, so even a zero total runs one pass.
    do {
        waits::letEventsRun();
        waits::sleepMs(stepMs);
        waits::letEventsRun();
        waits::letEventsRun();
    } while (waits::elapsed(start, waits::msNow()) < totalMs);
    waits::letEventsRun();
}

void Wait(std::int16_t ms, bool pump) {
    const qint64 start = waits::msNow();
    for (qint64 waited = 0; (waited = waits::elapsed(start, waits::msNow())) < ms;) {
        if (pump) waits::letEventsRun();
        // Asleep for the rest of the pause or, when window events run, for
        // a millisecond between their rounds.
        waits::sleepMs(static_cast<int>(pump ? 1 : ms - waited));
    }
}

}  // namespace rs485
