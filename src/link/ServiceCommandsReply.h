#pragma once
#include <QByteArray>
#include <QList>
#include <cstdint>
#include <functional>

// Finds an analyzer's reply in what the port delivered after a command.
// A running stream goes on around the reply: whole reading frames (digits,
// one free byte, the marker) stand before and after it, and the tail of a
// frame already on its way may come first. The reply is what lies between
// frames, and it counts only when it is closed (a frame follows it, or the
// line has gone quiet after it) and is exactly of its form. A reply cut
// short, or with bytes too many, is never filled up from, or cut out of,
// the stream's digits.
namespace svc {

struct FrameLayout {
    int readingLength = 5;
    std::uint8_t marker = 13;
};

enum class ReplyState {
    Waiting,    // nothing closed yet: wait on
    Whole,      // `reply` is the reply, exactly of its form
    Malformed,  // something closed that is not of the reply's form
};

struct ReplyScan {
    ReplyState state = ReplyState::Waiting;
    QByteArray reply;          // Whole: the reply; Malformed: what stood in its place
    QList<QByteArray> frames;  // the stream's reading frames before the reply
};

// got: every byte since the command went out; length: the reply's exact
// length; form: its shape beyond the length (may be empty); lineQuiet: the
// line has been quiet for a while after the last byte of got, so what ends
// got is closed.
ReplyScan scanReply(const QByteArray& got, FrameLayout layout, qsizetype length,
                    const std::function<bool(const QByteArray&)>& form, bool lineQuiet);

// Whether bytes at pos are a whole reading frame of the layout.
bool frameAt(const QByteArray& got, qsizetype pos, FrameLayout layout);

// A reply as the status line can show it: control bytes by name.
QString shownReply(const QByteArray& bytes);

}  // namespace svc
