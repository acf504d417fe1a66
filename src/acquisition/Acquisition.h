#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <exception>
#include <string>
#include <vector>

#include "acquisition/FrameAssembler.h"

class CommControl;
class Publisher;
class Recorder;
struct SharedState;

// Run, Stop and Send, the stream receiver and the alarm rule. Owns the
// alarm's sound-and-blink timer; the windows it feeds are reached through
// the shared state (main graph, GraphWindows(0), value window, comment
// dialog, status line).
class Acquisition : public QObject {
    Q_OBJECT
public:
    Acquisition(SharedState& state, CommControl& port, Recorder* recorder, QObject* parent = nullptr);

    // Toolbar "Run" and menu "&Run".
    void mnuRun_Click();
    // Toolbar "Stop"; also Exit and a change of the device type.
    void mnuStop_Click();
    // Toolbar "Send": the command box's text + CR.
    void Send(const QString& command);

    // The serial port's notification.
    void myComm_OnComm();
    // Processes now whatever the port holds while the receiver listens
    // (Stop calls it before the stream is told to stop); evenIfStopped: at
    // Exit, before the files close, every reading that has arrived.
    void takeWaiting(bool evenIfStopped = false);
    // A tick of the main window's timer: in "From Timer" mode, takes the
    // newest reading that arrived since the last tick.
    void onTimerTick();

    // What the receiver does with bytes taken from the port, without the
    // port: for measurements and for feeding recorded streams.
    void receive(const QByteArray& bytes);

    void tmrSound_Timer();
    QTimer& tmrSound() { return tmrSound_; }

    // Readings processed since start (for status and measurement).
    qint64 readingsTaken() const { return readings_; }

    // While acquisition is on (from a successful Run to Stop) a lost device
    // is looked for again at this period; 2 s unless a test says otherwise.
    void setRetryInterval(int ms) { retry_.setInterval(ms); }
    int retryInterval() const { return retry_.interval(); }
    bool acquiring() const { return acquiring_; }
    bool retrying() const { return retry_.isActive(); }

    // Publishing to an MQTT broker, beside recording: each reading, alarm
    // and change of state is handed over (never waited for). nullptr: off.
    void setPublisher(Publisher* publisher);
    Publisher* publisher() const { return publisher_; }
    // An operator's comment confirmed in the comment dialog.
    void commentConfirmed(const QString& comment);

signals:
    // Run disables the toolbar button "Find" (and nothing enables it again).
    void findDisabled();
    // A reading rose to or above threshold 1 or 2 from below; `line` is the
    // text the comment dialog shows for it (and the day's log holds).
    void crossing(int threshold, const QString& line);

private:
    void receiverFailed(const std::exception& e);
    void drainPort();
    void collect(const char* data, qsizetype n);
    void onDeviceLost(const QString& why);
    void retryOpen();
    void logPortLine(const QString& text);
    void processQueue();
    void processFrame(const std::string& frame);
    void applyAlarmRule(std::int32_t v);
    void syncLayout();
    bool startCommand(const QByteArray& bytes, const char* label);
    void publishState(const char* state);
    void publishCrossing(int level, std::int32_t v, const QString& text);

    SharedState& st_;
    CommControl& port_;
    Recorder* recorder_;
    QTimer tmrSound_;
    FrameAssembler assembler_;
    std::vector<std::string> queue_;  // complete frames not yet processed
    std::size_t queueHead_ = 0;
    bool processing_ = false;
    bool haveTimerFrame_ = false;
    std::string timerFrame_;  // newest frame in "From Timer" mode
    qint64 readings_ = 0;
    bool above1_ = false, above2_ = false;  // the last reading against each threshold
    bool acquiring_ = false;
    QTimer retry_;
    Publisher* publisher_ = nullptr;
    std::int32_t lastValue_ = 0;
};
