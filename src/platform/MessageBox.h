#pragma once
#include <QString>
#include <functional>

// The one way the program shows a message box (default title "Nivaro", an OK
// button). A box never blocks: it opens without a modal loop and the call
// returns at once, so the readings, the alarm and every other window go on
// while it is on screen. Tests install a recorder that logs the message.
namespace msgbox {

enum class Icon { None, Information, Exclamation, Critical };

struct Message {
    QString text;
    QString title;
    Icon icon = Icon::None;
    // Failures of the same kind that were counted instead of shown since
    // the last box of that kind (only repeating kinds count them).
    int missed = 0;
};

using Recorder = std::function<void(const Message&)>;

// Opens the box and returns at once. A box of the same kind (by default:
// the same text) that is still on screen is not opened a second time.
void show(const QString& text, Icon icon = Icon::None, const QString& title = QStringLiteral("Nivaro"),
          const QString& kind = QString());

// For a failure that can come back with every reading ("WriteToFile Error",
// "OnComm Error", the graphs' drawing errors): one box of the kind at a
// time; while it is open, further failures are counted on it; after the user
// has closed it, the kind is not shown again for a minute. The next box
// tells how many failures went unshown in between.
void showRepeating(const QString& kind, const QString& text, Icon icon = Icon::None,
                   const QString& title = QStringLiteral("Nivaro"));

// True while a box of that kind is on screen.
bool isOpen(const QString& kind);
// Failures of a repeating kind counted, not shown, since its last box.
int missed(const QString& kind);

// The pause after closing before a repeating kind is shown again.
constexpr qint64 kRepeatPauseMs = 60 * 1000;

// --- for tests
// A recorder replaces the real boxes (nullptr restores them); installing
// either forgets every box and pause so far, the hold and the time source. A recorded box counts as on
// screen while the recorder runs, and afterwards too when boxes are held.
void installRecorder(Recorder recorder);
// Held recorded boxes stay "on screen" until close() (the user's OK).
void holdRecordedBoxes(bool hold);
// Closes the box of that kind as the user's OK does.
void close(const QString& kind);
// The millisecond clock the pause is measured on (monotonic); nullptr
// restores the real one.
void setTimeSource(std::function<qint64()> msecs);

}  // namespace msgbox
