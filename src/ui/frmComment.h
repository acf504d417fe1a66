#pragma once
#include <QDialog>

#include "core/WindowApi.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class Recorder;
struct SharedState;

// The alarm comment dialog: the alarm events and the operator's comment,
// which OK writes into the day's log while recording. It is created hidden at
// start-up and keeps its texts between alarms; OK and the close box both end
// the alarm's comment, so the next crossing raises it again.
class frmComment : public QDialog, public CommentDialogApi {
    Q_OBJECT
public:
    frmComment(SharedState& state, Recorder* recorder, QWidget* parent = nullptr);

    QString lblTxt() const override;
    void setLblTxt(const QString& text) override;
    void showNoFocus() override;

    QString comment() const;

    void cmdOK_Click();

signals:
    // OK with a comment typed: for those who publish it.
    void commentConfirmed(const QString& comment);

protected:
    // The close box and Escape: the dialog is put away as if unloaded, its
    // texts gone, and both alarm flags are cleared.
    void reject() override;

private:
    SharedState& st_;
    Recorder* recorder_;
    QLabel* lblTxt_ = nullptr;
    QPlainTextEdit* Text1 = nullptr;
    QPushButton* cmdOK = nullptr;
};
