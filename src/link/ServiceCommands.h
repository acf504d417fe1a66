#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>

#include "link/ServiceCommandsReply.h"

class CommControl;
struct SharedState;

// The service buttons of the "Commands" panel and the customer-ID write:
// each press switches the stream's notifications off, closes and empties
// the port, does its exchange and puts the port back as it found it.
namespace svc {

// The pauses and time limits of the exchanges. Tests may shorten them.
// How long the line stays quiet after a reply before it counts as whole: a
// reply with bytes too many is then seen as such.
constexpr int kReplyQuietMs = 40;

// How long a reply's wait may sleep before it looks again (times in ms of
// one monotonic clock): until the limit passes, limitMs after start, or,
// while the line is to go quiet after the last byte, until it has.
inline int untilNextLook(qint64 now, qint64 start, int limitMs, qint64 lastByte, bool awaitingQuiet) {
    qint64 ms = limitMs + 1 - (now - start);
    if (awaitingQuiet) ms = std::min<qint64>(ms, kReplyQuietMs - (now - lastByte));
    return static_cast<int>(std::max<qint64>(1, ms));
}

struct Timing {
    int pauseMs = 1000;      // after ZERO, INIT, CALB and after writing an ID
    int custReplyMs = 2000;  // for the 14 bytes of a customer ID
    int dataReplyMs = 500;   // for the reading that answers DATA?
};

// Button indexes, top to bottom ("Ser. Number", "ZERO", "INITIAL", "CALIBR",
// "CUST", "SET CUST", "DATA?", "CDAT?").
enum Button : int {
    SerNumber = 0,
    Zero = 1,
    Initial = 2,
    Calibr = 3,
    Cust = 4,
    SetCust = 5,
    Data = 6,
    CDat = 7,
    ButtonCount = 8,
};

// The customer-ID dialog as the rules see it.
class CustDialogApi {
public:
    virtual ~CustDialogApi() = default;
    // Reading form: the read-back field, "NEW ID =" and "Set" hidden, the ID
    // field disabled; shown modeless, returns at once.
    virtual void showForReading() = 0;
    // Writing form: those visible, the ID field enabled and both fields
    // empty; shown modally, returns when the dialog is closed.
    virtual void showForWriting() = 0;
    virtual QString idText() const = 0;               // txtCUSTN
    virtual void setIdText(const QString& text) = 0;  // a customer ID
    // A status ("Wait...", "Time Out") in the ID field: not an ID, never sent.
    virtual void setIdStatus(const QString& text) = 0;
    virtual bool idIsStatus() const = 0;
    virtual void setNewIdText(const QString& text) = 0;  // txtNewID
};

// What the buttons need of the windows around them.
class ServiceUiApi {
public:
    virtual ~ServiceUiApi() = default;
    // The calibration dialog, modally; its result is SharedState::CalibConc.
    virtual void askConcentration() = 0;
    virtual CustDialogApi& custDialog() = 0;
    // LastCommand + CR LF into the data file while recording with full
    // data; LastCommand is emptied in every case.
    virtual void writeTranscriptLine() = 0;
    // The bytes that answered DATA?, for the stream receiver.
    virtual void takeReading(const QByteArray& bytes) = 0;
};

class ServiceCommands {
public:
    ServiceCommands(SharedState& state, CommControl& port, ServiceUiApi& ui, Timing timing = {});

    // The click of button i: the port handling around ProcessOrvex171.
    // A press while another one runs (a click let through by the events one
    // of them lets run) is ignored.
    void cmdCommands_Click(int index);
    // The work of button i; throws what the port throws.
    void ProcessOrvex171(int index);

    // "Set" of the customer-ID dialog: writes the ID and reads it back.
    void cmdSet_Click(CustDialogApi& dialog);

    bool busy() const { return busy_; }
    Timing& timing() { return timing_; }

private:
    // Steps around an exchange: notifications off, the port closed and
    // emptied (what the stream delivered before is kept for the receiver),
    // then everything put back as it was. The failure's description, or empty.
    QString withLineTaken(const std::function<void()>& exchange);
    // The readings that came before and with the exchange, to the receiver.
    void handOnReadings();
    void send(const QString& command);
    void readCustomerId(CustDialogApi& dialog);
    void readData();
    // Waits the same way for a customer ID (CustReplyLen bytes).
    bool takeCustomerId(QByteArray& id);
    // Waits without letting events run until a reply of exactly `length`
    // bytes and of the form is closed, something else stands in its place,
    // or the limit has passed.
    // With frameIsReply a reading frame is itself the reply (DATA?).
    ReplyScan awaitReply(qsizetype length, const std::function<bool(const QByteArray&)>& form, int limitMs,
                         bool frameIsReply = false);
    FrameLayout layout() const;

    SharedState& st_;
    CommControl& port_;
    ServiceUiApi& ui_;
    Timing timing_;
    bool busy_ = false;
    bool setBusy_ = false;
    QByteArray pendingReading_;  // the answer to DATA?, and readings that came with a reply
    QByteArray handOn_;          // what the stream delivered before the line was taken
    bool lineTaken_ = false;
    bool concentrationAsked_ = false;
};

}  // namespace svc
