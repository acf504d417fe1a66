// The service functions while a stream is recorded: the command lines in the
// data file between the records, the stream going on after every press, and
// the zero correction moving field 4 of the records that follow it.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "acquisition/Acquisition.h"
#include "platform/Beep.h"
#include "recording/Recorder.h"
#include "service/ServiceBench.h"

namespace {

// The data file as lines: records (five tab-separated fields) and the raw
// command lines the service buttons added.
QList<QByteArray> lines(const QString& path) { return testutil::readBytes(path).split('\n'); }

bool isRecord(const QByteArray& line) { return line.count('\t') == 4; }

QByteArray field4(const QByteArray& record) { return record.split('\t').value(3); }

struct Recording {
    explicit Recording(bool fullData) {
        EXPECT_TRUE(tmp.isValid());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(tmp.path());  // the daily log goes there
        sound::setBeepHook([] {});
        orvexsim::Options o;
        o.rate = 40;
        o.replyDelayMs = 5;
        o.profile.value = 153;
        bench = std::make_unique<ServiceBench>(o, nullptr, nullptr);
        SharedState& st = bench->state;
        st.DataPath = tmp.path();
        st.FullData = fullData;
        recorder = std::make_unique<Recorder>(st);
        acq = std::make_unique<Acquisition>(st, bench->port, recorder.get());
        QObject::connect(&bench->port, &CommControl::OnComm, acq.get(), &Acquisition::myComm_OnComm);
        // The controller again, now with the recorder and the receiver.
        bench->controller = std::make_unique<ServiceController>(st, bench->port, recorder.get(), acq.get(), nullptr);
        bench->controller->attachZeroBoxes(&bench->txtZ, &bench->lblToZ);
        bench->controller->commands().timing().pauseMs = 100;
    }
    ~Recording() {
        acq->mnuStop_Click();
        recorder->endRecording();
        QDir::setCurrent(oldCwd);
    }

    // Waits until n more readings have been taken.
    bool readings(int n) {
        const qint64 target = acq->readingsTaken() + n;
        return testutil::waitFor([&] { return acq->readingsTaken() >= target; }, 5000);
    }

    QTemporaryDir tmp;
    QString oldCwd;
    std::unique_ptr<ServiceBench> bench;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<Acquisition> acq;
};

}  // namespace

TEST(ServiceWhileRecording, CommandLinesBetweenTheRecordsAndTheStreamGoesOn) {
    testutil::MessageLog log;
    Recording r(true);
    r.acq->mnuRun_Click();
    r.recorder->startRecording();
    ASSERT_TRUE(r.readings(3));
    ServiceController& c = *r.bench->controller;
    c.cmdCommands_Click(svc::Zero);
    ASSERT_TRUE(r.readings(3));  // notifications are back: the stream goes on
    c.cmdCommands_Click(svc::Cust);
    ASSERT_TRUE(r.readings(3));
    c.cmdCommands_Click(svc::SerNumber);
    ASSERT_TRUE(r.readings(3));
    const QString file = r.recorder->dataFileName();
    r.recorder->endRecording();

    QList<QByteArray> commands;
    int records = 0;
    for (const QByteArray& l : lines(file)) {
        if (isRecord(l)) ++records;
        else if (!l.isEmpty()) commands << l;
    }
    // Each command line is the command's bytes, then CR LF, nothing around them.
    EXPECT_EQ(commands, (QList<QByteArray>{"ZERO\r\r", "CUST?\r\r", "\r"}));
    EXPECT_GE(records, 12);
    const QByteArray all = testutil::readBytes(file);
    EXPECT_TRUE(all.contains("\r\nZERO\r\r\n")) << all.constData();
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}

TEST(ServiceWhileRecording, NoCommandLinesWithoutFullData) {
    testutil::MessageLog log;
    Recording r(false);
    r.acq->mnuRun_Click();
    r.recorder->startRecording();
    ASSERT_TRUE(r.readings(2));
    r.bench->controller->cmdCommands_Click(svc::Initial);
    ASSERT_TRUE(r.readings(2));
    const QString file = r.recorder->dataFileName();
    r.recorder->endRecording();
    for (const QByteArray& l : lines(file)) EXPECT_TRUE(l.isEmpty() || isRecord(l)) << l.constData();
    EXPECT_TRUE(r.bench->state.LastCommand.isEmpty());
}

TEST(ServiceWhileRecording, ZeroCorrectionMovesField4) {
    testutil::MessageLog log;
    Recording r(true);
    r.acq->mnuRun_Click();
    r.recorder->startRecording();
    ASSERT_TRUE(r.readings(3));
    r.bench->controller->mnu2ppmNow_Click();  // the analyzer reads 15.3 ppm: ZCorr 153 - 20
    EXPECT_EQ(r.bench->state.ZCorr, 133);
    EXPECT_EQ(r.bench->port.RxThreshold(), 7);
    ASSERT_TRUE(r.readings(3));
    const QString file = r.recorder->dataFileName();
    r.recorder->endRecording();

    QList<QByteArray> fields;
    for (const QByteArray& l : lines(file))
        if (isRecord(l)) fields << field4(l);
    ASSERT_GE(fields.size(), 6);
    EXPECT_EQ(fields.first(), "00000");
    EXPECT_EQ(fields.last(), "00133");
    // Once moved it stays: no record after the first 00133 goes back.
    const qsizetype moved = fields.indexOf("00133");
    ASSERT_GT(moved, 0);
    for (qsizetype i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i], i < moved ? "00000" : "00133") << i;
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}
