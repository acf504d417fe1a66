/*
 * Connects the window's service buttons and zero boxes to the objects that talk to the analyzer.
 * Clicks are passed on to commands_ or zero_, and these call back through the interfaces
 * implemented here to open dialogs, record a line, hand over a reading or update the boxes.
 * Dialogs are created on first use and then reused. The dialogs and boxes are held by QPointer, so
 * one destroyed elsewhere reads as null.
 */
#include "service/ServiceController.h"

#include <QLabel>
#include <QLineEdit>

#include "acquisition/Acquisition.h"
#include "core/SharedState.h"
#include "platform/Colors.h"
#include "recording/Recorder.h"
#include "service/frmCUST.h"
#include "service/frmCalib.h"

// commands_ and zero_ receive *this while the dialog and box pointers, declared after them, are
// not yet constructed; their constructors must not call back into this object.
ServiceController::ServiceController(SharedState& state, CommControl& port, Recorder* recorder,
                                     Acquisition* acquisition, QWidget* window)
    : QObject(window),
      st_(state),
      recorder_(recorder),
      acq_(acquisition),
      window_(window),
      commands_(state, port, *this),
      zero_(state, port, *this) {}

// The dialogs are children of the window, not of this object. Deleting them here also ends the Set
// handler, which captures this. If the window destroyed them first, the pointers are null and
// delete does nothing.
ServiceController::~ServiceController() {
    delete calib_.data();
    delete cust_.data();
}

void ServiceController::attachZeroBoxes(QLineEdit* txtZ, QWidget* lblToZ) {
    // Dropping the old connection keeps a box that is attached twice from reporting each change
    // twice. Either argument may be null.
    if (txtZ_) disconnect(txtZ_, nullptr, this, nullptr);
    txtZ_ = txtZ;
    lblToZ_ = lblToZ;
    if (txtZ_) connect(txtZ_, &QLineEdit::textChanged, this, [this] { zero_.txtZ_Change(); });
}

void ServiceController::cmdCommands_Click(int index) { commands_.cmdCommands_Click(index); }
// A zero command clicked while a service press lets events run would land
// in the middle of that press's exchange; it is not taken then.
void ServiceController::zeroCorrect() {
    if (!commands_.busy()) zero_.zeroCorrect();
}
void ServiceController::zeroQuery() {
    if (!commands_.busy()) zero_.zeroQuery();
}
void ServiceController::mnu2ppmNow_Click() {
    if (!commands_.busy()) zero_.mnu2ppmNow_Click();
}

frmCalib* ServiceController::calibDialog() {
    if (!calib_) calib_ = new frmCalib(st_, window_);
    return calib_;
}

frmCUST* ServiceController::custForm() {
    if (!cust_) {
        cust_ = new frmCUST(window_);
        // Installed once, at creation, so reopening the dialog adds no second handler.
        cust_->setSetHandler([this] { commands_.cmdSet_Click(*cust_); });
    }
    return cust_;
}

void ServiceController::closeCustomerId() {
    if (cust_) cust_->close();
}

void ServiceController::closeCalibration() {
    if (calib_) calib_->close();
}

// Returns only when the dialog has closed; the answer is then in SharedState::CalibConc, empty if
// cancelled.
void ServiceController::askConcentration() { calibDialog()->runModal(); }
svc::CustDialogApi& ServiceController::custDialog() { return *custForm(); }

void ServiceController::writeTranscriptLine() {
    if (recorder_) recorder_->writeTranscriptLine();
    else st_.LastCommand.clear();
}

void ServiceController::takeReading(const QByteArray& bytes) {
    if (acq_) acq_->receive(bytes);
}

QString ServiceController::zText() const { return txtZ_ ? txtZ_->text() : QString(); }

// A text that differs from the present one fires textChanged, so a value set by the program also
// runs txtZ_Change.
void ServiceController::setZText(const QString& text) {
    if (txtZ_) txtZ_->setText(text);
}

void ServiceController::setZColor(std::int32_t rgb) {
    if (!txtZ_) return;
    // The parameter hides the namespace of the same name, except before "::", where only
    // namespaces and types are looked up.
    const QColor c = rgb::toQColor(rgb);
    QPalette p = txtZ_->palette();
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Text, rgb::textOn(c));
    txtZ_->setPalette(p);
    // The colour is the state of the setpoint; keep it readable for tests
    // and tools in the program's own colour form.
    txtZ_->setProperty("backColor", rgb);
}

void ServiceController::setValText(const QString& text) {
    // The box may be of either kind; a null pointer fails both casts and the call does nothing.
    if (auto* e = qobject_cast<QLineEdit*>(lblToZ_.data())) e->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(lblToZ_.data())) l->setText(text);
}
