#include "platform/Profile.h"

#include "platform/Diagnostics.h"
#include "platform/ProfileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringView>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

namespace profile {

namespace {

using namespace text;

// --- the file on disk ----------------------------------------------------------------------

// What tells one state of a file from another without reading it.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const Identity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Identity identityOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

// A file changed again within the same tick of the kernel's clock for file
// times (a few milliseconds) keeps its times, and some file systems count
// whole seconds (their times show no nanoseconds): a file whose last change
// is this recent is compared by its bytes before it is trusted.
bool recent(const Identity& id) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec last = std::max(id.mtime, id.ctime, [](const timespec& a, const timespec& b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
    });
    const bool wholeSeconds = id.mtime.tv_nsec == 0 && id.ctime.tv_nsec == 0;
    const qint64 windowNs = wholeSeconds ? 2'000'000'000LL : 50'000'000LL;
    const qint64 ageNs = qint64(now.tv_sec - last.tv_sec) * 1'000'000'000LL + (now.tv_nsec - last.tv_nsec);
    return ageNs < windowNs;
}

// The parsed file, kept between reads: a start-up or a save parses the file
// once, however many values it reads or writes.
struct Cache {
    bool valid = false;
    Identity id;
    bool racy = false;
    Document doc;
};

std::mutex cacheMutex;
Cache cache;
long long parses = 0;

enum class Got { Absent, Read, Failed };

// Reads the whole file into `data`; Absent when there is no file, Failed
// (with the system's description) when it exists but cannot be read or is
// not a regular file, so a writer does not replace what it could not see.
Got readFile(const QString& file, QByteArray& data, Identity& id, QString& error) {
    const QByteArray path = QFile::encodeName(file);
    int fd;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Got::Absent;
        error = errnoText(errno);
        return Got::Failed;
    }
    struct stat st {};
    Got got = Got::Read;
    if (::fstat(fd, &st) != 0) {
        error = errnoText(errno);
        got = Got::Failed;
    } else if (S_ISDIR(st.st_mode)) {
        error = errnoText(EISDIR);
        got = Got::Failed;
    } else if (!S_ISREG(st.st_mode)) {
        error = QStringLiteral("Not a regular file");
        got = Got::Failed;
    } else {
        id = identityOf(st);
        data.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        for (;;) {
            if (done == data.size()) data.resize(done + 4096);  // it has grown meanwhile
            const ssize_t n = ::read(fd, data.data() + done, std::size_t(data.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = errnoText(errno);
                got = Got::Failed;
                break;
            }
            if (n == 0) break;
            done += n;
        }
        data.truncate(done);
    }
    ::close(fd);
    return got;
}

// Once per file and failure, not once per key: the loader reads dozens.
void warnUnreadable(const QString& file, const QString& why) {
    static QString last;
    if (last == file) return;
    last = file;
    qCWarning(lcSettings).noquote() << "cannot read" << file << "-" << why << "- the defaults stand";
}

// The parsed file, from the cache when the file is as it was. Null when the
// file is absent (an empty document for a writer) or cannot be read.
Document* documentOf(const QString& file, QString* error, bool& exists) {
    exists = false;
    struct stat st {};
    if (cache.valid && ::stat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        identityOf(st) == cache.id && !cache.racy) {
        exists = true;
        return &cache.doc;
    }
    QByteArray data;
    Identity id;
    QString why;
    const Got got = readFile(file, data, id, why);
    if (got == Got::Failed) {
        if (error) *error = why;
        else warnUnreadable(file, why);
        return nullptr;
    }
    if (got == Got::Absent) {
        cache.valid = false;
        if (!error) return nullptr;
        cache.doc = load({});
        return &cache.doc;
    }
    exists = true;
    const bool same = cache.valid && cache.id == id && data == save(cache.doc);
    if (!same) {
        cache.doc = load(std::move(data));
        ++parses;
    }
    cache.valid = true;
    cache.id = id;
    cache.racy = recent(id);
    return &cache.doc;
}

// Writes `bytes` beside the file and renames them over it, so that the old
// file stays whole, byte for byte, until the new one is entirely on the
// disk. Every step is checked: a full disk or a quota shows at the write or
// at the flush to the disk, and the rename then does not happen.
QString replaceFile(const QString& target, const QByteArray& bytes, bool exists) {
    const QString dir = QFileInfo(target).absolutePath();
    mode_t mode = 0666;
    if (exists) {
        // A file that we may not write keeps its contents, even where the
        // folder would let a new one take its place.
        const int probe = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (probe < 0) return errnoText(errno);
        struct stat st {};
        if (::fstat(probe, &st) == 0) mode = st.st_mode & 07777;
        ::close(probe);
    } else {
        QDir().mkpath(dir);  // a failure shows when the file is made there
    }

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp =
            QFile::encodeName(target) + '.' + QByteArray::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return errnoText(errno);
    }
    if (fd < 0) return errnoText(EEXIST);
    auto fail = [&](int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.constData());
        return errnoText(err);
    };
    if (exists && ::fchmod(fd, mode) != 0) return fail(errno);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (::fsync(fd) != 0) return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR) return fail(errno);
    if (::rename(temp.constData(), QFile::encodeName(target).constData()) != 0) return fail(errno);
    // The rename itself reaches the disk with the folder.
    const int d = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    return {};
}

// "[LIMIT]Limit1 [LIMIT]Limit2" for the diagnostics trail.
QString named(const std::vector<IniSet>& sets) {
    QStringList keys;
    for (const IniSet& set : sets) keys << QLatin1Char('[') + set.section + QLatin1Char(']') + set.key;
    return keys.join(QLatin1Char(' '));
}

}  // namespace

QString ReadIniValue(const QString& file, const QString& section, const QString& key) {
    const QString k = trimSpaces(key);
    if (k.isEmpty() || file.isEmpty()) return QString();
    const std::lock_guard<std::mutex> lock(cacheMutex);
    bool exists = false;
    const Document* d = documentOf(file, nullptr, exists);
    if (!d) return QString();
    const qsizetype s = findSection(*d, trimSpaces(section));
    if (s < 0) return QString();
    const qsizetype e = findKey(*d, std::size_t(s), k);
    return e >= 0 ? readValue(*d, lineAt(d->units, d->keys[std::size_t(e)])) : QString();
}

std::vector<IniKey> ReadIniKeys(const QString& file) {
    std::vector<IniKey> out;
    if (file.isEmpty()) return out;
    const std::lock_guard<std::mutex> lock(cacheMutex);
    bool exists = false;
    const Document* dp = documentOf(file, nullptr, exists);
    if (!dp) return out;
    const Document& d = *dp;
    for (std::size_t s = 0; s < d.sections.size(); ++s) {
        const QString sec = decode(d, view(d, d.sections[s].name));
        if (trimSpaces(sec) != sec || findSection(d, sec) != qsizetype(s)) continue;
        for (std::size_t k = d.sections[s].firstKey; k < keysEnd(d, s); ++k) {
            const QString key = decode(d, view(d, lineAt(d.units, d.keys[k]).name));
            // A name that a query cannot spell (empty, or with white space
            // left at its end by a NUL) is found by no reader, nor is one
            // hidden by an earlier section or key of the same name.
            if (key.isEmpty() || trimSpaces(key) != key) continue;
            if (findKey(d, s, key) != qsizetype(k)) continue;
            out.push_back({sec, key});
        }
    }
    return out;
}

QString WriteIniValues(const QString& file, const std::vector<IniSet>& sets) {
    if (file.isEmpty()) return QStringLiteral("No file name");
    const std::lock_guard<std::mutex> lock(cacheMutex);
    const QString target = resolveLinks(file);
    QString error;
    bool exists = false;
    Document* d = documentOf(target, &error, exists);
    auto failed = [&] {
        qCWarning(lcSettings).noquote() << "cannot save" << named(sets) << "to" << target << "-" << error;
        return error;
    };
    if (!d) return failed();
    bool changed = false;
    for (const IniSet& set : sets) changed = applySet(*d, set) || changed;
    if (!changed) return {};
    error = replaceFile(target, save(*d), exists);
    if (error.isEmpty()) qCDebug(lcSettings).noquote() << "saved" << named(sets) << "to" << target;
    struct stat st {};
    if (error.isEmpty() && ::stat(QFile::encodeName(target).constData(), &st) == 0) {
        cache.valid = true;
        cache.id = identityOf(st);
        cache.racy = recent(cache.id);
    } else {
        // What the file holds is what it held before: read it again.
        cache.valid = false;
        cache.doc = Document();
        return failed();
    }
    return error;
}

QString WriteIniValue(const QString& file, const QString& section, const QString& key, const QString& value) {
    return WriteIniValues(file, {IniSet{section, key, value}});
}

long long parseCount() {
    const std::lock_guard<std::mutex> lock(cacheMutex);
    return parses;
}

void forgetParsedFile() {
    const std::lock_guard<std::mutex> lock(cacheMutex);
    cache = Cache();
}

}  // namespace profile
