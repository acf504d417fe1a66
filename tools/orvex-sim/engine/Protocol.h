#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include "engine/Options.h"
#include "engine/Profile.h"

// The analyzer's side of the serial protocol, without any I/O: bytes go in,
// reply bytes and the stream state come out. Time is handed in by the caller.
namespace orvexsim {

// One simulated analyzer on the line.
struct Device {
    int address = 1;
    QByteArray serial;           // 8 characters
    QByteArray customerId;       // always 14 characters
    int zeroPosition = 0;        // tenths of ppm, 0..9999
    QByteArray lastCalibration;  // the concentration text of the last CALB
    // RS-485 line: this device's own reply delay (-1: the line's), a device
    // that takes commands but never answers, and the terminal's settings.
    int replyDelayMs = -1;
    bool silent = false;
    int alarmHigh = 80;  // tenths of ppm
    int alarmLow = 50;
    bool calibrationMode = false;
};

class ProtocolCore {
public:
    explicit ProtocolCore(const Options& opts);

    struct Reply {
        QByteArray bytes;
        bool frame = false;  // a reading frame (bare DATA?), not a query answer
        int delayMs = -1;    // >=0: sent after this delay instead of the usual one
    };
    struct FeedResult {
        QList<Reply> replies;        // in the order of the commands
        QList<QByteArray> commands;  // every complete command, without its terminator
    };

    // Takes received bytes; a command ends with CR or LF (either, or both),
    // so a command may arrive in pieces over several calls.
    FeedResult feed(QByteArrayView bytes, double t);

    bool streaming() const { return streaming_; }
    void setStreaming(bool on);

    // The next reading frame, with the configured frame faults applied;
    // empty once the frame limit (--count) is reached.
    QByteArray nextFrame(double t);
    qint64 framesMade() const { return framesMade_; }
    bool limitReached() const { return limit_ > 0 && framesMade_ >= limit_; }

    DeviceType type() const { return type_; }
    const QList<Device>& devices() const { return devices_; }
    const Device* device(int address) const;
    int currentReading() const { return profile_.current(); }

    // Frame layouts.
    static QByteArray streamFrame(DeviceType type, int reading);
    static QByteArray fullDataFrame(const Device& dev, int reading);
    static QByteArray zeroReply(int zeroPosition, int current);
    static QByteArray serialFor(int address);
    static QByteArray defaultCustomerId(int address);
    // Pads with spaces or cuts to 14 characters.
    static QByteArray fitCustomerId(QByteArrayView id);
    // The answer of the terminal commands ALMH?/ALML? (and of setting them).
    static QByteArray alarmReply(const char* name, int value);
    static constexpr const char* Firmware = "FW 2.14";

    static constexpr int FullDataLength = 73;
    static constexpr int FieldBStart = 49;
    static constexpr int FieldAStart = 55;
    static constexpr int FieldLength = 5;
    static constexpr int CustomerIdLength = 14;
    static constexpr int MaxLineLength = 256;
    // The full-data frame's field B: a fixed cell temperature, tenths of degC.
    static constexpr int Temperature = 235;

private:
    // One complete line: the RS-485 side (silent devices, per-device reply
    // delays, the terminal's commands), then the common command handling.
    void dispatch(const QByteArray& line, double t, FeedResult& out);
    bool handleAddressed(Device& dev, QByteArrayView cmd, FeedResult& out);
    void handle(const QByteArray& line, double t, FeedResult& out);
    // The misbehaviour configured for the command word, applied to its answers.
    void misbehave(QByteArrayView word, FeedResult& out, qsizetype firstReply) const;
    Device* findDevice(int address);

    DeviceType type_;
    QList<Device> devices_;
    FaultOptions faults_;
    QMap<QByteArray, CommandFault> commandFaults_;
    qint64 limit_;
    ReadingProfile profile_;
    QByteArray line_;
    bool overlong_ = false;
    bool streaming_ = false;
    qint64 framesMade_ = 0;
};

}  // namespace orvexsim
