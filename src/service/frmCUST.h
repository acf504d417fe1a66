#pragma once
#include <QDialog>
#include <QString>
#include <functional>

#include "link/ServiceCommands.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "CUSTOMER ID": shows the ID read from the analyzer ("CUST", modeless) or
// takes a new one and writes it ("SET CUST", modal), showing what the
// analyzer reads back.
class frmCUST : public QDialog, public svc::CustDialogApi {
    Q_OBJECT
public:
    explicit frmCUST(QWidget* parent = nullptr);

    // What "Set" runs (the customer-ID write of the service commands).
    void setSetHandler(std::function<void()> handler) { onSet_ = std::move(handler); }

    // svc::CustDialogApi
    void showForReading() override;
    void showForWriting() override;
    QString idText() const override;
    void setIdText(const QString& text) override;
    void setIdStatus(const QString& text) override;
    bool idIsStatus() const override { return idIsStatus_; }
    void setNewIdText(const QString& text) override;

    void cmdSet_Click();
    void cmdOK_Click();

private:
    void setWritingForm(bool writing);
    void txtCUSTN_Edited(const QString& text);

    QLabel* lblCUST = nullptr;
    QLineEdit* txtCUSTN = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtNewID = nullptr;
    QPushButton* cmdSet = nullptr;
    QPushButton* cmdOK = nullptr;
    std::function<void()> onSet_;
    bool idIsStatus_ = false;
    QString previous_;  // the ID field as it stood after the last check
};
