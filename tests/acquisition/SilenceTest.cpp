// No silent stop of the readings: while acquisition is on, NoDataSeconds
// without a reading is shown and logged, and the first reading after it
// restores everything. Stop and the time a service exchange holds the line
// are no silence. The clock is a test clock; the port a real pty.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "acquisition/Acquisition.h"
#include "acquisition/Fakes.h"
#include "core/SharedState.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "recording/Recorder.h"
#include "support/Helpers.h"
#include "support/Pty.h"

namespace {

class Silence : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok() && other.ok() && tmp.isValid());
        oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(tmp.path()));
        st.DataPath = tmp.path();
        port.setDeviceResolver([this](int n) {
            return n == 2 ? pty.slavePath() : n == 3 ? other.slavePath() : QStringLiteral("/nonexistent/ttyX");
        });
        port.setCommPort(2);
        st.myComm = &port;
        st.MainGraph = &main;
        st.ValueWindow = &val;
        st.CommentDialog = &comment;
        st.StatusLine = &status;
        st.FrameMarker = 10;
        st.NoDataSeconds = 30;
        QObject::connect(&port, &CommControl::OnComm, &acq, &Acquisition::myComm_OnComm);
        Clock::install(&clock);
        sound::setBeepHook([] {});
    }
    void TearDown() override {
        sound::setBeepHook(nullptr);
        rec.endRecording();
        Clock::install(nullptr);
        if (port.PortOpen()) port.setPortOpen(false);
        QDir::setCurrent(oldCwd);
    }
    void run() {
        acq.mnuRun_Click();
        ASSERT_EQ(pty.read(6), QByteArray("XDAT?\r"));
    }
    void reading(PtyPair& p, int v) {
        const std::size_t before = main.values.size();
        p.write(QByteArray::number(v).rightJustified(5, '0') + "\r\n");
        ASSERT_TRUE(testutil::waitFor([&] { return main.values.size() > before; }));
    }
    void after(int secs) {
        clock.advanceSecs(secs);
        acq.checkSilence();
    }
    QByteArray dayLog() const { return testutil::readBytes(tmp.filePath(QStringLiteral("03_02_24.txt"))); }

    PtyPair pty, other;
    QTemporaryDir tmp;
    QString oldCwd;
    ManualClock clock{QDateTime(QDate(2024, 2, 3), QTime(14, 0, 0))};
    SharedState st;
    CommControl port;
    FakeGraph main;
    FakeValueWindow val;
    FakeComment comment;
    FakeStatus status;
    Recorder rec{st};
    Acquisition acq{st, port, &rec};
    testutil::MessageLog log;
};

TEST_F(Silence, IsShownAndLoggedAndEndsWithTheNextReading) {
    QSignalSpy changes(&acq, &Acquisition::silenceChanged);
    rec.startRecording();
    run();
    reading(pty, 23);
    after(29);
    EXPECT_FALSE(acq.silent());
    after(1);
    ASSERT_TRUE(acq.silent());
    EXPECT_EQ(status.text, QStringLiteral("No data since 14:00:00"));
    EXPECT_EQ(val.back, rgb::Grey);
    EXPECT_TRUE(val.noData);
    EXPECT_EQ(val.text, QStringLiteral("02.3"));  // the last number stays
    after(60);                                    // said once
    EXPECT_EQ(changes.size(), 1);

    reading(pty, 24);
    EXPECT_FALSE(acq.silent());
    EXPECT_EQ(status.text, QStringLiteral("Data again 14:01:30"));
    EXPECT_EQ(val.back, rgb::Green);
    EXPECT_FALSE(val.noData);
    EXPECT_EQ(dayLog(), QByteArray("Start=03/02/24\r\nNo data since 14:00:00\r\nData again 14:01:30\r\n"));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_FALSE(changes.at(1).at(0).toBool());
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}

TEST_F(Silence, CountsFromRunWhenNothingComesAtAll) {
    run();
    after(30);
    EXPECT_TRUE(acq.silent());
    EXPECT_EQ(status.text, QStringLiteral("No data since 14:00:00"));
}

TEST_F(Silence, AStandingAlarmKeepsBlinkingRed) {
    st.Limit1 = 50;
    run();
    reading(pty, 60);
    EXPECT_EQ(val.back, rgb::Red);
    after(30);
    ASSERT_TRUE(acq.silent());
    EXPECT_EQ(val.back, rgb::Red);
    EXPECT_TRUE(val.noData);
    EXPECT_TRUE(acq.tmrSound().isActive());
    reading(pty, 10);
    EXPECT_EQ(val.back, rgb::Green);
}

TEST_F(Silence, StopAndAServiceExchangeAreNoSilence) {
    run();
    reading(pty, 23);
    acq.mnuStop_Click();
    EXPECT_EQ(pty.read(6), QByteArray("CDAT?\r"));
    after(300);
    EXPECT_FALSE(acq.silent());

    run();
    after(10);
    acq.holdLine(true);
    after(300);
    EXPECT_FALSE(acq.silent());
    acq.holdLine(false);
    after(19);
    EXPECT_FALSE(acq.silent());  // 10 + 19 s of the stream's own time
    after(1);
    EXPECT_TRUE(acq.silent());

    // A silence that stands at Stop ends with it, without a word.
    acq.mnuStop_Click();
    EXPECT_FALSE(acq.silent());
    EXPECT_FALSE(val.noData);
    EXPECT_EQ(val.back, rgb::Green);
}

// The settings' port selector moved while acquisition is on: the stream goes
// on from the new port; one that does not open is tried again as a lost
// device is, and the status line says which.
TEST_F(Silence, APortChangeKeepsAcquisitionOn) {
    acq.setRetryInterval(50);
    run();
    reading(pty, 23);
    ASSERT_TRUE(acq.changePort(3));
    EXPECT_EQ(other.read(6), QByteArray("XDAT?\r"));
    EXPECT_EQ(status.text, QStringLiteral("Port opened: ") + other.slavePath());
    EXPECT_TRUE(acq.acquiring());
    reading(other, 31);
    EXPECT_EQ(main.values.back(), 31);

    ASSERT_TRUE(acq.changePort(4));
    EXPECT_EQ(status.text, QStringLiteral("Port lost: /nonexistent/ttyX, retrying"));
    EXPECT_TRUE(acq.retrying());
    EXPECT_TRUE(acq.acquiring());

    ASSERT_TRUE(acq.changePort(2));
    EXPECT_EQ(pty.read(6), QByteArray("XDAT?\r"));
    EXPECT_FALSE(acq.retrying());
    reading(pty, 42);
    EXPECT_EQ(main.values.back(), 42);

    acq.mnuStop_Click();
    EXPECT_FALSE(acq.changePort(3));  // acquisition off: the dialog's own handling
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}

}  // namespace
