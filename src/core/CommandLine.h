#pragma once
#include <QString>
#include <QStringList>

// What the command line asks for. Help and version are answered on the
// terminal before any window exists, so they work without a display.
namespace cmdline {

enum class Action { Run, Help, Version, Error };

struct Result {
    Action action = Action::Run;
    QString text;  // what to print (stdout for Help/Version, stderr for Error)
    // For Run: what to start once the main window is up, as Run and Write
    // do, so a station started with the desktop records by itself.
    bool run = false;
    bool record = false;
    bool verbose = false;
    QString configFile;  // the settings file to use instead of the default
};

// args excludes the program name. Qt's own options (-platform, -display,
// -style ...) are left for QApplication and count as Run.
Result parse(const QStringList& args);

// Without a display Qt would abort; this is the one line to say instead, or
// empty when the platform Qt will use has what it needs. platformArg is
// the value of a -platform option, qpa that of QT_QPA_PLATFORM.
QString missingDisplay(const QString& platformArg, const QString& qpa, const QString& display,
                       const QString& waylandDisplay);
// The value of Qt's -platform option among the arguments (empty when none).
QString platformOption(const QStringList& args);

QString helpText();
QString versionText();

}  // namespace cmdline
