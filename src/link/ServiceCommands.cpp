#include "link/ServiceCommands.h"

#include <exception>

#include "core/SharedState.h"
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

// The customer ID in what came back: the first stretch of at least `length`
// bytes without a CR or LF, cut to `length`. A running stream puts its
// readings (digits, then CR and LF) around the reply; an ID never holds
// either byte, so the readings fall away and the ID stands out. Empty while
// no such stretch has come.
QByteArray customerIdIn(const QByteArray& got, qsizetype length) {
    qsizetype start = 0;
    for (qsizetype i = 0; i <= got.size(); ++i) {
        if (i < got.size() && got.at(i) != '\r' && got.at(i) != '\n') continue;
        if (i - start >= length) return got.mid(start, length);
        start = i + 1;
    }
    return {};
}

}  // namespace

ServiceCommands::ServiceCommands(SharedState& state, CommControl& port, ServiceUiApi& ui, Timing timing)
    : st_(state), port_(port), ui_(ui), timing_(timing) {}

void ServiceCommands::cmdCommands_Click(int index) {
    if (busy_) return;
    busy_ = true;
    const int savedSize = port_.RxSize();
    const int savedThreshold = port_.RxThreshold();
    bool wasOpen = false;
    QByteArray reading;
    const QString failure = failureOf([&] {
        port_.setRxThreshold(0);
        wasOpen = port_.PortOpen();
        if (wasOpen) port_.setPortOpen(false);
        ProcessOrvex171(index);
        if (index == Data) {
            reading = pendingReading_;
            pendingReading_.clear();
        }
        if (port_.PortOpen()) port_.setPortOpen(false);
        port_.setRxThreshold(savedThreshold);
        port_.setRxSize(savedSize);
        if (wasOpen) port_.setPortOpen(true);
    });
    if (!failure.isEmpty()) {
        quietly([&] {
            if (port_.PortOpen()) port_.setPortOpen(false);
        });
        port_.setRxSize(savedSize);
        port_.setRxThreshold(savedThreshold);
        if (wasOpen) quietly([&] { port_.setPortOpen(true); });
        pendingReading_.clear();
        // A command that never went out is not logged later by another button.
        st_.LastCommand.clear();
        busy_ = false;
        msgbox::show(QStringLiteral("cmdCommands Error ") + failure);
        return;
    }
    busy_ = false;
    if (!reading.isEmpty()) ui_.takeReading(reading);
}

void ServiceCommands::send(const QString& command) {
    if (!port_.PortOpen()) port_.setPortOpen(true);
    port_.Output(command.toLatin1());
}

bool ServiceCommands::waitForBytes(int n, int limitMs) {
    const qint64 start = waits::msNow();
    for (;;) {
        if (port_.InBufferCount() >= n) return true;
        const qint64 waited = waits::elapsed(start, waits::msNow());
        if (waited > limitMs) return port_.InBufferCount() >= n;
        // Asleep until they come or the limit passes.
        port_.waitForBytes(n, static_cast<int>(limitMs + 1 - waited));
    }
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
        ui_.askConcentration();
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

bool ServiceCommands::takeCustomerId(QByteArray& id) {
    // The receive buffer keeps its size: readings of a stream that come with
    // the reply must not push the ID out of it.
    QByteArray got;
    const qint64 start = waits::msNow();
    for (;;) {
        if (port_.InBufferCount() > 0) got += port_.Input();
        id = customerIdIn(got, st_.CustReplyLen);
        if (!id.isEmpty()) return true;
        const qint64 waited = waits::elapsed(start, waits::msNow());
        if (waited > timing_.custReplyMs) return false;
        // Asleep until more comes or the limit passes.
        port_.waitForBytes(1, static_cast<int>(timing_.custReplyMs + 1 - waited));
    }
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
    // One reading: its digits and the two bytes after them. It goes to the
    // stream receiver once the port is back as it was.
    const int frameLen = (st_.CompLen.size() > 1 ? st_.CompLen[1] : 5) + 2;
    if (waitForBytes(frameLen, timing_.dataReplyMs)) {
        pendingReading_ = port_.Input();
        st_.setStatus(QStringLiteral("Reply OK"));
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
    const QString failure = failureOf([&] {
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
    });
    setBusy_ = false;
    if (failure.isEmpty() || timedOut) return;
    quietly([&] {
        if (port_.PortOpen()) port_.setPortOpen(false);
    });
    // The typed ID is not lost to a failing port.
    dialog.setIdText(typed);
    msgbox::show(QStringLiteral("cmdSet Error ") + failure);
}

}  // namespace svc
