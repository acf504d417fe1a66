/*
 * Turns received bytes into commands, keeps the state of the simulated devices and builds the
 * reply bytes, without writing or waiting itself. feed collects a line and passes it to dispatch,
 * which tries handleAddressed first when a device is addressed and otherwise calls handle, whose
 * replies misbehave may alter. Replies and received commands gather in one FeedResult. Readings
 * come from one profile shared by the devices, and nextFrame counts the frames it makes against
 * one limit.
 */
#include "engine/Protocol.h"

#include <algorithm>

namespace orvexsim {

namespace {

// Pads with zeros, so 123 at width 5 is "00123". A longer number is cut at its right end, 123456
// becoming "12345", which is why readings and levels are clamped before they get here.
QByteArray digits(int value, int width) { return QByteArray::number(value).rightJustified(width, '0', true); }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The leading decimal number of a text, blanks skipped; -1 when there is none.
int leadingNumber(QByteArrayView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    long long v = -1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = (v < 0 ? 0 : v) * 10 + (text[i] - '0');
        // Stops long before v could overflow, and makes an oversized number look like a missing
        // one. Text after the digits is ignored, so "0030 x" gives 30.
        if (v > 1000000) return -1;
        ++i;
    }
    return static_cast<int>(v);
}

}  // namespace

ProtocolCore::ProtocolCore(const Options& opts)
    : type_(opts.type),
      faults_(opts.faults),
      commandFaults_(opts.commandFaults),
      limit_(opts.count),
      profile_(opts.profile) {
    for (int a : opts.addresses) {
        // A repeated address would add a device that findDevice could not reach, since it returns
        // the first match.
        if (findDevice(a)) continue;
        Device d;
        d.address = a;
        d.serial = serialFor(a);
        d.customerId = opts.customerId.isEmpty() ? defaultCustomerId(a) : fitCustomerId(opts.customerId);
        d.zeroPosition = std::clamp(opts.zeroPosition, 0, 9999);
        if (opts.serials.contains(a)) d.serial = opts.serials.value(a);
        // -1 marks a device without a delay of its own; dispatch passes it on in the reply as it
        // is.
        d.replyDelayMs = opts.replyDelays.value(a, -1);
        d.silent = opts.silent.contains(a);
        devices_ << d;
    }
    streaming_ = opts.streamAtStart && !limitReached();
}

// A reading of 123 gives "00123" and the two terminators. nextFrame relies on this layout: digits
// at 0..4, terminators at 5 and 6.
QByteArray ProtocolCore::streamFrame(DeviceType type, int reading) {
    QByteArray f = digits(std::clamp(reading, 0, 99999), 5);
    if (type == DeviceType::Orvex014) f += "\r\n";
    else f += "\n\r";
    return f;
}

QByteArray ProtocolCore::fullDataFrame(const Device& dev, int reading) {
    QByteArray f(FullDataLength, ' ');
    f[0] = 14;
    // The address takes two upper-case hexadecimal digits, so 10 is written as 0A, matching the
    // form in which commands name it.
    const QByteArray head = QByteArray::number(dev.address, 16).toUpper().rightJustified(2, '0') + dev.serial + ' ' +
                            fitCustomerId(dev.customerId);
    f.replace(1, head.size(), head);
    f.replace(FieldBStart, FieldLength, digits(Temperature, FieldLength));
    f.replace(FieldAStart, FieldLength, digits(std::clamp(reading, 0, 99999), FieldLength));
    f[FullDataLength - 1] = '\r';
    return f;
}

// For zero position 30 and reading 23 this is "A0030 0023" and CR, 11 bytes. Readings above 9999
// are shown as 9999 to keep the width, and misbehave reads the value back from offset 6.
QByteArray ProtocolCore::zeroReply(int zeroPosition, int current) {
    return "A" + digits(std::clamp(zeroPosition, 0, 9999), 4) + ' ' + digits(std::clamp(current, 0, 9999), 4) + '\r';
}

QByteArray ProtocolCore::serialFor(int address) { return "OX" + digits(address, 6); }

QByteArray ProtocolCore::defaultCustomerId(int address) { return "CUSTOMER-" + digits(address, 5); }

// Cuts a long ID and fills a short one with blanks, so the stored ID has a fixed length.
QByteArray ProtocolCore::fitCustomerId(QByteArrayView id) {
    return id.first(std::min<qsizetype>(id.size(), CustomerIdLength))
        .toByteArray()
        .leftJustified(CustomerIdLength, ' ');
}

Device* ProtocolCore::findDevice(int address) {
    for (auto& d : devices_)
        if (d.address == address) return &d;
    return nullptr;
}

const Device* ProtocolCore::device(int address) const {
    for (const auto& d : devices_)
        if (d.address == address) return &d;
    return nullptr;
}

// Once the frame limit is reached, a request to start streaming has no effect.
void ProtocolCore::setStreaming(bool on) { streaming_ = on && !limitReached(); }

// Takes one profile step and counts one frame. An empty result means that the limit was reached
// before the call.
QByteArray ProtocolCore::nextFrame(double t) {
    if (limitReached()) {
        streaming_ = false;
        return {};
    }
    QByteArray f = streamFrame(type_, profile_.sample(t));
    ++framesMade_;
    // The count goes up first, so with every = 10 the frames 10, 20 and so on are hit, not the
    // first one.
    if (faults_.anyFrameFault() && faults_.every > 0 && framesMade_ % faults_.every == 0) {
        if (faults_.nonDigit) f[4] = 'A';
        if (faults_.badMarker) f[6] = f[5];
        // Comes last because it moves the marker from index 6 to 5; the two changes above need the
        // full 7-byte layout.
        if (faults_.outOfStep) f.remove(5, 1);
    }
    // Ends the stream along with the last allowed frame, without waiting for a further call.
    if (limitReached()) streaming_ = false;
    return f;
}

// line_ and overlong_ outlive the call, so a command may arrive in pieces: "CU" and later "ST?"
// with CR is one command. One call may also complete several commands, whose results are added in
// order.
ProtocolCore::FeedResult ProtocolCore::feed(QByteArrayView bytes, double t) {
    FeedResult out;
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            // CR LF gives an empty line after the command; nothing to do.
            if (!line_.isEmpty() && !overlong_) dispatch(line_, t, out);
            line_.clear();
            overlong_ = false;
            continue;
        }
        if (overlong_) continue;
        if (line_.size() >= MaxLineLength) {
            // Line noise with no terminator: drop it up to the next one
            // rather than growing without end.
            overlong_ = true;
            line_.clear();
            continue;
        }
        line_ += c;
    }
    return out;
}

QByteArray ProtocolCore::alarmReply(const char* name, int value) {
    return QByteArray(name) + ' ' + digits(std::clamp(value, 0, 9999), 4) + '\r';
}

void ProtocolCore::dispatch(const QByteArray& line, double t, FeedResult& out) {
    Device* dev = nullptr;
    if (line.size() >= 3 && line[0] == '#') {
        const int hi = hexDigit(line[1]), lo = hexDigit(line[2]);
        if (hi >= 0 && lo >= 0) dev = findDevice(hi * 16 + lo);
    }
    // The command is recorded but not carried out, so a silent device's settings do not change
    // either.
    if (dev && dev->silent) {
        out.commands << line;
        return;
    }
    const qsizetype before = out.replies.size();
    // handleAddressed returns false before adding a reply, so handle can take the same line from
    // the start. handle records the command itself, which is why it is added here just for the
    // first case.
    if (dev && handleAddressed(*dev, QByteArrayView(line).sliced(3), out)) out.commands << line;
    else handle(line, t, out);
    // Starts at before so that replies to earlier commands from the same feed keep their delays.
    if (dev)
        for (qsizetype i = before; i < out.replies.size(); ++i)
            if (out.replies[i].delayMs < 0)
                out.replies[i].delayMs = dev->replyDelayMs;  // a misbehaving late answer keeps its own
}

bool ProtocolCore::handleAddressed(Device& dev, QByteArrayView cmd, FeedResult& out) {
    auto setAlarm = [&](int& level, const char* name, QByteArrayView arg) {
        const int v = leadingNumber(arg);
        // An unusable value (the untouched "####" template, say) keeps the
        // level; the answer shows the caller that it did not take.
        if (v >= 0 && v <= 9999) level = v;
        out.replies << Reply{alarmReply(name, level), false};
    };
    if (cmd == "ALMH?") {
        out.replies << Reply{alarmReply("ALMH", dev.alarmHigh), false};
    } else if (cmd == "ALML?") {
        out.replies << Reply{alarmReply("ALML", dev.alarmLow), false};
    } else if (cmd.startsWith("ALMH ")) {
        setAlarm(dev.alarmHigh, "ALMH", cmd.sliced(5));
    } else if (cmd.startsWith("ALML ")) {
        setAlarm(dev.alarmLow, "ALML", cmd.sliced(5));
    } else if (cmd == "F") {
        out.replies << Reply{QByteArray(Firmware) + '\r', false};
    } else if (cmd == "CLBON") {
        dev.calibrationMode = true;
        out.replies << Reply{"CLB ON\r", false};
    } else if (cmd == "CLBOFF") {
        dev.calibrationMode = false;
        out.replies << Reply{"CLB OFF\r", false};
    } else {
        return false;
    }
    return true;
}

void ProtocolCore::handle(const QByteArray& line, double t, FeedResult& out) {
    out.commands << line;
    QByteArrayView cmd(line);
    Device* dev = nullptr;
    bool addressed = false;
    if (cmd.startsWith('#')) {
        // Lines with a broken address are recorded but get no answer, and are not passed to the
        // first device.
        if (cmd.size() < 3) return;
        const int hi = hexDigit(cmd[1]), lo = hexDigit(cmd[2]);
        if (hi < 0 || lo < 0) return;
        dev = findDevice(hi * 16 + lo);
        if (!dev) return;  // nobody at that address: the line stays quiet
        addressed = true;
        cmd = cmd.sliced(3);
    } else {
        // A point-to-point line: the first device answers.
        if (devices_.isEmpty()) return;
        dev = &devices_.first();
    }

    // Marks where this command's replies begin, so that misbehave leaves those of earlier commands
    // alone.
    const qsizetype firstReply = out.replies.size();
    if (cmd == "XDAT?") {
        setStreaming(true);
    } else if (cmd == "CDAT?") {
        setStreaming(false);
    } else if (cmd == "DATA?") {
        if (addressed) {
            // The addressed form reports the last reading without moving the profile or the count.
            // The plain form below makes a new frame, which counts against the limit and can carry
            // a frame fault.
            out.replies << Reply{fullDataFrame(*dev, profile_.current()), false};
        } else {
            const QByteArray f = nextFrame(t);
            if (!f.isEmpty()) out.replies << Reply{f, true};
        }
    } else if (cmd == "SRAL?") {
        out.replies << Reply{dev->serial + '\r', false};
    } else if (cmd == "CUST?") {
        // The ID goes out without a terminator, so a reader has to go by its fixed length.
        out.replies << Reply{dev->customerId, false};
    } else if (cmd.startsWith("CUST ")) {
        dev->customerId = fitCustomerId(cmd.sliced(5));
    } else if (cmd == "AMB?") {
        out.replies << Reply{zeroReply(dev->zeroPosition, profile_.current()), false};
    } else if (cmd.startsWith("AMB ")) {
        const int v = leadingNumber(cmd.sliced(4));
        if (v >= 0 && v <= 9999) dev->zeroPosition = v;
        // An unusable value leaves the zero position as it was; the reply
        // then shows the caller that it did not take.
        out.replies << Reply{zeroReply(dev->zeroPosition, profile_.current()), false};
    } else if (cmd == "CALB" || cmd.startsWith("CALB ")) {
        dev->lastCalibration = cmd.size() > 5 ? cmd.sliced(5).toByteArray() : QByteArray();
    }
    // ZERO, INIT and anything else are taken without an answer.
    if (!commandFaults_.isEmpty()) {
        // "AMB 0030" is looked up as "AMB" and "AMB?" as itself, so the setting and the asking
        // form can misbehave differently.
        const qsizetype space = cmd.indexOf(' ');
        misbehave(space < 0 ? cmd : cmd.first(space), out, firstReply);
    }
}

void ProtocolCore::misbehave(QByteArrayView word, FeedResult& out, qsizetype firstReply) const {
    const auto it = commandFaults_.constFind(word.toByteArray());
    if (it == commandFaults_.cend()) return;
    const CommandFault& f = *it;
    if (f.silent) {
        // Takes away the answer alone; what the command changed in the device stays changed. The
        // other modes are skipped.
        out.replies.remove(firstReply, out.replies.size() - firstReply);
        return;
    }
    // The order matters. The zero position is swapped while the reply still has its normal layout,
    // garbling marks the true first and last bytes, and the length changes come after that. With
    // zero=30 and short=2, a reading of 23 gives "A0030 002".
    for (qsizetype i = firstReply; i < out.replies.size(); ++i) {
        Reply& r = out.replies[i];
        if (f.zero >= 0 && (word == "AMB" || word == "AMB?"))
            r.bytes = zeroReply(f.zero, QByteArrayView(r.bytes).sliced(6, 4).toInt());
        if (f.garble && !r.bytes.isEmpty()) {
            r.bytes.front() = '?';
            r.bytes.back() = '\n';
        }
        if (f.shortBy > 0) r.bytes.chop(std::min<qsizetype>(f.shortBy, r.bytes.size()));
        if (f.longBy > 0) r.bytes.append(f.longBy, '+');
        if (f.lateMs >= 0) r.delayMs = f.lateMs;
        // A reply altered in length or content no longer counts as a frame, while one that is
        // merely late still does.
        r.frame = r.frame && f.shortBy == 0 && f.longBy == 0 && !f.garble;
    }
}

}  // namespace orvexsim
