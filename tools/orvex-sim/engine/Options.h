#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Everything the simulated analyzer can be told on its command line. The
// same structure configures SimHost when a test runs the simulator in-process.
namespace orvexsim {

// The device type decides the two bytes after the reading digits of a
// stream frame: Orvex-014 sends CR then LF (marker LF), Velt-045M sends LF
// then CR (marker CR).
enum class DeviceType { Orvex014, Velt045M };

enum class ProfileKind { Steady, Noise, Plume, Replay };

struct ProfileOptions {
    ProfileKind kind = ProfileKind::Steady;
    int value = 23;        // steady value / baseline, tenths of ppm
    int noise = 5;         // noise amplitude (+/-), tenths of ppm
    quint64 seed = 1;      // noise seed
    double period = 60.0;  // plume period, seconds
    int peak = 120;        // plume peak, tenths of ppm
    QString file;          // replay file
    QList<int> replay;     // replay readings (loaded from file)
};

struct FaultOptions {
    // Per-frame faults, applied to every Nth reading frame (N = every).
    bool outOfStep = false;  // the byte before the marker is left out
    bool badMarker = false;  // the marker byte is replaced by the other terminator
    bool nonDigit = false;   // the last reading digit is replaced by 'A'
    int every = 10;
    // Line faults.
    int burst = 0;              // >1: write this many frames in one write
    bool split = false;         // each frame in two writes
    int splitAt = 3;            // bytes in the first write
    int splitGapMs = 5;         // pause between the two writes
    double silenceAfter = -1;   // >=0: from then on ignore commands, send nothing
    double vanishAfter = -1;    // >=0: close the pty then
    double reappearAfter = -1;  // >=0: after vanishing, open a new pty (and relink)

    bool anyFrameFault() const { return outOfStep || badMarker || nonDigit; }
};

// How the analyzer misbehaves in answering one command (by its word: "AMB?",
// "AMB" for "AMB nnnn", "CUST?", "CUST", "CALB", "DATA?", "SRAL?", ...).
struct CommandFault {
    bool silent = false;  // no answer at all
    int lateMs = -1;      // >=0: answer after this many ms instead of --reply-delay
    int shortBy = 0;      // leave out this many bytes at the end of the answer
    int longBy = 0;       // add this many bytes ("+") at the end of the answer
    bool garble = false;  // first byte of the answer replaced by '?', last by LF
    int zero = -1;        // >=0: AMB/AMB? answers carry this zero position
};

struct Options {
    DeviceType type = DeviceType::Velt045M;
    double rate = 2.0;     // frames per second
    bool rateMax = false;  // the line rate of the baud
    int baud = 115200;
    QList<int> addresses{1};
    ProfileOptions profile;
    FaultOptions faults;
    qint64 count = 0;  // >0: at most this many reading frames in all
    bool streamAtStart = false;
    QString link;           // symbolic link to the slave device
    QString logPath;        // one line per frame; "-" = stderr
    int replyDelayMs = 30;  // how long the device takes to answer a query
    // Per-address settings of an RS-485 line; every address named here must
    // also be one of the addresses.
    QMap<int, QByteArray> serials;  // --serial A=TEXT: the SRAL? answer (CR follows)
    QMap<int, int> replyDelays;     // --addr-delay A=MS: this device's reply delay
    QList<int> silent;              // --silent LIST: on the line but never answers
    int zeroPosition = 0;           // AMB zero position, tenths of ppm
    QByteArray customerId;          // empty: a per-device default
    int keepFrames = 100000;        // frames kept for sentFrames()
    int keepCommands = 10000;
    QMap<QByteArray, CommandFault> commandFaults;  // by command word
    QString commandLogPath;                        // one line per command received, with its time; "-" = stderr

    // 10 bits per byte on the line, 7 bytes per frame.
    double lineRate() const { return baud / 70.0; }
    // The rate actually used: never above the line rate.
    double effectiveRate() const;
};

enum class ParseResult { Ok, Help, Error };

// Parses the arguments (without the program name). Loads a replay file.
ParseResult parseCommandLine(const QStringList& args, Options& out, QString* error);

// The text of --help; it names every option.
QString helpText();

QString deviceTypeName(DeviceType t);

}  // namespace orvexsim
