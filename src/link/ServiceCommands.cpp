#include "link/ServiceCommands.h"

#include <exception>

#include "core/SharedState.h"
#include "link/ServiceCommandsReply.h"
#include "link/ServiceInput.h"
#include "link/mdRS485.h"
#include "platform/CommControl.h"
#include "platform/MessageBox.h"
#include "platform/Waits.h"

namespace svc {

namespace {

const QString kWait = QStringLiteral("Wait...");
const QString kTimeOut = QStringLiteral("Time Out");

QString describe(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }

// Runs f and turns whatever it throws into the description shown after an
// error label; empty when it went through.
template <typename F>
QString failureOf(F&& f) {
    try {
        f();
        return {};
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Best effort on the way out of a failure: the first failure is the one
// the user is told about.
template <typename F>
void quietly(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

// A customer ID is any 14 bytes but CR and LF (the dialog lets no others
// through, and the analyzer pads with spaces).
bool customerIdForm(const QByteArray& id) { return !id.contains('\r') && !id.contains('\n'); }

}  // namespace

ServiceCommands::ServiceCommands(SharedState& state, CommControl& port, ServiceUiApi& ui, Timing timing)
    : st_(state), port_(port), ui_(ui), timing_(timing) {}

QString ServiceCommands::withLineTaken(const std::function<void()>& exchange) {
    const int savedSize = port_.RxSize();
    const int savedThreshold = port_.RxThreshold();
    bool wasOpen = false;
    lineTaken_ = true;
    QByteArray reading;
    const QString failure = failureOf([&] {
        wasOpen = port_.PortOpen();
        // What the stream delivered before the press is the receiver's.
        if (wasOpen && savedThreshold > 0) handOn_ += port_.Input();
        port_.setRxThreshold(0);
        if (wasOpen) port_.setPortOpen(false);
        exchange();
        if (port_.PortOpen()) port_.setPortOpen(false);
        port_.setRxThreshold(savedThreshold);
        port_.setRxSize(savedSize);
        if (wasOpen) port_.setPortOpen(true);
    });
    lineTaken_ = false;
    if (!failure.isEmpty()) {
        quietly([&] {
            if (port_.PortOpen()) port_.setPortOpen(false);
        });
        port_.setRxSize(savedSize);
        port_.setRxThreshold(savedThreshold);
        if (wasOpen) quietly([&] { port_.setPortOpen(true); });
    }
    return failure;
}

void ServiceCommands::handOnReadings() {
    QByteArray bytes;
    bytes.swap(handOn_);
    bytes += pendingReading_;
    pendingReading_.clear();
    if (!bytes.isEmpty()) ui_.takeReading(bytes);
}

void ServiceCommands::cmdCommands_Click(int index) {
    if (busy_) return;
    busy_ = true;
    // The dialogs wait for the user's typing with the stream going on: the
    // line is taken from it only for the exchange itself.
    if (index == Calibr) {
        ui_.askConcentration();
        concentrationAsked_ = true;
        if (st_.CalibConc.isEmpty()) {  // cancelled: nothing sent, nothing logged
            concentrationAsked_ = false;
            busy_ = false;
            return;
        }
    }
    if (index == SetCust) {
        st_.CustId = QString(14, QLatin1Char(' '));
        ui_.custDialog().showForWriting();  // "Set" takes the line for its exchange
        busy_ = false;
        ui_.writeTranscriptLine();
        handOnReadings();
        return;
    }
    const QString failure = withLineTaken([&] { ProcessOrvex171(index); });
    concentrationAsked_ = false;
    if (!failure.isEmpty()) {
        pendingReading_.clear();
        // A command that never went out is not logged later by another button.
        st_.LastCommand.clear();
        busy_ = false;
        handOnReadings();
        msgbox::show(QStringLiteral("cmdCommands Error ") + failure);
        return;
    }
    busy_ = false;
    handOnReadings();
}

void ServiceCommands::send(const QString& command) {
    if (!port_.PortOpen()) port_.setPortOpen(true);
    port_.Output(command.toLatin1());
}

void ServiceCommands::ProcessOrvex171(int index) {
    // Start from an empty receive buffer with the port closed.
    if (!port_.PortOpen()) port_.setPortOpen(true);
    port_.Input();
    if (port_.PortOpen()) port_.setPortOpen(false);

    switch (index) {
    case SerNumber: break;
    case Zero:
        send(st_.CmdZero);
        rs485::Wait(static_cast<std::int16_t>(timing_.pauseMs));
        st_.LastCommand = st_.CmdZero;
        break;
    case Initial:
        send(st_.CmdInit);
        rs485::Wait(static_cast<std::int16_t>(timing_.pauseMs));
        st_.LastCommand = st_.CmdInit;
        break;
    case Calibr: {
        if (!concentrationAsked_) ui_.askConcentration();
        if (st_.CalibConc.isEmpty()) return;  // cancelled: nothing sent, nothing logged
        const QString conc = svcinput::concentrationToSend(st_.CalibConc);
        if (conc.isEmpty()) {
            msgbox::show(svcinput::BadData);
            return;
        }
        const QString c = st_.CmdCalib + QLatin1Char(' ') + conc + QChar(13);
        if (!port_.PortOpen()) port_.setPortOpen(true);
        waits::letEventsRun();
        port_.Output(c.toLatin1());
        rs485::Wait(static_cast<std::int16_t>(timing_.pauseMs));
        st_.LastCommand = c;
        break;
    }
    case Cust:
        readCustomerId(ui_.custDialog());
        if (st_.LastCommand.isEmpty()) return;  // timed out: nothing to log
        break;
    case SetCust:
        st_.CustId = QString(14, QLatin1Char(' '));
        ui_.custDialog().showForWriting();
        break;
    case Data: readData(); break;
    case CDat:
        send(st_.CmdContData);
        st_.LastCommand = st_.CmdContData;
        break;
    default: return;
    }
    ui_.writeTranscriptLine();
}

FrameLayout ServiceCommands::layout() const { return {st_.CompLen.size() > 1 ? st_.CompLen[1] : 5, st_.FrameMarker}; }

ReplyScan ServiceCommands::awaitReply(qsizetype length, const std::function<bool(const QByteArray&)>& form, int limitMs,
                                      bool frameIsReply) {
    // The receive buffer keeps its size: readings of a stream that come with
    // the reply must not push it out of the buffer.
    QByteArray got;
    const qint64 start = waits::msNow();
    qint64 lastByte = start;
    for (;;) {
        const qint64 now = waits::msNow();
        if (port_.InBufferCount() > 0) {
            got += port_.Input();
            lastByte = now;
        }
        const bool quiet = !got.isEmpty() && waits::elapsed(lastByte, now) >= kReplyQuietMs;
        ReplyScan r = scanReply(got, layout(), length, form, quiet);
        // A reading asked for is whole once the line is quiet after it (or
        // the next frame has come); bytes after it that are no frame spoil it.
        if (frameIsReply && !r.frames.isEmpty() && r.state == ReplyState::Waiting && (quiet || r.frames.size() > 1)) {
            r.state = ReplyState::Whole;
            return r;
        }
        if (r.state != ReplyState::Waiting) return r;
        if (waits::elapsed(start, now) > limitMs) {
            // Whatever stands unclosed at the limit is closed by it.
            r = scanReply(got, layout(), length, form, true);
            if (frameIsReply && !r.frames.isEmpty() && r.state == ReplyState::Waiting) r.state = ReplyState::Whole;
            return r;
        }
        // Asleep until more comes, the line has been quiet long enough or
        // the limit passes.
        port_.waitForBytes(1, untilNextLook(now, start, limitMs, lastByte, !got.isEmpty() && !quiet));
    }
}

bool ServiceCommands::takeCustomerId(QByteArray& id) {
    const ReplyScan r = awaitReply(st_.CustReplyLen, customerIdForm, timing_.custReplyMs);
    // The readings that came with the reply are the stream's: they go on
    // to the receiver after the press.
    for (const QByteArray& f : r.frames) pendingReading_ += f;
    if (r.state != ReplyState::Whole) return false;
    id = r.reply;
    return true;
}

void ServiceCommands::readCustomerId(CustDialogApi& dialog) {
    dialog.showForReading();
    if (!port_.PortOpen()) port_.setPortOpen(true);
    waits::letEventsRun();
    send(st_.CmdCustQuery);
    st_.LastCommand = st_.CmdCustQuery;
    QByteArray id;
    if (!takeCustomerId(id)) {
        dialog.setIdStatus(kTimeOut);
        // Nothing came back: the query is not to turn up in the data file
        // with the next button's line.
        st_.LastCommand.clear();
        return;
    }
    dialog.setIdText(QString::fromLatin1(id));
}

void ServiceCommands::readData() {
    send(st_.CmdData);
    st_.LastCommand = st_.CmdData;
    // One reading: its digits and the two bytes after them, nothing more.
    // It goes to the stream receiver once the port is back as it was.
    const FrameLayout lay = layout();
    const ReplyScan r = awaitReply(
        lay.readingLength + 2, [lay](const QByteArray& b) { return frameAt(b, 0, lay); }, timing_.dataReplyMs, true);
    if (r.state == ReplyState::Whole) {
        // The first frame after the command is the answer.
        for (const QByteArray& f : r.frames) pendingReading_ += f;
        st_.setStatus(QStringLiteral("Reply OK"));
    } else if (r.state == ReplyState::Malformed) {
        st_.setStatus(QStringLiteral("Bad Reply: ") + shownReply(r.reply));
    } else {
        st_.setStatus(QStringLiteral("No Reply"));
    }
}

void ServiceCommands::cmdSet_Click(CustDialogApi& dialog) {
    if (setBusy_) return;
    const QString typed = dialog.idText();
    if (typed.isEmpty() || dialog.idIsStatus()) return;
    if (!svcinput::customerIdAcceptable(typed)) {
        msgbox::show(svcinput::BadData);
        return;
    }
    setBusy_ = true;
    st_.CustId = svcinput::customerIdField(typed, st_.CustReplyLen);
    dialog.setIdStatus(kWait);

    bool timedOut = false;
    const auto exchange = [&] {
        if (!port_.PortOpen()) port_.setPortOpen(true);
        const QString c = st_.CmdCust + QLatin1Char(' ') + st_.CustId + QChar(13);
        port_.Output(c.toLatin1());
        st_.LastCommand = c;
        rs485::Wait(static_cast<std::int16_t>(timing_.pauseMs));

        // Reopening empties what came in meanwhile; the read-back starts clean.
        if (port_.PortOpen()) port_.setPortOpen(false);
        port_.setPortOpen(true);
        waits::letEventsRun();
        port_.Output(st_.CmdCustQuery.toLatin1());
        QByteArray reply;
        if (!takeCustomerId(reply)) {
            timedOut = true;
            dialog.setIdStatus(kTimeOut);
            if (port_.PortOpen()) port_.setPortOpen(false);
            return;
        }
        dialog.setIdText(typed);
        dialog.setNewIdText(QString::fromLatin1(reply));
    };
    // The dialog waited for the typing with the stream going on; the line
    // is taken from it for the write and the read-back only.
    QString failure;
    if (lineTaken_) {
        failure = failureOf(exchange);
    } else {
        failure = withLineTaken(exchange);
        handOnReadings();
    }
    setBusy_ = false;
    if (failure.isEmpty() || timedOut) return;
    quietly([&] {
        if (lineTaken_ && port_.PortOpen()) port_.setPortOpen(false);
    });
    // The typed ID is not lost to a failing port.
    dialog.setIdText(typed);
    msgbox::show(QStringLiteral("cmdSet Error ") + failure);
}

}  // namespace svc
