#include "recording/Recorder.h"

#include "platform/Diagnostics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include "core/SharedState.h"
#include "core/TextNum.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

namespace {

// Handle numbers other readers see in DatFileNo / TxtFileNo; 0 means closed.
constexpr std::int16_t kDataHandle = 1;
constexpr std::int16_t kTextHandle = 2;

const QString kWriteErrorLabel = QStringLiteral("WriteToFile Error ");
const QString kWriteErrorKind = QStringLiteral("WriteToFile Error");

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QString twoDigits(int v) { return textnum::format(v, QStringLiteral("00")); }

// An open append-only file. Every write goes straight to the kernel (no
// user-space buffer), so a record is safe from a crash of this process as
// soon as the write returns; closing flushes it to the disk as well.
class AppendFile {
public:
    AppendFile() = default;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile() { close(); }

    bool isOpen() const { return fd_ >= 0; }
    const QString& name() const { return name_; }

    // Opens at the end, creating the file when needed; never truncates.
    // On failure returns false and leaves the description in `error`.
    bool open(const QString& name, QString& error) {
        close();
        const int fd = openAtEnd(name, error);
        if (fd < 0) return false;
        fd_ = fd;
        name_ = name;
        return true;
    }

    // Writes all of `bytes` or nothing: a write cut short (disk full in the
    // middle of a record) is taken back, so no half record stays behind.
    // After a failed write the next one opens the file again by its name,
    // so a disk that has room again, or a file put back in place, takes
    // the records that follow.
    bool append(const QByteArray& bytes, QString& error) {
        if (fd_ >= 0 && failed_ && !reopen(error)) return false;
        if (fd_ < 0) {
            error = QStringLiteral("Bad file name or number");
            return false;
        }
        failed_ = true;  // until the whole of it is written
        const char* p = bytes.constData();
        qsizetype left = bytes.size();
        qsizetype done = 0;
        while (left > 0) {
            const ssize_t n = ::write(fd_, p + done, static_cast<size_t>(left));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? errnoText(errno) : errnoText(ENOSPC);
                if (done > 0) takeBack(done);
                return false;
            }
            done += n;
            left -= n;
        }
        failed_ = false;
        return true;
    }

    // Flushes to the disk and closes. False (with the description) when the
    // disk reported that what was written may not be there.
    bool close(QString* error = nullptr) {
        if (fd_ < 0) return true;
        bool ok = true;
        // Character devices and pipes cannot be synced (EINVAL); nothing is lost there.
        if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
            ok = false;
            if (error) *error = errnoText(errno);
        }
        if (::close(fd_) != 0 && ok && errno != EINTR) {
            ok = false;
            if (error) *error = errnoText(errno);
        }
        fd_ = -1;
        failed_ = false;
        name_.clear();
        return ok;
    }

private:
    // A link planted at the file's name is not followed, and only a regular
    // file is written: records or log lines must never land in some other
    // file or device. Non-blocking for the open only, so a FIFO at the name
    // cannot hang the program.
    static int openAtEnd(const QString& name, QString& error) {
        const QByteArray path = QFile::encodeName(name);
        int fd;
        do {
            fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = errnoText(errno);
            return fd;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            error = QStringLiteral("Not a regular file");
            ::close(fd);
            return -1;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }

    bool reopen(QString& error) {
        const int fd = openAtEnd(name_, error);
        if (fd < 0) return false;  // the old descriptor stays until the next try
        ::close(fd_);
        fd_ = fd;
        return true;
    }

    void takeBack(qsizetype written) {
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        if (end >= written) {
            // Best effort: a device or a file system that refuses keeps the piece.
            [[maybe_unused]] const int r = ::ftruncate(fd_, end - written);
        }
    }

    int fd_ = -1;
    bool failed_ = false;  // the last write did not go through
    QString name_;
};

}  // namespace

struct Recorder::Impl {
    explicit Impl(SharedState& s) : state(s), startFolder(QDir::currentPath()) {}

    SharedState& state;
    // A relative DataPath names a folder under the one the program started
    // in. Start-up makes the data folder the current one (the daily log goes
    // there by bare name), so it must not be looked up from there again.
    const QString startFolder;
    bool recording = false;
    AppendFile data;
    AppendFile text;

    // The hour of the data file and the day of the log that were opened:
    // the rotation compares the clock with these.
    QDate dataDate;
    int dataHour = -1;
    QDate textDate;

    // Failures are collected and shown when a public call has finished its
    // work: a box runs the event loop, and the receiver or the menus may call
    // in again while it is open, so the files and the state must be settled
    // first.
    struct Message {
        QString text;
        msgbox::Icon icon;
        bool writeError;
    };
    std::vector<Message> pending;

    // Records of the Batch that stands (holdDepth > 0), not yet written:
    // one after the other in `held`, each starting at its entry of
    // heldStarts. RecordNo already counts them.
    int holdDepth = 0;
    QByteArray held;
    std::vector<qsizetype> heldStarts;

    void report(const QString& text) {
        qCWarning(lcRecording).noquote() << text;
        pending.push_back({text, msgbox::Icon::Exclamation, false});
    }
    // The trail notes the first of a run of failed writes, not each reading.
    bool writeFailing = false;
    // A write can fail with every reading: one box for the kind, whatever
    // the description, and at most one a minute.
    void reportWriteError(const QString& error) {
        if (!writeFailing) qCWarning(lcRecording).noquote() << "cannot write to" << data.name() << "-" << error;
        writeFailing = true;
        pending.push_back({kWriteErrorLabel + error, msgbox::Icon::None, true});
    }
    void showPending() {
        while (!pending.empty()) {
            const Message m = pending.front();
            pending.erase(pending.begin());
            if (m.writeError) msgbox::showRepeating(kWriteErrorKind, m.text, m.icon);
            else msgbox::show(m.text, m.icon);
        }
    }
};

Recorder::Recorder(SharedState& state, QObject* parent) : QObject(parent), d(std::make_unique<Impl>(state)) {}

Recorder::~Recorder() {
    writeHeldRecords();
    // Files still open are flushed and closed by their owners; the log gets
    // no Stop- line because nobody ended the recording.
    d->state.DatFileNo = 0;
    d->state.TxtFileNo = 0;
}

bool Recorder::isRecording() const { return d->recording; }
bool Recorder::textFileOpen() const { return d->text.isOpen(); }
bool Recorder::dataFileOpen() const { return d->data.isOpen(); }
QString Recorder::dataFileName() const { return d->data.name(); }
QString Recorder::textFileName() const { return d->text.name(); }

QString Recorder::hourlyFileName(const QDateTime& t) {
    return twoDigits(t.time().hour()) + QLatin1Char('h') + twoDigits(t.date().day()) + QLatin1Char('_') +
           twoDigits(t.date().month()) + QStringLiteral(".dat");
}

QString Recorder::dailyFileName(const QDateTime& t) {
    return twoDigits(t.date().day()) + QLatin1Char('_') + twoDigits(t.date().month()) + QLatin1Char('_') +
           twoDigits(t.date().year() % 100) + QStringLiteral(".txt");
}

QString Recorder::dataFilePath(const QString& dataPath, const QString& name) {
    if (dataPath.isEmpty()) return name;  // the current folder
    if (dataPath.endsWith(QLatin1Char('/'))) return dataPath + name;
    return dataPath + QLatin1Char('/') + name;
}

namespace {
// A whole number with leading zeros to at least `digits` digits: the
// "00000" pattern for the non-negative numbers a record holds. Written out
// by hand because it runs for every reading.
void appendPadded(QByteArray& out, qint64 v, int digits) {
    char buf[24];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (int i = n; i < digits; ++i) out += '0';
    while (n > 0) out += buf[--n];
}
}  // namespace

QByteArray Recorder::buildRecord(const QByteArray& frame, const QTime& time) const {
    const SharedState& s = d->state;
    const char sep = static_cast<char>(s.FieldSep);

    QByteArray rec;
    rec.reserve(40);
    appendPadded(rec, s.RecordNo < 0 ? 0 : s.RecordNo, 5);
    rec += sep;
    appendPadded(rec, time.hour(), 2);
    rec += ':';
    appendPadded(rec, time.minute(), 2);
    rec += ':';
    appendPadded(rec, time.second(), 2);
    rec += sep;
    // The reading digits as received; the byte after them becomes the separator.
    rec += frame.left(frame.size() - 1);
    rec += sep;
    if (s.ZCorr < 0) {
        rec += '-';
        appendPadded(rec, -static_cast<qint64>(s.ZCorr), 4);
    } else {
        appendPadded(rec, s.ZCorr, 5);
    }
    rec += sep;
    const double v = textnum::leadingValue(s.PtNew.Y);
    rec += v <= s.Limit1 ? '0' : (v <= s.Limit2 ? '1' : '3');
    rec += "\r\n";
    return rec;
}

namespace {
// The hourly names hold no year: a file of the same hour and day left from
// an earlier year would be continued with this year's records. Such a
// file (and a log likewise) is first moved into a folder named by the year
// it was written in, beside it. The description of a failure, or empty.
QString moveAsideIfFromEarlierYear(const QString& name, const QDate& today) {
    const QFileInfo fi(name);
    if (!fi.exists() || !fi.isFile()) return {};
    const int year = fi.lastModified().date().year();
    if (year >= today.year()) return {};
    QDir folder(fi.absolutePath());
    const QString yearName = QString::number(year);
    if (!folder.mkpath(yearName)) return QStringLiteral("Cannot create folder ") + folder.filePath(yearName);
    folder.cd(yearName);
    QString target = folder.filePath(fi.fileName());
    // A file of that name already kept there is not replaced.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = folder.filePath(fi.completeBaseName() + QLatin1Char('-') + QString::number(n) + QLatin1Char('.') +
                                 fi.suffix());
    if (!QFile::rename(fi.filePath(), target))
        return QStringLiteral("Cannot move ") + name + QStringLiteral(" to ") + target;
    return {};
}
}  // namespace

bool Recorder::openDataFile() {
    const QDateTime now = Clock::current().now();
    d->dataDate = now.date();
    d->dataHour = now.time().hour();
    QString folder = d->state.DataPath;
    if (!folder.isEmpty() && QDir::isRelativePath(folder)) folder = QDir(d->startFolder).filePath(folder);
    const QString name = dataFilePath(folder, hourlyFileName(now));
    QString error = moveAsideIfFromEarlierYear(name, now.date());
    if (!error.isEmpty() || !d->data.open(name, error)) {
        d->state.DatFileNo = 0;
        // A recording without its data file would only fail reading after
        // reading; go back to "not recording" and say why once.
        finishRecording();
        d->report(error);
        return false;
    }
    d->state.DatFileNo = kDataHandle;
    d->writeFailing = false;
    qCInfo(lcRecording).noquote() << "data file opened:" << name;
    emit captionChanged(d->state.BaseCaption + QLatin1Char(' ') + name);
    return true;
}

void Recorder::openTextFile() {
    const QDateTime now = Clock::current().now();
    d->textDate = now.date();
    QString error = moveAsideIfFromEarlierYear(dailyFileName(now), now.date());
    if (!error.isEmpty() || !d->text.open(dailyFileName(now), error)) {
        d->state.TxtFileNo = 0;
        d->report(error);
        return;
    }
    d->state.TxtFileNo = kTextHandle;
    qCInfo(lcRecording).noquote() << "daily log opened:" << QDir::current().filePath(d->text.name());
    writeText(QStringLiteral("Start=") + now.date().toString(QStringLiteral("dd/MM/yy")) + QStringLiteral("\r\n"));
}

void Recorder::closeDataFile() {
    // What was taken before the close belongs in this file.
    writeHeldRecords();
    QString error;
    const bool ok = d->data.close(&error);
    d->state.DatFileNo = 0;
    if (!ok) d->reportWriteError(error);
}

void Recorder::closeTextFile() {
    QString error;
    const bool ok = d->text.close(&error);
    d->state.TxtFileNo = 0;
    if (!ok) d->report(error);
}

bool Recorder::writeText(const QString& lines) {
    QString error;
    if (d->text.append(lines.toUtf8(), error)) return true;
    d->report(error);
    return false;
}

void Recorder::startRecording() {
    if (d->recording) return;
    d->recording = true;
    emit recordingChanged(true);
    // RecordNo is not reset: numbering continues across recordings of a run.
    if (openDataFile()) openTextFile();
    d->showPending();
}

void Recorder::endRecording() {
    finishRecording();
    d->showPending();
}

void Recorder::finishRecording() {
    if (d->text.isOpen())
        writeText(QStringLiteral("Stop-") + Clock::current().now().time().toString(QStringLiteral("hh:mm:ss")) +
                  QStringLiteral("\r\n\r\n"));
    closeDataFile();
    closeTextFile();
    const bool was = d->recording;
    d->recording = false;
    if (was) emit recordingChanged(false);
    emit captionChanged(d->state.BaseCaption);
}

void Recorder::WriteToFile(const QByteArray& frame) {
    if (!d->data.isOpen()) return;  // not recording: nothing to write into
    QString error;
    if (frame.isEmpty()) {
        error = QStringLiteral("Subscript out of range");
    } else {
        const QDateTime now = Clock::current().now();
        // Each record goes into the file of its own hour, whatever the
        // timer's tick says.
        if (!rotateIfDue(now)) {
            d->showPending();
            return;
        }
        const QByteArray rec = buildRecord(frame, now.time());
        if (d->holdDepth > 0) {
            d->heldStarts.push_back(d->held.size());
            d->held += rec;
            ++d->state.RecordNo;
            return;
        }
        if (d->data.append(rec, error)) {
            ++d->state.RecordNo;
            return;
        }
    }
    // The record is lost alone and RecordNo stays.
    d->reportWriteError(error);
    d->showPending();
}

Recorder::Batch::Batch(Recorder* recorder) : recorder_(recorder) {
    if (recorder_) ++recorder_->d->holdDepth;
}

Recorder::Batch::~Batch() {
    if (!recorder_) return;
    Impl& d = *recorder_->d;
    if (--d.holdDepth > 0) return;
    try {
        recorder_->flushRecords();
    } catch (...) {
        // Never out of a destructor; the records that failed have been reported.
    }
}

void Recorder::flushRecords() {
    if (d->held.isEmpty()) return;
    writeHeldRecords();
    d->showPending();
}

void Recorder::writeHeldRecords() {
    if (d->held.isEmpty()) return;
    QByteArray batch;
    std::vector<qsizetype> starts;
    batch.swap(d->held);
    starts.swap(d->heldStarts);
    QString error;
    if (d->data.append(batch, error)) return;

    // Nothing of the batch stayed in the file. Write its records one at a
    // time, as without a batch: each that fails is lost alone and does not
    // take a number, so the numbers in the file stay consecutive.
    d->state.RecordNo -= static_cast<std::int32_t>(starts.size());
    if (starts.size() == 1) {
        d->reportWriteError(error);
        return;
    }
    const char sep = static_cast<char>(d->state.FieldSep);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const qsizetype from = starts[i];
        const qsizetype to = i + 1 < starts.size() ? starts[i + 1] : batch.size();
        qsizetype numberEnd = batch.indexOf(sep, from);
        if (numberEnd < from || numberEnd > to) numberEnd = from;
        QByteArray rec;
        rec.reserve(to - from + 4);
        appendPadded(rec, d->state.RecordNo < 0 ? 0 : d->state.RecordNo, 5);
        rec.append(batch.constData() + numberEnd, to - numberEnd);
        if (d->data.append(rec, error)) ++d->state.RecordNo;
        else d->reportWriteError(error);
    }
}

void Recorder::onTimerTick() {
    if (!d->recording) return;
    rotateIfDue(Clock::current().now());
    d->showPending();
}

bool Recorder::rotateIfDue(const QDateTime& now) {
    // Compared with the files that are open, not with the last tick: a
    // recording started just before the hour gets its new file at the first
    // tick (or record) after it. The date counts too, so a clock that jumped
    // a whole day still gets the right file.
    if (now.date() != d->dataDate || now.time().hour() != d->dataHour) {
        qCInfo(lcRecording).noquote() << "new hour: rotating" << d->data.name();
        closeDataFile();
        d->state.RecordNo = 1;
        if (!openDataFile()) return false;  // the recording has ended
    }
    if (now.date() != d->textDate) {
        qCInfo(lcRecording).noquote() << "new day: rotating" << d->text.name();
        closeTextFile();
        openTextFile();
    }
    return true;
}

namespace {
// Every line of the log ends in CR LF, the lines inside a comment too
// (an edit box gives them bare LFs).
QString withCrLf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}
}  // namespace

bool Recorder::writeComment(const QString& comment) {
    if (!d->text.isOpen()) return false;
    const bool ok = writeText(withCrLf(comment) + QStringLiteral("\r\n"));
    d->showPending();
    return ok;
}

bool Recorder::writeLogLine(const QString& line) {
    if (!d->text.isOpen()) return false;
    const bool ok = writeText(line + QStringLiteral("\r\n"));
    d->showPending();
    return ok;
}

void Recorder::writeTranscriptLine() {
    const QByteArray line = d->state.LastCommand.toLatin1() + "\r\n";
    d->state.LastCommand.clear();
    if (!d->recording || !d->state.FullData || !d->data.isOpen()) return;
    writeHeldRecords();  // the readings taken before the command come first
    QString error;
    if (!d->data.append(line, error)) d->reportWriteError(error);
    d->showPending();
}
