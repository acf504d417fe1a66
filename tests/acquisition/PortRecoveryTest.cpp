// A serial adapter pulled out and put back while acquisition is on: the port
// is looked for again, the stream restarted, recording stays on, and the
// daily log says when the device went and came back. Cycles and the retry
// period can be raised by hand for a long run:
//   NIVARO_PORT_CYCLES=100 NIVARO_PORT_RETRY_MS=2000 build/bin/test_acquisition --gtest_filter='PortRecovery*'
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "acquisition/Acquisition.h"
#include "acquisition/Fakes.h"
#include "core/SharedState.h"
#include "engine/SimHost.h"
#include "platform/Beep.h"
#include "platform/CommControl.h"
#include "recording/Recorder.h"
#include "support/Helpers.h"

namespace {

int openDescriptors() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

long residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

class PortRecovery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(tmp.path()));  // the daily log goes here
        ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("data")));
        st.DataPath = tmp.path() + QStringLiteral("/data");
        link = tmp.filePath(QStringLiteral("ttyAnalyzer"));
        orvexsim::Options o;
        o.link = link;
        o.rate = 200;
        o.profile.kind = orvexsim::ProfileKind::Steady;
        o.profile.value = 23;
        sim = std::make_unique<orvexsim::SimHost>(o);
        ASSERT_TRUE(sim->start()) << sim->errorString().toStdString();
        port.setDeviceResolver([this](int) { return link; });
        st.myComm = &port;
        st.MainGraph = &main;
        st.GraphWindows[0] = &add;
        st.ValueWindow = &val;
        st.CommentDialog = &comment;
        st.StatusLine = &status;
        st.FrameMarker = 13;
        sound::setBeepHook([] {});
        rec = std::make_unique<Recorder>(st);
        acq = std::make_unique<Acquisition>(st, port, rec.get());
        QObject::connect(&port, &CommControl::OnComm, acq.get(), &Acquisition::myComm_OnComm);
    }
    void TearDown() override {
        acq.reset();
        if (rec) rec->endRecording();
        rec.reset();
        if (port.PortOpen()) port.setPortOpen(false);
        sim->stop();
        sound::setBeepHook(nullptr);
        QDir::setCurrent(oldCwd);
    }
    bool readingsFlow(int more = 3) {
        const std::size_t n = main.values.size();
        return testutil::waitFor([&] { return main.values.size() >= n + static_cast<std::size_t>(more); }, 5000);
    }
    QString logText() const { return QString::fromUtf8(testutil::readBytes(tmp.filePath(rec->textFileName()))); }

    QTemporaryDir tmp;
    QString oldCwd;
    QString link;
    std::unique_ptr<orvexsim::SimHost> sim;
    CommControl port;
    SharedState st;
    FakeGraph main, add;
    FakeValueWindow val;
    FakeComment comment;
    FakeStatus status;
    std::unique_ptr<Recorder> rec;
    std::unique_ptr<Acquisition> acq;
};

TEST_F(PortRecovery, TheDefaultRetryPeriodIsTwoSeconds) { EXPECT_EQ(acq->retryInterval(), 2000); }

TEST_F(PortRecovery, ALostDeviceComesBackByItselfCycleAfterCycle) {
    testutil::MessageLog log;
    const int cycles = envInt("NIVARO_PORT_CYCLES", 5);
    acq->setRetryInterval(envInt("NIVARO_PORT_RETRY_MS", 50));
    rec->startRecording();
    ASSERT_TRUE(rec->isRecording());
    acq->mnuRun_Click();
    ASSERT_TRUE(readingsFlow(20));

    // One cycle first, so the figures below do not count what a first use
    // allocates once.
    int fdsBefore = 0;
    long rssBefore = 0;
    const QString lost = QStringLiteral("Port lost: ") + link + QStringLiteral(", retrying");
    const QString back = QStringLiteral("Port reopened: ") + link;
    for (int c = 0; c <= cycles; ++c) {
        if (c == 1) {
            fdsBefore = openDescriptors();
            rssBefore = residentKb();
        }
        SCOPED_TRACE(c);
        sim->vanish();
        ASSERT_TRUE(testutil::waitFor([&] { return status.text == lost; })) << status.text.toStdString();
        EXPECT_FALSE(port.PortOpen());
        EXPECT_TRUE(acq->retrying());
        ASSERT_TRUE(sim->reappear()) << sim->errorString().toStdString();
        ASSERT_TRUE(testutil::waitFor([&] { return status.text == back; }, 10000)) << status.text.toStdString();
        EXPECT_FALSE(acq->retrying());
        ASSERT_TRUE(readingsFlow()) << "no readings after the return";
        EXPECT_TRUE(rec->isRecording());
    }
    const int fdsAfter = openDescriptors();
    const long rssAfter = residentKb();
    // What the port has read before the device went is handed over before
    // it closes. Only a frame still inside the driver when the line hangs up
    // goes with the device (the system flushes it): at most one per loss.
    sim->setStreaming(false);
    const qint64 sent = sim->framesSent();
    testutil::waitFor([&] { return static_cast<qint64>(main.values.size()) >= sent; }, 1000);
    EXPECT_LE(static_cast<qint64>(main.values.size()), sent);
    EXPECT_GE(static_cast<qint64>(main.values.size()), sent - (cycles + 1));
    std::printf(
        "%d cycles: open descriptors %d before, %d after; resident %ld kB before, %ld kB after; "
        "%lld frames sent, %zu readings taken\n",
        cycles, fdsBefore, fdsAfter, rssBefore, rssAfter, static_cast<long long>(sent), main.values.size());
    EXPECT_EQ(fdsAfter, fdsBefore);
    EXPECT_LT(rssAfter - rssBefore, 4096) << "kB";
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();

    // One line for each loss and each return, with the time.
    const QString text = logText();
    EXPECT_EQ(text.count(QStringLiteral("-Port lost: ") + link + QStringLiteral("\r\n")), cycles + 1);
    EXPECT_EQ(text.count(QStringLiteral("-Port reopened: ") + link + QStringLiteral("\r\n")), cycles + 1);
    // Every reading taken went into the data file.
    const QByteArray data = testutil::readBytes(rec->dataFileName());
    EXPECT_EQ(data.count("\r\n"), static_cast<qsizetype>(main.values.size()));
}

TEST_F(PortRecovery, NothingIsRetriedAfterStop) {
    acq->setRetryInterval(20);
    acq->mnuRun_Click();
    ASSERT_TRUE(readingsFlow());
    acq->mnuStop_Click();
    sim->vanish();
    ASSERT_TRUE(testutil::waitFor([&] { return status.text.startsWith(QStringLiteral("Port closed: ")); }))
        << status.text.toStdString();
    EXPECT_FALSE(acq->retrying());
    ASSERT_TRUE(sim->reappear());
    EXPECT_FALSE(testutil::waitFor([&] { return port.PortOpen(); }, 200)) << "reopened after Stop";
    EXPECT_TRUE(sim->commandsReceived().count("XDAT?") == 1);
}

}  // namespace
