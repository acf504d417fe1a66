/*
 * Checks the dialog that chooses the folder for the data files, from the entry it shows on opening
 * to what OK or Cancel leaves in st, in the settings file and on disk. Change asks the folder
 * browser and keeps the answer inside the dialog; OK then stores it in st.DataPath and in the
 * file, and Cancel drops it. Tests that click Change first install a browser that answers at once
 * with a preset folder.
 */
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include "DialogFixture.h"
#include "platform/Clock.h"
#include "recording/Recorder.h"
#include "support/FullDisk.h"
#include "ui/frmPathA.h"

namespace {
// Stands in for the folder browser: hands back what the user "picks" and
// notes how it was asked.
struct Browser {
    QString answer;
    int calls = 0;
    QString title;
    QWidget* owner = nullptr;
    // The hook is static and so shared by all dialogs, and the lambda holds this object's address:
    // a Browser must not be copied or moved and must outlive the clicks that use it.
    Browser() {
        frmPathA::setFolderBrowser([this](QWidget* o, const QString& t, const QString&) {
            ++calls;
            owner = o;
            title = t;
            return answer;
        });
    }
    // Takes the lambda out again, as it would otherwise point to a dead object in the tests that
    // follow.
    ~Browser() { frmPathA::setFolderBrowser(nullptr); }
};

// Returns the text only if the list has exactly one row and that row is current. Otherwise it
// gives a text that no test expects, so the comparison fails with a readable reason.
QString entry(QWidget* d) {
    auto* l = d->findChild<QListWidget*>(QStringLiteral("lstPath"));
    return l && l->count() == 1 && l->currentRow() == 0 ? l->item(0)->text()
                                                        : QStringLiteral("<no single selected entry>");
}

void click(QWidget* d, const char* name) { d->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
}  // namespace

using frmPathATest = DialogTest;

TEST_F(frmPathATest, OpensWithTheDataFolder) {
    struct Case {
        const char* ini;
        const char* shown;
    };
    // An entry is the caption, a tab and the folder. The last row shows that section and key are
    // found whatever their case, that a blank inside the path is kept, and that the neighbouring
    // IniPathDB is not taken instead.
    const Case cases[] = {
        {nullptr, "Device Data\t"},
        {"[Path]\nIniPathDat=/srv/gas\n", "Device Data\t/srv/gas"},
        {"[path]\ninipathdat=/srv/other data\nIniPathDB=/db\n", "Device Data\t/srv/other data"},
    };
    for (const Case& c : cases) {
        load(c.ini);
        frmPathA d(st);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Set Paths"));
        EXPECT_EQ(entry(&d), QString::fromUtf8(c.shown)) << c.ini;
    }
    frmPathA d(st);
    EXPECT_EQ(d.findChild<QPushButton*>(QStringLiteral("cmdChange"))->text(), QStringLiteral("C&hange"));
    EXPECT_EQ(d.findChild<QPushButton*>(QStringLiteral("cmdOK"))->text(), QStringLiteral("O&K"));
    EXPECT_EQ(d.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->text(), QStringLiteral("Cancel"));
}

TEST_F(frmPathATest, OkStoresTheChosenFolderAndNothingElse) {
    const char* ini = "[COMPORTS]\nNCOM=2\n[Path]\nIniPathDat=/old/place\nIniPathDB=/db\n[LIMIT]\nLimit1=50\n";
    load(ini);
    const QString folder = tmp.filePath(QStringLiteral("new data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    Browser browser;
    browser.answer = folder;
    auto* d = new frmPathA(st);
    QPointer<frmPathA> guard(d);
    d->show();
    click(d, "cmdChange");
    EXPECT_EQ(browser.calls, 1);
    EXPECT_EQ(browser.title, QStringLiteral("Select DB Path"));
    EXPECT_EQ(browser.owner, d);
    EXPECT_EQ(entry(d), QStringLiteral("Device Data\t") + folder);
    EXPECT_EQ(st.DataPath, QStringLiteral("/old/place"));  // not before OK
    EXPECT_EQ(file(), QByteArray(ini));

    click(d, "cmdOK");
    // OK destroys the dialog, perhaps only after click() has returned, so the results are read
    // when the guard has turned null.
    EXPECT_TRUE(testutil::waitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(st.DataPath, folder);
    QByteArray expected(ini);
    // Written without a blank after the equals sign, unlike the numbers in the COM dialog; the
    // keys and sections around it must come through unchanged.
    expected.replace("IniPathDat=/old/place", "IniPathDat=" + folder.toUtf8());
    EXPECT_EQ(file(), expected);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(frmPathATest, AnOkThatCannotBeWrittenKeepsTheFileAndSaysWhy) {
    const char* ini = "[Path]\nIniPathDat=/old/place\n";
    load(ini);
    // It differs from the folder in the file, so a write that got through would show in the
    // comparison below.
    st.DataPath = tmp.path();  // what OK stores
    auto* d = new frmPathA(st);
    d->show();
    {
        const testutil::FileSizeLimit limit(8);
        click(d, "cmdOK");
    }
    EXPECT_EQ(file(), QByteArray(ini));
    EXPECT_EQ(log.texts(), QStringList{QStringLiteral("Save Config failed: File too large")});
}

TEST_F(frmPathATest, TheDailyLogMovesWithTheDataFiles) {
    const QString oldDir = tmp.filePath(QStringLiteral("old")), newDir = tmp.filePath(QStringLiteral("new"));
    ASSERT_TRUE(QDir().mkpath(oldDir) && QDir().mkpath(newDir));
    // The joined byte array lives until the end of this statement, so its pointer is valid
    // throughout load() but must not be kept.
    load(("[Path]\nIniPathDat=" + oldDir.toUtf8() + "\n").constData());
    ASSERT_EQ(QDir::currentPath(), oldDir);  // where start-up puts the log

    // This moment gives the two names looked for below: 10h04_03.dat from hour, day and month, and
    // 04_03_26.txt from day, month and two-digit year.
    ManualClock clock(QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0)));
    Clock::install(&clock);
    Browser browser;
    browser.answer = newDir;
    {
        frmPathA d(st);
        click(&d, "cmdChange");
        click(&d, "cmdOK");
    }
    // Made only after OK. The log follows the current folder and the data file follows DataPath,
    // so finding both in the new folder shows that OK changed the two together.
    Recorder rec(st);
    rec.startRecording();
    rec.endRecording();
    // The clock is a local installed by address, so it is taken out before the test ends.
    Clock::install(nullptr);
    EXPECT_TRUE(QFile::exists(newDir + QStringLiteral("/10h04_03.dat")));
    EXPECT_TRUE(QFile::exists(newDir + QStringLiteral("/04_03_26.txt")));
    EXPECT_FALSE(QFile::exists(oldDir + QStringLiteral("/04_03_26.txt")));
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(frmPathATest, CancellingTheBrowserKeepsTheLastChoice) {
    load("[Path]\nIniPathDat=/srv/gas\n");
    Browser browser;
    frmPathA d(st);
    // A fresh dialog has chosen nothing yet: the entry shows no folder...
    click(&d, "cmdChange");
    EXPECT_EQ(entry(&d), QStringLiteral("Device Data\t"));
    // ...and a pick that is then cancelled keeps the pick.
    browser.answer = QStringLiteral("/mnt/usb");
    click(&d, "cmdChange");
    // An empty answer is how the browser reports that the user cancelled.
    browser.answer.clear();
    click(&d, "cmdChange");
    EXPECT_EQ(entry(&d), QStringLiteral("Device Data\t/mnt/usb"));
    EXPECT_EQ(d.chosenFolder(), QStringLiteral("/mnt/usb"));
    EXPECT_EQ(browser.calls, 3);
}

TEST_F(frmPathATest, OkWithNothingChosenKeepsTheFolder) {
    const char* ini = "[Path]\nIniPathDat=/srv/gas\n";
    load(ini);
    Browser browser;
    frmPathA d(st);
    click(&d, "cmdChange");  // cancelled
    click(&d, "cmdOK");
    // The entry shows no folder at this point, but the empty choice must not be stored over the
    // one in force.
    EXPECT_EQ(st.DataPath, QStringLiteral("/srv/gas"));
    EXPECT_EQ(file(), QByteArray(ini));
}

TEST_F(frmPathATest, CancelChangesNothing) {
    const char* ini = "[Path]\nIniPathDat=/srv/gas\n";
    load(ini);
    Browser browser;
    browser.answer = QStringLiteral("/elsewhere");
    auto* d = new frmPathA(st);
    QPointer<frmPathA> guard(d);
    d->show();
    click(d, "cmdChange");
    // The pick was already visible in the dialog, yet neither st nor the file may learn of it.
    click(d, "cmdCancel");
    EXPECT_TRUE(testutil::waitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(st.DataPath, QStringLiteral("/srv/gas"));
    EXPECT_EQ(file(), QByteArray(ini));
}
