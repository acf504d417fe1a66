/*
 * Bytes enter a fixed ring at its tail and leave from its head, while taken_ advances through take
 * and discard, so holes can be kept as stream positions that survive wrapping. append adds
 * positions at the back of gaps_ and take consumes them from the front, which keeps the list
 * ascending. reset must come before the first append, which computes indexes modulo the ring's
 * size.
 */
#include "platform/comm/ReceiveQueue.h"

#include <algorithm>
#include <cstring>

namespace comm {

void ReceiveQueue::reset(std::size_t cap) {
    ring_.assign(cap, 0);
    head_ = 0;
    count_ = 0;
    dropping_ = false;
}

void ReceiveQueue::discard() {
    taken_ += static_cast<qint64>(count_);
    count_ = 0;
    head_ = 0;
    // One hole at the new position replaces the earlier ones, whose bytes are gone too.
    gaps_.assign(1, taken_);
    dropping_ = false;
}

bool ReceiveQueue::append(const char* data, std::size_t n) {
    const std::size_t cap = ring_.size();
    const std::size_t keep = std::min(cap - count_, n);
    // Marked before count_ grows, so the position is that of the first byte kept; a run of drops
    // yields one hole.
    if (keep > 0 && dropping_) {
        gaps_.push_back(taken_ + static_cast<qint64>(count_));
        dropping_ = false;
    }
    std::size_t tail = (head_ + count_) % cap;
    std::size_t left = keep;
    const char* p = data;
    // At most two rounds: with cap 8, tail 7 and 3 bytes, one goes to index 7 and two to index 0.
    while (left > 0) {
        const std::size_t chunk = std::min(left, cap - tail);
        std::memcpy(ring_.data() + tail, p, chunk);
        p += chunk;
        left -= chunk;
        tail = (tail + chunk) % cap;
    }
    count_ += keep;
    if (keep < n) {
        dropping_ = true;
        return false;
    }
    return true;
}

QByteArray ReceiveQueue::take(std::size_t max, std::vector<qsizetype>* gapsOut) {
    const std::size_t n = std::min(count_, max);
    QByteArray out;
    if (n > 0) {
        out.resize(static_cast<qsizetype>(n));
        const std::size_t cap = ring_.size();
        const std::size_t first = std::min(n, cap - head_);
        std::memcpy(out.data(), ring_.data() + head_, first);
        if (n > first) std::memcpy(out.data() + first, ring_.data(), n - first);
        head_ = (head_ + n) % cap;
        count_ -= n;
    }
    const qint64 from = taken_;
    taken_ += static_cast<qint64>(n);
    if (gapsOut) {
        auto it = gaps_.begin();
        while (it != gaps_.end() && *it <= taken_) {
            // With from 100 and 10 bytes taken, a hole at 104 gives offset 4 and one at 110 gives
            // 10.
            gapsOut->push_back(static_cast<qsizetype>(std::max<qint64>(0, *it - from)));
            it = gaps_.erase(it);
        }
    } else if (n > 0) {
        // The stream reader never sees these bytes: a hole for it.
        gaps_.erase(gaps_.begin(), std::upper_bound(gaps_.begin(), gaps_.end(), taken_));
        // The holes left all lie beyond taken_, so inserting at the front keeps the order
        // upper_bound needs.
        gaps_.insert(gaps_.begin(), taken_);
    }
    return out;
}

}  // namespace comm
