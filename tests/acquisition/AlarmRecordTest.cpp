// Every crossing of a threshold is on record when it happens: a line in the
// day's log while recording, a line of the comment dialog until the
// operator acknowledges it; and the value window is red from that reading.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "acquisition/Acquisition.h"
#include "acquisition/Fakes.h"
#include "core/DateText.h"
#include "core/SharedState.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "recording/Recorder.h"
#include "support/Helpers.h"

namespace {

class AlarmRecord : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(tmp.path()));
        st.DataPath = tmp.path();
        st.ValueWindow = &val;
        st.CommentDialog = &comment;
        st.FrameMarker = 10;
        st.Limit1 = 50;
        st.Limit2 = 80;
        Clock::install(&clock);
        sound::setBeepHook([] {});
    }
    void TearDown() override {
        sound::setBeepHook(nullptr);
        Clock::install(nullptr);
        QDir::setCurrent(oldCwd);
    }
    void reading(int v) {
        clock.advanceSecs(1);
        acq.receive(QByteArray::number(v).rightJustified(5, '0') + "\r\n");
    }
    QByteArray dayLog() const { return testutil::readBytes(tmp.filePath(QStringLiteral("03_02_24.txt"))); }

    QTemporaryDir tmp;
    QString oldCwd;
    ManualClock clock{QDateTime(QDate(2024, 2, 3), QTime(14, 0, 0))};
    SharedState st;
    FakeValueWindow val;
    FakeComment comment;
    CommControl port;
    Recorder rec{st};
    Acquisition acq{st, port, &rec};
    testutil::MessageLog log;
};

TEST_F(AlarmRecord, EachCrossingIsLoggedAtOnceAndListedUntilAcknowledged) {
    QSignalSpy crossings(&acq, &Acquisition::crossing);
    rec.startRecording();
    struct Step {
        int value;
        QStringList newLines;  // the thresholds crossed, in the lines' order
    };
    const Step steps[] = {
        {10, {}}, {60, {"1"}}, {70, {}}, {40, {}}, {90, {"1", "2"}}, {85, {}},
        {70, {}}, {95, {"2"}}, {95, {}}, {10, {}}, {50, {"1"}},      {49, {}},
    };
    QStringList expected;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        reading(s.value);
        const QString stamp = datetext::general(clock.now());
        for (const QString& t : s.newLines)
            expected << stamp + QStringLiteral("-") + t + QStringLiteral("-й порог превышен");
        // In the log the moment the reading came, without any OK.
        const QByteArray text = dayLog();
        EXPECT_EQ(text, (QStringLiteral("Start=03/02/24\r\n") +
                         (expected.isEmpty() ? QString() : expected.join(QStringLiteral("\r\n")) + "\r\n"))
                            .toUtf8());
        // The dialog lists every crossing since it was last acknowledged.
        if (!expected.isEmpty()) {
            EXPECT_EQ(comment.txt, expected.join(QStringLiteral("\r\n")));
        }
    }
    EXPECT_EQ(comment.shown, 1);  // raised once; later crossings add to it
    EXPECT_EQ(crossings.size(), expected.size());
    ASSERT_GE(crossings.size(), 3);
    EXPECT_EQ(crossings.at(2).at(0).toInt(), 2);
    EXPECT_EQ(crossings.at(2).at(1).toString(), expected.at(2));

    // Acknowledged: the next crossing starts the list afresh.
    st.Alarm1Shown = st.Alarm2Shown = false;
    reading(100);
    EXPECT_EQ(comment.txt.split(QStringLiteral("\r\n")).size(), 2);
    EXPECT_EQ(comment.shown, 2);
    rec.endRecording();
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}

TEST_F(AlarmRecord, WithRecordingOffNothingIsWritten) {
    reading(10);
    reading(90);
    EXPECT_EQ(comment.txt.split(QStringLiteral("\r\n")).size(), 2);
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(AlarmRecord, TheValueWindowIsRedFromTheReadingThatStartsTheAlarm) {
    reading(10);
    EXPECT_EQ(val.back, rgb::Green);
    reading(60);
    EXPECT_EQ(val.back, rgb::Red);  // before any tick of the blink timer
    EXPECT_TRUE(acq.tmrSound().isActive());
    acq.tmrSound_Timer();
    EXPECT_EQ(val.back, rgb::Green);  // and it blinks from there
    reading(65);
    EXPECT_EQ(val.back, rgb::Green);  // a standing alarm keeps its rhythm
    reading(10);
    EXPECT_EQ(val.back, rgb::Green);
    EXPECT_FALSE(acq.tmrSound().isActive());
}

}  // namespace
