#pragma once
#include <QByteArray>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

class CommControl;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
struct SharedState;

// The device finder's command terminal: one addressed command at a time to
// the chosen analyzer, its raw reply collected one timer tick later (the
// window never waits for it). Lives inside frmFind.
class CmdTerminal : public QWidget {
    Q_OBJECT
public:
    // port: the main serial port (may be null before the finder has one);
    // haveDevices: whether the finder's device list holds any entry.
    CmdTerminal(SharedState& state, std::function<CommControl*()> port, std::function<bool()> haveDevices,
                QWidget* parent = nullptr);

    // Rebuilds the command list for a two-character hexadecimal address,
    // keeping the chosen entry's position.
    void loadCmb(const QString& hexAddress);
    // A new scan starts with an empty list.
    void clearCommands();
    // While the finder scans, the line is the scan's: a reply to a command
    // sent now would be taken for a device at the address being probed.
    void setLineBusy(bool busy);

    void cmdSend_Click();
    void tmr_Timer();

    // What reached txtReply since the last send, one character per byte.
    QString replyText() const { return reply_; }

    QComboBox* cmbComand() const { return cmbComand_; }
    QCheckBox* chkCR() const { return chkCR_; }
    QPushButton* cmdSend() const { return cmdSend_; }
    QLabel* lblSend() const { return lblSend_; }
    QPlainTextEdit* txtReply() const { return txtReply_; }
    QTimer& tmr() { return tmr_; }

private:
    void showReply();

    SharedState& st_;
    std::function<CommControl*()> port_;
    std::function<bool()> haveDevices_;
    QComboBox* cmbComand_ = nullptr;
    QCheckBox* chkCR_ = nullptr;
    QPushButton* cmdSend_ = nullptr;
    QLabel* lblSend_ = nullptr;
    QPlainTextEdit* txtReply_ = nullptr;
    QTimer tmr_;
    QString reply_;
    bool lineBusy_ = false;
};
