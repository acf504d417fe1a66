#pragma once
#include <QDialog>
#include <functional>

#include "network/NetworkSettings.h"

class ConnectionTest;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Set → Network: whether and where readings, alarms and the state are
// published. "Test" connects with what the boxes hold and says what
// happened; OK stores the settings and applies them at once (the station
// and device names from the next start).
class frmNetwork : public QDialog {
    Q_OBJECT
public:
    using Apply = std::function<void(const NetworkSettings&)>;
    frmNetwork(const QString& iniFile, const QString& clientId, Apply apply, QWidget* parent = nullptr);

    NetworkSettings fromBoxes() const;
    QString testResult() const;

    void cmdTest_Click();
    void cmdOK_Click();

private:
    void showTestResult(const QString& text);
    // Says why OK cannot store the boxes, with the keyboard in the box to mend.
    void refuse(QLineEdit* box, const QString& text);

    QString iniFile_;
    QString clientId_;
    Apply apply_;
    ConnectionTest* test_ = nullptr;
    QCheckBox* chkPublish = nullptr;
    QLineEdit* txtBroker = nullptr;
    QLineEdit* txtStation = nullptr;
    QLineEdit* txtDevice = nullptr;
    QLineEdit* txtUser = nullptr;
    QLineEdit* txtPasswordFile = nullptr;
    QLineEdit* txtCAFile = nullptr;
    QSpinBox* txtQueueMB = nullptr;
    QLabel* lblTest = nullptr;
    QPushButton* cmdTest = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};
