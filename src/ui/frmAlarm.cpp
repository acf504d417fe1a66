/*
 * Edits the two alarm limits of the shared state in a dialog that deletes itself on closing. The
 * constructor loads the limits into the boxes, txtAlarm_Change refuses bad input at each edit, and
 * cmdOK_Click checks both texts again, stores the numbers and hands them to the graph windows.
 * Both checks use isLimitText, so they follow the same rule. Cancel or the title bar's close
 * button leaves the shared state untouched.
 */
#include "ui/frmAlarm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/SharedState.h"
#include "core/TextNum.h"
#include "platform/MessageBox.h"

namespace {
constexpr int kLargestLimit = 99999;  // five digits, as a reading has
const QColor kDarkBlue(0, 0, 128);
const QColor kYellow(255, 255, 0);
}  // namespace

// Accepts only the digits 0 to 9, with a value up to kLargestLimit. The value is compared after
// each digit, so v never passes 999999 and cannot overflow however long the text is. "123456" is
// refused at its sixth digit and "-5" at its sign, while "000042" passes as 42.
bool frmAlarm::isLimitText(const QString& text) {
    if (text.isEmpty()) return false;
    qint64 v = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - '0');
        if (v > kLargestLimit) return false;
    }
    return true;
}

frmAlarm::frmAlarm(SharedState& state, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      st_(state) {
    setObjectName(QStringLiteral("frmAlarm"));
    setWindowTitle(QStringLiteral("Set Alarm"));
    setAttribute(Qt::WA_DeleteOnClose);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDarkBlue);
    pal.setColor(QPalette::WindowText, kYellow);
    // Child widgets inherit these colours, which is why the boxes and buttons are given a default
    // palette of their own further down.
    setPalette(pal);
    setAutoFillBackground(true);

    Frame1 = new QGroupBox(QStringLiteral("Set Alarm Values (ppm x10)"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setPalette(pal);

    // Makes a label and its box together; the label is handed back through the reference, which is
    // bound to the member Label1 or Label2. The grid below places both.
    auto makeBox = [this](const char* name, const QString& caption, QLabel*& label) {
        label = new QLabel(caption, Frame1);
        auto* box = new QLineEdit(Frame1);
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(caption);
        box->setAlignment(Qt::AlignCenter);
        QFont f = box->font();
        f.setBold(true);
        box->setFont(f);
        // Longer than the five digits allowed, so a number that is too long reaches
        // txtAlarm_Change and is refused whole instead of being cut to its first digits.
        box->setMaxLength(32);
        // The box keeps the normal text colours on its white ground.
        box->setPalette(QPalette());
        label->setBuddy(box);
        return box;
    };
    txtAlarm1 = makeBox("txtAlarm1", QStringLiteral("1-st  (Low)"), Label1);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtAlarm2 = makeBox("txtAlarm2", QStringLiteral("2-nd (Hi)"), Label2);
    Label2->setObjectName(QStringLiteral("Label2"));

    auto* grid = new QGridLayout(Frame1);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(txtAlarm1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(txtAlarm2, 1, 1);

    cmdOK = new QPushButton(QStringLiteral("O&K"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        // text() returns a copy, so removing the mark here leaves the mnemonic in the button's own
        // caption.
        b->setAccessibleName(b->text().remove(QLatin1Char('&')));
        b->setPalette(QPalette());
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(Frame1);
    lay->addLayout(buttons);
    lay->setSizeConstraint(QLayout::SetFixedSize);

    txtAlarm1->setText(QString::number(st_.Limit1));
    txtAlarm2->setText(QString::number(st_.Limit2));

    // textEdited: every change the user makes, typed, pasted, dropped or
    // undone; the loading above is not one.
    connect(txtAlarm1, &QLineEdit::textEdited, this, [this](const QString& t) { txtAlarm_Change(txtAlarm1, t); });
    connect(txtAlarm2, &QLineEdit::textEdited, this, [this](const QString& t) { txtAlarm_Change(txtAlarm2, t); });
    connect(cmdOK, &QPushButton::clicked, this, &frmAlarm::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAlarm::cmdCancel_Click);
    adjustSize();
}

void frmAlarm::txtAlarm_Change(QLineEdit* box, const QString& text) {
    // An empty box is let through so the user can clear it and type anew; cmdOK_Click refuses it
    // later.
    if (text.isEmpty() || isLimitText(text)) return;
    // clear() does not emit textEdited, so this handler is not called again by its own change.
    box->clear();
    msgbox::show(QStringLiteral("Bad Data"));
}

void frmAlarm::cmdOK_Click() {
    const QString t1 = txtAlarm1->text(), t2 = txtAlarm2->text();
    // Empty boxes are tested first because isLimitText refuses them too, and the user would then
    // not learn which box to fill. Each refusal returns with the dialog still open.
    if (t1.isEmpty()) {
        msgbox::show(QStringLiteral("Fill Limit 1 Value"));
        return;
    }
    if (t2.isEmpty()) {
        msgbox::show(QStringLiteral("Fill Limit 2 Value"));
        return;
    }
    // Only a box left as loaded can hold something the entry rule refuses
    // (a limit from the settings file beyond 0..99999).
    if (!isLimitText(t1) || !isLimitText(t2)) {
        msgbox::show(QStringLiteral("Bad Limit Value"));
        return;
    }
    try {
        // Both texts are converted before either limit is stored, so a ConversionError leaves the
        // old pair in place.
        const std::int32_t l1 = textnum::toLong(t1);
        const std::int32_t l2 = textnum::toLong(t2);
        st_.Limit1 = l1;
        st_.Limit2 = l2;
    } catch (const textnum::ConversionError& e) {
        msgbox::show(QString::fromLatin1(e.what()));
        return;
    }
    // The two limits are not compared with each other: the user may want them so.
    for (GraphWindowApi* g : {st_.MainGraph, st_.GraphWindows[0]}) {
        // Either pointer may be null, and that graph is then skipped; the limits are already in
        // the shared state by now.
        if (!g) continue;
        g->SetLimit1Y(st_.Limit1);
        g->SetLimit2Y(st_.Limit2);
    }
    close();
}

void frmAlarm::cmdCancel_Click() { close(); }
