// Recording in the whole program: a full disk under a plume, a data folder
// given relative to the start folder, the files of the first tick after
// midnight, and a comment of several lines in the log.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "MonitoringFixture.h"
#include "acquisition/Acquisition.h"
#include "graph/frmOscil.h"
#include "platform/Clock.h"
#include "recording/Recorder.h"
#include "support/FullDisk.h"
#include "ui/frmComment.h"
#include "views/frmVal.h"

namespace {

QList<QMessageBox*> visibleBoxes() {
    QList<QMessageBox*> l;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) l << b;
    return l;
}

// The program's clock for one test; the system's again at its end.
struct ClockInstalled {
    explicit ClockInstalled(Clock* c) { Clock::install(c); }
    ~ClockInstalled() { Clock::install(nullptr); }
};

QList<QByteArray> recordsOf(const QString& path) {
    QList<QByteArray> records;
    for (const QByteArray& l : testutil::readBytes(path).split('\n'))
        if (!l.isEmpty()) records << l;
    return records;
}

// The data folder is a disk with no block left. The day's log lives there
// too; it is made beforehand with a block of its own, so that only the
// records meet the full disk.
void fillKeepingTheLog(testutil::FullDisk& disk) {
    ASSERT_TRUE(testutil::writeBytes(disk.folder() + QStringLiteral("/03_02_24.txt"), "\r\n"));
    ASSERT_TRUE(disk.fill());
}

// The hour's data file is on a full disk while a plume crosses both
// thresholds. The real error box is on screen, and meanwhile the comment
// dialog opens, the value window blinks and the readings go on; after the
// box is closed, with room on the disk again, the readings are recorded.
TEST_F(Monitoring, AFullDiskNeitherSilencesTheAlarmNorStopsTheReadings) {
    ManualClock clock(QDateTime(QDate(2024, 2, 3), QTime(9, 30, 0)));
    const ClockInstalled installed(&clock);
    msgbox::installRecorder(nullptr);  // the real, non-modal boxes
    orvexsim::Options o;
    o.rate = 50;
    o.profile.kind = orvexsim::ProfileKind::Plume;
    o.profile.value = 20;
    o.profile.peak = 150;
    o.profile.period = 3;
    const QString file = dir.filePath(QStringLiteral("data/09h03_02.dat"));
    testutil::FullDisk disk(dir.filePath(QStringLiteral("data")));
    if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
    fillKeepingTheLog(disk);
    start(o);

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
    disk.makeRoom();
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

// At 200 readings a second, with the real error box of a full disk on screen
// for the whole stream: every frame the analyzer sends is taken, alarmed on
// and drawn, and the box counts the failed records instead of coming back.
TEST_F(Monitoring, AtFullLineRateNoReadingIsLostBehindTheErrorBox) {
    ManualClock clock(QDateTime(QDate(2024, 2, 3), QTime(9, 30, 0)));
    const ClockInstalled installed(&clock);
    msgbox::installRecorder(nullptr);  // the real, non-modal boxes
    orvexsim::Options o;
    o.rate = 200;
    o.count = 600;
    o.profile.kind = orvexsim::ProfileKind::Noise;
    o.profile.value = 130;  // above both thresholds
    o.profile.noise = 20;
    testutil::FullDisk disk(dir.filePath(QStringLiteral("data")));
    if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
    fillKeepingTheLog(disk);
    start(o);
    trigger("mnuRunSaving");
    ASSERT_TRUE(w->recorder().isRecording());
    trigger("mnuRun");
    ASSERT_TRUE(testutil::waitFor([&] { return w->acquisition().readingsTaken() == 600; }, 20000))
        << w->acquisition().readingsTaken() << " taken of " << sim->framesSent();
    EXPECT_EQ(sim->framesDropped(), 0);
    EXPECT_EQ(visibleBoxes().size(), 1);
    EXPECT_EQ(msgbox::missed(QStringLiteral("WriteToFile Error")), 599);
    EXPECT_TRUE(w->commentDialog()->isVisible());
    EXPECT_TRUE(w->acquisition().tmrSound().isActive());
    EXPECT_EQ(w->addGraphWindow()->curPoint(), 600);
    EXPECT_EQ(st.RecordNo, 0);
    trigger("mnuEndSaving");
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

// Recording starts two seconds before midnight; the first tick of the main
// window's timer comes after it. That tick, comparing the clock with the
// files that are open, starts the new hour's file and the new day's log.
TEST_F(Monitoring, TheFirstTickAfterMidnightStartsTheNewHoursFileAndTheNewDaysLog) {
    ManualClock clock(QDateTime(QDate(2024, 2, 3), QTime(23, 59, 58)));
    const ClockInstalled installed(&clock);
    orvexsim::Options o;
    o.rate = 50;
    start(o);
    w->HTmr().stop();  // its ticks are given below, one at a time
    trigger("mnuRunSaving");
    trigger("mnuRun");
    const QDir data(dir.filePath(QStringLiteral("data")));
    const QString oldDat = data.filePath(QStringLiteral("23h03_02.dat"));
    const QString newDat = data.filePath(QStringLiteral("00h04_02.dat"));
    ASSERT_TRUE(testutil::waitFor([&] { return recordsOf(oldDat).size() >= 3; }, 10000));

    clock.set(QDateTime(QDate(2024, 2, 4), QTime(0, 0, 1)));
    w->HTmr().setInterval(10);
    w->HTmr().start();
    ASSERT_TRUE(testutil::waitFor([&] { return w->recorder().dataFileName() == newDat; }, 5000))
        << w->recorder().dataFileName().toStdString();
    ASSERT_TRUE(testutil::waitFor([&] { return recordsOf(newDat).size() >= 3; }, 10000));
    trigger("mnuEndSaving");

    for (const QByteArray& r : recordsOf(oldDat)) EXPECT_EQ(r.split('\t').value(1), "23:59:58") << r.constData();
    const QList<QByteArray> fresh = recordsOf(newDat);
    ASSERT_FALSE(fresh.isEmpty());
    EXPECT_TRUE(fresh.front().startsWith("00001\t00:00:01\t")) << fresh.front().constData();
    EXPECT_EQ(testutil::readBytes(data.filePath(QStringLiteral("03_02_24.txt"))), QByteArray("Start=03/02/24\r\n"));
    EXPECT_EQ(testutil::readBytes(data.filePath(QStringLiteral("04_02_24.txt"))),
              QByteArray("Start=04/02/24\r\nStop-00:00:01\r\n\r\n"));
    EXPECT_EQ(data.entryList({QStringLiteral("*.dat")}, QDir::Files).size(), 2);
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}

// The operator types a comment of three lines into the alarm's dialog
// (Enter, and Shift+Enter, between them) and presses OK: in the day's log
// every one of its lines ends in CR LF, like the log's other lines.
TEST_F(Monitoring, ACommentOfSeveralLinesGoesIntoTheLogLineByLine) {
    orvexsim::Options o;
    o.rate = 50;
    o.count = 1;
    o.profile.kind = orvexsim::ProfileKind::Replay;
    o.profile.replay = {95};
    start(o);
    trigger("mnuRunSaving");
    trigger("mnuRun");
    frmComment* dlg = w->commentDialog();
    ASSERT_TRUE(testutil::waitFor([&] { return dlg->isVisible(); }, 10000));
    auto* text = dlg->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    ASSERT_NE(text, nullptr);
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("window open"));
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, QStringLiteral("fan on"));
    QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(text, QStringLiteral("done"));
    EXPECT_TRUE(dlg->isVisible());  // Enter made a new line, it did not press OK
    dlg->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    EXPECT_FALSE(dlg->isVisible());
    const QString alarm = dlg->lblTxt();
    trigger("mnuEndSaving");

    const QDir data(dir.filePath(QStringLiteral("data")));
    const QStringList logs = data.entryList({QStringLiteral("*.txt")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    const QByteArray t = testutil::readBytes(data.filePath(logs.front()));
    const QByteArray expected = (alarm + QStringLiteral("\r\nwindow open\r\nfan on\r\ndone\r\n")).toUtf8();
    EXPECT_TRUE(t.contains(expected)) << t.constData();
    EXPECT_EQ(t.count('\n'), t.count("\r\n")) << t.constData();
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}

}  // namespace
