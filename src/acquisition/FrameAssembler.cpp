#include "acquisition/FrameAssembler.h"

#include <algorithm>
#include <cstring>

void FrameAssembler::setLayout(int readingLength, std::uint8_t marker) {
    readingLength_ = std::clamp(readingLength, 1, 64);
    marker_ = marker;
}

void FrameAssembler::clear() {
    buf_.clear();
    start_ = 0;
    resync_ = false;
    startCertain_ = true;
}

void FrameAssembler::gap() {
    buf_.clear();
    start_ = 0;
    resync_ = true;
    startCertain_ = false;
}

int FrameAssembler::missing() const {
    const std::size_t held = pending();
    const std::size_t len = static_cast<std::size_t>(frameLength());
    return held == 0 || held >= len ? 0 : static_cast<int>(len - held);
}

bool FrameAssembler::hasDigitsOnly(const std::string& frame) const {
    if (frame.size() < static_cast<std::size_t>(readingLength_)) return false;
    for (int i = 0; i < readingLength_; ++i) {
        const char c = frame[static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A frame can start at pos only when the byte before it ends a frame or
// cannot be one of a reading's digits. After a digit the frame may as well
// be the tail of a longer run of digits (a doubled or inserted byte) whose
// first digit would be lost: a reading that was never sent.
bool FrameAssembler::startsCleanly(std::size_t pos) const {
    if (pos == 0) return false;  // nothing known before it
    const char c = buf_[pos - 1];
    return c < '0' || c > '9';
}

// A complete frame with digits starts at pos and ends in a marker.
bool FrameAssembler::candidateAt(std::size_t pos) const {
    const std::size_t len = static_cast<std::size_t>(frameLength());
    if (pos + len > buf_.size()) return false;
    if (static_cast<std::uint8_t>(buf_[pos + len - 1]) != marker_) return false;
    for (int i = 0; i < readingLength_; ++i) {
        const char c = buf_[pos + static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') return false;
    }
    return true;
}

void FrameAssembler::feed(const char* data, std::size_t n, std::vector<std::string>& out) {
    if (n > 0 && data) buf_.append(data, n);
    const std::size_t len = static_cast<std::size_t>(frameLength());

    while (buf_.size() - start_ >= len || resync_) {
        if (resync_) {
            // Right after a hole: the first marker ends the frame the hole
            // cut into, unless a whole frame stands before it. A frame right
            // at the hole is the start of what came after it (a clean line
            // only loses bytes there, it does not make new ones).
            const auto* begin = reinterpret_cast<const unsigned char*>(buf_.data());
            const void* hit = std::memchr(begin + start_, marker_, buf_.size() - start_);
            if (!hit) {
                if (buf_.size() - start_ < len) break;  // wait for more
                resync_ = false;                        // a run without a marker: ordinary out of step
                startCertain_ = false;
                continue;
            }
            const std::size_t m = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - begin);
            resync_ = false;
            const bool whole = m + 1 >= start_ + len && candidateAt(m + 1 - len);
            if (whole && (m + 1 - len == start_ || startsCleanly(m + 1 - len))) start_ = m + 1 - len;
            else start_ = m + 1;
            startCertain_ = true;
            continue;
        }
        if (static_cast<std::uint8_t>(buf_[start_ + len - 1]) == marker_) {
            // A frame whose start is in doubt is dropped like one out of
            // step; what follows its marker starts cleanly.
            if (startCertain_) out.emplace_back(buf_, start_, len);
            start_ += len;
            startCertain_ = true;
            continue;
        }
        // Out of step: find the next marker after the current start.
        const auto* begin = reinterpret_cast<const unsigned char*>(buf_.data());
        const void* hit = std::memchr(begin + start_, marker_, buf_.size() - start_);
        if (!hit) {
            // No marker at all: nothing complete can be here, but the last
            // bytes may be the beginning of a frame still on its way.
            start_ = buf_.size() - (len - 1);
            startCertain_ = startsCleanly(start_);
            break;
        }
        const std::size_t m = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - begin);
        if (m + 1 >= len && m + 1 - len > start_ && candidateAt(m + 1 - len) && startsCleanly(m + 1 - len)) {
            start_ = m + 1 - len;  // garbage before a good frame: keep the frame
        } else {
            start_ = m + 1;
        }
        startCertain_ = true;
    }

    // Compact now and then so the buffer does not grow.
    if (start_ > 0 && (start_ >= 4096 || start_ == buf_.size())) {
        buf_.erase(0, start_);
        start_ = 0;
    }
}
