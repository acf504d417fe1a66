#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

struct SharedState;

// Hourly data files and the daily text log. The recording state lives here;
// menus, the toolbar button and the caption only show it (recordingChanged,
// captionChanged).
class Recorder : public QObject {
    Q_OBJECT
public:
    explicit Recorder(SharedState& state, QObject* parent = nullptr);
    ~Recorder() override;

    bool isRecording() const;

    // "&Run Saving" / the button "Write" captioned "&Write".
    void startRecording();
    // "&End Saving" / the button "Write" captioned "End" / the main window's unload.
    void endRecording();

    // One record from the six bytes of an accepted frame.
    void WriteToFile(const QByteArray& frame);

    // The records of one delivery from the port: while a Batch stands, the
    // records WriteToFile makes are kept and go to the file together, in one
    // write, when it ends (or earlier, when flushRecords() is called or
    // something else must follow them in the file). Each record keeps its
    // own time and number. Batches nest; the outermost one writes.
    class Batch {
    public:
        explicit Batch(Recorder* recorder);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Recorder* recorder_;
    };
    // Hands the records kept so far to the operating system now.
    void flushRecords();

    // A tick of the main window's timer: the hour and day rotation.
    void onTimerTick();

    // The operator's alarm comment into the daily log (UTF-8), every line
    // inside it ended by CR LF (the crossings it comments on are in the log
    // already). False when nothing was written: no log is open, or the write
    // failed (that failure has already been shown in its own box;
    // textFileOpen() tells the two apart).
    bool writeComment(const QString& comment);
    bool textFileOpen() const;
    // One line (CR LF added) into the daily log while it is open; false
    // when no log is open or the write failed.
    bool writeLogLine(const QString& line);
    bool dataFileOpen() const;

    // Service commands' transcript: LastCommand + CR LF into the data file
    // when recording and FullData is set; LastCommand is emptied in every case.
    void writeTranscriptLine();

    QString dataFileName() const;  // full path of the open data file, or empty
    QString textFileName() const;  // name of the open daily log (current folder), or empty

    // File names from a clock reading: hh "h" dd "_" mm ".dat" and dd_mm_yy.txt.
    static QString hourlyFileName(const QDateTime& t);
    static QString dailyFileName(const QDateTime& t);
    // DataPath + "/" + name; an empty DataPath is the current folder.
    static QString dataFilePath(const QString& dataPath, const QString& name);

signals:
    void recordingChanged(bool on);
    void captionChanged(const QString& caption);

private:
    QByteArray buildRecord(const QByteArray& frame, const QTime& time) const;
    bool openDataFile();
    // Opens the files of this hour and day when the open ones are not;
    // false when the recording ended for a data file that would not open.
    bool rotateIfDue(const QDateTime& now);
    void openTextFile();
    void closeDataFile();
    void closeTextFile();
    bool writeText(const QString& lines);
    void finishRecording();
    void writeHeldRecords();

    struct Impl;
    std::unique_ptr<Impl> d;
};
