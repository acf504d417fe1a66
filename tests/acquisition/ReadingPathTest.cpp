// A reading's path while something on it fails: the alarm comes first, and a
// box that stays open stops nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "acquisition/Acquisition.h"
#include "acquisition/Fakes.h"
#include "core/SharedState.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "recording/Recorder.h"
#include "support/FullDisk.h"
#include "support/Helpers.h"

namespace {

// A graph window that notes what the alarm had done when the reading reached it.
struct WatchingGraph : FakeGraph {
    std::function<void()> onPoint;
    void SetNewPointA() override {
        FakeGraph::SetNewPointA();
        if (onPoint) onPoint();
    }
};

class ReadingPath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(tmp.path()));
        st.DataPath = tmp.path();
        st.MainGraph = &main;
        st.GraphWindows[0] = &add;
        st.ValueWindow = &val;
        st.CommentDialog = &comment;
        st.FrameMarker = 10;
        Clock::install(&clock);
        sound::setBeepHook([this] { ++beeps; });
        msgbox::holdRecordedBoxes(true);
    }
    void TearDown() override {
        rec.endRecording();
        sound::setBeepHook(nullptr);
        Clock::install(nullptr);
        QDir::setCurrent(oldCwd);
    }
    static QByteArray frame(int v) { return QByteArray::number(v).rightJustified(5, '0') + "\r\n"; }

    QTemporaryDir tmp;
    QString oldCwd;
    ManualClock clock{QDateTime(QDate(2024, 2, 3), QTime(9, 30, 0))};
    testutil::MessageLog log;
    SharedState st;
    WatchingGraph main;
    FakeGraph add;
    FakeValueWindow val;
    FakeComment comment;
    CommControl port;  // never opened: the readings come through receive()
    Recorder rec{st};
    Acquisition acq{st, port, &rec};
    int beeps = 0;
};

// The hour's file on a full disk while a plume crosses both thresholds: the
// reading that fails to be written has already raised the alarm, and with
// the error box open every later reading goes to the graphs, the value
// window and the alarm in order.
TEST_F(ReadingPath, AlarmRunsFirstAndReadingsGoOnWhileTheBoxIsOpen) {
    // The data files on a full disk of their own; the log stays beside it.
    st.DataPath = tmp.filePath(QStringLiteral("data"));
    testutil::FullDisk disk(st.DataPath);
    if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
    ASSERT_TRUE(disk.fill());
    rec.startRecording();
    ASSERT_TRUE(rec.isRecording());

    int alarmedAtPoint = -1;
    main.onPoint = [&] { alarmedAtPoint = comment.shown; };
    bool alarmBeforeBox = false;
    log.onMessage = [&](const msgbox::Message&) {
        alarmBeforeBox = comment.shown == 1 && beeps == 1 && acq.tmrSound().interval() == 250;
    };
    acq.receive(frame(95));
    EXPECT_EQ(alarmedAtPoint, 1);  // the dialog was open before the graph drew
    EXPECT_TRUE(alarmBeforeBox);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, QStringLiteral("WriteToFile Error No space left on device"));
    ASSERT_TRUE(msgbox::isOpen(QStringLiteral("WriteToFile Error")));

    const std::vector<std::int32_t> plume = {120, 70, 40, 85, 20};
    for (std::int32_t v : plume) acq.receive(frame(v));
    EXPECT_EQ(main.values, (std::vector<std::int32_t>{95, 120, 70, 40, 85, 20}));
    EXPECT_EQ(add.values, main.values);
    EXPECT_EQ(val.text, QStringLiteral("02.0"));
    EXPECT_EQ(acq.readingsTaken(), 6);
    EXPECT_FALSE(acq.tmrSound().isActive());  // 20 is below the first threshold
    EXPECT_EQ(beeps, 2);                      // 95, then again at 85 after the calm 40
    EXPECT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(msgbox::missed(QStringLiteral("WriteToFile Error")), 5);
    EXPECT_EQ(st.RecordNo, 0);
}

}  // namespace

namespace {

QByteArray recordOf(int no, int v) { return QString::asprintf("%05d\t09:30:00\t%05d\t00000\t0\r\n", no, v).toLatin1(); }

// The readings of one delivery are written together, yet every one of them
// is in the file when the delivery has been handled, in the order taken,
// with consecutive numbers; a delivery taken while a reading is being shown
// (a scroll lets events run) finds the records before it already written.
TEST_F(ReadingPath, RecordsOfADeliveryAreInTheFileWhenItReturns) {
    rec.startRecording();
    ASSERT_TRUE(rec.isRecording());
    const QString path = rec.dataFileName();
    auto fileNow = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };

    acq.receive(frame(11) + frame(12) + frame(13));
    QByteArray expected = recordOf(0, 11) + recordOf(1, 12) + recordOf(2, 13);
    EXPECT_EQ(fileNow(), expected);

    // At the second reading of the next delivery, the port is read again.
    QByteArray seenBeforeNested;
    int points = 0;
    main.onPoint = [&] {
        if (++points != 2) return;
        acq.receive(frame(24) + frame(25));
        seenBeforeNested = fileNow();
    };
    acq.receive(frame(21) + frame(22) + frame(23));
    main.onPoint = nullptr;
    // Only the first reading was done when the port was read again.
    EXPECT_EQ(seenBeforeNested, expected + recordOf(3, 21));
    int no = 3;
    for (const int v : {21, 22, 23, 24, 25}) expected += recordOf(no++, v);
    EXPECT_EQ(fileNow(), expected);
    EXPECT_EQ(main.values, (std::vector<std::int32_t>{11, 12, 13, 21, 22, 23, 24, 25}));
    EXPECT_EQ(st.RecordNo, 8);
    EXPECT_TRUE(log.messages.empty());
}

}  // namespace
