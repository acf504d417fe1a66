#include <signal.h>
#include <sys/resource.h>

#include "RecorderFixture.h"

namespace {
QByteArray recordOf(int no, const char* time, const char* digits) {
    return QString::asprintf("%05d\t%s\t%s\t00000\t0\r\n", no, time, digits).toLatin1();
}
}  // namespace

// A batch keeps its records until it ends, each with the time it was taken
// at and its own number; nested batches write once, at the outermost end.
TEST_F(RecorderTest, BatchWritesItsRecordsInOrderWhenItEnds) {
    rec->startRecording();
    const QString name = QStringLiteral("09h03_02.dat");
    {
        Recorder::Batch outer(rec.get());
        write("00011");
        clock.advanceSecs(1);
        {
            Recorder::Batch inner(rec.get());
            write("00012");
        }
        EXPECT_EQ(dataFile(name), QByteArray());
        clock.advanceSecs(1);
        write("00013");
        EXPECT_EQ(st.RecordNo, 3);
    }
    const QByteArray three =
        recordOf(0, "09:30:00", "00011") + recordOf(1, "09:30:01", "00012") + recordOf(2, "09:30:02", "00013");
    EXPECT_EQ(dataFile(name), three);

    // flushRecords hands over what is kept; the batch goes on.
    {
        Recorder::Batch b(rec.get());
        write("00021");
        rec->flushRecords();
        EXPECT_EQ(dataFile(name), three + recordOf(3, "09:30:02", "00021"));
        write("00022");
    }
    EXPECT_EQ(dataFile(name), three + recordOf(3, "09:30:02", "00021") + recordOf(4, "09:30:02", "00022"));
    EXPECT_TRUE(log.messages.empty());
}

// What must follow the kept records in the data file comes after them: a
// service transcript line, the end of the recording, the hour's rotation.
TEST_F(RecorderTest, KeptRecordsPrecedeWhatFollowsThemInTheFile) {
    at(2024, 2, 3, 9, 59, 59);
    st.FullData = true;
    rec->startRecording();
    {
        Recorder::Batch b(rec.get());
        write("00031");
        st.LastCommand = QStringLiteral("ZERO?");
        rec->writeTranscriptLine();
        write("00032");
        clock.advanceSecs(1);
        rec->onTimerTick();  // 10:00: a new file
        write("00033");
        rec->endRecording();
        write("00034");  // not recording any more: nothing to write into
    }
    EXPECT_EQ(dataFile(QStringLiteral("09h03_02.dat")),
              recordOf(0, "09:59:59", "00031") + "ZERO?\r\n" + recordOf(1, "09:59:59", "00032"));
    EXPECT_EQ(dataFile(QStringLiteral("10h03_02.dat")), recordOf(1, "10:00:00", "00033"));
    EXPECT_TRUE(log.messages.empty());
}

// The disk fills up in the middle of a batch: the records that still fit
// are written one by one, with consecutive numbers, and one box tells of
// the rest.
TEST_F(RecorderTest, BatchOnAFillingDiskKeepsWhatFits) {
    rec->startRecording();
    write("00001");
    const QString path = st.DataPath + QStringLiteral("/09h03_02.dat");
    const QByteArray before = read(path);
    ASSERT_EQ(before.size(), 30);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(before.size() + 2 * 30 + 10);  // room for two and a piece
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        Recorder::Batch b(rec.get());
        for (const char* v : {"00002", "00003", "00004", "00005"}) write(v);
    }
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(read(path), before + recordOf(1, "09:30:00", "00002") + recordOf(2, "09:30:00", "00003"));
    EXPECT_EQ(st.RecordNo, 3);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, QStringLiteral("WriteToFile Error File too large"));
    write("00006");
    EXPECT_EQ(read(path).right(30), recordOf(3, "09:30:00", "00006"));
}
