/*
 * Builds a small terminal widget that sends one typed or listed command over the serial port and
 * shows the raw answer. A send passes the guards and the text check, empties the old reply, writes
 * the bytes and starts a timer; the tick then reads what has arrived, so the window stays
 * responsive in between. The reply is kept raw in reply_, one character per byte, and is turned
 * into readable text only for display. The port is asked for at each send and each tick, so it may
 * appear or change between them.
 */
#include "service/CmdTerminal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <stdexcept>

#include "core/SharedState.h"
#include "link/mdRS485.h"
#include "platform/CommControl.h"
#include "platform/MessageBox.h"
#include "service/FindRules.h"

namespace {

// A reply is raw bytes; control characters other than line ends are shown
// as their visible symbols so a frame's marker bytes can be seen.
QString displayable(const QString& raw) {
    // Bytes 2, 65, 13, 10 come out as U+2402, "A" and one newline. Codes from 128 up pass through
    // unchanged.
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char16_t u = raw.at(i).unicode();
        if (u == 13) {
            out += QLatin1Char('\n');
            // The LF of a CR LF pair is skipped here, otherwise the pair would show as two line
            // ends; a lone CR still gives one.
            if (i + 1 < raw.size() && raw.at(i + 1) == QLatin1Char('\n')) ++i;
        } else if (u == 10 || u == 9) {
            out += QChar(u);
        } else if (u < 32) {
            // Unicode places the control symbols at U+2400 in code order, so adding the code picks
            // the right one: NUL gives U+2400, ESC (27) gives U+241B. DEL lies outside that run
            // and has its own symbol below.
            out += QChar(char16_t(0x2400 + u));
        } else if (u == 127) {
            out += QChar(char16_t(0x2421));
        } else {
            out += QChar(u);
        }
    }
    return out;
}

}  // namespace

CmdTerminal::CmdTerminal(SharedState& state, std::function<CommControl*()> port, std::function<bool()> haveDevices,
                         QWidget* parent)
    : QWidget(parent), st_(state), port_(std::move(port)), haveDevices_(std::move(haveDevices)) {
    setObjectName(QStringLiteral("terminal"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);

    auto* lblCmd = new QLabel(QStringLiteral("Select or Type Command:"), this);
    cmbComand_ = new QComboBox(this);
    cmbComand_->setObjectName(QStringLiteral("cmbComand"));
    cmbComand_->setEditable(true);
    cmbComand_->setInsertPolicy(QComboBox::NoInsert);
    // What is typed goes out: no inline completion from the list ("#0CALM"
    // must not become "#0CALMH?").
    cmbComand_->setCompleter(nullptr);
    cmbComand_->setMinimumContentsLength(16);
    cmbComand_->setAccessibleName(QStringLiteral("Select or Type Command:"));
    lblCmd->setBuddy(cmbComand_);

    chkCR_ = new QCheckBox(QStringLiteral("Add CR"), this);
    chkCR_->setObjectName(QStringLiteral("chkCR"));
    chkCR_->setChecked(true);
    chkCR_->setAccessibleName(QStringLiteral("Add CR"));

    cmdSend_ = new QPushButton(QStringLiteral("&Send"), this);
    cmdSend_->setObjectName(QStringLiteral("cmdSend"));
    cmdSend_->setAccessibleName(QStringLiteral("Send"));
    connect(cmdSend_, &QPushButton::clicked, this, &CmdTerminal::cmdSend_Click);

    auto* lblSendCaption = new QLabel(QStringLiteral("Send"), this);
    lblSend_ = new QLabel(this);
    lblSend_->setObjectName(QStringLiteral("lblSend"));
    lblSend_->setFrameShape(QFrame::Panel);
    lblSend_->setFrameShadow(QFrame::Sunken);
    // An empty label would otherwise have no text to take its height from; this keeps the sunken
    // panel one text line high before the first send.
    lblSend_->setMinimumHeight(lblSend_->fontMetrics().height() + 6);
    lblSend_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblSend_->setAccessibleDescription(QStringLiteral("Send"));
    lblSendCaption->setBuddy(lblSend_);

    auto* lblReply = new QLabel(QStringLiteral("Reply:"), this);
    txtReply_ = new QPlainTextEdit(this);
    txtReply_->setObjectName(QStringLiteral("txtReply"));
    txtReply_->setReadOnly(true);
    txtReply_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtReply_->setAccessibleDescription(QStringLiteral("Reply:"));
    lblReply->setBuddy(txtReply_);

    grid->addWidget(lblCmd, 0, 0, 1, 3);
    grid->addWidget(cmbComand_, 1, 0, 1, 3);
    grid->addWidget(chkCR_, 2, 0);
    grid->addWidget(cmdSend_, 2, 2);
    grid->addWidget(lblSendCaption, 3, 0);
    grid->addWidget(lblSend_, 3, 1, 1, 2);
    grid->addWidget(lblReply, 4, 0, 1, 3);
    grid->addWidget(txtReply_, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);

    tmr_.setObjectName(QStringLiteral("tmr"));
    // The timer repeats by default; tmr_Timer stops it on its first tick, which gives one read 500
    // ms after the send. A second send within that time restarts the wait.
    tmr_.setInterval(500);
    connect(&tmr_, &QTimer::timeout, this, &CmdTerminal::tmr_Timer);

    // These names are only starting values: cmdSend_Click and showReply replace them with the
    // current text, while the descriptions set above keep the caption.
    lblSend_->setAccessibleName(QStringLiteral("Send"));
    txtReply_->setAccessibleName(QStringLiteral("Reply:"));
}

void CmdTerminal::loadCmb(const QString& hexAddress) {
    try {
        // The position has to be read before clear(), which resets it to -1. With no entry chosen,
        // -1 becomes 0 and the first command is selected. Selecting an entry also fills the edit
        // field, so text typed there before is replaced.
        int index = cmbComand_->currentIndex();
        if (index < 0) index = 0;
        cmbComand_->clear();
        cmbComand_->addItems(findrules::preparedCommands(hexAddress));
        cmbComand_->setCurrentIndex(index);
    } catch (const std::exception& e) {
        msgbox::show(QStringLiteral("loadCmb Error ") + QString::fromLocal8Bit(e.what()));
    }
}

void CmdTerminal::clearCommands() { cmbComand_->clear(); }

// The flag is kept besides disabling the button because cmdSend_Click is public and can be called
// without a button press.
void CmdTerminal::setLineBusy(bool busy) {
    lineBusy_ = busy;
    cmdSend_->setEnabled(!busy);
}

// The guards run from cheap to costly, and nothing on screen or on the line changes until they
// have passed. A busy line or an empty device list ends the call without a message; a refused text
// is explained to the user.
void CmdTerminal::cmdSend_Click() {
    if (lineBusy_) return;
    if (haveDevices_ && !haveDevices_()) return;
    const QString text = cmbComand_->currentText();
    // What is typed goes out as exactly one command in the line's 8-bit code.
    if (const QString why = findrules::refusalOf(text); !why.isEmpty()) {
        msgbox::show(why, msgbox::Icon::Exclamation);
        return;
    }
    try {
        CommControl* port = port_ ? port_() : nullptr;
        // Thrown so that a missing port is reported by the same handler as an exception from
        // opening or writing.
        if (!port) throw std::runtime_error("No serial port");
        if (!port->PortOpen()) port->setPortOpen(true);
        // The shown text and the raw copy are emptied together, before the write, so that the
        // coming tick appends to nothing left from an earlier command.
        txtReply_->clear();
        reply_.clear();
        txtReply_->setAccessibleName(QStringLiteral("Reply:"));
        QString out = text;
        // The CR is added after the check because refusalOf rejects any text holding one. "#0AF"
        // goes out as five bytes with the box ticked, four without. The label below shows the text
        // without the CR.
        if (chkCR_->isChecked()) out += QChar(13);
        lblSend_->setText(text);
        lblSend_->setAccessibleName(text.isEmpty() ? QStringLiteral("Send") : text);
        // The conversion loses nothing: refusalOf has already turned away characters above 0xFF.
        port->Output(out.toLatin1());
        tmr_.start();
    } catch (const std::exception& e) {
        msgbox::show(QStringLiteral("cmdSend Error ") + QString::fromLocal8Bit(e.what()));
    }
}

void CmdTerminal::tmr_Timer() {
    // One batch per send: whatever comes later stays for the next reader.
    tmr_.stop();
    try {
        CommControl* port = port_ ? port_() : nullptr;
        // Silence is not an error here: with no port, a closed one or an empty buffer the reply
        // box just stays empty.
        if (!port || !port->PortOpen() || port->InBufferCount() < 1) return;
        const QByteArray bytes = port->Input();
        if (bytes.isEmpty()) return;
        reply_ += QString::fromLatin1(bytes);
        showReply();
        QString a, b;
        // Only a reply of exactly the RS-485 frame length is checked as a frame; shorter or longer
        // ones are shown without a verdict. Latin-1 gives one character per byte, so the character
        // count can be compared with a byte length. The parts cut into a and b are not used, only
        // the success of the cut.
        if (reply_.size() == st_.FrameLen485 && !rs485::CutData(st_, bytes, a, b))
            msgbox::show(QStringLiteral("BAD DATA"));
    } catch (const std::exception& e) {
        msgbox::show(QStringLiteral("tmr Error ") + QString::fromLocal8Bit(e.what()));
    }
}

// Rebuilds the box from the whole of reply_, which itself stays unconverted for replyText().
void CmdTerminal::showReply() {
    const QString shown = displayable(reply_);
    txtReply_->setPlainText(shown);
    txtReply_->setAccessibleName(shown.isEmpty() ? QStringLiteral("Reply:") : shown);
}
