#pragma once
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class TopMaxScrollBar;
class QTimer;
struct SharedState;

// The port and timer dialog: serial port number, the main timer's period and
// the synchronisation mode. Changes take effect at once; Save writes the port
// number and the period to the settings file. It opens showing what is in
// force and changes nothing by opening.
class frmCOM : public QDialog {
    Q_OBJECT
public:
    frmCOM(SharedState& state, QTimer& HTmr, QWidget* parent = nullptr);

    void scrCom_Change();
    void optTime_Click();
    void optDevice_Click();
    void scrTime_Change();
    void chkAllData_Click();
    void cmdSave_Click();
    void cmdClose_Click();
    // Maps the current port number to the device selected in the list.
    void cmdUseDevice_Click();
    // Reads the devices present again (every second while the dialog is open).
    void refreshDevices();

private:
    void setTimeControlsEnabled(bool on);
    void showDevice();
    // Puts the port on NCOM's device, reopening it when it was open.
    void switchPort(const char* errorLabel);

    SharedState& st_;
    QTimer& HTmr_;
    QLabel* lblCom = nullptr;
    QLabel* lblNCom = nullptr;
    TopMaxScrollBar* scrCom = nullptr;
    QGroupBox* framSyn = nullptr;
    QRadioButton* optTime = nullptr;
    QRadioButton* optDevice = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblNTime = nullptr;
    TopMaxScrollBar* scrTime = nullptr;
    QCheckBox* chkAllData = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdClose = nullptr;
    QLabel* lblDevice = nullptr;        // the device the port number stands for
    QListWidget* lstDevices = nullptr;  // the serial devices present
    QPushButton* cmdUseDevice = nullptr;
    QTimer* tmrDevices = nullptr;
    QStringList shownDevices_;
};
