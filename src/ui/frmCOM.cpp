#include "ui/frmCOM.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "core/CenterForm.h"
#include "core/Settings.h"
#include "core/SharedState.h"
#include "core/Startup.h"
#include "platform/CommControl.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/SerialPorts.h"
#include "ui/TopMaxScrollBar.h"

namespace {
QLabel* valueLabel(const QString& caption, QWidget* parent) {
    // The label shows a number that changes: a screen reader hears that
    // number as its name (the label's text) and the caption as its description.
    auto* l = new QLabel(parent);
    l->setAccessibleDescription(caption);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedWidth(40);
    return l;
}
}  // namespace

frmCOM::frmCOM(SharedState& state, QTimer& HTmr, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      st_(state),
      HTmr_(HTmr) {
    setObjectName(QStringLiteral("frmCOM"));
    setWindowTitle(QStringLiteral("Settings"));
    setAttribute(Qt::WA_DeleteOnClose);

    const QString comCaption = QStringLiteral("COM Port Selection");
    lblCom = new QLabel(comCaption, this);
    lblCom->setObjectName(QStringLiteral("lblCom"));
    lblNCom = valueLabel(comCaption, this);
    lblNCom->setObjectName(QStringLiteral("lblNCom"));
    scrCom = new TopMaxScrollBar(1, 6, this);
    scrCom->setObjectName(QStringLiteral("scrCom"));
    scrCom->setAccessibleName(comCaption);
    scrCom->setFixedHeight(100);

    framSyn = new QGroupBox(QStringLiteral("Synchro Mode"), this);
    framSyn->setObjectName(QStringLiteral("framSyn"));
    optTime = new QRadioButton(QStringLiteral("From Timer"), framSyn);
    optTime->setObjectName(QStringLiteral("optTime"));
    optDevice = new QRadioButton(QStringLiteral("From Device"), framSyn);
    optDevice->setObjectName(QStringLiteral("optDevice"));
    const QString timeCaption = QStringLiteral("Time Selection (sec)");
    Label2 = new QLabel(timeCaption, framSyn);
    Label2->setObjectName(QStringLiteral("Label2"));
    lblNTime = valueLabel(timeCaption, framSyn);
    lblNTime->setObjectName(QStringLiteral("lblNTime"));
    scrTime = new TopMaxScrollBar(1, 30, framSyn);
    scrTime->setObjectName(QStringLiteral("scrTime"));
    scrTime->setAccessibleName(timeCaption);
    scrTime->setFixedHeight(100);

    chkAllData = new QCheckBox(QStringLiteral("Full Data To File"), this);
    chkAllData->setObjectName(QStringLiteral("chkAllData"));
    cmdSave = new QPushButton(QStringLiteral("Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setAutoDefault(false);
    cmdClose = new QPushButton(QStringLiteral("OK"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setDefault(true);

    lblDevice = new QLabel(this);
    lblDevice->setObjectName(QStringLiteral("lblDevice"));
    lblDevice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* lblDevices = new QLabel(QStringLiteral("Serial &devices present:"), this);
    lstDevices = new QListWidget(this);
    lstDevices->setObjectName(QStringLiteral("lstDevices"));
    lstDevices->setAccessibleName(QStringLiteral("Serial devices present"));
    lstDevices->setMinimumWidth(420);
    lstDevices->setFixedHeight(110);
    lblDevices->setBuddy(lstDevices);
    cmdUseDevice = new QPushButton(this);
    cmdUseDevice->setObjectName(QStringLiteral("cmdUseDevice"));
    cmdUseDevice->setAutoDefault(false);
    cmdUseDevice->setEnabled(false);

    // Layout: the port on the left, the synchro frame on the right, the box
    // and the buttons below.
    auto* port = new QGridLayout;
    port->addWidget(lblCom, 0, 0, 1, 3);
    port->addWidget(lblNCom, 1, 0, Qt::AlignVCenter);
    port->addWidget(scrCom, 1, 1);
    port->setColumnStretch(2, 1);
    port->setRowStretch(2, 1);

    auto* syn = new QGridLayout(framSyn);
    syn->addWidget(optTime, 0, 0, 1, 3);
    syn->addWidget(optDevice, 1, 0, 1, 3);
    syn->addWidget(Label2, 2, 0, 1, 3);
    syn->addWidget(lblNTime, 3, 0, Qt::AlignVCenter);
    syn->addWidget(scrTime, 3, 1);
    syn->setColumnStretch(2, 1);

    auto* top = new QHBoxLayout;
    top->addLayout(port);
    top->addWidget(framSyn);
    top->addStretch(1);  // the device list is wider; the frame keeps its size

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkAllData);
    buttons->addStretch(1);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClose);

    auto* use = new QHBoxLayout;
    use->addStretch(1);
    use->addWidget(cmdUseDevice);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(lblDevice);
    lay->addWidget(lblDevices);
    lay->addWidget(lstDevices);
    lay->addLayout(use);
    lay->addLayout(buttons);
    lay->setSizeConstraint(QLayout::SetFixedSize);

    // Loading shows what is in force and changes nothing: no handler runs
    // while the controls take their values, so the port is not reopened and
    // the mode and the timer stay as they are. A stored port number beyond
    // the bar's range is shown as it is and stays until the bar is moved.
    {
        const QSignalBlocker b1(scrCom), b2(scrTime), b3(optTime), b4(optDevice), b5(chkAllData);
        scrCom->setNumber(st_.NCOM);
        lblNCom->setText(QString::number(st_.NCOM));
        scrTime->setNumber(st_.INTERVAL);
        lblNTime->setText(QString::number(st_.INTERVAL));
        (st_.SyncFromTimer ? optTime : optDevice)->setChecked(true);
        setTimeControlsEnabled(st_.SyncFromTimer);
        chkAllData->setChecked(st_.FullData);
    }

    connect(scrCom, &TopMaxScrollBar::numberChanged, this, &frmCOM::scrCom_Change);
    connect(scrTime, &TopMaxScrollBar::numberChanged, this, &frmCOM::scrTime_Change);
    // toggled, not clicked: the keyboard and a screen reader's actions count too.
    connect(optTime, &QRadioButton::toggled, this, [this](bool on) {
        if (on) optTime_Click();
    });
    connect(optDevice, &QRadioButton::toggled, this, [this](bool on) {
        if (on) optDevice_Click();
    });
    connect(chkAllData, &QCheckBox::toggled, this, &frmCOM::chkAllData_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmCOM::cmdSave_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmCOM::cmdClose_Click);
    connect(cmdUseDevice, &QPushButton::clicked, this, &frmCOM::cmdUseDevice_Click);
    connect(lstDevices, &QListWidget::itemActivated, this, &frmCOM::cmdUseDevice_Click);
    connect(lstDevices, &QListWidget::currentRowChanged, this, [this](int row) { cmdUseDevice->setEnabled(row >= 0); });

    // An adapter plugged in or pulled out while the dialog is open shows up
    // (or goes) within a second.
    tmrDevices = new QTimer(this);
    tmrDevices->setObjectName(QStringLiteral("tmrDevices"));
    tmrDevices->setInterval(1000);
    connect(tmrDevices, &QTimer::timeout, this, &frmCOM::refreshDevices);
    tmrDevices->start();
    refreshDevices();
    showDevice();

    adjustSize();
    CenterForm(*this);
}

void frmCOM::setTimeControlsEnabled(bool on) {
    scrTime->setEnabled(on);
    lblNTime->setEnabled(on);
}

void frmCOM::showDevice() {
    const QString device = st_.myComm ? st_.myComm->devicePath() : devicePathForPort(st_.IniFile, st_.NCOM);
    lblDevice->setText(QStringLiteral("COM%1 is %2").arg(st_.NCOM).arg(device));
    lblDevice->setAccessibleName(lblDevice->text());
    cmdUseDevice->setText(QStringLiteral("&Use for COM%1").arg(st_.NCOM));
}

void frmCOM::refreshDevices() {
    QStringList paths, lines;
    for (const serialports::Port& p : serialports::present()) {
        paths << p.path;
        lines << serialports::describe(p);
    }
    if (lines == shownDevices_) return;  // nothing plugged in or out
    shownDevices_ = lines;
    const QString selected =
        lstDevices->currentItem() ? lstDevices->currentItem()->data(Qt::UserRole).toString() : QString();
    const QSignalBlocker block(lstDevices);
    lstDevices->clear();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto* item = new QListWidgetItem(lines[i], lstDevices);
        item->setData(Qt::UserRole, paths[i]);
        if (paths[i] == selected) lstDevices->setCurrentItem(item);
    }
    cmdUseDevice->setEnabled(lstDevices->currentItem() != nullptr);
}

void frmCOM::cmdUseDevice_Click() {
    const QListWidgetItem* item = lstDevices->currentItem();
    if (!item) return;
    const QString device = item->data(Qt::UserRole).toString();
    st_.ComDevices[st_.NCOM] = device;
    showDevice();
    // As a change of the port number: an open port moves to the new device.
    switchPort("cmdUseDevice Error ");
}

void frmCOM::scrCom_Change() {
    st_.NCOM = scrCom->number();
    lblNCom->setText(QString::number(st_.NCOM));
    showDevice();
    switchPort("scrCom_Change Error ");
}

void frmCOM::switchPort(const char* errorLabel) {
    CommControl* port = st_.myComm;
    if (!port) return;
    try {
        if (port->PortOpen()) {
            port->setPortOpen(false);
            port->setCommPort(st_.NCOM);
            port->setPortOpen(true);
        } else {
            port->setCommPort(st_.NCOM);
        }
    } catch (const std::exception& e) {
        msgbox::show(QString::fromLatin1(errorLabel) + QString::fromLocal8Bit(e.what()));
    }
}

void frmCOM::optTime_Click() {
    HTmr_.setInterval(scrTime->number() * 1000);
    HTmr_.start();
    setTimeControlsEnabled(true);
    st_.SyncFromTimer = true;
}

void frmCOM::optDevice_Click() {
    // The readings follow the device again. The main timer keeps running:
    // it also starts each hour's data file and each day's log, and with it
    // stopped a recording would stay in one file for days.
    st_.SyncFromTimer = false;
    setTimeControlsEnabled(false);
}

void frmCOM::scrTime_Change() {
    st_.INTERVAL = scrTime->number();
    lblNTime->setText(QString::number(st_.INTERVAL));
    HTmr_.setInterval(st_.INTERVAL * 1000);
}

void frmCOM::chkAllData_Click() { st_.FullData = chkAllData->isChecked(); }

void frmCOM::cmdSave_Click() {
    settings::SavePortSettings(st_, scrTime->number());
    // The devices chosen for port numbers, written with the rest.
    for (const auto& [n, device] : st_.ComDevices)
        profile::WriteIniValue(st_.IniFile, QStringLiteral("COMPORTS"), QStringLiteral("COM%1").arg(n), device);
}

void frmCOM::cmdClose_Click() { close(); }
