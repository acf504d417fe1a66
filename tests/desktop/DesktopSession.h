#pragma once
// The desktop test tier: one virtual X server with the openbox window
// manager per test program, real key and pointer events through xdotool
// (XTEST, so they reach the program the way a keyboard's do), and the real
// program against the simulated analyzer. Everything waits on a condition
// with a time limit, never on time.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "engine/SimHost.h"

namespace desktop {

// The display the test program runs on (":N"), set once the desktop is up.
QString display();

// Runs xdotool on the virtual display; its output, trimmed.
QString xdotool(const QStringList& args);
// Key chords as a user presses them, one after the other ("ctrl+a", "Tab").
void keys(const QStringList& chords);
inline void key(const QString& chord) { keys({chord}); }
// Text typed key by key.
void type(const QString& text);

// For this test program's own windows: presses the chords (or types the
// text), then waits until the application has handled every one of those
// key events. false when it does not within the time limit.
bool press(const QStringList& chords);
inline bool press(const QString& chord) { return press(QStringList{chord}); }
bool typeText(const QString& text);
// The keys sent so far have all been handled by this test program.
bool settle();

// Clicks the middle of a widget of this test program's own windows; the
// place is taken relative to its window by the X server, so a window the
// window manager moved is hit where it shows.
void click(QWidget* target, Qt::MouseButton button = Qt::LeftButton);
// Clicks into a widget until the keyboard is in it (or in a child of it). A
// click that comes while the window manager is still raising the window
// lands on what covered it, so it is tried again, a few times at most.
bool clickToFocus(QWidget* target);

// The first visible window whose title is exactly `title` (of process `pid`
// when given); empty when none shows within the time limit.
QString waitForWindow(const QString& title, qint64 pid = 0, int timeoutMs = 30000);
// Focuses a window through the window manager and waits until it has the
// keyboard.
bool activate(const QString& window);
// Whether a menu of process `pid` is open on the screen, waiting for it up to
// the time limit.
bool waitForMenu(qint64 pid, int timeoutMs = 5000);
// Opens a menu of `window` (a window of process `pid`) by its mnemonic
// (Alt+letter), waits until it is on the screen, then presses `item` (its
// mnemonic letter).
bool menu(const QString& window, qint64 pid, const QString& altLetter, const QString& item);
// The window's outer frame as the window manager placed it (x, y, w, h);
// a null rectangle while the window manager has not framed it yet.
QRect frameOf(const QString& window);

// The real program in a folder of its own, against the simulated analyzer on
// port 2 (streaming `rate` readings a second once told): settings file
// config/Meridax.ini, data in data/.
class Program {
public:
    explicit Program(double rate = 20);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Whether the folder and the analyzer are ready (errorText() says why not).
    bool ready() const { return ready_; }
    QString errorText() const { return error_; }

    QString settingsPath() const;
    QString dataDir() const;
    // A value of the settings file as the program wrote it.
    QString setting(const QString& section, const QString& key) const;
    // Replaces a value of the settings file before a start.
    bool setSetting(const QString& section, const QString& key, const QString& value);

    // Starts the program and waits for its main window; false when it does
    // not show. `env` adds to the environment ("QT_SCALE_FACTOR=2").
    bool start(const QStringList& env = {});
    // The main window's X id once started.
    QString mainWindow() const { return window_; }
    qint64 pid() const { return process_.processId(); }
    QProcess& process() { return process_; }
    orvexsim::SimHost& sim() { return *sim_; }
    // Opens a menu of the main window by its mnemonic (Alt+letter), waits
    // until it is on the screen, then presses `item` (its mnemonic letter).
    bool menu(const QString& altLetter, const QString& item);
    // Waits for the program to end.
    bool waitForEnd(int timeoutMs = 20000);

private:
    QTemporaryDir dir_;
    std::unique_ptr<orvexsim::SimHost> sim_;
    QProcess process_;
    QString window_;
    QString error_;
    bool ready_ = false;
};

}  // namespace desktop
