#pragma once
#include <QDialog>

#include "core/WindowApi.h"

class QLabel;
class QPlainTextEdit;
class Recorder;
struct SharedState;

// The alarm comment dialog: the alarm events and the operator's comment,
// which OK writes into the day's log while recording.
class frmComment : public QDialog, public CommentDialogApi {
    Q_OBJECT
public:
    frmComment(SharedState& state, Recorder* recorder, QWidget* parent = nullptr);

    QString lblTxt() const override;
    void setLblTxt(const QString& text) override;
    void showNoFocus() override;

    void cmdOK_Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    SharedState& st_;
    Recorder* recorder_;
    QLabel* lblTxt_ = nullptr;
    QPlainTextEdit* Text1 = nullptr;
};
