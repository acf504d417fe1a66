#include "service/frmCUST.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/CenterForm.h"
#include "link/ServiceInput.h"
#include "platform/MessageBox.h"

frmCUST::frmCUST(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmCUST"));
    setWindowTitle(QStringLiteral("CUSTOMER ID"));

    lblCUST = new QLabel(QStringLiteral("CUST ID ="), this);
    lblCUST->setObjectName(QStringLiteral("lblCUST"));
    txtCUSTN = new QLineEdit(this);
    txtCUSTN->setObjectName(QStringLiteral("txtCUSTN"));
    lblCUST->setBuddy(txtCUSTN);
    Label1 = new QLabel(QStringLiteral("NEW ID ="), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtNewID = new QLineEdit(this);
    txtNewID->setObjectName(QStringLiteral("txtNewID"));
    txtNewID->setReadOnly(true);  // what the analyzer read back, for comparing
    Label1->setBuddy(txtNewID);
    cmdSet = new QPushButton(QStringLiteral("Set"), this);
    cmdSet->setObjectName(QStringLiteral("cmdSet"));
    cmdSet->setAccessibleName(QStringLiteral("Set"));
    cmdSet->setAutoDefault(false);
    // Return in the dialog sets the typed ID.
    cmdSet->setDefault(true);
    cmdOK = new QPushButton(QStringLiteral("Close"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setAccessibleName(QStringLiteral("Close"));
    cmdOK->setAutoDefault(false);
    // Each field is named by the label beside it; its text, the changing
    // value, is what a screen reader reads as the field's value.
    txtCUSTN->setAccessibleName(lblCUST->text());
    txtCUSTN->setAccessibleDescription(lblCUST->text());
    txtNewID->setAccessibleName(Label1->text());
    txtNewID->setAccessibleDescription(Label1->text());

    txtCUSTN->setMinimumWidth(txtCUSTN->fontMetrics().horizontalAdvance(QString(18, QLatin1Char('W'))));
    auto* lay = new QGridLayout(this);
    lay->addWidget(lblCUST, 0, 0);
    lay->addWidget(txtCUSTN, 0, 1);
    lay->addWidget(Label1, 1, 0);
    lay->addWidget(txtNewID, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSet);
    buttons->addWidget(cmdOK);
    lay->addLayout(buttons, 2, 0, 1, 2);

    connect(txtCUSTN, &QLineEdit::textEdited, this, &frmCUST::txtCUSTN_Edited);
    connect(cmdSet, &QPushButton::clicked, this, &frmCUST::cmdSet_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmCUST::cmdOK_Click);
}

void frmCUST::setWritingForm(bool writing) {
    txtNewID->setVisible(writing);
    Label1->setVisible(writing);
    cmdSet->setVisible(writing);
    txtCUSTN->setEnabled(writing);
}

void frmCUST::showForReading() {
    if (isVisible() && isModal()) return;  // cannot happen: the writing form blocks the buttons
    setWritingForm(false);
    txtCUSTN->setText(QString());
    idIsStatus_ = false;
    adjustSize();
    if (!isVisible()) CenterForm(*this);
    show();
    raise();
}

void frmCUST::showForWriting() {
    // A dialog left open in reading form is shown again, modally.
    if (isVisible()) hide();
    setWritingForm(true);
    // A new ID starts from an empty field, never from what an earlier
    // reading or a time-out left there.
    txtCUSTN->setText(QString());
    txtNewID->setText(QString());
    previous_.clear();
    idIsStatus_ = false;
    adjustSize();
    CenterForm(*this);
    txtCUSTN->setFocus();
    // It holds the main window, not the alarm's comment dialog.
    setWindowModality(Qt::WindowModal);
    exec();
    setWindowModality(Qt::NonModal);  // the reading form is modeless
}

QString frmCUST::idText() const { return txtCUSTN->text(); }

void frmCUST::setIdText(const QString& text) {
    txtCUSTN->setText(text);
    previous_ = text;
    idIsStatus_ = false;
}

void frmCUST::setIdStatus(const QString& text) {
    txtCUSTN->setText(text);
    previous_ = text;
    idIsStatus_ = true;
}

void frmCUST::setNewIdText(const QString& text) { txtNewID->setText(text); }

void frmCUST::txtCUSTN_Edited(const QString& text) {
    const svcinput::Checked r = svcinput::checkCustomerId(previous_, text);
    if (r.badData) {
        msgbox::show(svcinput::BadData);
        txtCUSTN->setText(r.text);
        previous_ = r.text;
        return;
    }
    // What the user typed is an ID, whatever stood there before.
    idIsStatus_ = false;
    previous_ = text;
}

void frmCUST::cmdSet_Click() {
    if (onSet_) onSet_();
}

void frmCUST::cmdOK_Click() { close(); }
