#pragma once
#include <QObject>
#include <QPointer>
#include <memory>

#include "acquisition/ZeroCorrection.h"
#include "link/ServiceCommands.h"

class Acquisition;
class CommControl;
class QLineEdit;
class QWidget;
class Recorder;
class frmCUST;
class frmCalib;
struct SharedState;

// The service functions of the main window in one place: the eight buttons
// of the "Commands" panel with their two dialogs, and the zero correction
// with its two toolbar boxes. The main window routes its commands here.
class ServiceController : public QObject, public svc::ServiceUiApi, public ZeroCorrection::Boxes {
    Q_OBJECT
public:
    ServiceController(SharedState& state, CommControl& port, Recorder* recorder, Acquisition* acquisition,
                      QWidget* window);
    ~ServiceController() override;

    // txtZ (the setpoint, its changes checked here) and lblToZ (the value
    // the analyzer reported: a QLineEdit or a QLabel).
    void attachZeroBoxes(QLineEdit* txtZ, QWidget* lblToZ);

    // Button i of the "Commands" panel.
    void cmdCommands_Click(int index);
    // Toolbar "Z", toolbar "Z0", menu "&2ppmNow".
    void zeroCorrect();
    void zeroQuery();
    void mnu2ppmNow_Click();

    // Exit closes the dialogs that exist.
    void closeCustomerId();
    void closeCalibration();

    svc::ServiceCommands& commands() { return commands_; }
    ZeroCorrection& zero() { return zero_; }
    frmCalib* calibDialog();
    frmCUST* custForm();

    // svc::ServiceUiApi
    void askConcentration() override;
    svc::CustDialogApi& custDialog() override;
    void writeTranscriptLine() override;
    void takeReading(const QByteArray& bytes) override;
    void lineTaken(bool taken) override;

    // ZeroCorrection::Boxes
    QString zText() const override;
    void setZText(const QString& text) override;
    void setZColor(std::int32_t rgb) override;
    void setValText(const QString& text) override;

private:
    SharedState& st_;
    Recorder* recorder_;
    Acquisition* acq_;
    QPointer<QWidget> window_;
    svc::ServiceCommands commands_;
    ZeroCorrection zero_;
    QPointer<frmCalib> calib_;
    QPointer<frmCUST> cust_;
    QPointer<QLineEdit> txtZ_;
    QPointer<QWidget> lblToZ_;
};
