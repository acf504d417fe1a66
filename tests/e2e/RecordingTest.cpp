// Recording in the whole program: a full disk under a plume, and a data
// folder given relative to the start folder.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "MonitoringFixture.h"
#include "acquisition/Acquisition.h"
#include "platform/Clock.h"
#include "recording/Recorder.h"
#include "ui/frmComment.h"
#include "views/frmVal.h"

namespace {

QList<QMessageBox*> visibleBoxes() {
    QList<QMessageBox*> l;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) l << b;
    return l;
}

QList<QByteArray> recordsOf(const QString& path) {
    QList<QByteArray> records;
    for (const QByteArray& l : testutil::readBytes(path).split('\n'))
        if (!l.isEmpty()) records << l;
    return records;
}

// The hour's data file is a link to /dev/full while a plume crosses both
// thresholds. The real error box is on screen, and meanwhile the comment
// dialog opens, the value window blinks and the readings go on; after the
// box is closed, with room on the disk again, the readings are recorded.
TEST_F(Monitoring, AFullDiskNeitherSilencesTheAlarmNorStopsTheReadings) {
    ManualClock clock(QDateTime(QDate(2024, 2, 3), QTime(9, 30, 0)));
    Clock::install(&clock);
    struct Uninstall {
        ~Uninstall() { Clock::install(nullptr); }
    } uninstall;
    msgbox::installRecorder(nullptr);  // the real, non-modal boxes
    orvexsim::Options o;
    o.rate = 50;
    o.profile.kind = orvexsim::ProfileKind::Plume;
    o.profile.value = 20;
    o.profile.peak = 150;
    o.profile.period = 3;
    start(o);
    const QString file = dir.filePath(QStringLiteral("data/09h03_02.dat"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), file));

    trigger("mnuRunSaving");
    ASSERT_TRUE(w->recorder().isRecording());
    trigger("mnuRun");
    ASSERT_TRUE(testutil::waitFor([] { return !visibleBoxes().isEmpty(); }, 10000));
    QPointer<QMessageBox> box = visibleBoxes().front();
    EXPECT_EQ(box->text(), QStringLiteral("WriteToFile Error No space left on device"));

    // With the box open: the alarm, its comment, the blinking, the readings.
    const qint64 atBox = w->acquisition().readingsTaken();
    ASSERT_TRUE(testutil::waitFor([&] { return w->commentDialog()->isVisible(); }, 10000));
    EXPECT_TRUE(testutil::waitFor(
        [&] { return w->commentDialog()->lblTxt().contains(QStringLiteral("2-й порог превышен")); }, 10000));
    ASSERT_TRUE(testutil::waitFor([&] { return w->acquisition().tmrSound().isActive(); }, 10000));
    const std::int32_t c = w->valWindow()->backColor();
    EXPECT_TRUE(testutil::waitFor([&] { return w->valWindow()->backColor() != c; }, 5000));
    EXPECT_TRUE(testutil::waitFor([&] { return w->acquisition().readingsTaken() >= atBox + 50; }, 10000));
    EXPECT_EQ(visibleBoxes().size(), 1);
    EXPECT_FALSE(box.isNull());
    EXPECT_GT(msgbox::missed(QStringLiteral("WriteToFile Error")), 0);
    EXPECT_EQ(st.RecordNo, 0);

    // Room again, and the user closes the box.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(testutil::writeBytes(file, {}));
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(testutil::waitFor([&] { return recordsOf(file).size() >= 20; }, 10000));
    trigger("mnuEndSaving");
    const QList<QByteArray> records = recordsOf(file);
    for (int i = 0; i < records.size(); ++i) {
        const QList<QByteArray> fields = records[i].split('\t');
        ASSERT_EQ(fields.size(), 5) << records[i].constData();
        EXPECT_EQ(fields[0], QByteArray::number(i).rightJustified(5, '0'));
    }
    // The last record is the last reading taken.
    EXPECT_EQ(records.last().split('\t')[2], st.LastValueText.at(0).toLatin1());
    EXPECT_TRUE(visibleBoxes().isEmpty());
}

// IniPathDat=data names the folder "data" under the start folder, which
// start-up makes the current one: the data file and the log both land there.
TEST_F(Monitoring, ARelativeDataFolderIsTakenFromTheStartFolder) {
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    iniPathDat = QStringLiteral("data");
    start({});
    EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(), QDir(dir.filePath(QStringLiteral("data"))).canonicalPath());
    trigger("mnuRunSaving");
    ASSERT_TRUE(w->recorder().isRecording()) << log.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QFileInfo(w->recorder().dataFileName()).absolutePath(),
              QFileInfo(dir.filePath(QStringLiteral("data"))).absoluteFilePath());
    trigger("mnuEndSaving");
    const QDir data(dir.filePath(QStringLiteral("data")));
    EXPECT_EQ(data.entryList({QStringLiteral("*.dat")}, QDir::Files).size(), 1);
    EXPECT_EQ(data.entryList({QStringLiteral("*.txt")}, QDir::Files).size(), 1);
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}

}  // namespace
