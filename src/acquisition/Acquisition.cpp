#include "acquisition/Acquisition.h"

#include <exception>

#include "core/DateText.h"
#include "core/SharedState.h"
#include "core/TextNum.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/Colors.h"
#include "platform/CommControl.h"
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
    syncLayout();
}

// --- Run, Stop, Send -------------------------------------------------------

void Acquisition::startCommand(const QByteArray& bytes, const char* label) {
    try {
        if (!port_.PortOpen()) port_.setPortOpen(true);
        port_.setRxThreshold(0);
        port_.Output(bytes);
        port_.setRxThreshold(7);
    } catch (const std::exception& e) {
        msgbox::show(QString::fromLatin1(label) + describe(e));
    }
}

void Acquisition::mnuRun_Click() {
    st_.ScanStop = false;
    // The device finder's buttons are disabled here once the finder exists.
    emit findDisabled();
    startCommand(QByteArrayLiteral("XDAT?\r"), "mnuRun Error");
}

void Acquisition::mnuStop_Click() {
    try {
        if (!port_.PortOpen()) port_.setPortOpen(true);
        port_.setRxThreshold(0);
        port_.Output(QByteArrayLiteral("CDAT?\r"));
    } catch (const std::exception& e) {
        msgbox::show(QStringLiteral("mnuStop Error ") + describe(e));
    }
}

void Acquisition::Send(const QString& command) {
    startCommand(command.toLatin1() + '\r', "Send Error ");
}

// --- the stream receiver ----------------------------------------------------

void Acquisition::syncLayout() {
    const int len = st_.CompLen.size() > 1 ? st_.CompLen[1] : 5;
    if (len != assembler_.readingLength() || st_.FrameMarker != assembler_.marker()) {
        assembler_.setLayout(len, st_.FrameMarker);
        assembler_.clear();
        queue_.clear();
        queueHead_ = 0;
    }
}

void Acquisition::drainPort() { collect(port_.Input()); }

void Acquisition::collect(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    if (!st_.SyncFromTimer) {
        assembler_.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()), queue_);
        return;
    }
    // "From Timer": keep only the newest reading until the next tick.
    std::vector<std::string> frames;
    assembler_.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()), frames);
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (assembler_.hasDigitsOnly(*it)) {
            timerFrame_ = std::move(*it);
            haveTimerFrame_ = true;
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
    collect(bytes);
    if (!processing_ && !st_.SyncFromTimer) processQueue();
}

void Acquisition::processQueue() {
    processing_ = true;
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
    applyAlarmRule(v);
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
        } else if (tmrSound_.interval() != period) {
            tmrSound_.start(period);
        }
    }
    // The date text is only needed when a comment line is written.
    auto now = [] { return datetext::general(Clock::current().now()); };

    if (v >= st_.Limit1) {
        if (!st_.Alarm1Shown) {
            if (st_.CommentDialog) st_.CommentDialog->showNoFocus();
            st_.Alarm1Shown = true;
            if (st_.CommentDialog) st_.CommentDialog->setLblTxt(now() + QStringLiteral("-") + kThreshold1Text);
        }
    }
    if (v >= st_.Limit2) {
        if (!st_.Alarm2Shown) {
            if (st_.CommentDialog)
                st_.CommentDialog->setLblTxt(st_.CommentDialog->lblTxt() + QStringLiteral("\r\n") + now() +
                                             QStringLiteral("-") + kThreshold2Text);
            st_.Alarm2Shown = true;
        }
        if (!st_.Alarm1Shown) {
            if (st_.CommentDialog) st_.CommentDialog->showNoFocus();
            st_.Alarm1Shown = true;
        }
    }
    if (v < st_.Limit1) {
        if (st_.ValueWindow) st_.ValueWindow->setBackColor(rgb::Green);
        tmrSound_.stop();
    }
}

void Acquisition::tmrSound_Timer() {
    sound::beep();
    if (!st_.ValueWindow) return;
    st_.ValueWindow->setBackColor(st_.ValueWindow->backColor() == rgb::Green ? rgb::Red : rgb::Green);
}
