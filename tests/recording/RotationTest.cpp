#include "RecorderFixture.h"

// Start and end: the names from the clock, the state the window shows, the
// Start= line, the comment lines in UTF-8, and one Stop- line however often
// the recording is ended.
TEST_F(RecorderTest, StartAndEnd) {
    at(2024, 2, 3, 9, 30, 0);
    rec->startRecording();
    const QString dat = st.DataPath + QStringLiteral("/09h03_02.dat");
    EXPECT_TRUE(rec->isRecording());
    EXPECT_EQ(rec->dataFileName(), dat);
    EXPECT_EQ(rec->textFileName(), QStringLiteral("03_02_24.txt"));
    EXPECT_NE(st.DatFileNo, 0);
    EXPECT_NE(st.TxtFileNo, 0);
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_EQ(captions.last(), QStringLiteral("Orvex CH4 - Monitoring ") + dat);

    EXPECT_TRUE(rec->writeComment(QStringLiteral("проветрили")));

    at(2024, 2, 3, 9, 31, 5);
    rec->endRecording();
    rec->endRecording();
    EXPECT_FALSE(rec->isRecording());
    EXPECT_EQ(st.DatFileNo, 0);
    EXPECT_EQ(st.TxtFileNo, 0);
    EXPECT_TRUE(rec->dataFileName().isEmpty());
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_EQ(captions.last(), st.BaseCaption);
    ASSERT_FALSE(states.empty());
    EXPECT_TRUE(states.front());
    EXPECT_FALSE(states.back());
    EXPECT_FALSE(rec->writeComment(QStringLiteral("b")));

    EXPECT_EQ(textFile(QStringLiteral("03_02_24.txt")),
              QByteArray("Start=03/02/24\r\n") + QStringLiteral("проветрили\r\n").toUtf8() + "Stop-09:31:05\r\n\r\n");
    EXPECT_TRUE(log.messages.empty());
}

// An empty DataPath puts the data file in the current folder, under its name alone.
TEST_F(RecorderTest, EmptyDataPathIsTheCurrentFolder) {
    st.DataPath.clear();
    rec->startRecording();
    EXPECT_EQ(rec->dataFileName(), QStringLiteral("09h03_02.dat"));
    write("00012");
    rec->endRecording();
    EXPECT_EQ(read(tmp.path() + QStringLiteral("/09h03_02.dat")), QByteArray("00000\t09:30:00\t00012\t00000\t0\r\n"));
}

// A file of the same name (the same hour and day a year ago) is continued,
// and numbering goes on across recordings of one run.
// A file of this year's same hour (written this year) is continued.
TEST_F(RecorderTest, ExistingFileContinuedAndNumberingGoesOn) {
    {
        QFile f(st.DataPath + QStringLiteral("/09h03_02.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier\r\n");
    }
    rec->startRecording();
    write("00001");
    rec->endRecording();
    rec->startRecording();
    write("00002");
    rec->endRecording();
    EXPECT_EQ(dataFile(QStringLiteral("09h03_02.dat")), QByteArray("earlier\r\n"
                                                                   "00000\t09:30:00\t00001\t00000\t0\r\n"
                                                                   "00001\t09:30:00\t00002\t00000\t0\r\n"));
    EXPECT_EQ(textFile(QStringLiteral("03_02_24.txt")),
              QByteArray("Start=03/02/24\r\nStop-09:30:00\r\n\r\nStart=03/02/24\r\nStop-09:30:00\r\n\r\n"));
}

namespace {
struct RotationCase {
    const char* name;
    int day, hour, minute;  // the start, 2 s before the change
    const char* oldDat;
    const char* newDat;
    const char* oldTxt;
    const char* newTxt;  // nullptr: the day does not change
    const char* newStart;
    bool tickBefore = true;  // false: the first tick of the recording comes after the change
};
}  // namespace

// The rotation compares the clock with the open files: a tick in a new hour
// starts the new file at 00001, and a tick in a new day also starts the new
// day's log with its Start= line, even when it is the first tick after the
// recording started.
TEST_F(RecorderTest, RotationOnTicks) {
    const RotationCase cases[] = {
        {"hour", 3, 9, 59, "09h03_02.dat", "10h03_02.dat", "03_02_24.txt", nullptr, nullptr},
        {"midnight", 3, 23, 59, "23h03_02.dat", "00h04_02.dat", "03_02_24.txt", "04_02_24.txt", "Start=04/02/24\r\n"},
        {"new year", 31, 23, 59, "23h31_12.dat", "00h01_01.dat", "31_12_24.txt", "01_01_25.txt", "Start=01/01/25\r\n"},
        {"hour, first tick after it", 3, 9, 59, "09h03_02.dat", "10h03_02.dat", "03_02_24.txt", nullptr, nullptr,
         false},
        {"midnight, first tick after it", 3, 23, 59, "23h03_02.dat", "00h04_02.dat", "03_02_24.txt", "04_02_24.txt",
         "Start=04/02/24\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearFiles();
        rec = std::make_unique<Recorder>(st);
        QObject::connect(rec.get(), &Recorder::captionChanged, [this](const QString& cap) { captions << cap; });
        st.RecordNo = 0;
        const int month = c.day == 31 ? 12 : 2;
        at(2024, month, c.day, c.hour, c.minute, 58);
        rec->startRecording();
        write("00010");
        if (c.tickBefore) rec->onTimerTick();  // same hour: nothing changes
        write("00010");
        write("00010");
        clock.advanceSecs(4);
        rec->onTimerTick();
        EXPECT_EQ(rec->dataFileName(), st.DataPath + QLatin1Char('/') + QLatin1String(c.newDat));
        ASSERT_FALSE(captions.isEmpty());
        EXPECT_EQ(captions.last(), st.BaseCaption + QLatin1Char(' ') + rec->dataFileName());
        write("00011");
        write("00012");
        rec->onTimerTick();  // same hour: nothing changes
        write("00013");
        rec->endRecording();

        const auto hms = [](int h, int m, int s) { return QString::asprintf("%02d:%02d:%02d", h, m, s).toLatin1(); };
        const QByteArray t0 = hms(c.hour, c.minute, 58);
        QByteArray old;
        for (const char* n : {"00000", "00001", "00002"}) old += n + ("\t" + t0 + "\t00010\t00000\t0\r\n");
        EXPECT_EQ(dataFile(QLatin1String(c.oldDat)), old);
        const QByteArray t1 = hms((c.hour + 1) % 24, 0, 2);
        EXPECT_EQ(dataFile(QLatin1String(c.newDat)), "00001\t" + t1 +
                                                         "\t00011\t00000\t0\r\n"
                                                         "00002\t" +
                                                         t1 +
                                                         "\t00012\t00000\t0\r\n"
                                                         "00003\t" +
                                                         t1 + "\t00013\t00000\t0\r\n");
        const QByteArray oldStart =
            "Start=" + QDate(2024, month, c.day).toString(QStringLiteral("dd/MM/yy")).toLatin1() + "\r\n";
        const QByteArray stop = "Stop-" + t1 + "\r\n\r\n";
        if (c.newTxt) {
            EXPECT_EQ(textFile(QLatin1String(c.oldTxt)), oldStart);
            EXPECT_EQ(textFile(QLatin1String(c.newTxt)), c.newStart + stop);
        } else {
            EXPECT_EQ(textFile(QLatin1String(c.oldTxt)), oldStart + stop);
        }
    }
    EXPECT_TRUE(log.messages.empty());
}

// Each record goes into the file of its own hour, also without ticks (the
// timer stops in the "From Device" mode, and ticks come only every few
// seconds): the hour is looked at before every record. Ticks while not
// recording do nothing.
TEST_F(RecorderTest, RotationBeforeEachRecord) {
    at(2024, 2, 3, 9, 59, 58);
    rec->onTimerTick();  // not recording: takes nothing
    clock.advanceSecs(4);
    rec->startRecording();
    rec->onTimerTick();  // 10 h as the file that is open
    clock.advanceSecs(3600);
    write("00020");
    EXPECT_EQ(rec->dataFileName(), st.DataPath + QStringLiteral("/11h03_02.dat"));
    rec->endRecording();
    rec->onTimerTick();  // not recording: no file opened
    EXPECT_FALSE(rec->dataFileOpen());
    EXPECT_EQ(dataFile(QStringLiteral("10h03_02.dat")), QByteArray());
    EXPECT_EQ(dataFile(QStringLiteral("11h03_02.dat")), QByteArray("00001\t11:00:02\t00020\t00000\t0\r\n"));
}

// Across midnight with no tick in between: the records of the new day go
// into its first hour's file and the day's new log starts.
TEST_F(RecorderTest, MidnightRecordsGoIntoTheNewDaysFile) {
    at(2024, 2, 3, 23, 59, 58);
    rec->startRecording();
    write("00001");
    clock.advanceSecs(1);
    write("00002");
    for (int i = 0; i < 3; ++i) {
        clock.advanceSecs(1);
        write("00003");
    }
    rec->endRecording();
    EXPECT_EQ(dataFile(QStringLiteral("23h03_02.dat")), QByteArray("00000\t23:59:58\t00001\t00000\t0\r\n"
                                                                   "00001\t23:59:59\t00002\t00000\t0\r\n"));
    EXPECT_EQ(dataFile(QStringLiteral("00h04_02.dat")), QByteArray("00001\t00:00:00\t00003\t00000\t0\r\n"
                                                                   "00002\t00:00:01\t00003\t00000\t0\r\n"
                                                                   "00003\t00:00:02\t00003\t00000\t0\r\n"));
    EXPECT_EQ(textFile(QStringLiteral("03_02_24.txt")), QByteArray("Start=03/02/24\r\n"));
    EXPECT_EQ(textFile(QStringLiteral("04_02_24.txt")), QByteArray("Start=04/02/24\r\nStop-00:00:02\r\n\r\n"));
}

// The hourly name holds no year: a file of the same hour and day left from
// an earlier year is moved into a folder named by its year before this
// year's records start a file of their own; the day's log likewise.
TEST_F(RecorderTest, AFileFromAnEarlierYearIsMovedAsideFirst) {
    const auto leftFromYear = [](const QString& path, int year, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.flush();
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(year, 2, 3), QTime(9, 40)), QFileDevice::FileModificationTime));
    };
    leftFromYear(st.DataPath + QStringLiteral("/09h03_02.dat"), 2023, "a year ago\r\n");
    leftFromYear(tmp.path() + QStringLiteral("/03_02_24.txt"), 1924, "a century ago\r\n");
    // One of that name was moved there before: it stays as it is.
    ASSERT_TRUE(QDir(st.DataPath).mkpath(QStringLiteral("2023")));
    ASSERT_TRUE(testutil::writeBytes(st.DataPath + QStringLiteral("/2023/09h03_02.dat"), "kept\r\n"));

    rec->startRecording();
    write("00001");
    rec->endRecording();
    EXPECT_EQ(dataFile(QStringLiteral("09h03_02.dat")), QByteArray("00000\t09:30:00\t00001\t00000\t0\r\n"));
    EXPECT_EQ(dataFile(QStringLiteral("2023/09h03_02.dat")), QByteArray("kept\r\n"));
    EXPECT_EQ(dataFile(QStringLiteral("2023/09h03_02-2.dat")), QByteArray("a year ago\r\n"));
    EXPECT_EQ(textFile(QStringLiteral("03_02_24.txt")), QByteArray("Start=03/02/24\r\nStop-09:30:00\r\n\r\n"));
    EXPECT_EQ(textFile(QStringLiteral("1924/03_02_24.txt")), QByteArray("a century ago\r\n"));
    EXPECT_TRUE(log.messages.empty()) << log.texts().join('|').toStdString();
}

// A comment of several lines: every line in the log ends in CR LF, whatever
// the edit box used between them.
TEST_F(RecorderTest, CommentLinesEndInCrLf) {
    rec->startRecording();
    EXPECT_TRUE(rec->writeComment(QStringLiteral("first\nsecond\r\nthird\rfourth")));
    rec->endRecording();
    EXPECT_EQ(textFile(QStringLiteral("03_02_24.txt")),
              QByteArray("Start=03/02/24\r\nfirst\r\nsecond\r\nthird\r\nfourth\r\n"
                         "Stop-09:30:00\r\n\r\n"));
}

// A relative data folder names a folder under the one the program started
// in, also after start-up has made that folder the current one.
TEST_F(RecorderTest, RelativeDataPathFromTheStartFolder) {
    ASSERT_TRUE(QDir::setCurrent(tmp.path() + QStringLiteral("/data")));
    st.DataPath = QStringLiteral("data");
    rec->startRecording();
    ASSERT_TRUE(rec->isRecording()) << log.texts().join(QLatin1Char('|')).toStdString();
    write("00012");
    rec->endRecording();
    EXPECT_EQ(read(tmp.path() + QStringLiteral("/data/09h03_02.dat")),
              QByteArray("00000\t09:30:00\t00012\t00000\t0\r\n"));
    EXPECT_TRUE(QFile::exists(tmp.path() + QStringLiteral("/data/03_02_24.txt")));
    EXPECT_FALSE(QDir(tmp.path() + QStringLiteral("/data/data")).exists());
    EXPECT_TRUE(log.messages.empty());
}
