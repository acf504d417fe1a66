#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/Options.h"
#include "engine/Protocol.h"

namespace orvexsim {

// Runs the simulated analyzer on a pseudo-terminal, on a thread of its own,
// so a test can drive the real program against it in-process while the
// program's thread busy-waits. Every public member may be called from any
// thread.
//
// The host keeps a descriptor of the slave side open itself, so the line
// does not hang up while the program has its port closed between two
// exchanges; only vanish() (or stop()) makes the device disappear.
class SimHost {
public:
    explicit SimHost(Options opts = {});
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // Opens the pseudo-terminal, makes the link if asked and starts the
    // thread. False (see errorString()) when any of it fails.
    bool start();
    // Stops the thread, closes the pseudo-terminal and removes the link.
    void stop();
    bool isRunning() const;
    QString errorString() const;

    // The slave device, e.g. /dev/pts/7; empty before start().
    QString slavePath() const;
    // Counts the pseudo-terminals opened so far (1 after start(), +1 per
    // reappear()), so a caller can tell that slavePath() changed.
    int generation() const;

    // Reading frames completely written to the line (stream and DATA?).
    qint64 framesSent() const;
    // Stream frames thrown away because nobody read the line for too long.
    qint64 framesDropped() const;
    // The bytes of each frame sent, faults included, oldest first (the most
    // recent Options::keepFrames of them).
    QList<QByteArray> sentFrames() const;
    // Every complete command received, without its terminator.
    QList<QByteArray> commandsReceived() const;
    // The bytes received from the program, exactly as they came (the most
    // recent 64 KiB), and a way to start that record afresh.
    QByteArray bytesReceived() const;
    void clearReceived();
    bool streaming() const;
    void setStreaming(bool on);
    // Snapshot of a simulated device (customer ID, zero position, ...);
    // an empty Device with address -1 when there is none at that address.
    Device device(int address) const;

    // Writes the bytes exactly as given, in one write of their own, after
    // whatever is queued: for bursts, split frames and garbage in tests.
    void sendRaw(const QByteArray& bytes);
    // Closes the pseudo-terminal: the device disappears; the program's open
    // descriptor of the slave then reads EOF / fails. Returns when done.
    void vanish();
    bool vanished() const;
    // After vanish(): opens a new pseudo-terminal (a new slavePath()) and
    // moves the link to it; the device starts over without a stream.
    bool reappear();
    // True once the device has vanished for good (no reappearance planned).
    bool finished() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Segment {
        QByteArray bytes;
        qsizetype offset = 0;
        QList<QByteArray> frames;  // frames completed when this segment is written
        bool alone = false;        // written in a write of its own
        Clock::time_point notBefore{};
    };
    struct PendingReply {
        Clock::time_point due;
        QByteArray bytes;
        bool frame = false;
    };

    void run();
    bool openPtyLocked(QString* error);
    void closePtyLocked();
    bool linkLocked(QString* error);
    void removeLinkLocked();
    void vanishLocked(Clock::time_point now);
    void wake();
    double secondsAt(Clock::time_point tp) const;

    void readCommandsLocked(Clock::time_point now);
    void logCommandBytesLocked(QByteArrayView bytes, Clock::time_point now);
    void generateFramesLocked(Clock::time_point now);
    void enqueueFrameLocked(const QByteArray& frame, Clock::time_point now, bool mayHold);
    void flushHoldLocked(Clock::time_point now);
    void flushOutputLocked(Clock::time_point now);
    void frameWrittenLocked(const QByteArray& frame, Clock::time_point now);
    qsizetype queuedBytesLocked() const;
    void pushLocked(Segment&& s);

    Options opts_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;
    std::unique_ptr<ProtocolCore> core_;

    int master_ = -1;
    int slaveKeep_ = -1;
    int wakeFd_ = -1;
    std::FILE* log_ = nullptr;
    bool ownLog_ = false;
    std::FILE* cmdLog_ = nullptr;
    bool ownCmdLog_ = false;
    QByteArray cmdLogLine_;
    QByteArray received_;
    QString slavePath_;
    QString linkedTo_;
    QString error_;
    int generation_ = 0;

    bool running_ = false;
    bool stopRequest_ = false;
    bool vanishRequest_ = false;
    bool vanished_ = false;
    bool silent_ = false;
    bool wantWrite_ = false;
    Clock::time_point t0_{};
    Clock::time_point vanishedAt_{};

    bool streamWasOn_ = false;
    Clock::time_point streamStart_{};
    qint64 streamMade_ = 0;
    QByteArray holdBytes_;
    QList<QByteArray> holdFrames_;

    std::deque<PendingReply> pending_;
    std::deque<Segment> out_;
    qsizetype outBytes_ = 0;
    QByteArray silentLine_;

    qint64 framesSent_ = 0;
    qint64 framesDropped_ = 0;
    std::deque<QByteArray> sentFrames_;
    std::deque<QByteArray> commands_;
};

}  // namespace orvexsim
