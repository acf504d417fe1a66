#include "network/DiskQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace {
constexpr std::int64_t kReadChunk = 256 * 1024;
const QString kState = QStringLiteral("state");
}  // namespace

DiskQueue::~DiskQueue() { close(); }

QString DiskQueue::segPath(std::uint64_t seg) const {
    return folder_ + QStringLiteral("/%1.seg").arg(seg, 12, 10, QLatin1Char('0'));
}

std::uint64_t DiskQueue::countLines(std::uint64_t seg, std::int64_t from) const {
    QFile f(segPath(seg));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    f.seek(from);
    std::uint64_t n = 0;
    for (;;) {
        const QByteArray chunk = f.read(kReadChunk);
        if (chunk.isEmpty()) break;
        n += std::uint64_t(chunk.count('\n'));
    }
    return n;
}

bool DiskQueue::open(const QString& folder, std::int64_t maxBytes, QString* error) {
    close();
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("cannot create the queue folder %1").arg(folder);
        return false;
    }
    folder_ = folder;
    maxBytes_ = std::max<std::int64_t>(maxBytes, 64 * 1024);
    // Dropping works a segment at a time: keep segments small next to the
    // bound, so what is dropped is a small part of what is kept.
    segMax_ = std::clamp<std::int64_t>(maxBytes_ / 16, 16 * 1024, 8 * 1024 * 1024);

    // The saved state: head segment and offset, dropped count, meta.
    QFile st(folder_ + QLatin1Char('/') + kState);
    if (st.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> f = st.readAll().simplified().split(' ');
        if (f.size() >= 4) {
            head_.seg = f[0].toULongLong();
            head_.off = f[1].toLongLong();
            dropped_ = f[2].toULongLong();
            meta_ = f[3].toULongLong();
        }
    }
    QDir dir(folder_);
    const QStringList names = dir.entryList({QStringLiteral("*.seg")}, QDir::Files, QDir::Name);
    for (const QString& n : names) {
        bool ok = false;
        const std::uint64_t seg = n.left(n.size() - 4).toULongLong(&ok);
        if (!ok) continue;
        if (seg < head_.seg) {
            // Delivered before the program ended; its removal was cut short.
            QFile::remove(segPath(seg));
            continue;
        }
        segs_.push_back(seg);
    }
    if (segs_.empty() || segs_.front() != head_.seg) head_.off = 0;
    if (!segs_.empty() && head_.seg < segs_.front()) head_.seg = segs_.front();

    // A record cut short by a kill in the middle of its write is the only
    // thing that can end the newest segment without a line end; drop it.
    if (!segs_.empty()) {
        QFile t(segPath(segs_.back()));
        if (t.open(QIODevice::ReadWrite)) {
            const QByteArray all = t.readAll();
            const qsizetype lastEnd = all.lastIndexOf('\n') + 1;
            if (lastEnd < all.size()) t.resize(lastEnd);
            const QList<QByteArray> lines = all.left(lastEnd).split('\n');
            for (const QByteArray& l : lines)
                if (!l.isEmpty()) lastAtOpen_[l[0]] = l;
        }
    }
    headId_ = 0;
    std::uint64_t count = 0;
    for (const std::uint64_t seg : segs_) {
        const std::int64_t size = QFileInfo(segPath(seg)).size();
        sizes_.push_back(size);
        bytes_ += size;
        count += countLines(seg, seg == head_.seg ? head_.off : 0);
    }
    tailId_ = headId_ + count;
    sendId_ = headId_;
    const bool ok = openTail(segs_.empty() ? std::max<std::uint64_t>(head_.seg, 1) : segs_.back());
    resetReader();
    if (!ok && error) *error = QStringLiteral("cannot write the queue in %1").arg(folder);
    return ok;
}

bool DiskQueue::openTail(std::uint64_t seg) {
    auto f = std::make_unique<QFile>(segPath(seg));
    // Unbuffered: every append is one write(2), in the kernel when it returns.
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return false;
    if (segs_.empty() || segs_.back() != seg) {
        segs_.push_back(seg);
        sizes_.push_back(0);
        if (segs_.size() == 1) head_ = {seg, 0};
    }
    tail_ = std::move(f);
    return true;
}

void DiskQueue::close() {
    if (folder_.isEmpty()) return;
    saveState();
    tail_.reset();
    reader_.reset();
    folder_.clear();
    segs_.clear();
    sizes_.clear();
    bytes_ = 0;
    head_ = {};
    headId_ = sendId_ = tailId_ = 0;
    dropped_ = 0;
    meta_ = 0;
    lastAtOpen_.clear();
}

bool DiskQueue::append(const QByteArray& lines, int count) {
    if (!tail_ || lines.isEmpty()) return false;
    // A large delivery (the worker was held up while readings came in) is
    // cut at line ends into segment-sized writes: dropping works a segment
    // at a time, so one segment holding the whole delivery would keep the
    // queue above its bound with nothing it could drop.
    qsizetype from = 0;
    while (from < lines.size()) {
        qsizetype to = lines.size();
        const qsizetype room = segMax_ - sizes_.back();
        if (to - from > room) {
            to = room > 0 ? lines.lastIndexOf('\n', from + room - 1) + 1 : 0;
            if (to <= from && sizes_.back() > 0) {
                if (!openTail(segs_.back() + 1)) return false;
                continue;
            }
            // A record longer than a whole segment goes in on its own.
            if (to <= from) to = lines.indexOf('\n', from) + 1;
            if (to <= from) to = lines.size();
        }
        const qsizetype n = to - from;
        if (tail_->write(lines.constData() + from, n) != n) return false;
        sizes_.back() += n;
        bytes_ += n;
        tailId_ += to == lines.size() && from == 0
                       ? std::uint64_t(count)
                       : std::uint64_t(std::count(lines.constData() + from, lines.constData() + to, '\n'));
        from = to;
        changed_ = true;
        while (bytes_ > maxBytes_ && segs_.size() > 1) dropOldest();
    }
    return true;
}

void DiskQueue::dropOldest() {
    const std::uint64_t seg = segs_.front();
    const std::uint64_t lost = countLines(seg, head_.seg == seg ? head_.off : 0);
    dropped_ += lost;
    headId_ += lost;
    bytes_ -= sizes_.front();
    segs_.pop_front();
    sizes_.pop_front();
    if (reader_ && send_.seg == seg) reader_.reset();
    QFile::remove(segPath(seg));
    head_ = {segs_.front(), 0};
    if (sendId_ < headId_) {
        sendId_ = headId_;
        send_ = head_;
        resetReader();
    }
    changed_ = true;
    saveState();
}

void DiskQueue::resetReader() {
    reader_.reset();
    send_ = head_;
    buf_.clear();
    bufPos_ = 0;
    bufStart_ = head_.off;
}

void DiskQueue::rewind() {
    sendId_ = headId_;
    resetReader();
}

void DiskQueue::putBack(std::uint64_t id, const Pos& at) {
    if (id < headId_) return rewind();
    sendId_ = id;
    reader_.reset();
    send_ = at;
    buf_.clear();
    bufPos_ = 0;
    bufStart_ = at.off;
}

bool DiskQueue::take(QByteArray& record, std::uint64_t& id, Pos& end) {
    if (sendId_ >= tailId_) return false;
    for (;;) {
        const qsizetype nl = buf_.indexOf('\n', bufPos_);
        if (nl >= 0) {
            record = buf_.mid(bufPos_, nl - bufPos_);
            bufPos_ = nl + 1;
            send_.off = bufStart_ + bufPos_;
            id = sendId_++;
            end = send_;
            return true;
        }
        // Need more: the rest of this segment, or the next one.
        if (!reader_) {
            reader_ = std::make_unique<QFile>(segPath(send_.seg));
            if (!reader_->open(QIODevice::ReadOnly)) {
                reader_.reset();
                return false;
            }
        }
        const std::int64_t readFrom = bufStart_ + buf_.size();
        reader_->seek(readFrom);
        const QByteArray more = reader_->read(kReadChunk);
        if (!more.isEmpty()) {
            buf_ = buf_.mid(bufPos_) + more;
            bufStart_ += bufPos_;
            bufPos_ = 0;
            continue;
        }
        // This segment is read to its end: go on with the next one.
        const auto it = std::upper_bound(segs_.begin(), segs_.end(), send_.seg);
        if (it == segs_.end()) return false;
        send_ = {*it, 0};
        reader_.reset();
        buf_.clear();
        bufPos_ = 0;
        bufStart_ = 0;
    }
}

void DiskQueue::release(std::uint64_t id, const Pos& end) {
    if (id < headId_) return;  // dropped while it was on its way
    headId_ = id + 1;
    head_ = end;
    bool removed = false;
    while (segs_.size() > 1 && segs_.front() < head_.seg) {
        bytes_ -= sizes_.front();
        QFile::remove(segPath(segs_.front()));
        segs_.pop_front();
        sizes_.pop_front();
        removed = true;
    }
    changed_ = true;
    // The next start must not look for records in a removed segment.
    if (removed) saveState();
}

void DiskQueue::saveState() {
    if (folder_.isEmpty()) return;
    QSaveFile f(folder_ + QLatin1Char('/') + kState);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(QByteArray::number(head_.seg) + ' ' + QByteArray::number(head_.off) + ' ' + QByteArray::number(dropped_) +
            ' ' + QByteArray::number(meta_) + '\n');
    if (f.commit()) changed_ = false;
}

QByteArray DiskQueue::lastRecordAtOpen(char kind) const {
    const auto it = lastAtOpen_.find(kind);
    return it == lastAtOpen_.end() ? QByteArray() : it->second;
}
