#include "ui/frmComment.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/SharedState.h"
#include "platform/MessageBox.h"
#include "recording/Recorder.h"

frmComment::frmComment(SharedState& state, Recorder* recorder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      st_(state),
      recorder_(recorder) {
    setObjectName(QStringLiteral("frmComment"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* lay = new QVBoxLayout(this);
    lblTxt_ = new QLabel(this);
    lblTxt_->setObjectName(QStringLiteral("lblTxt"));
    lblTxt_->setAccessibleName(QStringLiteral("Alarm events"));
    auto* caption = new QLabel(QStringLiteral("Комментарий:"), this);
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(caption->text());
    caption->setBuddy(Text1);
    auto* ok = new QPushButton(QStringLiteral("O&K"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setAccessibleName(QStringLiteral("OK"));
    lay->addWidget(lblTxt_);
    lay->addWidget(caption);
    lay->addWidget(Text1);
    lay->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &frmComment::cmdOK_Click);
    resize(420, 220);
}

QString frmComment::lblTxt() const { return lblTxt_->text(); }
void frmComment::setLblTxt(const QString& text) { lblTxt_->setText(text); }

void frmComment::showNoFocus() {
    if (!isVisible()) show();
    raise();
}

void frmComment::cmdOK_Click() {
    if (recorder_ && recorder_->isRecording()) {
        if (!recorder_->textFileOpen())
            msgbox::show(QStringLiteral("Запись в файл отключена"));
        else
            recorder_->writeCommentLines(lblTxt_->text(), Text1->toPlainText());
    }
    hide();
    st_.Alarm1Shown = false;
    st_.Alarm2Shown = false;
}

void frmComment::closeEvent(QCloseEvent* e) {
    st_.Alarm1Shown = false;
    QDialog::closeEvent(e);
}
