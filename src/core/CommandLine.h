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
};

// args excludes the program name. Qt's own options (-platform, -display,
// -style ...) are left for QApplication and count as Run.
Result parse(const QStringList& args);

QString helpText();
QString versionText();

}  // namespace cmdline
