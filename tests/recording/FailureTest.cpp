#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "RecorderFixture.h"
#include "support/FullDisk.h"

// A data file that cannot be opened ends the recording with one exclamation
// box instead of one error box per reading; no log is started either.
TEST_F(RecorderTest, DataFolderUnusableEndsRecording) {
    {
        QFile f(tmp.path() + QStringLiteral("/plain"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        QString dataPath;
        const char* description;
    };
    const Case cases[] = {
        {tmp.path() + QStringLiteral("/missing"), "No such file or directory"},
        {tmp.path() + QStringLiteral("/plain"), "Not a directory"},
        {QStringLiteral("/sys"), "Permission denied"},  // refused even to root
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        log.messages.clear();
        states.clear();
        captions.clear();
        st.DataPath = c.dataPath;
        rec->startRecording();
        write("00030");
        EXPECT_FALSE(rec->isRecording());
        EXPECT_FALSE(rec->dataFileOpen());
        EXPECT_FALSE(rec->textFileOpen());
        EXPECT_EQ(st.DatFileNo, 0);
        EXPECT_EQ(st.TxtFileNo, 0);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].text, QLatin1String(c.description));
        EXPECT_EQ(log.messages[0].icon, msgbox::Icon::Exclamation);
        ASSERT_FALSE(states.empty());
        EXPECT_FALSE(states.back());
        ASSERT_FALSE(captions.isEmpty());
        EXPECT_EQ(captions.last(), st.BaseCaption);
        EXPECT_EQ(st.RecordNo, 0);
    }
    EXPECT_FALSE(textExists(QStringLiteral("03_02_24.txt")));
}

// The folder vanishing before the next hour: the recording ends at the
// rotation, with its Stop- line in the log.
TEST_F(RecorderTest, DataFolderGoneAtRotationEndsRecording) {
    at(2024, 2, 3, 9, 59, 58);
    rec->startRecording();
    rec->onTimerTick();
    ASSERT_TRUE(QDir(st.DataPath).removeRecursively());
    clock.advanceSecs(4);
    rec->onTimerTick();
    EXPECT_FALSE(rec->isRecording());
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, QStringLiteral("No such file or directory"));
    EXPECT_EQ(log.messages[0].icon, msgbox::Icon::Exclamation);
    EXPECT_EQ(textFile(QStringLiteral("03_02_24.txt")), QByteArray("Start=03/02/24\r\nStop-10:00:02\r\n\r\n"));
}

// A log that cannot be opened: the same box, no Start= line, and the data
// file goes on recording.
TEST_F(RecorderTest, TextFileUnusableKeepsRecordingData) {
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("03_02_24.txt")));
    rec->startRecording();
    EXPECT_TRUE(rec->isRecording());
    EXPECT_TRUE(rec->dataFileOpen());
    EXPECT_FALSE(rec->textFileOpen());
    EXPECT_EQ(st.TxtFileNo, 0);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, QStringLiteral("Is a directory"));
    EXPECT_EQ(log.messages[0].icon, msgbox::Icon::Exclamation);
    EXPECT_FALSE(rec->writeComment(QStringLiteral("b")));
    write("00040");
    rec->endRecording();
    EXPECT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(dataFile(QStringLiteral("09h03_02.dat")), QByteArray("00000\t09:30:00\t00040\t00000\t0\r\n"));
}

// Something planted at the name of the hour's data file or of the day's log
// (a link to another file, to a file not there yet, a FIFO) is not written
// through: the open fails the way any other failed open does, and the other
// file stays as it was.
TEST_F(RecorderTest, NothingIsWrittenThroughWhatIsPlantedAtAFileName) {
    const QString elsewhere = tmp.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString victim = elsewhere + QStringLiteral("/victim");
    const QByteArray victimBytes = "keep me\n";
    struct Case {
        const char* name;
        bool dataFile;  // else the log
        std::function<bool(const QString& at)> plant;
        const char* message;
    };
    const Case cases[] = {
        {"a link to a file at the data file", true, [&](const QString& at) { return QFile::link(victim, at); },
         "Too many levels of symbolic links"},
        {"a link to a file at the log", false, [&](const QString& at) { return QFile::link(victim, at); },
         "Too many levels of symbolic links"},
        {"a link to a missing file at the data file", true,
         [&](const QString& at) { return QFile::link(elsewhere + QStringLiteral("/new"), at); },
         "Too many levels of symbolic links"},
        {"a FIFO at the log", false,
         [&](const QString& at) { return ::mkfifo(QFile::encodeName(at).constData(), 0644) == 0; },
         "No such device or address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearFiles();
        QFile::remove(elsewhere + QStringLiteral("/new"));
        ASSERT_TRUE(testutil::writeBytes(victim, victimBytes));
        log.messages.clear();
        const QString at =
            c.dataFile ? st.DataPath + QStringLiteral("/09h03_02.dat") : tmp.path() + QStringLiteral("/03_02_24.txt");
        ASSERT_TRUE(c.plant(at));
        rec->startRecording();
        write("00030");
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].text, QLatin1String(c.message));
        EXPECT_EQ(log.messages[0].icon, msgbox::Icon::Exclamation);
        // As with any data file that cannot be opened the recording ends; a
        // log that cannot be opened leaves the records going on.
        EXPECT_EQ(rec->isRecording(), !c.dataFile);
        if (!c.dataFile) {
            EXPECT_EQ(dataFile(QStringLiteral("09h03_02.dat")), QByteArray("00000\t09:30:00\t00030\t00000\t0\r\n"));
        }
        rec->endRecording();
        EXPECT_EQ(read(victim), victimBytes);
        EXPECT_FALSE(QFile::exists(elsewhere + QStringLiteral("/new")));
        st.RecordNo = 0;
        QFile::remove(at);
    }
}

// A full disk: the file opens but every write fails. One "WriteToFile Error"
// box while it is on screen, and after it is closed at most one a minute,
// telling how many failures went unshown; each record is lost alone and
// RecordNo stays. Once the disk has room the next record goes in.
TEST_F(RecorderTest, DiskFullShowsOneBoxAMinuteAndRecoversWhenThereIsRoom) {
    qint64 ms = 0;
    msgbox::setTimeSource([&] { return ms; });
    msgbox::holdRecordedBoxes(true);
    const QString kind = QStringLiteral("WriteToFile Error");
    const QString file = st.DataPath + QStringLiteral("/09h03_02.dat");
    testutil::FullDisk disk(st.DataPath);
    if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
    ASSERT_TRUE(disk.fill());
    st.RecordNo = 17;
    rec->startRecording();
    ASSERT_TRUE(rec->dataFileOpen());
    for (int i = 0; i < 6; ++i) write("00050");
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, QStringLiteral("WriteToFile Error No space left on device"));
    EXPECT_EQ(log.messages[0].missed, 0);
    EXPECT_TRUE(msgbox::isOpen(kind));
    EXPECT_EQ(msgbox::missed(kind), 5);

    msgbox::close(kind);  // the user's OK; the disk is still full
    ms += 59'000;
    write("00050");
    EXPECT_EQ(log.messages.size(), 1u);
    ms += 1'000;
    write("00050");
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[1].missed, 6);
    msgbox::close(kind);
    EXPECT_EQ(st.RecordNo, 17);
    EXPECT_TRUE(rec->isRecording());

    // Room again: no further box, the record goes in.
    disk.makeRoom();
    write("00051");
    write("00052");
    EXPECT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(st.RecordNo, 19);
    rec->endRecording();
    EXPECT_EQ(read(file), QByteArray("00017\t09:30:00\t00051\t00000\t1\r\n00018\t09:30:00\t00052\t00000\t1\r\n"));
}

// A write cut short in the middle of a record (the file size limit stands
// in for a disk that fills up mid-write) is a failure, and the half record
// is taken back off the file.
TEST_F(RecorderTest, ShortWriteLeavesNoHalfRecord) {
    rec->startRecording();
    write("00001");
    write("00002");
    const QString path = st.DataPath + QStringLiteral("/09h03_02.dat");
    const QByteArray before = read(path);
    ASSERT_EQ(before.size(), 2 * 30);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(before.size() + 10);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    write("00003");
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, QStringLiteral("WriteToFile Error File too large"));
    EXPECT_EQ(st.RecordNo, 2);
    EXPECT_EQ(read(path), before);
    write("00004");
    rec->endRecording();
    EXPECT_EQ(read(path), before + "00002\t09:30:00\t00004\t00000\t0\r\n");
}

// Every record written is in the operating system's hands when WriteToFile
// returns, or when the batch it was written in has ended: a writer killed
// right after loses none of them.
TEST_F(RecorderTest, KilledWriterLosesNothing) {
    constexpr int kRecords = 500;
    for (const int perBatch : {0, 20}) {  // 0: no batch
        SCOPED_TRACE(perBatch);
        clearFiles();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Recorder child(st);
            child.startRecording();
            if (!child.dataFileOpen()) _exit(2);
            for (int i = 0; i < kRecords;) {
                const Recorder::Batch batch(perBatch > 0 ? &child : nullptr);
                do {
                    st.PtNew.Y = QStringLiteral("00033");
                    child.WriteToFile(QByteArray("00033\r"));
                } while (++i % std::max(perBatch, 1) != 0);
            }
            raise(SIGKILL);
            _exit(3);
        }
        int status = 0;
        ASSERT_TRUE(testutil::waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000));
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGKILL);

        const QList<QByteArray> lines = dataFile(QStringLiteral("09h03_02.dat")).split('\n');
        ASSERT_EQ(lines.size(), kRecords + 1);  // the last split is the empty tail
        for (int i = 0; i < kRecords; ++i) {
            const QByteArray expected = QString::asprintf("%05d\t09:30:00\t00033\t00000\t0\r", i).toLatin1();
            ASSERT_EQ(lines[i], expected) << "record " << i;
        }
        EXPECT_TRUE(lines.last().isEmpty());
        // The killed writer never ended the recording: a Start= line and no Stop-.
        EXPECT_EQ(textFile(QStringLiteral("03_02_24.txt")), QByteArray("Start=03/02/24\r\n"));
    }
}
