#include "ui/frmNetwork.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QEvent>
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
#include "ui/Accessibility.h"

namespace {
// The settings file reads a value through a buffer of 128 (the Windows
// profile functions' size) and takes one pair of quotes around it off: a
// longer or quoted value would come back other than it was typed.
constexpr int kMaxValueBytes = 127;
QString valueProblem(const QString& value) {
    if (value.toUtf8().size() > kMaxValueBytes)
        return QStringLiteral("longer than the %1 characters the settings file keeps (fewer with accented letters)")
            .arg(kMaxValueBytes);
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        return QStringLiteral("the settings file takes the quotes around it off");
    return QString();
}

// A label's mnemonic takes the user to its box with the box's text
// selected, so that what is typed replaces it, also when the box had the
// keyboard already (a dialog's label mnemonic does that on every desktop;
// Qt selects only when the keyboard comes from elsewhere).
class SelectOnMnemonic : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Shortcut) return false;
        auto* label = qobject_cast<QLabel*>(o);
        QWidget* buddy = label ? label->buddy() : nullptr;
        if (!buddy || !buddy->hasFocus()) return false;
        if (auto* line = qobject_cast<QLineEdit*>(buddy)) line->selectAll();
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(buddy)) spin->selectAll();
        return false;
    }
};
}  // namespace

frmNetwork::frmNetwork(const QString& iniFile, const QString& clientId, Apply apply, QWidget* parent)
    : QDialog(parent), iniFile_(iniFile), clientId_(clientId), apply_(std::move(apply)) {
    setObjectName(QStringLiteral("frmNetwork"));
    setWindowTitle(QStringLiteral("Network"));
    setAttribute(Qt::WA_DeleteOnClose);
    const NetworkSettings s = NetworkSettings::read(iniFile_);

    auto* form = new QFormLayout;
    auto* selectOnMnemonic = new SelectOnMnemonic(this);
    auto labelled = [&](QWidget* box, const QString& label) {
        auto* l = new QLabel(label, this);
        l->setBuddy(box);
        l->installEventFilter(selectOnMnemonic);
        form->addRow(l, box);
    };
    auto line = [&](QLineEdit*& box, const char* name, const QString& label, const QString& text) {
        box = new QLineEdit(text, this);
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(QString(label).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
        labelled(box, label);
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
    // A number: as wide as its largest value, not the width of a path.
    txtQueueMB->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    labelled(txtQueueMB, QStringLiteral("&Queue on disk (MB):"));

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
        showTestResult(text);
        // Heard without a look at the dialog: the keyboard stays where it was.
        a11y::announce(text);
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

void frmNetwork::showTestResult(const QString& text) {
    lblTest->setText(text);
    lblTest->setAccessibleName(text);
    // A result of several lines makes the dialog taller rather than
    // squeezing the boxes or cutting the result off.
    layout()->activate();
    const int need = heightForWidth(width());
    if (need > height()) resize(width(), need);
}

void frmNetwork::cmdTest_Click() {
    showTestResult(QStringLiteral("Connecting to %1 …").arg(txtBroker->text().trimmed()));
    cmdTest->setEnabled(false);
    // Its own client name: the test must not push the station's link off.
    test_->start(fromBoxes(), clientId_ + QStringLiteral("-test"));
}

void frmNetwork::refuse(QLineEdit* box, const QString& text) {
    // Back in the box to mend, once the message is read.
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
    msgbox::show(text);
}

void frmNetwork::cmdOK_Click() {
    const NetworkSettings s = fromBoxes();
    for (QLineEdit* box : {txtBroker, txtStation, txtDevice, txtUser, txtPasswordFile, txtCAFile}) {
        if (const QString p = valueProblem(box->text().trimmed()); !p.isEmpty()) {
            refuse(box, QStringLiteral("Network: %1: %2").arg(box->accessibleName(), p));
            return;
        }
    }
    if (s.Publish) {
        if (const QString p = s.brokerProblem(); !p.isEmpty()) {
            refuse(txtBroker, QStringLiteral("Network: ") + p);
            return;
        }
        QString password, error;
        if (!network::readPasswordFile(s.PasswordFile, password, error)) {
            refuse(txtPasswordFile, error);
            return;
        }
    }
    // Not saved: the dialog stays, with the box telling why.
    if (!s.write(iniFile_)) return;
    if (apply_) apply_(s);
    accept();
}
