/*
 * Builds the About dialog in its constructor and answers its two buttons and a mouse gesture on
 * the icon. Closing the dialog also deletes it, so it has to be created with new and not touched
 * after close(). The System Info button tries a fixed list of programs until one starts. The
 * gesture takes two clicks, seen by eventFilter, with creditArmed_ carrying the state from the
 * first to the second.
 */
#include "ui/frmAbout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

#include "core/Version.h"
#include "platform/MessageBox.h"

namespace {
// The gesture needs all three keys at both clicks; the masked comparison lets further modifiers be
// held as well.
constexpr Qt::KeyboardModifiers kCreditModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
}

const std::vector<frmAbout::SysInfoProgram>& frmAbout::sysInfoPrograms() {
    // Built once on the first call, so the returned reference stays valid while the program runs.
    // The order is the preference: with both installed, hardinfo2 is tried before hardinfo.
    static const std::vector<SysInfoProgram> list = {
        {"hardinfo2", {}}, {"hardinfo", {}}, {"kinfocenter", {}}, {"lshw-gtk", {}}, {"xfce4-about", {}},
    };
    return list;
}

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About Nivaro"));

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setAccessibleName(QStringLiteral("Nivaro"));
    // The program's own icon once installed; a stock one when run from the build.
    QIcon icon = QIcon::fromTheme(QStringLiteral("nivaro"));
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    picIcon->setPixmap(icon.pixmap(48, 48));
    // A QLabel has no clicked signal, so the presses on the icon are caught by this filter.
    picIcon->installEventFilter(this);

    lblTitle = new QLabel(QStringLiteral("Orvex ") + QStringLiteral("Nivaro"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont big = lblTitle->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    lblTitle->setFont(big);
    lblVersion = new QLabel(QStringLiteral("Version ") + QStringLiteral(NIVARO_VERSION), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblDescription = new QLabel(
        QStringLiteral("Polling of Orvex-analyzer by COM-port communication line and receiving the data from "
                       "analyzers. Graphic and digital visualization of Data on the monitor of PC. Saving the data "
                       "of analyses."),
        this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    // Wrapped text has no width of its own, and the dialog is sized to its contents, so a fixed
    // width decides where the lines break.
    lblDescription->setFixedWidth(340);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setAccessibleName(QStringLiteral("System Info..."));
    // Push buttons in a dialog are autoDefault; left on, this one would take Enter from OK
    // whenever it has the focus.
    cmdSysInfo->setAutoDefault(false);

    auto* text = new QVBoxLayout;
    text->addWidget(lblTitle);
    text->addWidget(lblVersion);
    text->addSpacing(8);
    text->addWidget(lblDescription);
    auto* top = new QHBoxLayout;
    top->addWidget(picIcon, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addSpacing(12);
    lay->addLayout(buttons);
    // Holds the dialog at its size hint, so the user cannot resize it.
    lay->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
}

void frmAbout::cmdOK_Click() { close(); }

void frmAbout::cmdSysInfo_Click() {
    // Only programs from the fixed list, found on PATH by name, started
    // directly (no shell) and left running on their own.
    for (const SysInfoProgram& p : sysInfoPrograms()) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(p.name));
        if (path.isEmpty()) continue;
        // A program that is found but fails to start does not end the search; the message below
        // appears only after the whole list has failed.
        if (QProcess::startDetached(path, p.arguments)) return;
    }
    msgbox::show(QStringLiteral("System Information Is Unavailable At This Time"));
}

bool frmAbout::eventFilter(QObject* watched, QEvent* e) {
    if (watched == picIcon && e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        const bool held = (m->modifiers() & kCreditModifiers) == kCreditModifiers;
        if (m->button() == Qt::LeftButton) {
            // A left press without the keys disarms the gesture again.
            creditArmed_ = held;
        } else if (m->button() == Qt::RightButton) {
            const bool show = creditArmed_ && held;
            // The right press uses up the armed state whether or not the text is shown, so showing
            // it again takes a new left press.
            creditArmed_ = false;
            if (show)
                msgbox::show(QStringLiteral("Nivaro: written by its developers for the people who watch the gas."));
        }
    }
    // The press is not swallowed: the base class's answer is returned, and the label still gets
    // its event.
    return QDialog::eventFilter(watched, e);
}
