// The whole program with its adapter pulled out and put back while it
// records: the status bar says so, the readings come back by themselves,
// recording stays on and the daily log has a line for each event.
#include "e2e/MonitoringFixture.h"

#include "acquisition/Acquisition.h"
#include "recording/Recorder.h"

namespace {

TEST_F(Monitoring, APulledOutAdapterComesBackWhileRecording) {
    orvexsim::Options o;
    o.rate = 100;
    o.link = dir.filePath(QStringLiteral("ttyAnalyzer"));
    ASSERT_NO_FATAL_FAILURE(start(o));
    // Port 2 is the adapter's name, which goes away and comes back with it.
    ASSERT_TRUE(testutil::writeBytes(st.IniFile, "[COMPORTS]\nCOM2=" + o.link.toLocal8Bit() +
                                                     "\n[Path]\nIniPathDat=" + iniPathDat.toLocal8Bit() + "\n"));
    QDir::setCurrent(dir.path());
    trigger("mnuRunSaving");
    trigger("mnuRun");
    Acquisition& acq = w->acquisition();
    ASSERT_TRUE(testutil::waitFor([&] { return acq.readingsTaken() >= 10; }, 10000));

    sim->vanish();
    const QString lost = QStringLiteral("Port lost: ") + o.link + QStringLiteral(", retrying");
    ASSERT_TRUE(testutil::waitFor([&] { return w->statusText() == lost; })) << w->statusText().toStdString();
    ASSERT_TRUE(sim->reappear());
    const QString back = QStringLiteral("Port reopened: ") + o.link;
    ASSERT_TRUE(testutil::waitFor([&] { return w->statusText() == back; }, 10000)) << w->statusText().toStdString();
    const qint64 atReturn = acq.readingsTaken();
    ASSERT_TRUE(testutil::waitFor([&] { return acq.readingsTaken() >= atReturn + 10; }, 10000));
    EXPECT_TRUE(w->recorder().isRecording());
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();

    const QString text = QString::fromUtf8(testutil::readBytes(dir.filePath(w->recorder().textFileName())));
    EXPECT_EQ(text.count(QStringLiteral("-Port lost: ") + o.link + QStringLiteral("\r\n")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("-Port reopened: ") + o.link + QStringLiteral("\r\n")), 1);
}

}  // namespace
