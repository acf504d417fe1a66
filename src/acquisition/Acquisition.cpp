#include "acquisition/Acquisition.h"

#include <QStringList>
#include <algorithm>
#include <exception>

#include "core/DateText.h"
#include "core/SharedState.h"
#include "core/TextNum.h"
#include "network/Payload.h"
#include "network/Publisher.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/Colors.h"
#include "platform/CommControl.h"
#include "platform/Diagnostics.h"
#include "platform/MessageBox.h"
#include "recording/Recorder.h"

namespace {
const QString kThreshold1Text = QStringLiteral("1-й порог превышен");
const QString kThreshold2Text = QStringLiteral("2-й порог превышен");
constexpr int kPeriodLimit1 = 700;
constexpr int kPeriodLimit2 = 250;

QString describe(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }
}  // namespace

Acquisition::Acquisition(SharedState& state, CommControl& port, Recorder* recorder, QObject* parent)
    : QObject(parent), st_(state), port_(port), recorder_(recorder) {
    tmrSound_.setObjectName(QStringLiteral("tmrSound"));
    connect(&tmrSound_, &QTimer::timeout, this, &Acquisition::tmrSound_Timer);
    retry_.setObjectName(QStringLiteral("tmrPortRetry"));
    retry_.setInterval(2000);
    connect(&retry_, &QTimer::timeout, this, &Acquisition::retryOpen);
    connect(&port_, &CommControl::deviceLost, this, &Acquisition::onDeviceLost);
    silenceCheck_.setObjectName(QStringLiteral("tmrNoData"));
    silenceCheck_.setInterval(1000);
    connect(&silenceCheck_, &QTimer::timeout, this, &Acquisition::checkSilence);
    syncLayout();
}

// --- Run, Stop, Send -------------------------------------------------------

bool Acquisition::startCommand(const QByteArray& bytes, const char* label) {
    try {
        if (!port_.PortOpen()) port_.setPortOpen(true);
        port_.setRxThreshold(0);
        port_.Output(bytes);
        port_.setRxThreshold(7);
        return true;
    } catch (const std::exception& e) {
        msgbox::show(QString::fromLatin1(label) + describe(e));
        return false;
    }
}

void Acquisition::mnuRun_Click() {
    // Once Exit has begun the analyzer has been, or is about to be, told to
    // stop; a Run still waiting in the event queue would start it again and
    // leave it streaming after the program has gone.
    if (st_.AppClosing) return;
    st_.ScanStop = false;
    // The device finder's buttons are disabled here once the finder exists.
    emit findDisabled();
    if (startCommand(QByteArrayLiteral("XDAT?\r"), "mnuRun Error ")) {
        acquiring_ = true;
        retry_.stop();
        publishState("online");
        // The silence is counted from the Run when nothing comes at all.
        if (!silent_) lastDataMs_ = Clock::current().msecsSinceEpoch();
        silenceCheck_.start();
    }
}

void Acquisition::mnuStop_Click() {
    // What arrived before the stream is told to stop is processed and
    // recorded now; afterwards the receiver no longer hears of it.
    takeWaiting();
    // Acquisition is off: a device lost from now on stays closed, and no
    // reading is awaited.
    acquiring_ = false;
    retry_.stop();
    silenceCheck_.stop();
    endSilence(true);
    publishState("stopped");
    try {
        if (!port_.PortOpen()) port_.setPortOpen(true);
        port_.setRxThreshold(0);
        port_.Output(QByteArrayLiteral("CDAT?\r"));
    } catch (const std::exception& e) {
        msgbox::show(QStringLiteral("mnuStop Error ") + describe(e));
    }
}

void Acquisition::Send(const QString& command) { startCommand(command.toLatin1() + '\r', "Send Error "); }

// --- a lost device ------------------------------------------------------------

// A station runs unattended: an adapter pulled out and put back must bring
// the readings back by itself. No box here, and each attempt is one open
// that fails at once while the device is missing, so the window never waits.
void Acquisition::onDeviceLost(const QString& why) {
    if (!acquiring_) {
        st_.setStatus(QStringLiteral("Port closed: ") + why);
        return;
    }
    st_.setStatus(QStringLiteral("Port lost: ") + port_.devicePath() + QStringLiteral(", retrying"));
    logPortLine(QStringLiteral("Port lost: ") + port_.devicePath());
    publishState("port lost");
    retry_.start();
}

bool Acquisition::changePort(int n) {
    if (!acquiring_) return false;
    // What the old port still holds is the readings' too.
    takeWaiting();
    try {
        if (port_.PortOpen()) port_.setPortOpen(false);
    } catch (...) {
    }
    port_.setCommPort(n);
    try {
        port_.setPortOpen(true);
        port_.setRxThreshold(0);
        port_.Output(QByteArrayLiteral("XDAT?\r"));
        port_.setRxThreshold(7);
    } catch (const std::exception& e) {
        try {
            if (port_.PortOpen()) port_.setPortOpen(false);
        } catch (...) {
        }
        onDeviceLost(describe(e));
        return true;
    }
    retry_.stop();
    st_.setStatus(QStringLiteral("Port opened: ") + port_.devicePath());
    logPortLine(QStringLiteral("Port opened: ") + port_.devicePath());
    publishState("online");
    return true;
}

void Acquisition::retryOpen() {
    if (!acquiring_) {
        retry_.stop();
        return;
    }
    try {
        if (!port_.PortOpen()) port_.setPortOpen(true);
        port_.setRxThreshold(0);
        port_.Output(QByteArrayLiteral("XDAT?\r"));
        port_.setRxThreshold(7);
    } catch (const std::exception&) {
        // Not back yet (or gone again at once): the next tick tries again.
        try {
            if (port_.PortOpen()) port_.setPortOpen(false);
        } catch (...) {
        }
        return;
    }
    retry_.stop();
    qCWarning(lcPort).noquote() << "port" << st_.NCOM << "back:" << port_.devicePath();
    st_.setStatus(QStringLiteral("Port reopened: ") + port_.devicePath());
    logPortLine(QStringLiteral("Port reopened: ") + port_.devicePath());
    publishState("online");
}

// --- silence -------------------------------------------------------------------
// The net under every other cause: whatever stops the readings (a cable, an
// analyzer that stopped streaming, a port that went away), the operator and
// the day's log hear of it.

void Acquisition::checkSilence() {
    if (!acquiring_ || silent_ || lineHeld_ > 0 || st_.NoDataSeconds <= 0) return;
    const qint64 now = Clock::current().msecsSinceEpoch();
    if (now - lastDataMs_ < qint64(st_.NoDataSeconds) * 1000) return;
    silent_ = true;
    const QString line = QStringLiteral("No data since ") +
                         QDateTime::fromMSecsSinceEpoch(lastDataMs_).toString(QStringLiteral("hh:mm:ss"));
    st_.setStatus(line);
    if (recorder_ && recorder_->isRecording()) recorder_->writeLogLine(line);
    if (st_.ValueWindow) {
        st_.ValueWindow->setNoData(true);
        // A standing alarm keeps blinking red: it is the louder news.
        if (!tmrSound_.isActive()) st_.ValueWindow->setBackColor(rgb::Grey);
    }
    publishState("no data");
    emit silenceChanged(true, line);
}

// quietly: acquisition ended (Stop); the readings did not come back.
void Acquisition::endSilence(bool quietly) {
    if (!silent_) return;
    silent_ = false;
    if (st_.ValueWindow) {
        st_.ValueWindow->setNoData(false);
        if (!tmrSound_.isActive()) st_.ValueWindow->setBackColor(rgb::Green);
    }
    if (quietly) return;
    const QString line =
        QStringLiteral("Data again ") + Clock::current().now().time().toString(QStringLiteral("hh:mm:ss"));
    st_.setStatus(line);
    if (recorder_ && recorder_->isRecording()) recorder_->writeLogLine(line);
    publishState("online");
    emit silenceChanged(false, line);
}

void Acquisition::holdLine(bool held) {
    const qint64 now = Clock::current().msecsSinceEpoch();
    if (held) {
        if (lineHeld_++ == 0) heldSinceMs_ = now;
        return;
    }
    if (lineHeld_ == 0 || --lineHeld_ > 0) return;
    // The time the line was taken does not count toward a silence.
    lastDataMs_ += now - heldSinceMs_;
}

// --- publishing ---------------------------------------------------------------
// The one place where readings, alarms and the state go to the broker.

void Acquisition::setPublisher(Publisher* publisher) { publisher_ = publisher; }

void Acquisition::publishState(const char* state) {
    if (publisher_) publisher_->status(QString::fromLatin1(state));
}

void Acquisition::publishCrossing(int level, std::int32_t v, const QString& text) {
    if (publisher_) publisher_->alarm(Clock::current().msecsSinceEpoch(), "crossing", level, v, text);
}

void Acquisition::commentConfirmed(const QString& comment) {
    if (!publisher_) return;
    const int level = payload::level(lastValue_, st_.Limit1, st_.Limit2);
    publisher_->alarm(Clock::current().msecsSinceEpoch(), "comment", level, lastValue_, comment);
}

void Acquisition::logPortLine(const QString& text) {
    if (recorder_) recorder_->writeLogLine(datetext::general(Clock::current().now()) + QStringLiteral("-") + text);
}

// --- the stream receiver ----------------------------------------------------

void Acquisition::takeWaiting(bool evenIfStopped) {
    // Without evenIfStopped only while the receiver listens: bytes left
    // waiting after a Stop belong to the next Run.
    if (processing_ || st_.SyncFromTimer || !port_.PortOpen()) return;
    if (!evenIfStopped && port_.RxThreshold() == 0) return;
    try {
        syncLayout();
        if (port_.InBufferCount() > 0) drainPort();
        processQueue();
    } catch (const std::exception& e) {
        receiverFailed(e);
    }
}

void Acquisition::syncLayout() {
    const int len = st_.CompLen.size() > 1 ? st_.CompLen[1] : 5;
    if (len != assembler_.readingLength() || st_.FrameMarker != assembler_.marker()) {
        assembler_.setLayout(len, st_.FrameMarker);
        assembler_.clear();
        queue_.clear();
        queueHead_ = 0;
    }
}

// Takes what waits, telling the assembler where the port lost bytes, so a
// frame that spans a hole is thrown away instead of being made a reading.
void Acquisition::drainPort() {
    std::vector<qsizetype> gaps;
    const QByteArray bytes = port_.Input(gaps);
    qsizetype from = 0;
    for (const qsizetype g : gaps) {
        const qsizetype at = std::clamp(g, from, bytes.size());
        collect(bytes.constData() + from, at - from);
        assembler_.gap();
        from = at;
    }
    collect(bytes.constData() + from, bytes.size() - from);
    // A frame's head waiting for its tail: be told as soon as the tail is in.
    port_.setRxMissing(assembler_.missing());
}

void Acquisition::collect(const char* data, qsizetype n) {
    if (n <= 0) return;
    if (!st_.SyncFromTimer) {
        assembler_.feed(data, static_cast<std::size_t>(n), queue_);
        return;
    }
    // "From Timer": keep only the newest reading until the next tick.
    std::vector<std::string> frames;
    assembler_.feed(data, static_cast<std::size_t>(n), frames);
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (assembler_.hasDigitsOnly(*it)) {
            timerFrame_ = std::move(*it);
            haveTimerFrame_ = true;
            lastDataMs_ = Clock::current().msecsSinceEpoch();
            break;
        }
    }
}

void Acquisition::myComm_OnComm() {
    try {
        syncLayout();
        if (processing_) {
            // Entered again while a reading is being shown (a scroll or a
            // message box let events run): only collect, so readings stay
            // in order and the one being processed keeps its text.
            ++st_.PtNew.X;
            // The records of the readings shown so far reach the file
            // before more is taken from the port.
            if (recorder_) recorder_->flushRecords();
            if (port_.CommEvent() == CommControl::comEvReceive) drainPort();
            return;
        }
        if (!st_.SyncFromTimer) st_.PtNew.Y = QStringLiteral("0");
        ++st_.PtNew.X;
        if (port_.CommEvent() != CommControl::comEvReceive) {
            st_.setStatus(QStringLiteral("CommEvent = ") + QString::number(port_.CommEvent()));
            return;
        }
        drainPort();
        if (!st_.SyncFromTimer) processQueue();
    } catch (const std::exception& e) {
        receiverFailed(e);
    }
}

// A failing reading stops the stream: notifications off until the next Run
// or Send, and one message.
void Acquisition::receiverFailed(const std::exception& e) {
    processing_ = false;
    try {
        port_.setRxThreshold(0);
    } catch (...) {
    }
    msgbox::showRepeating(QStringLiteral("OnComm Error"), QStringLiteral("OnComm Error ") + describe(e));
}

void Acquisition::onTimerTick() {
    if (!st_.SyncFromTimer || processing_) return;
    try {
        syncLayout();
        if (port_.PortOpen() && port_.InBufferCount() > 0) drainPort();
        if (!haveTimerFrame_) return;
        haveTimerFrame_ = false;
        queue_.push_back(std::move(timerFrame_));
        timerFrame_.clear();
        st_.PtNew.Y = QStringLiteral("0");
        processQueue();
    } catch (const std::exception& e) {
        receiverFailed(e);
    }
}

void Acquisition::receive(const QByteArray& bytes) {
    syncLayout();
    if (processing_ && recorder_) recorder_->flushRecords();  // as for the port's bytes
    collect(bytes.constData(), bytes.size());
    if (!processing_ && !st_.SyncFromTimer) processQueue();
}

void Acquisition::processQueue() {
    processing_ = true;
    // One write for the records of what was taken; it is done before the
    // port is read again, so a kill loses no reading already taken.
    const Recorder::Batch records(recorder_);
    while (queueHead_ < queue_.size()) {
        std::string frame = std::move(queue_[queueHead_++]);
        processFrame(frame);
    }
    queue_.clear();
    queueHead_ = 0;
    processing_ = false;
}

void Acquisition::processFrame(const std::string& frame) {
    const int len = assembler_.readingLength();
    st_.RxBytes = QByteArray(frame.data(), len + 1);
    if (!assembler_.hasDigitsOnly(frame)) {
        st_.RxBytes.clear();
        return;  // not a reading; ignored without a word
    }
    const QString s = QString::fromLatin1(frame.data(), len);
    if (st_.LastValueText.isEmpty()) st_.LastValueText.append(QString());
    st_.LastValueText[0] = s;
    st_.PtNew.Y = s;
    const std::int32_t v = textnum::toLong(s);

    // The alarm first: nothing that can fail further on (a graph, the disk)
    // may keep the operator from hearing it.
    lastValue_ = v;  // the value an alarm published from the rule names
    applyAlarmRule(v);
    lastDataMs_ = Clock::current().msecsSinceEpoch();
    endSilence(false);
    if (st_.MainGraph) {
        st_.MainGraph->setCurValue(v);
        st_.MainGraph->SetNewPointA();
    }
    if (GraphWindowApi* add = st_.GraphWindows[0]) {
        add->setCurValue(v);
        add->SetNewPointA();
    }
    if (st_.ValueWindow) st_.ValueWindow->setValueText(textnum::format(v / 10.0, QStringLiteral("00.0")));
    if (recorder_ && recorder_->isRecording()) recorder_->WriteToFile(st_.RxBytes);
    if (publisher_) publisher_->reading(lastDataMs_, v, st_.ZCorr, payload::level(v, st_.Limit1, st_.Limit2));
    st_.RxBytes.clear();
    ++readings_;
}

// --- alarms -----------------------------------------------------------------

void Acquisition::applyAlarmRule(std::int32_t v) {
    // Restarting the timer on every reading would keep it from ever firing
    // when readings come faster than its period: start it when it stands,
    // and touch it again only when its period has to change.
    if (v >= st_.Limit1 || v >= st_.Limit2) {
        const int period = v >= st_.Limit2 ? kPeriodLimit2 : kPeriodLimit1;
        if (!tmrSound_.isActive()) {
            sound::beep();
            tmrSound_.start(period);
            // Red from the reading that starts the alarm; the timer blinks
            // from there.
            if (st_.ValueWindow) st_.ValueWindow->setBackColor(rgb::Red);
        } else if (tmrSound_.interval() != period) {
            tmrSound_.start(period);
        }
    }

    // A crossing: a reading at or above a threshold after one below it (or
    // as the first reading). Each one is a line of the comment dialog, which
    // lists them all until the operator acknowledges them.
    const bool cross1 = v >= st_.Limit1 && !above1_;
    const bool cross2 = v >= st_.Limit2 && !above2_;
    above1_ = v >= st_.Limit1;
    above2_ = v >= st_.Limit2;
    if (cross1 || cross2) {
        const QString stamp = datetext::general(Clock::current().now()) + QStringLiteral("-");
        std::vector<std::pair<int, QString>> lines;
        if (cross1) lines.emplace_back(1, stamp + kThreshold1Text);
        if (cross2) lines.emplace_back(2, stamp + kThreshold2Text);
        if (st_.CommentDialog) {
            // Acknowledged crossings are gone from the list; the new ones
            // start it again, one line each.
            QString list = st_.Alarm1Shown ? st_.CommentDialog->lblTxt() : QString();
            for (const auto& l : lines) {
                list = list.isEmpty() ? l.second : list + QStringLiteral("\r\n") + l.second;
                st_.CommentDialog->setLblTxt(list);
            }
            if (!st_.Alarm1Shown) st_.CommentDialog->showNoFocus();
        }
        st_.Alarm1Shown = true;
        if (cross2) st_.Alarm2Shown = true;
        for (const auto& [threshold, line] : lines) {
            // On record at once while recording: an unattended station keeps
            // its alarms without anyone pressing OK.
            if (recorder_ && recorder_->isRecording()) recorder_->writeLogLine(line);
            publishCrossing(threshold, v, line);
            emit crossing(threshold, line);
        }
    }

    if (v < st_.Limit1) {
        if (st_.ValueWindow) st_.ValueWindow->setBackColor(rgb::Green);
        tmrSound_.stop();
    }
    // The state the timer now signals, for the value window to say in words.
    if (st_.ValueWindow) st_.ValueWindow->setAlarmLevel(v < st_.Limit1 ? 0 : v >= st_.Limit2 ? 2 : 1);
}

void Acquisition::tmrSound_Timer() {
    sound::beep();
    if (!st_.ValueWindow) return;
    st_.ValueWindow->setBackColor(st_.ValueWindow->backColor() == rgb::Green ? rgb::Red : rgb::Green);
}
