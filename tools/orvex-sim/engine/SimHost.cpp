/*
 * Plays a serial analyzer behind a pseudo-terminal, with a worker thread on the master side and
 * the client program on the slave side. Received bytes go through the protocol core; its replies
 * wait in pending_ until due, then join the stream frames in the out_ queue, which is written in
 * order. The configured faults (split or burst frames, silence, vanishing) act along this path.
 * The mutex m_ guards the state shared with callers: functions ending in "Locked" need it held,
 * and the worker releases it only while polling. Callers change state first and then call wake(),
 * so that the sleeping worker notices.
 */
#include "engine/SimHost.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace orvexsim {

namespace {

// Beyond this much unsent output nobody is reading the line; further stream
// frames are dropped instead of piling up without end.
constexpr qsizetype MaxQueuedBytes = 64 * 1024;
// One write never carries more than this.
constexpr qsizetype MaxWriteBytes = 16 * 1024;
// What bytesReceived() keeps.
constexpr qsizetype MaxReceivedBytes = 64 * 1024;

// A received command as readable text: control bytes and bytes above 126
// shown escaped, so the log says exactly what came over the line.
QByteArray escaped(QByteArrayView bytes) {
    QByteArray out;
    for (char ch : bytes) {
        // Unsigned, so a byte such as 200 becomes \xC8 rather than a negative number where char is
        // signed. The backslash is doubled below to keep typed text "\r" apart from a real CR.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else if (c < 32 || c > 126) out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        else out += ch;
    }
    return out;
}

// Reads errno at the moment of the call, so it must come before any cleanup call, such as close(),
// that could overwrite it.
QString errnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

// termios takes speed constants, not plain numbers. A rate missing from the table, say 14400,
// silently becomes B115200.
speed_t speedFor(int baud) {
    struct Pair {
        int baud;
        speed_t speed;
    };
    static const Pair table[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                                 {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                                 {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& p : table)
        if (p.baud == baud) return p.speed;
    return B115200;
}

}  // namespace

SimHost::SimHost(Options opts) : opts_(std::move(opts)) {}

// The worker uses this object, and destroying a std::thread that is still joinable would terminate
// the program, so it is joined first.
SimHost::~SimHost() { stop(); }

// Counts from start(). A reappearance leaves t0_ alone, so protocol and log times run on across
// it.
double SimHost::secondsAt(Clock::time_point tp) const { return std::chrono::duration<double>(tp - t0_).count(); }

bool SimHost::start() {
    std::unique_lock lock(m_);
    if (running_) {
        error_ = QStringLiteral("already running");
        return false;
    }
    // Samples already present in the options take precedence, and the file is then not opened.
    if (opts_.profile.kind == ProfileKind::Replay && opts_.profile.replay.isEmpty()) {
        if (!loadReplayFile(opts_.profile.file, opts_.profile.replay, &error_)) return false;
    }
    // Each start gets a new core, so the frame count, stream state and device settings begin
    // afresh.
    core_ = std::make_unique<ProtocolCore>(opts_);
    if (!openPtyLocked(&error_)) return false;
    if (!opts_.link.isEmpty() && !linkLocked(&error_)) {
        closePtyLocked();
        return false;
    }
    if (!opts_.logPath.isEmpty()) {
        if (opts_.logPath == "-") {
            log_ = stderr;
            // stderr is borrowed: the flag keeps stop() from closing it.
            ownLog_ = false;
        } else {
            log_ = std::fopen(QFile::encodeName(opts_.logPath).constData(), "a");
            if (!log_) {
                error_ = QStringLiteral("cannot open log file %1: %2")
                             .arg(opts_.logPath, QString::fromLocal8Bit(std::strerror(errno)));
                removeLinkLocked();
                closePtyLocked();
                return false;
            }
            ownLog_ = true;
            // Line buffering lets someone following the log see each line as soon as it is
            // complete.
            std::setvbuf(log_, nullptr, _IOLBF, 0);
        }
    }
    if (!opts_.commandLogPath.isEmpty()) {
        if (opts_.commandLogPath == "-") {
            cmdLog_ = stderr;
            ownCmdLog_ = false;
        } else {
            cmdLog_ = std::fopen(QFile::encodeName(opts_.commandLogPath).constData(), "a");
            if (!cmdLog_) {
                error_ = QStringLiteral("cannot open command log %1: %2")
                             .arg(opts_.commandLogPath, QString::fromLocal8Bit(std::strerror(errno)));
                // running_ is still false here, so a later stop() would return early and not close
                // this log.
                if (log_ && ownLog_) std::fclose(log_);
                log_ = nullptr;
                removeLinkLocked();
                closePtyLocked();
                return false;
            }
            ownCmdLog_ = true;
            std::setvbuf(cmdLog_, nullptr, _IOLBF, 0);
        }
    }
    // The counter adds up, so several wake() calls before the worker looks cost it one turn only.
    // Non-blocking, so neither side can get stuck on it.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        error_ = errnoText("eventfd");
        removeLinkLocked();
        closePtyLocked();
        return false;
    }
    t0_ = Clock::now();
    stopRequest_ = vanishRequest_ = vanished_ = silent_ = false;
    // Taking over the core's state means a stream that is on from the start shows no off-to-on
    // change; its time base is therefore set here, equal to t0_.
    streamWasOn_ = core_->streaming();
    streamStart_ = t0_;
    streamMade_ = 0;
    running_ = true;
    // The lock is still held, so the worker's first turn waits until start() has returned.
    thread_ = std::thread([this] { run(); });
    return true;
}

// The order matters: set the request, wake the worker, join it, and only then close the
// descriptors and logs it uses. A repeated call finds neither a running state nor a thread and
// returns.
void SimHost::stop() {
    {
        std::lock_guard lock(m_);
        if (!running_ && !thread_.joinable()) return;
        stopRequest_ = true;
    }
    wake();
    // Joined without holding m_, because the worker must take the lock again after polling before
    // it can see the request.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(m_);
    running_ = false;
    removeLinkLocked();
    closePtyLocked();
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
    if (log_ && ownLog_) std::fclose(log_);
    log_ = nullptr;
    // Bytes of a command that was never terminated would otherwise be missing from the log.
    if (cmdLog_ && !cmdLogLine_.isEmpty())
        std::fprintf(cmdLog_, "%s (no terminator yet)\n", escaped(cmdLogLine_).constData());
    cmdLogLine_.clear();
    if (cmdLog_ && ownCmdLog_) std::fclose(cmdLog_);
    cmdLog_ = nullptr;
    // Releases a caller still waiting in vanish(), whose condition also accepts a stopped host.
    cv_.notify_all();
}

bool SimHost::isRunning() const {
    std::lock_guard lock(m_);
    return running_;
}

QString SimHost::errorString() const {
    std::lock_guard lock(m_);
    return error_;
}

QString SimHost::slavePath() const {
    std::lock_guard lock(m_);
    return slavePath_;
}

int SimHost::generation() const {
    std::lock_guard lock(m_);
    return generation_;
}

qint64 SimHost::framesSent() const {
    std::lock_guard lock(m_);
    return framesSent_;
}

qint64 SimHost::framesDropped() const {
    std::lock_guard lock(m_);
    return framesDropped_;
}

QList<QByteArray> SimHost::sentFrames() const {
    std::lock_guard lock(m_);
    return QList<QByteArray>(sentFrames_.begin(), sentFrames_.end());
}

QList<QByteArray> SimHost::commandsReceived() const {
    std::lock_guard lock(m_);
    return QList<QByteArray>(commands_.begin(), commands_.end());
}

QByteArray SimHost::bytesReceived() const {
    std::lock_guard lock(m_);
    return received_;
}

void SimHost::clearReceived() {
    std::lock_guard lock(m_);
    received_.clear();
}

bool SimHost::streaming() const {
    std::lock_guard lock(m_);
    // There is no core before the first start; after stop() the last one stays and can still be
    // queried.
    return core_ && core_->streaming();
}

// Has no effect before the first start(). The wake lets a newly started stream send its first
// frame at once instead of when the current poll times out.
void SimHost::setStreaming(bool on) {
    {
        std::lock_guard lock(m_);
        if (core_) core_->setStreaming(on);
    }
    wake();
}

// Returns a copy, since a pointer into the core would be used after the lock is gone. An unknown
// address gives a device with address -1.
Device SimHost::device(int address) const {
    std::lock_guard lock(m_);
    if (core_)
        if (const Device* d = core_->device(address)) return *d;
    Device none;
    none.address = -1;
    return none;
}

// Skips the reply delay and the frame faults. The bytes get a write of their own and, as the
// segment lists no frames, do not count in framesSent(). Nothing is sent while stopped or
// vanished.
void SimHost::sendRaw(const QByteArray& bytes) {
    {
        std::lock_guard lock(m_);
        if (!running_ || master_ < 0 || bytes.isEmpty()) return;
        Segment s;
        s.bytes = bytes;
        s.alone = true;
        s.notBefore = Clock::now();
        pushLocked(std::move(s));
    }
    wake();
}

// With the worker running, the closing is left to it, so the descriptor is not closed under its
// poll. The caller blocks until that is done or the host has stopped.
void SimHost::vanish() {
    std::unique_lock lock(m_);
    if (!running_) {
        closePtyLocked();
        vanished_ = true;
        return;
    }
    vanishRequest_ = true;
    lock.unlock();
    wake();
    lock.lock();
    cv_.wait(lock, [this] { return !vanishRequest_ || !running_; });
}

bool SimHost::vanished() const {
    std::lock_guard lock(m_);
    return vanished_;
}

// True only when no timed return is configured; a call to reappear() can still bring the device
// back.
bool SimHost::finished() const {
    std::lock_guard lock(m_);
    return vanished_ && opts_.faults.reappearAfter < 0;
}

bool SimHost::reappear() {
    {
        std::lock_guard lock(m_);
        if (!running_ || !vanished_) return false;
        // The new terminal may have another path, so callers should read slavePath() again; a
        // configured link is pointed at it.
        if (!openPtyLocked(&error_)) return false;
        if (!opts_.link.isEmpty() && !linkLocked(&error_)) {
            closePtyLocked();
            return false;
        }
        vanished_ = false;
        // The stream goes back to its start setting, whatever the client had commanded before.
        core_->setStreaming(opts_.streamAtStart);
        streamWasOn_ = core_->streaming();
        streamStart_ = Clock::now();
        streamMade_ = 0;
    }
    // While vanished the worker polls only the wake descriptor, so it needs this to begin watching
    // the new master.
    wake();
    return true;
}

void SimHost::wake() {
    // Holding the lock keeps stop() from closing the descriptor between the check and the write.
    std::lock_guard lock(m_);
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

bool SimHost::openPtyLocked(QString* error) {
    const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0) {
        *error = errnoText("posix_openpt");
        return false;
    }
    char name[128] = {};
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
        *error = errnoText("pseudo-terminal setup");
        ::close(m);
        return false;
    }
    // The host keeps its own slave descriptor open. Without it, a client closing the port would
    // leave the master reporting a hang-up, and reads on it would fail until the next open.
    const int s = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (s < 0) {
        *error = errnoText("open slave");
        ::close(m);
        return false;
    }
    // Raw both ways: no echo of the commands, no CR/LF translation of the
    // frames (the marker byte must arrive as sent).
    termios tio{};
    if (::tcgetattr(s, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, speedFor(opts_.baud));
        ::tcsetattr(s, TCSANOW, &tio);
    }
    ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
    // The members change only after every step that can fail has succeeded.
    master_ = m;
    slaveKeep_ = s;
    slavePath_ = QString::fromLocal8Bit(name);
    // The first terminal has generation 1, and run() lets the timed vanishing act only on that
    // one.
    ++generation_;
    return true;
}

// Unsent output is discarded with the terminal and is not added to framesDropped_. Descriptors are
// reset to -1, so calling this twice does no harm.
void SimHost::closePtyLocked() {
    if (master_ >= 0) ::close(master_);
    if (slaveKeep_ >= 0) ::close(slaveKeep_);
    master_ = slaveKeep_ = -1;
    out_.clear();
    outBytes_ = 0;
    pending_.clear();
    holdBytes_.clear();
    holdFrames_.clear();
    wantWrite_ = false;
}

bool SimHost::linkLocked(QString* error) {
    const QByteArray link = QFile::encodeName(opts_.link);
    struct stat st {};
    // lstat looks at the link itself, so a stale link whose target is gone is still found and
    // replaced. Anything other than a symbolic link is left in place.
    if (::lstat(link.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a symbolic link; not replacing it").arg(opts_.link);
            return false;
        }
        if (::unlink(link.constData()) != 0) {
            *error = errnoText("cannot remove the old link");
            return false;
        }
    }
    if (::symlink(QFile::encodeName(slavePath_).constData(), link.constData()) != 0) {
        *error =
            QStringLiteral("cannot make link %1: %2").arg(opts_.link, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    linkedTo_ = slavePath_;
    return true;
}

void SimHost::removeLinkLocked() {
    if (opts_.link.isEmpty() || linkedTo_.isEmpty()) return;
    // Only our own link: someone may have pointed it elsewhere meanwhile.
    const QByteArray link = QFile::encodeName(opts_.link);
    char target[4096];
    // readlink adds no terminating zero, so the length n is passed on explicitly.
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n > 0 && QString::fromLocal8Bit(target, n) == linkedTo_) ::unlink(link.constData());
    linkedTo_.clear();
}

void SimHost::vanishLocked(Clock::time_point now) {
    // A pulled-out adapter takes its device name with it.
    removeLinkLocked();
    closePtyLocked();
    vanished_ = true;
    vanishedAt_ = now;
}

qsizetype SimHost::queuedBytesLocked() const { return outBytes_ + holdBytes_.size(); }

void SimHost::pushLocked(Segment&& s) {
    // outBytes_ counts only what is still unsent; flushOutputLocked() subtracts each write from
    // it.
    outBytes_ += s.bytes.size() - s.offset;
    out_.push_back(std::move(s));
}

// Called once the last byte of a frame has been accepted by write(), so a partly written frame is
// neither counted nor logged.
void SimHost::frameWrittenLocked(const QByteArray& frame, Clock::time_point now) {
    ++framesSent_;
    if (opts_.keepFrames > 0) {
        sentFrames_.push_back(frame);
        while (sentFrames_.size() > static_cast<size_t>(opts_.keepFrames)) sentFrames_.pop_front();
    }
    if (log_) {
        // A copy, because blanking control bytes for the log must not alter the frame as sent.
        QByteArray shown = frame;
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 32) c = ' ';
        std::fprintf(log_, "%.3f %s\n", secondsAt(now), shown.trimmed().constData());
    }
}

// Drains the non-blocking master until a read yields nothing, so one turn handles everything that
// has arrived.
void SimHost::readCommandsLocked(Clock::time_point now) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        const QByteArrayView bytes(buf, n);
        received_ += bytes;
        if (received_.size() > MaxReceivedBytes) received_.remove(0, received_.size() - MaxReceivedBytes);
        // Comes before the silence check, so commands to a mute device are logged too.
        if (cmdLog_) logCommandBytesLocked(bytes, now);
        if (silent_) {
            // A mute device still lets tests see what was sent to it.
            for (char c : bytes) {
                if (c == '\r' || c == '\n') {
                    // With CR LF, the CR stores the command and the LF finds an empty line, which
                    // adds nothing. Bytes beyond MaxLineLength are dropped until the next
                    // terminator.
                    if (!silentLine_.isEmpty()) commands_.push_back(silentLine_);
                    silentLine_.clear();
                } else if (silentLine_.size() < ProtocolCore::MaxLineLength) {
                    silentLine_ += c;
                }
            }
            continue;
        }
        const auto result = core_->feed(bytes, secondsAt(now));
        for (const auto& c : result.commands) commands_.push_back(c);
        // A delay of 0 means at once, while -1 takes the line's usual delay. If one read brings
        // two replies with delays of 300 and 50 ms, the sort below puts the second first; replies
        // due together keep the order of their commands.
        for (const auto& r : result.replies)
            pending_.push_back(
                {now + std::chrono::milliseconds(r.delayMs >= 0 ? r.delayMs : opts_.replyDelayMs), r.bytes, r.frame});
    }
    // A late answer may be due after one that came in later.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const PendingReply& a, const PendingReply& b) { return a.due < b.due; });
    while (commands_.size() > static_cast<size_t>(std::max(opts_.keepCommands, 1))) commands_.pop_front();
}

// One line per command: the local time, the seconds since start and the
// bytes up to and including their terminator (CR or LF), exactly as received.
void SimHost::logCommandBytesLocked(QByteArrayView bytes, Clock::time_point now) {
    for (char c : bytes) {
        cmdLogLine_ += c;
        // "A" followed by CR LF gives two log lines, "A\r" and "\n", since either byte ends a
        // line. An unterminated run is logged in pieces of MaxLineLength.
        if (c != '\r' && c != '\n' && cmdLogLine_.size() < ProtocolCore::MaxLineLength) continue;
        const QByteArray clock = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1();
        std::fprintf(cmdLog_, "%s %9.3f %s\n", clock.constData(), secondsAt(now), escaped(cmdLogLine_).constData());
        cmdLogLine_.clear();
    }
}

// mayHold is false for a reading frame that answers a command, so it is not kept back to fill a
// burst.
void SimHost::enqueueFrameLocked(const QByteArray& frame, Clock::time_point now, bool mayHold) {
    // Held burst frames count towards the limit as well. The dropped frame has already been taken
    // from the core, so the stream goes on with the next one.
    if (queuedBytesLocked() > MaxQueuedBytes) {
        ++framesDropped_;
        return;
    }
    if (mayHold && opts_.faults.burst > 1) {
        holdBytes_ += frame;
        holdFrames_ << frame;
        // With burst = 3, two frames wait here and the third sends all three in one write.
        if (holdFrames_.size() >= opts_.faults.burst) flushHoldLocked(now);
        return;
    }
    // With splitAt = 20, a 73-byte frame goes out as 20 bytes now and 53 after the gap; a frame of
    // 20 bytes or fewer stays whole.
    if (opts_.faults.split && frame.size() > opts_.faults.splitAt) {
        Segment head;
        head.bytes = frame.first(opts_.faults.splitAt);
        head.alone = true;
        head.notBefore = now;
        Segment tail;
        tail.bytes = frame.sliced(opts_.faults.splitAt);
        // Only the tail carries the frame, so it is counted once, when complete.
        tail.frames << frame;
        tail.alone = true;
        tail.notBefore = now + std::chrono::milliseconds(opts_.faults.splitGapMs);
        pushLocked(std::move(head));
        pushLocked(std::move(tail));
        return;
    }
    Segment s;
    s.bytes = frame;
    s.frames << frame;
    s.notBefore = now;
    pushLocked(std::move(s));
}

// Also called when the stream ends, so an incomplete burst is still sent.
void SimHost::flushHoldLocked(Clock::time_point now) {
    if (holdFrames_.isEmpty()) return;
    Segment s;
    s.bytes = holdBytes_;
    s.frames = holdFrames_;
    s.alone = true;
    s.notBefore = now;
    pushLocked(std::move(s));
    holdBytes_.clear();
    holdFrames_.clear();
}

void SimHost::generateFramesLocked(Clock::time_point now) {
    // A silent device counts as not streaming, although the core's own flag stays on.
    const bool on = core_->streaming() && !silent_;
    if (on && !streamWasOn_) {
        streamStart_ = now;
        streamMade_ = 0;
    }
    if (!on && streamWasOn_) flushHoldLocked(now);
    streamWasOn_ = on;
    if (!on) return;

    // Frames due since the stream started, the first one at once. Counting
    // from the start instead of from the last frame keeps the average rate
    // exact whatever the timer's resolution: a late wake-up sends the frames
    // it missed in one go.
    const double rate = opts_.effectiveRate();
    const double elapsed = std::chrono::duration<double>(now - streamStart_).count();
    // At 10 frames per second and 0.25 s elapsed this gives floor(2.5) + 1 = 3: the frames for 0,
    // 0.1 and 0.2 s.
    const qint64 due = static_cast<qint64>(std::floor(elapsed * rate)) + 1;
    while (streamMade_ < due) {
        // Readings follow the scheduled time, not the wake-up time, so frames sent late still
        // carry evenly spaced values.
        const double tNominal = secondsAt(streamStart_) + static_cast<double>(streamMade_) / rate;
        const QByteArray f = core_->nextFrame(tNominal);
        if (f.isEmpty()) break;
        ++streamMade_;
        enqueueFrameLocked(f, now, true);
    }
    if (!core_->streaming()) {
        // The frame limit was reached.
        flushHoldLocked(now);
        streamWasOn_ = false;
    }
}

void SimHost::flushOutputLocked(Clock::time_point now) {
    wantWrite_ = false;
    while (!out_.empty() && master_ >= 0) {
        // Strictly first in, first out: a split tail waiting for its gap holds back everything
        // behind it, so nothing lands in the middle of a frame.
        if (out_.front().notBefore > now) return;
        QByteArray buf;
        size_t segs = 0;
        if (out_.front().alone) {
            // The offset skips what an earlier partial write already delivered.
            buf = out_.front().bytes.sliced(out_.front().offset);
            segs = 1;
        } else {
            // Plain frames due together go out in one write.
            for (const auto& s : out_) {
                if (s.alone || s.notBefore > now || buf.size() >= MaxWriteBytes) break;
                buf += QByteArrayView(s.bytes).sliced(s.offset);
                ++segs;
            }
        }
        const ssize_t n = ::write(master_, buf.constData(), static_cast<size_t>(buf.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            wantWrite_ = (errno == EAGAIN || errno == EWOULDBLOCK);
            return;
        }
        // If three 10-byte segments were joined and 15 bytes were taken, the first is removed and
        // its frames are counted, while the second stays in front with offset 5.
        qsizetype left = n;
        outBytes_ -= n;
        while (segs > 0 && !out_.empty()) {
            Segment& s = out_.front();
            const qsizetype rest = s.bytes.size() - s.offset;
            if (left < rest) {
                s.offset += left;
                wantWrite_ = true;  // the line is full: wait until it takes more
                return;
            }
            left -= rest;
            for (const auto& f : s.frames) frameWrittenLocked(f, now);
            out_.pop_front();
            --segs;
        }
    }
}

// Each turn applies requests and timed faults, moves data, then sleeps until the earliest
// deadline, a wake-up or activity on the terminal.
void SimHost::run() {
    std::unique_lock lock(m_);
    while (!stopRequest_) {
        auto now = Clock::now();

        if (vanishRequest_) {
            vanishLocked(now);
            vanishRequest_ = false;
            cv_.notify_all();
        }
        const auto& f = opts_.faults;
        if (f.vanishAfter >= 0 && !vanished_ && generation_ == 1 &&
            now >= t0_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(f.vanishAfter)))
            vanishLocked(now);
        if (vanished_ && f.reappearAfter >= 0 && f.vanishAfter >= 0 &&
            now >= vanishedAt_ +
                       std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(f.reappearAfter))) {
            // Timed reappearance: same steps as reappear(), already locked.
            if (openPtyLocked(&error_) && (opts_.link.isEmpty() || linkLocked(&error_))) {
                vanished_ = false;
                core_->setStreaming(opts_.streamAtStart);
                // Reported as off, so that generateFramesLocked() sees the stream start and resets
                // its time base.
                streamWasOn_ = false;
            } else {
                // Closes a terminal whose link could not be made; the next attempt comes after
                // another reappearAfter.
                closePtyLocked();
                vanishedAt_ = now;  // try again a little later
            }
        }
        if (!silent_ && f.silenceAfter >= 0 &&
            now >= t0_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(f.silenceAfter))) {
            // Lasts until the next start(). Waiting replies and held frames are lost, but segments
            // already in out_ still go out.
            silent_ = true;
            pending_.clear();
            holdBytes_.clear();
            holdFrames_.clear();
        }

        // The longest sleep; the deadlines below can only shorten it.
        Clock::time_point next = now + std::chrono::milliseconds(500);
        if (master_ >= 0) {
            readCommandsLocked(now);
            generateFramesLocked(now);
            // The queue is sorted by due time, so the loop can stop at the first reply that is not
            // due.
            while (!pending_.empty() && pending_.front().due <= now) {
                const PendingReply r = pending_.front();
                pending_.pop_front();
                if (r.frame) {
                    enqueueFrameLocked(r.bytes, now, false);
                } else {
                    // Query answers bypass the queue limit and are not dropped. Each gets its own
                    // write and is not counted as a frame.
                    Segment s;
                    s.bytes = r.bytes;
                    s.alone = true;
                    s.notBefore = now;
                    pushLocked(std::move(s));
                }
            }
            flushOutputLocked(now);

            if (streamWasOn_) {
                const double rate = opts_.effectiveRate();
                // With 3 frames made at 10 per second, the next is due 0.3 s after the stream's
                // start.
                next = std::min(next, streamStart_ + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(streamMade_ / rate)));
            }
            if (!pending_.empty()) next = std::min(next, pending_.front().due);
            // When the line is full, POLLOUT does the waking. The front segment's time has already
            // passed then and would turn the wait into a busy loop.
            if (!out_.empty() && !wantWrite_) next = std::min(next, out_.front().notBefore);
        }
        auto timedAt = [&](double s) {
            return t0_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
        };
        if (f.silenceAfter >= 0 && !silent_) next = std::min(next, timedAt(f.silenceAfter));
        if (f.vanishAfter >= 0 && !vanished_ && generation_ == 1) next = std::min(next, timedAt(f.vanishAfter));
        if (vanished_ && f.reappearAfter >= 0)
            next = std::min(next, vanishedAt_ + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(f.reappearAfter)));

        pollfd fds[2];
        nfds_t nfds = 0;
        fds[nfds++] = {wakeFd_, POLLIN, 0};
        if (master_ >= 0) fds[nfds++] = {master_, static_cast<short>(POLLIN | (wantWrite_ ? POLLOUT : 0)), 0};
        // A deadline may pass while the turn is still working, and ppoll rejects a negative
        // timeout.
        const auto wait = std::max(next - Clock::now(), Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};

        // Callers can change the state during the poll, so the next turn checks everything again.
        lock.unlock();
        ::ppoll(fds, nfds, &ts, nullptr);
        lock.lock();
        // Reading resets the counter; otherwise every later poll would return at once. The
        // terminal's own events need no check, as each turn tries its reads and writes without
        // blocking.
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &v, sizeof v);
        }
    }
    cv_.notify_all();
}

}  // namespace orvexsim
