#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
struct SharedState;

// "Gas Concentration": the reference gas concentration for "CALIBR". Its
// result is SharedState::CalibConc, empty when nothing is to be sent.
class frmCalib : public QDialog {
    Q_OBJECT
public:
    explicit frmCalib(SharedState& state, QWidget* parent = nullptr);

    // Loads the dialog afresh and shows it modally.
    void runModal();

    void txtConc_Change();
    void cmdEnter_Click();
    void cmdEnd_Click();

private:
    SharedState& st_;
    QLabel* Label1 = nullptr;
    QLineEdit* txtConc = nullptr;
    QPushButton* cmdEnter = nullptr;
    QPushButton* cmdEnd = nullptr;
    QString previous_;  // the entry as it stood after the last check
};
