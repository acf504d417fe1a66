#include "acquisition/ZeroCorrection.h"

#include <exception>

#include "core/SharedState.h"
#include "core/TextNum.h"
#include "link/ServiceCommands.h"
#include "link/ServiceInput.h"
#include "platform/CommControl.h"
#include "platform/MessageBox.h"
#include "platform/Waits.h"

namespace {

const QString kSetFailed = QStringLiteral("Ошибка установки ZPos");
const QString kNoData = QStringLiteral("Данные не получены");

QString describe(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }

// The leading decimal number of a text, blanks skipped ("0020" and " 20" are
// 20); 0 when there is none. The texts here are at most four characters.
std::int32_t leadingDecimal(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    std::int64_t v = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        v = v * 10 + (text[i].unicode() - '0');
        if (v > 99999999) break;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

// Puts the receive threshold back however the exchange ends, so the stream
// goes on after a failure too.
class ThresholdGuard {
public:
    ThresholdGuard(CommControl& port) : port_(port), saved_(port.RxThreshold()) { port_.setRxThreshold(0); }
    ~ThresholdGuard() { port_.setRxThreshold(saved_); }
    ThresholdGuard(const ThresholdGuard&) = delete;
    ThresholdGuard& operator=(const ThresholdGuard&) = delete;

private:
    CommControl& port_;
    int saved_;
};

}  // namespace

ZeroCorrection::ZeroCorrection(SharedState& state, CommControl& port, Boxes& boxes)
    : st_(state), port_(port), boxes_(boxes) {}

bool ZeroCorrection::exchange(const QString& cmd, QByteArray& reply) {
    if (!port_.PortOpen()) port_.setPortOpen(true);
    ThresholdGuard guard(port_);
    st_.setStatus(QStringLiteral("Send ") + cmd);
    // Whatever waits now is not the reply; empty it before the command goes
    // out, so a reply that comes back at once is not thrown away with it.
    port_.Input();
    port_.Output(cmd.toLatin1());
    const qint64 t0 = waits::msNow();
    qint64 lastByte = t0;
    QByteArray got;
    // A reading of a running stream may come before or after the reply; the
    // reply is what stands between them, whole and of its form: an "A", the
    // zero position, one byte, the current value and CR.
    const auto form = [](const QByteArray& r) { return r.at(0) == 'A' && r.at(ReplyLength - 1) == '\r'; };
    const svc::FrameLayout layout{st_.CompLen.size() > 1 ? st_.CompLen[1] : 5, st_.FrameMarker};
    for (;;) {
        const qint64 now = waits::msNow();
        if (port_.InBufferCount() > 0) {
            got += port_.Input();
            lastByte = now;
        }
        const bool late = waits::elapsed(t0, now) > ReplyLimitMs;
        const bool quiet = !got.isEmpty() && waits::elapsed(lastByte, now) >= svc::kReplyQuietMs;
        const svc::ReplyScan r = svc::scanReply(got, layout, ReplyLength, form, quiet || late);
        if (r.state == svc::ReplyState::Whole) {
            reply = r.reply;
            return true;
        }
        // Something else stood where the reply belongs, or nothing came.
        if (r.state == svc::ReplyState::Malformed || late) return false;
        // Asleep until more comes, the line has been quiet long enough or
        // the limit passes.
        port_.waitForBytes(1, svc::untilNextLook(now, t0, ReplyLimitMs, lastByte, !got.isEmpty() && !quiet));
    }
}

bool ZeroCorrection::MakeZCorr(QString& zNow, QString& zSet) {
    try {
        const QString z = boxes_.zText();
        if (z.isEmpty() || !svcinput::zeroTextAcceptable(z)) {
            msgbox::show(svcinput::BadData);
            return false;
        }
        const QString cmd =
            QStringLiteral("AMB ") + textnum::format(leadingDecimal(z), QStringLiteral("0000")) + QChar(13);
        QByteArray reply;
        if (!exchange(cmd, reply)) return false;

        zNow = QString::fromLatin1(reply.mid(6, 4));
        ZNow = zNow;
        boxes_.setValText(zNow);
        const QString status = QStringLiteral("Send ") + cmd + QStringLiteral(" Reply ") + QString::fromLatin1(reply);
        zSet = QString::fromLatin1(reply.mid(1, 4));
        ZSet = zSet;
        if (leadingDecimal(z) != leadingDecimal(zSet)) {
            st_.setStatus(status + QStringLiteral(" SEND <> REPLY"));
            msgbox::show(kSetFailed);
            return false;
        }
        st_.setStatus(status);
        boxes_.setZColor(LightGreen);
        return true;
    } catch (const std::exception& e) {
        msgbox::show(QStringLiteral("MakeZCorr Error ") + describe(e));
    } catch (...) {
        msgbox::show(QStringLiteral("MakeZCorr Error Unknown error"));
    }
    return false;
}

bool ZeroCorrection::GetZParam(QString& zNow, QString& zSet) {
    errorShown_ = false;
    try {
        const QString cmd = QStringLiteral("AMB?") + QChar(13);
        QByteArray reply;
        if (!exchange(cmd, reply)) return false;
        zNow = QString::fromLatin1(reply.mid(6, 4));
        ZNow = zNow;
        boxes_.setValText(zNow);
        zSet = QString::fromLatin1(reply.mid(1, 4));
        ZSet = zSet;
        boxes_.setZText(zSet);
        st_.setStatus(QStringLiteral("Send ") + cmd + QStringLiteral(" Reply ") + QString::fromLatin1(reply));
        return true;
    } catch (const std::exception& e) {
        errorShown_ = true;
        msgbox::show(QStringLiteral("GetZParam Error ") + describe(e));
    } catch (...) {
        errorShown_ = true;
        msgbox::show(QStringLiteral("GetZParam Error Unknown error"));
    }
    return false;
}

void ZeroCorrection::txtZ_Change() {
    try {
        if (!svcinput::zeroTextAcceptable(boxes_.zText())) {
            msgbox::show(svcinput::BadData);
            boxes_.setZText(QString());  // runs this check again, on the empty text
        }
        boxes_.setZColor(LightOrange);
    } catch (...) {
    }
}

void ZeroCorrection::zeroCorrect() {
    QString now, set;
    if (MakeZCorr(now, set)) st_.ZCorr = leadingDecimal(now) - leadingDecimal(set);
}

void ZeroCorrection::zeroQuery() {
    QString now, set;
    if (!GetZParam(now, set)) {
        if (!errorShown_) msgbox::show(kNoData);
        return;
    }
    st_.ZCorr = leadingDecimal(now) - leadingDecimal(set);
    boxes_.setZText(textnum::format(leadingDecimal(set), QStringLiteral("0000")));
}

void ZeroCorrection::mnu2ppmNow_Click() {
    boxes_.setZText(QStringLiteral("20"));
    waits::letEventsRun();
    zeroCorrect();
}
