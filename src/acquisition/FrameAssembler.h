#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Cuts the analyzer's byte stream into reading frames: the reading digits,
// one free byte, then the device type's marker byte. Bytes that arrive
// together are all taken, in order; an incomplete tail waits for the next
// delivery. When the byte at the marker position is not the marker, the
// stream is out of step: bytes are dropped up to and including the next
// marker, except that a complete frame standing right before that marker is
// kept when its start is certain: the byte before it cannot be a digit of
// the same reading. A frame whose start is in doubt is dropped, so no
// reading is made of a doubled or inserted digit. Where bytes went missing from the stream (gap), the frame that
// spans the hole is thrown away: the bytes before it are dropped, and after
// it the stream is taken up at the first frame that lies wholly behind the
// hole, so no reading is ever made of two frames' pieces. Plain C++ so it
// can be fuzzed on its own.
class FrameAssembler {
public:
    void setLayout(int readingLength, std::uint8_t marker);
    int frameLength() const { return readingLength_ + 2; }
    int readingLength() const { return readingLength_; }
    std::uint8_t marker() const { return marker_; }

    // Appends the bytes and moves every complete frame into out, oldest first.
    void feed(const char* data, std::size_t n, std::vector<std::string>& out);

    // Bytes were lost between what was fed so far and what comes next.
    void gap();
    // Bytes still needed to complete the frame held (0 when none is held).
    int missing() const;

    // Bytes kept for the next delivery.
    std::size_t pending() const { return buf_.size() - start_; }
    void clear();

    // Whether the reading bytes of a frame are all ASCII digits.
    bool hasDigitsOnly(const std::string& frame) const;

private:
    bool candidateAt(std::size_t pos) const;
    bool startsCleanly(std::size_t pos) const;

    int readingLength_ = 5;
    std::uint8_t marker_ = 13;
    std::string buf_;
    std::size_t start_ = 0;  // first byte not yet consumed
    bool resync_ = false;    // a hole lies right before buf_[start_]
    // buf_[start_] follows a marker or a byte no reading holds (or the
    // stream begins there): a frame found there is one the analyzer sent.
    bool startCertain_ = true;
};
