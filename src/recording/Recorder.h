#pragma once
#include <QByteArray>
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

    // A tick of the main window's timer: the hour and day rotation.
    void onTimerTick();

    // The alarm comment: two lines into the daily log. False when no log is open.
    bool writeCommentLines(const QString& alarmText, const QString& comment);
    bool textFileOpen() const;
    bool dataFileOpen() const;

    // Service commands' transcript: LastCommand + CR LF into the data file
    // when recording and FullData is set; LastCommand is then emptied.
    void writeTranscriptLine();

    QString dataFileName() const;  // full path of the open data file, or empty

signals:
    void recordingChanged(bool on);
    void captionChanged(const QString& caption);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
