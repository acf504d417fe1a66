#include "ui/frmComment.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/SharedState.h"
#include "platform/MessageBox.h"
#include "recording/Recorder.h"
#include "ui/Accessibility.h"
#include "views/frmVal.h"

frmComment::frmComment(SharedState& state, Recorder* recorder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      st_(state),
      recorder_(recorder) {
    setObjectName(QStringLiteral("frmComment"));
    // No caption of its own; a screen reader hears it as the alarm it is.
    setWindowTitle(QStringLiteral(" "));
    setAccessibleName(QStringLiteral("Alarm"));
    // It comes up while readings arrive; the focus stays where the user has it.
    setAttribute(Qt::WA_ShowWithoutActivating);

    lblTxt_ = new QLabel(this);
    lblTxt_->setObjectName(QStringLiteral("lblTxt"));
    // The events change with every alarm: a screen reader hears them as the
    // label's name (its text); what the label is for is its description.
    lblTxt_->setAccessibleDescription(QStringLiteral("Alarm events"));
    lblTxt_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* caption = new QLabel(QStringLiteral("Комментарий:"), this);
    caption->setObjectName(QStringLiteral("Label1"));
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(caption->text());
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setTabChangesFocus(true);
    caption->setBuddy(Text1);
    cmdOK = new QPushButton(QStringLiteral("O&K"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setAccessibleName(QStringLiteral("OK"));
    // Return presses OK wherever the focus is but in the comment, where it
    // starts a new line.
    cmdOK->setAutoDefault(false);
    cmdOK->setDefault(true);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(lblTxt_);
    lay->addWidget(caption);
    lay->addWidget(Text1, 1);
    lay->addWidget(cmdOK, 0, Qt::AlignRight);
    connect(cmdOK, &QPushButton::clicked, this, &frmComment::cmdOK_Click);
    setFixedSize(440, 240);
}

QString frmComment::lblTxt() const { return lblTxt_->text(); }
void frmComment::setLblTxt(const QString& text) {
    const QString before = lblTxt_->text();
    lblTxt_->setText(text);
    setAccessibleName(QStringLiteral("Alarm ") + text.section(QStringLiteral("\r\n"), 0, 0));
    // Each new event is spoken as it comes, the focus left where it is: the
    // lines added, or the whole text when it starts afresh.
    QString added = text.startsWith(before) ? text.mid(before.size()) : text;
    added = added.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).join(QStringLiteral(". "));
    if (!added.trimmed().isEmpty()) a11y::announce(QStringLiteral("Alarm ") + added);
}
QString frmComment::comment() const { return Text1->toPlainText(); }

void frmComment::showNoFocus() {
    if (!isVisible()) show();
    raise();
    // The value window stays above the dialog: the reading must stay in view.
    if (auto* val = dynamic_cast<frmVal*>(st_.ValueWindow)) val->makeTopmost();
}

void frmComment::cmdOK_Click() {
    bool logClosed = false;
    if (recorder_ && recorder_->isRecording()) {
        if (!recorder_->textFileOpen()) logClosed = true;
        // The crossings were written when they happened; OK adds the comment.
        else recorder_->writeComment(Text1->toPlainText());
    }
    // The texts stay for the next time. The dialog is put away before any
    // message, so the alarm rule sees the comment ended while a box is open.
    hide();
    st_.Alarm1Shown = false;
    st_.Alarm2Shown = false;
    if (!Text1->toPlainText().trimmed().isEmpty()) emit commentConfirmed(Text1->toPlainText());
    if (logClosed) msgbox::show(QStringLiteral("Запись в файл отключена"));
}

void frmComment::reject() {
    // Closing without OK drops the comment as unloading the dialog would, and
    // ends this alarm's comment like OK: with Alarm2Shown left set a later
    // crossing of the second threshold would never add its line.
    lblTxt_->clear();
    Text1->clear();
    setAccessibleName(QStringLiteral("Alarm"));
    st_.Alarm1Shown = false;
    st_.Alarm2Shown = false;
    QDialog::reject();
}
