#pragma once
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct SharedState;

// The threshold dialog: the two alarm limits in ppm x 10. A limit box takes
// only a whole number from 0 to 99999, typed or pasted; OK draws the new
// threshold lines in the main and the additional graph window. The limits
// live in memory; "Save Config" writes them.
class frmAlarm : public QDialog {
    Q_OBJECT
public:
    explicit frmAlarm(SharedState& state, QWidget* parent = nullptr);

    // The entry rule of a limit box: decimal digits only, at most 99999.
    static bool isLimitText(const QString& text);

    void cmdOK_Click();
    void cmdCancel_Click();

private:
    void txtAlarm_Change(QLineEdit* box, const QString& text);

    SharedState& st_;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtAlarm1 = nullptr;
    QLineEdit* txtAlarm2 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};
