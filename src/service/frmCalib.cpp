/*
 * Asks for a gas concentration in a modal dialog and leaves the answer in the shared state. Each
 * change of the entry is checked against the last accepted text and corrected if needed. The
 * shared value is emptied before the dialog opens and filled only by Enter, so every other way of
 * closing it leaves an empty result.
 */
#include "service/frmCalib.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/CenterForm.h"
#include "core/SharedState.h"
#include "link/ServiceInput.h"
#include "platform/MessageBox.h"

frmCalib::frmCalib(SharedState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      st_(state) {
    setObjectName(QStringLiteral("frmCalib"));
    setWindowTitle(QStringLiteral("Gas Concentration"));

    Label1 = new QLabel(QStringLiteral("Gas Concentration"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtConc = new QLineEdit(this);
    txtConc->setObjectName(QStringLiteral("txtConc"));
    txtConc->setAccessibleName(Label1->text());
    Label1->setBuddy(txtConc);
    cmdEnter = new QPushButton(QStringLiteral("Enter"), this);
    cmdEnter->setObjectName(QStringLiteral("cmdEnter"));
    cmdEnter->setAccessibleName(QStringLiteral("Enter"));
    cmdEnter->setDefault(true);
    // Matches the empty field at the start; txtConc_Change enables the button once there is text.
    // Until then Return enters nothing.
    cmdEnter->setEnabled(false);
    cmdEnd = new QPushButton(QStringLiteral("Cancel"), this);
    cmdEnd->setObjectName(QStringLiteral("cmdEnd"));
    cmdEnd->setAccessibleName(QStringLiteral("Cancel"));
    cmdEnd->setAutoDefault(false);

    auto* lay = new QGridLayout(this);
    lay->addWidget(Label1, 0, 0);
    lay->addWidget(txtConc, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdEnter);
    buttons->addWidget(cmdEnd);
    lay->addLayout(buttons, 1, 0, 1, 2);

    connect(txtConc, &QLineEdit::textChanged, this, &frmCalib::txtConc_Change);
    connect(cmdEnter, &QPushButton::clicked, this, &frmCalib::cmdEnter_Click);
    connect(cmdEnd, &QPushButton::clicked, this, &frmCalib::cmdEnd_Click);
}

void frmCalib::runModal() {
    // Every showing starts as a fresh load: no concentration yet.
    st_.CalibConc.clear();
    txtConc->clear();
    // Cleared after the field, because emptying a filled field runs txtConc_Change, which works
    // with previous_.
    previous_.clear();
    adjustSize();
    CenterForm(*this);
    txtConc->setFocus();
    // It holds the main window, not the alarm's comment dialog.
    setWindowModality(Qt::WindowModal);
    exec();
}

// Runs for typed text and for text set by the program alike, since it is connected to textChanged
// and not to textEdited.
void frmCalib::txtConc_Change() {
    const QString text = txtConc->text();
    cmdEnter->setEnabled(!text.isEmpty());
    const svcinput::Checked r = svcinput::checkConcentration(previous_, text);
    if (r.badData) msgbox::show(svcinput::BadData);
    if (r.text != text) {
        // setText calls this method again before it returns. The inner call updates previous_ and
        // the Enter button for the corrected text, so the outer one must not store the rejected
        // text. The nesting ends when the check returns its input unchanged.
        txtConc->setText(r.text);  // checked again with the text it now has
    } else {
        previous_ = text;
    }
    // Done last, because setText moves the cursor to the end; a negative caret means it stays
    // where it is.
    if (r.caret >= 0) txtConc->setCursorPosition(r.caret);
}

void frmCalib::cmdEnter_Click() {
    const QString text = txtConc->text();
    if (text.isEmpty()) return;
    // Either decimal sign may be typed, but the stored value uses a point: "2,5" is kept as "2.5".
    // The result is stored before accept(), so it is ready when runModal returns.
    st_.CalibConc = QString(text).replace(QLatin1Char(','), QLatin1Char('.'));
    accept();
}

void frmCalib::cmdEnd_Click() {
    st_.CalibConc.clear();
    reject();
}
