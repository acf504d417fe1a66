#pragma once
#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

// The About box: the program's name, version and purpose; "System Info..."
// starts the desktop's system-information program when one is installed.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    // The system-information programs looked for on PATH, in this order, with
    // the arguments each one needs.
    struct SysInfoProgram {
        const char* name;
        QStringList arguments;
    };
    static const std::vector<SysInfoProgram>& sysInfoPrograms();

    void cmdOK_Click();
    void cmdSysInfo_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;
    bool creditArmed_ = false;  // the first click of the credit gesture was made
};
