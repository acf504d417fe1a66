/*
 * Implements the MQTT library's persistence callbacks with a map in memory, entries_, and an
 * append-only file that follows it. open() replays the file into the map, and put() appends a
 * record before it changes the map. The removal of a received message is only noted in deferred_,
 * under the number the next taken() returns, and commitUpTo() carries it out once that number is
 * reported as stored. Callbacks and public calls that touch this state lock mutex_; the private
 * helpers expect it to be held already, since a std::mutex cannot be locked twice by one thread.
 */
#include "collect/Inbox.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
// Record: one byte 'P' (put) or 'R' (remove), the key's length (4 bytes),
// the data's length (4 bytes, 0 for a removal), the key, the data.
constexpr std::size_t headerSize = 9;
// The file is rewritten when it holds this much more than its live records.
constexpr std::uint64_t compactAbove = 32u << 20;

// Lowest byte first, whatever the machine: 300 (0x12c) is written as 2c 01 00 00.
void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}
std::uint32_t getU32(const char* p) {
    std::uint32_t v = 0;
    // Without the unsigned char cast, a byte of 0x80 or more could be sign-extended and spill into
    // the higher bytes.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}
std::string record(char op, const std::string& key, const std::string& data) {
    std::string r;
    r.reserve(headerSize + key.size() + data.size());
    r.push_back(op);
    putU32(r, std::uint32_t(key.size()));
    putU32(r, std::uint32_t(data.size()));
    r += key;
    r += data;
    return r;
}
bool writeAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // write() may take only part of the bytes, so the loop goes on with the rest; a signal
        // before any byte was written just repeats the call.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    return true;
}
// The library's received-message queue: "q-" (MQTT 3) and "q5-" (MQTT 5).
bool isQueueKey(const char* key) { return key[0] == 'q' && (key[1] == '-' || (key[1] == '5' && key[2] == '-')); }
}  // namespace

// The table holds this object's address as its context, and open() passes it on as the handle, so
// the inbox must outlive the client that uses it.
Inbox::Inbox(QString folder) : folder_(std::move(folder)) {
    table_.context = this;
    table_.popen = &Inbox::open;
    table_.pclose = &Inbox::close;
    table_.pput = &Inbox::put;
    table_.pget = &Inbox::get;
    table_.premove = &Inbox::remove;
    table_.pkeys = &Inbox::keys;
    table_.pclear = &Inbox::clear;
    table_.pcontainskey = &Inbox::containsKey;
}

Inbox::~Inbox() {
    if (fd_ >= 0) ::close(fd_);
}

QString Inbox::path() const {
    std::lock_guard lock(mutex_);
    return QString::fromStdString(file_);
}

QString Inbox::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::size_t Inbox::held() const {
    std::lock_guard lock(mutex_);
    return deferred_.size();
}

std::size_t Inbox::queued() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    // Counts messages already handed over too, as long as their removal is deferred.
    for (const auto& [k, v] : entries_) n += isQueueKey(k.c_str());
    return n;
}

std::uint64_t Inbox::taken() {
    std::lock_guard lock(mutex_);
    return ++taken_;
}

void Inbox::commitUpTo(std::uint64_t number) {
    std::lock_guard lock(mutex_);
    // A number lower than an earlier one changes nothing.
    if (number > committed_) committed_ = number;
    std::string removals;
    // taken_ only grows, so deferred_ is in ascending order and the loop can stop at the first
    // number above committed_. With 4, 5 and 6 waiting, commitUpTo(5) removes two messages and
    // leaves 6. Their removal records go out in a single append.
    while (!deferred_.empty() && deferred_.front().first <= committed_) {
        const std::string& key = deferred_.front().second;
        auto it = entries_.find(key);
        if (it != entries_.end()) {
            liveBytes_ -= headerSize + it->first.size() + it->second.size();
            entries_.erase(it);
            removals += record('R', key, {});
        }
        deferred_.pop_front();
    }
    if (!removals.empty() && append(removals)) compactIfLarge();
}

int Inbox::open(void** handle, const char* clientID, const char*, void* context) {
    auto* self = static_cast<Inbox*>(context);
    *handle = self;
    std::lock_guard lock(self->mutex_);
    return self->openFile(clientID);
}

int Inbox::openFile(const std::string& clientId) {
    // Already open: the file and the map stay as they are.
    if (fd_ >= 0) return 0;
    QDir().mkpath(folder_);
    // A client id may hold any character; the file name keeps only the safe ones.
    std::string name;
    for (const char c : clientId) name.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_');
    file_ = QDir(folder_).filePath(QString::fromStdString(name) + QStringLiteral(".inbox")).toStdString();
    entries_.clear();
    const int in = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in >= 0) {
        std::string all;
        char buf[1 << 16];
        for (;;) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            all.append(buf, std::size_t(n));
        }
        ::close(in);
        // Replay; a record cut short by a kill in the middle of its write ends the file.
        std::size_t at = 0;
        // at stands at the start of a record. A put with a 3-byte key and 5 bytes of data takes 9
        // + 3 + 5 = 17 bytes. Later records override earlier ones with the same key, so order
        // matters; removing an unknown key does nothing.
        while (at + headerSize <= all.size()) {
            const char op = all[at];
            const std::uint32_t klen = getU32(all.data() + at + 1);
            const std::uint32_t dlen = getU32(all.data() + at + 5);
            if ((op != 'P' && op != 'R') || at + headerSize + klen + dlen > all.size()) break;
            std::string key = all.substr(at + headerSize, klen);
            if (op == 'P') entries_[key] = all.substr(at + headerSize + klen, dlen);
            else entries_.erase(key);
            at += headerSize + klen + dlen;
        }
    }
    // Counted in record sizes, headers included, so that it can be compared with fileBytes_. The
    // rewrite below also drops a cut-off tail, behind which new records would be unreachable in
    // the next replay.
    liveBytes_ = 0;
    for (const auto& [k, v] : entries_) liveBytes_ += headerSize + k.size() + v.size();
    // Start from a clean file of the live records.
    if (!rewrite()) return MQTTCLIENT_PERSISTENCE_ERROR;
    return 0;
}

bool Inbox::rewrite() {
    // The live records go to a second file, which is synced before the rename puts it in place. A
    // kill at any point leaves either the old file or the complete new one under the real name.
    const std::string tmp = file_ + ".new";
    const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        error_ = QStringLiteral("cannot write %1: %2")
                     .arg(QString::fromStdString(tmp), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    std::string all;
    for (const auto& [k, v] : entries_) all += record('P', k, v);
    const bool ok = writeAll(out, all) && ::fsync(out) == 0;
    ::close(out);
    if (!ok || ::rename(tmp.c_str(), file_.c_str()) != 0) {
        error_ = QStringLiteral("cannot write %1: %2")
                     .arg(QString::fromStdString(file_), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The old descriptor still refers to the replaced file, and records appended through it would
    // be lost.
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = QStringLiteral("cannot open %1: %2")
                     .arg(QString::fromStdString(file_), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    fileBytes_ = all.size();
    return true;
}

bool Inbox::append(const std::string& bytes) {
    if (fd_ < 0 || !writeAll(fd_, bytes)) {
        error_ = QStringLiteral("cannot write %1: %2")
                     .arg(QString::fromStdString(file_), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    fileBytes_ += bytes.size();
    return true;
}

void Inbox::compactIfLarge() {
    // The distance to the live size counts, not the file size alone: with 100 MiB live, the
    // rewrite comes above 132 MiB. A large but fully live inbox is not rewritten over and over.
    if (fileBytes_ > liveBytes_ + compactAbove) rewrite();
}

void Inbox::eraseNow(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    liveBytes_ -= headerSize + it->first.size() + it->second.size();
    entries_.erase(it);
    if (append(record('R', key, {}))) compactIfLarge();
}

int Inbox::close(void* handle) {
    auto* self = static_cast<Inbox*>(handle);
    std::lock_guard lock(self->mutex_);
    // entries_ and deferred_ stay, but a commitUpTo() after this cannot write its removals, so the
    // next run finds those messages in the file again.
    if (self->fd_ >= 0) ::close(self->fd_);
    self->fd_ = -1;
    return 0;
}

int Inbox::put(void* handle, char* key, int bufcount, char* buffers[], int buflens[]) {
    auto* self = static_cast<Inbox*>(handle);
    std::string data;
    for (int i = 0; i < bufcount; ++i) data.append(buffers[i], std::size_t(buflens[i]));
    std::lock_guard lock(self->mutex_);
    // The file comes first: if the append fails, the map still holds the old value and the library
    // is told. For a key that exists, the old record's size leaves liveBytes_ before the new one
    // is added.
    const std::string k(key);
    // The library does not go on (and does not acknowledge) before this returns.
    if (!self->append(record('P', k, data))) return MQTTCLIENT_PERSISTENCE_ERROR;
    auto it = self->entries_.find(k);
    if (it != self->entries_.end()) self->liveBytes_ -= headerSize + it->first.size() + it->second.size();
    self->liveBytes_ += headerSize + k.size() + data.size();
    self->entries_[k] = std::move(data);
    return 0;
}

// Hands out a copy that the caller owns. At least one byte is requested, because malloc(0) may
// return null and would look like a lack of memory.
int Inbox::get(void* handle, char* key, char** buffer, int* buflen) {
    auto* self = static_cast<Inbox*>(handle);
    std::lock_guard lock(self->mutex_);
    auto it = self->entries_.find(key);
    if (it == self->entries_.end()) return MQTTCLIENT_PERSISTENCE_ERROR;
    // The library frees it with free().
    char* copy = static_cast<char*>(std::malloc(it->second.size() ? it->second.size() : 1));
    if (!copy) return MQTTCLIENT_PERSISTENCE_ERROR;
    std::memcpy(copy, it->second.data(), it->second.size());
    *buffer = copy;
    *buflen = int(it->second.size());
    return 0;
}

int Inbox::remove(void* handle, char* key) {
    auto* self = static_cast<Inbox*>(handle);
    std::lock_guard lock(self->mutex_);
    // The library is told that the key is gone, while get(), keys() and containsKey() still find
    // it. With taken_ at 4 the removal gets number 5, which the following taken() returns.
    if (isQueueKey(key)) {
        // The message being handed over (taken() follows): kept until its row is committed.
        self->deferred_.emplace_back(self->taken_ + 1, key);
        return 0;
    }
    self->eraseNow(key);
    return 0;
}

int Inbox::keys(void* handle, char*** keys, int* nkeys) {
    auto* self = static_cast<Inbox*>(handle);
    std::lock_guard lock(self->mutex_);
    *nkeys = int(self->entries_.size());
    *keys = nullptr;
    // An empty store is a success with a null list and a count of 0.
    if (self->entries_.empty()) return 0;
    char** list = static_cast<char**>(std::malloc(sizeof(char*) * self->entries_.size()));
    if (!list) return MQTTCLIENT_PERSISTENCE_ERROR;
    int i = 0;
    for (const auto& [k, v] : self->entries_) {
        list[i] = static_cast<char*>(std::malloc(k.size() + 1));
        std::memcpy(list[i], k.c_str(), k.size() + 1);
        ++i;
    }
    *keys = list;
    return 0;
}

int Inbox::clear(void* handle) {
    auto* self = static_cast<Inbox*>(handle);
    std::lock_guard lock(self->mutex_);
    // taken_ and committed_ are kept, so message numbers go on rising.
    self->entries_.clear();
    self->deferred_.clear();
    self->liveBytes_ = 0;
    return self->rewrite() ? 0 : MQTTCLIENT_PERSISTENCE_ERROR;
}

int Inbox::containsKey(void* handle, char* key) {
    auto* self = static_cast<Inbox*>(handle);
    std::lock_guard lock(self->mutex_);
    // By the library's convention 0 means that the key is there.
    return self->entries_.count(key) ? 0 : MQTTCLIENT_PERSISTENCE_ERROR;
}
