#include "link/ServiceCommandsReply.h"

#include <QString>

namespace svc {

bool frameAt(const QByteArray& got, qsizetype pos, FrameLayout layout) {
    const qsizetype len = layout.readingLength + 2;
    if (pos < 0 || pos + len > got.size()) return false;
    if (static_cast<std::uint8_t>(got.at(pos + len - 1)) != layout.marker) return false;
    for (qsizetype i = 0; i < layout.readingLength; ++i) {
        const char c = got.at(pos + i);
        if (c < '0' || c > '9') return false;
    }
    return true;
}

ReplyScan scanReply(const QByteArray& got, FrameLayout layout, qsizetype length,
                    const std::function<bool(const QByteArray&)>& form, bool lineQuiet) {
    ReplyScan r;
    const qsizetype len = layout.readingLength + 2;
    qsizetype pos = 0;
    // The tail of a frame that was on its way when the command went out:
    // fewer bytes than a frame, up to a marker.
    for (qsizetype i = 0; i < got.size() && i < len - 1; ++i) {
        if (static_cast<std::uint8_t>(got.at(i)) != layout.marker) continue;
        if (!frameAt(got, 0, layout)) pos = i + 1;
        break;
    }
    while (pos < got.size() && frameAt(got, pos, layout)) {
        r.frames << got.mid(pos, len);
        pos += len;
    }
    if (pos >= got.size()) return r;  // nothing but readings so far

    // The reply runs up to the next whole frame, or to the end of what came.
    qsizetype end = -1;
    for (qsizetype e = pos + 1; e + len <= got.size(); ++e) {
        if (frameAt(got, e, layout)) {
            end = e;
            break;
        }
    }
    if (end < 0) {
        if (!lineQuiet) return r;  // more may belong to it
        end = got.size();
    }
    r.reply = got.mid(pos, end - pos);
    r.state = r.reply.size() == length && (!form || form(r.reply)) ? ReplyState::Whole : ReplyState::Malformed;
    return r;
}

QString shownReply(const QByteArray& bytes) {
    QString s;
    for (const char c : bytes) {
        if (c == '\r') s += QStringLiteral("<CR>");
        else if (c == '\n') s += QStringLiteral("<LF>");
        else if (static_cast<unsigned char>(c) < 32) s += QStringLiteral("<%1>").arg(int(c));
        else s += QChar::fromLatin1(c);
    }
    return s;
}

}  // namespace svc
