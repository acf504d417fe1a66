/*
 * Pins the exact bytes that readings and transcript lines leave in the hour's data file. Each test
 * sets the shared state the recorder reads, such as RecordNo, ZCorr, the limits or LastCommand,
 * then writes through the recorder and compares the file once the recording has ended.
 */
#include "RecorderFixture.h"

namespace {

struct RecordCase {
    std::int32_t recordNo;
    std::int32_t zcorr;
    const char* digits;
    const char* expected;
};

}  // namespace

// Byte for byte: number, time, digits as received, ZCorr, status, CR LF.
TEST_F(RecorderTest, RecordBytes) {
    // Number and ZCorr are zero-padded to five characters, sign included, and longer values are
    // not cut: -5 gives -0005, 123456 stays whole.
    const RecordCase cases[] = {
        {7, 0, "00050", "00007\t14:03:27\t00050\t00000\t0\r\n"},         // at Limit1
        {42, 0, "00061", "00042\t14:03:27\t00061\t00000\t1\r\n"},        // between
        {100000, -5, "00080", "100000\t14:03:27\t00080\t-0005\t1\r\n"},  // at Limit2
        {99999, 12, "00081", "99999\t14:03:27\t00081\t00012\t3\r\n"},    // above
        {0, -12345, "00000", "00000\t14:03:27\t00000\t-12345\t0\r\n"},
        {1, 123456, "12345", "00001\t14:03:27\t12345\t123456\t3\r\n"},
    };
    at(2024, 12, 17, 14, 3, 27);
    rec->startRecording();
    ASSERT_TRUE(rec->dataFileOpen());
    QByteArray expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        st.RecordNo = c.recordNo;
        st.ZCorr = c.zcorr;
        write(c.digits);
        EXPECT_EQ(st.RecordNo, c.recordNo + 1);
        expected += c.expected;
    }
    rec->endRecording();
    EXPECT_EQ(dataFile(QStringLiteral("14h17_12.dat")), expected);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(RecorderTest, StatusComparesTheNumericReadingWithTheLimits) {
    st.Limit1 = 100;
    st.Limit2 = 1000;
    rec->startRecording();
    // "00101" sorts below "100" as text; only a numeric comparison gets these right.
    for (const char* d : {"00099", "00100", "00101", "01000", "01001", "99999"}) write(d);
    rec->endRecording();
    const QList<QByteArray> lines = dataFile(QStringLiteral("09h03_02.dat")).split('\n');
    QByteArray statuses;
    // Splitting at LF leaves CR as the last byte, so the status is the one before it; the size
    // check skips the empty tail.
    for (const auto& l : lines)
        if (l.size() > 2) statuses += l.at(l.size() - 2);
    EXPECT_EQ(statuses, QByteArray("001133"));
}

TEST_F(RecorderTest, TranscriptLine) {
    struct Case {
        bool recording;
        bool fullData;
        const char* expected;
    };
    // The command's own CR stays ahead of the added CR LF. Without FullData the file exists but is
    // empty; without a recording there is no file.
    const Case cases[] = {{true, true, "INIT\r\r\n"}, {true, false, ""}, {false, true, "<missing>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // An existing file is continued, so an earlier case's bytes would show up in this one.
        QFile::remove(st.DataPath + QStringLiteral("/09h03_02.dat"));
        if (c.recording) rec->startRecording();
        st.FullData = c.fullData;
        st.LastCommand = QStringLiteral("INIT\r");
        rec->writeTranscriptLine();
        EXPECT_TRUE(st.LastCommand.isEmpty());
        rec->endRecording();
        EXPECT_EQ(dataFile(QStringLiteral("09h03_02.dat")), QByteArray(c.expected));
    }
}
