#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

// An ordered queue of records on disk that survives the program: what is
// appended reaches the kernel before append() returns (a killed program
// loses nothing appended), and what is taken stays on disk until it is
// released. Records are lines (no '\n' inside) in segment files of a few
// megabytes; when the whole queue would grow beyond its bound, the oldest
// segment is dropped and its records counted.
//
// One thread owns a queue: appending, taking and releasing all happen there.
class DiskQueue {
public:
    struct Pos {
        std::uint64_t seg = 0;
        std::int64_t off = 0;
    };

    DiskQueue() = default;
    ~DiskQueue();
    DiskQueue(const DiskQueue&) = delete;
    DiskQueue& operator=(const DiskQueue&) = delete;

    // Opens (or creates) the queue in `folder`, bounded by `maxBytes`.
    // False with the reason in `error` when the folder cannot be used.
    bool open(const QString& folder, std::int64_t maxBytes, QString* error = nullptr);
    void close();
    bool isOpen() const { return !folder_.isEmpty(); }

    // Appends records, each a line ending in '\n', in one write. False when
    // the disk refused them.
    bool append(const QByteArray& lines, int count);

    // The next record not yet taken (without its '\n'), its number and
    // where it ends. False when everything appended has been taken.
    bool take(QByteArray& record, std::uint64_t& id, Pos& end);
    // Everything before `end` (up to record id) has been delivered.
    void release(std::uint64_t id, const Pos& end);
    // Takes again from the oldest record not released (after a lost link).
    void rewind();
    // Where the next take() starts; handing it to putBack() undoes the
    // takes since (a message the link could not take yet).
    Pos takePos() const { return send_; }
    std::uint64_t takeId() const { return sendId_; }
    void putBack(std::uint64_t id, const Pos& at);

    std::uint64_t waiting() const { return tailId_ - headId_; }
    std::uint64_t untaken() const { return tailId_ - sendId_; }
    std::uint64_t headId() const { return headId_; }
    std::uint64_t dropped() const { return dropped_; }
    std::int64_t bytesOnDisk() const { return bytes_; }

    // A number kept with the queue's state (the publisher's next reading
    // number), saved with it.
    void setMeta(std::uint64_t v) { meta_ = v; }
    std::uint64_t meta() const { return meta_; }
    // The last record in the newest segment that starts with `kind`, as
    // found when the queue was opened.
    QByteArray lastRecordAtOpen(char kind) const;

    // Saves the head, the dropped count and the meta number (atomically:
    // a new file renamed over the old). Cheap enough to call a few times a
    // second; append() and release() never wait for it.
    void saveState();
    bool stateChanged() const { return changed_; }

private:
    QString segPath(std::uint64_t seg) const;
    void dropOldest();
    bool openTail(std::uint64_t seg);
    void resetReader();
    std::uint64_t countLines(std::uint64_t seg, std::int64_t from) const;

    QString folder_;
    std::int64_t maxBytes_ = 0;
    std::int64_t segMax_ = 0;
    std::deque<std::uint64_t> segs_;  // segment numbers, oldest first
    std::deque<std::int64_t> sizes_;  // their sizes
    std::int64_t bytes_ = 0;
    std::unique_ptr<QFile> tail_;
    Pos head_;
    std::uint64_t headId_ = 0, sendId_ = 0, tailId_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t meta_ = 0;
    bool changed_ = false;
    std::map<char, QByteArray> lastAtOpen_;

    // The reader: the segment and offset of the next record to take, with
    // a buffer of what has been read from there.
    std::unique_ptr<QFile> reader_;
    Pos send_;
    QByteArray buf_;
    qsizetype bufPos_ = 0;
    std::int64_t bufStart_ = 0;  // file offset of buf_[0]
};
