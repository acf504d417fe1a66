#include "ui/frmNetwork.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSysInfo>
#include <QVBoxLayout>

#include "network/ConnectionTest.h"
#include "platform/MessageBox.h"

frmNetwork::frmNetwork(const QString& iniFile, const QString& clientId, Apply apply, QWidget* parent)
    : QDialog(parent), iniFile_(iniFile), clientId_(clientId), apply_(std::move(apply)) {
    setObjectName(QStringLiteral("frmNetwork"));
    setWindowTitle(QStringLiteral("Network"));
    setAttribute(Qt::WA_DeleteOnClose);
    const NetworkSettings s = NetworkSettings::read(iniFile_);

    auto* form = new QFormLayout;
    auto line = [&](QLineEdit*& box, const char* name, const QString& label, const QString& text) {
        box = new QLineEdit(text, this);
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(QString(label).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
        auto* l = new QLabel(label, this);
        l->setBuddy(box);
        form->addRow(l, box);
    };
    chkPublish = new QCheckBox(QStringLiteral("&Publish readings, alarms and state"), this);
    chkPublish->setObjectName(QStringLiteral("chkPublish"));
    chkPublish->setAccessibleName(QStringLiteral("Publish readings, alarms and state"));
    chkPublish->setChecked(s.Publish);
    form->addRow(chkPublish);
    line(txtBroker, "txtBroker", QStringLiteral("&Broker:"), s.Broker);
    txtBroker->setPlaceholderText(QStringLiteral("tcp://host:1883 or ssl://host:8883"));
    line(txtStation, "txtStation", QStringLiteral("&Station:"), s.Station);
    txtStation->setPlaceholderText(QSysInfo::machineHostName());
    line(txtDevice, "txtDevice", QStringLiteral("&Device:"), s.Device);
    txtDevice->setPlaceholderText(QStringLiteral("the port's device name"));
    line(txtUser, "txtUser", QStringLiteral("&User:"), s.User);
    line(txtPasswordFile, "txtPasswordFile", QStringLiteral("Pass&word file:"), s.PasswordFile);
    txtPasswordFile->setPlaceholderText(QStringLiteral("a file readable by you only"));
    line(txtCAFile, "txtCAFile", QStringLiteral("&CA file:"), s.CAFile);
    txtCAFile->setPlaceholderText(QStringLiteral("for ssl://; empty: the system's certificates"));
    txtQueueMB = new QSpinBox(this);
    txtQueueMB->setObjectName(QStringLiteral("txtQueueMB"));
    txtQueueMB->setAccessibleName(QStringLiteral("Queue on disk (MB)"));
    txtQueueMB->setRange(1, 1000000);
    txtQueueMB->setValue(s.QueueMB);
    auto* qLabel = new QLabel(QStringLiteral("&Queue on disk (MB):"), this);
    qLabel->setBuddy(txtQueueMB);
    form->addRow(qLabel, txtQueueMB);

    auto* note = new QLabel(QStringLiteral("A new station or device name is used from the next start."), this);
    note->setWordWrap(true);
    lblTest = new QLabel(this);
    lblTest->setObjectName(QStringLiteral("lblTest"));
    lblTest->setWordWrap(true);
    lblTest->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblTest->setAccessibleDescription(QStringLiteral("Test result"));

    cmdTest = new QPushButton(QStringLiteral("&Test"), this);
    cmdTest->setObjectName(QStringLiteral("cmdTest"));
    cmdTest->setAccessibleName(QStringLiteral("Test"));
    cmdOK = new QPushButton(QStringLiteral("O&K"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setAccessibleName(QStringLiteral("OK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAccessibleName(QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdTest);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* rows = new QVBoxLayout(this);
    rows->addLayout(form);
    rows->addWidget(note);
    rows->addWidget(lblTest);
    rows->addLayout(buttons);
    setMinimumWidth(460);

    test_ = new ConnectionTest(this);
    connect(test_, &ConnectionTest::finished, this, [this](bool, const QString& text) {
        lblTest->setText(text);
        lblTest->setAccessibleName(text);
        cmdTest->setEnabled(true);
    });
    connect(cmdTest, &QPushButton::clicked, this, &frmNetwork::cmdTest_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmNetwork::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

NetworkSettings frmNetwork::fromBoxes() const {
    NetworkSettings s;
    s.Publish = chkPublish->isChecked();
    s.Broker = txtBroker->text().trimmed();
    s.Station = txtStation->text().trimmed();
    s.Device = txtDevice->text().trimmed();
    s.User = txtUser->text().trimmed();
    s.PasswordFile = txtPasswordFile->text().trimmed();
    s.CAFile = txtCAFile->text().trimmed();
    s.QueueMB = txtQueueMB->value();
    return s;
}

QString frmNetwork::testResult() const { return lblTest->text(); }

void frmNetwork::cmdTest_Click() {
    const QString text = QStringLiteral("Connecting to %1 …").arg(txtBroker->text().trimmed());
    lblTest->setText(text);
    lblTest->setAccessibleName(text);
    cmdTest->setEnabled(false);
    // Its own client name: the test must not push the station's link off.
    test_->start(fromBoxes(), clientId_ + QStringLiteral("-test"));
}

void frmNetwork::cmdOK_Click() {
    const NetworkSettings s = fromBoxes();
    if (s.Publish) {
        if (const QString p = s.brokerProblem(); !p.isEmpty()) {
            msgbox::show(QStringLiteral("Network: ") + p);
            return;
        }
        QString password, error;
        if (!network::readPasswordFile(s.PasswordFile, password, error)) {
            msgbox::show(error);
            return;
        }
    }
    // Not saved: the dialog stays, with the box telling why.
    if (!s.write(iniFile_)) return;
    if (apply_) apply_(s);
    accept();
}
