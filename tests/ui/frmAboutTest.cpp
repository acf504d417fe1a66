/*
 * Drives the About dialog through its child widgets, found by object name, and reads its messages
 * from the log of the shared dialog fixture. The system information test swaps PATH so that it
 * decides which programs can be found. The credit test sends mouse clicks with different modifier
 * keys to the icon.
 */
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "DialogFixture.h"
#include "core/Version.h"
#include "ui/frmAbout.h"

namespace {
// The name must be that of an existing QLabel, as the result is used at once.
QString label(QWidget* d, const char* name) { return d->findChild<QLabel*>(QString::fromLatin1(name))->text(); }

// PATH set for the life of the object.
struct PathAs {
    // Initialized before the constructor's body runs, so it holds the previous PATH and not the
    // new one.
    QByteArray old = qgetenv("PATH");
    explicit PathAs(const QString& dir) { qputenv("PATH", QFile::encodeName(dir)); }
    ~PathAs() { qputenv("PATH", old); }
};
}  // namespace

using frmAboutTest = DialogTest;

TEST_F(frmAboutTest, ShowsTheProgramsNameVersionAndPurpose) {
    frmAbout d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("About Nivaro"));
    EXPECT_EQ(label(&d, "lblTitle"), QStringLiteral("Orvex Nivaro"));
    EXPECT_EQ(label(&d, "lblVersion"), QStringLiteral("Version ") + QStringLiteral(NIVARO_VERSION));
    // Requires exactly three numeric parts, such as 1.2.3, with nothing after them.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Version \\d+\\.\\d+\\.\\d+$")).match(label(&d, "lblVersion")).hasMatch());
    EXPECT_EQ(label(&d, "lblDescription"),
              QStringLiteral("Polling of Orvex-analyzer by COM-port communication line and receiving the data from "
                             "analyzers. Graphic and digital visualization of Data on the monitor of PC. Saving the "
                             "data of analyses."));
    EXPECT_EQ(d.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->text(), QStringLiteral("&System Info..."));
    EXPECT_NE(d.findChild<QLabel*>(QStringLiteral("picIcon")), nullptr);
}

TEST_F(frmAboutTest, OkCloses) {
    auto* d = new frmAbout;
    // The dialog deletes itself once it is closed, and QPointer turns null when that happens. It
    // therefore has to be on the heap and must not be deleted here.
    QPointer<frmAbout> guard(d);
    d->show();
    d->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    EXPECT_TRUE(testutil::waitFor([&] { return guard.isNull(); }));
}

TEST_F(frmAboutTest, SystemInfoStartsAnInstalledProgramOrSaysItIsUnavailable) {
    const QString bin = tmp.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    frmAbout d;
    {
        PathAs path(bin);  // none of the programs
        d.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->click();
        EXPECT_EQ(log.texts(), QStringList{QStringLiteral("System Information Is Unavailable At This Time")});
    }

    // One from the list, found on PATH and started with no arguments.
    const QString marker = tmp.filePath(QStringLiteral("started"));
    const QString program = bin + QStringLiteral("/kinfocenter");
    // The script writes its argument count without a newline, so the marker must read exactly "0".
    // It starts with /bin/sh by absolute path and uses printf, a shell builtin in common shells,
    // because PATH holds just this folder.
    ASSERT_TRUE(testutil::writeBytes(program, "#!/bin/sh\nprintf '%s' \"$#\" > '" + QFile::encodeName(marker) + "'\n"));
    // Without the execute permission the program could not be started.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    log.messages.clear();
    {
        PathAs path(bin);
        d.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->click();
    }
    EXPECT_TRUE(testutil::waitFor([&] { return testutil::readBytes(marker) == "0"; }));
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(frmAboutTest, TheCreditNeedsBothClicksWithShiftCtrlAlt) {
    const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    struct Case {
        Qt::KeyboardModifiers left, right;
        bool extraPlainRight;  // a plain right click between the two
        bool credit;
    };
    // The last case has the right modifiers on both clicks, but the plain right click between them
    // cancels the sequence.
    const Case cases[] = {
        {all, all, false, true},
        {Qt::ShiftModifier | Qt::ControlModifier, all, false, false},
        {all, Qt::NoModifier, false, false},
        {all, all, true, false},
    };
    for (const Case& c : cases) {
        log.messages.clear();
        // A new dialog for each case, so that a half-finished sequence does not carry over.
        frmAbout d;
        d.show();
        auto* icon = d.findChild<QLabel*>(QStringLiteral("picIcon"));
        QTest::mouseClick(icon, Qt::LeftButton, c.left);
        if (c.extraPlainRight) QTest::mouseClick(icon, Qt::RightButton, Qt::NoModifier);
        QTest::mouseClick(icon, Qt::RightButton, c.right);
        EXPECT_EQ(log.messages.size(), c.credit ? 1u : 0u);
    }
}
