#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <cstddef>
#include <vector>

namespace comm {

// The receive queue: a ring of bytes in stream order that remembers where
// the stream has holes. Wherever bytes go missing (the queue was full, a
// line error spoiled what came in, the device went away, the port was
// closed, or a plain take handed bytes to a reader that does not follow
// the stream), the queue notes the stream position. A take with gaps hands
// those positions to the stream reader, which then throws away the frame
// that spans the hole instead of joining the head of one frame to the tail
// of another. Not locked: its owner guards it.
class ReceiveQueue {
public:
    // Empties the queue and gives it room for cap bytes (an open). Holes
    // noted before stay noted.
    void reset(std::size_t cap);
    // Throws away what waits, as a hole (a close): what the stream reader
    // holds must not be joined to what comes after a reopen.
    void discard();

    // Puts bytes in; what does not fit is dropped. The hole is marked where
    // bytes resume, so the stream reader learns of it together with the
    // bytes that follow it. False when bytes were dropped.
    bool append(const char* data, std::size_t n);
    // The bytes now offered were spoiled (a line error): a hole.
    void dropOffered() { dropping_ = true; }

    // Takes up to max bytes; the holes among them go to gapsOut (offsets
    // into the bytes returned, an offset equal to the size meaning the hole
    // follows the last byte), or, without gapsOut, the taken bytes become a
    // hole themselves.
    QByteArray take(std::size_t max, std::vector<qsizetype>* gapsOut);

    std::size_t size() const { return count_; }
    std::size_t capacity() const { return ring_.size(); }

private:
    std::vector<char> ring_;
    std::size_t head_ = 0;      // index of the oldest byte
    std::size_t count_ = 0;     // bytes waiting
    qint64 taken_ = 0;          // stream position of the oldest byte
    std::vector<qint64> gaps_;  // stream positions before which bytes were lost
    bool dropping_ = false;     // the last byte offered did not fit
};

}  // namespace comm
