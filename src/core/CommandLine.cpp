/*
 * Turns the program's arguments into a Result and works out whether a graphical display can be
 * expected. Nothing here prints or exits: texts are returned complete with their final newline,
 * and the caller acts on them. parse() handles the program's own options and steps over Qt's.
 * platformOption() picks the -platform value out of the same list, which missingDisplay() takes
 * along with the environment's values as plain parameters.
 */
#include "core/CommandLine.h"

#include <QDir>
#include <QFileInfo>

#include "core/Version.h"

namespace cmdline {

// The literals are joined at compile time, so NIVARO_VERSION has to be a string literal.
QString versionText() { return QStringLiteral("nivaro " NIVARO_VERSION "\n"); }

QString helpText() {
    return QStringLiteral(
        "Usage: nivaro [option...]\n"
        "Monitors a methane analyzer of the Orvex family over a serial line: live graphs,\n"
        "a value window, two-level alarms, hourly data files and a daily log.\n"
        "\n"
        "Options:\n"
        "  --run          start the readings once the main window is up, as Run does\n"
        "  --record       also start recording, as Write does\n"
        "  --config FILE  use FILE as the settings file instead of the default one\n"
        "  --verbose      write the full diagnostics trail (ports, settings, files)\n"
        "  -h, --help     show this text and exit\n"
        "  -v, --version  show the version and exit\n"
        "\n"
        "Qt's own options (for example -platform, -display) are passed on to Qt.\n"
        "\n"
        "A station that records unattended starts with:  nivaro --run --record\n"
        "\n"
        "Settings are read from Meridax.ini in the user's configuration folder\n"
        "(normally ~/.config/Meridax.ini; XDG_CONFIG_HOME moves it). The serial port\n"
        "is chosen in the menu Set > Com Port; port N is the device of the key COMN in\n"
        "section [COMPORTS], otherwise /dev/ttyS(N-1). Opening a serial device needs\n"
        "membership of the group that owns it (dialout on Debian).\n");
}

namespace {
// The other fields keep their defaults, so an answer never asks for readings or recording to
// start.
Result answer(Action action, const QString& text) {
    Result r;
    r.action = action;
    r.text = text;
    return r;
}
Result error(const QString& text) {
    return answer(Action::Error, QStringLiteral("nivaro: %1 (see --help)\n").arg(text));
}
}  // namespace

// Help and version are looked for in a pass of their own, so they win wherever they stand, even
// after an unknown option or in the place of a --config value. If both are given, the first one
// counts. In the second pass the first mistake ends the parsing, and options already read are
// dropped with it.
Result parse(const QStringList& args) {
    for (const QString& a : args) {
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) return answer(Action::Help, helpText());
        if (a == QLatin1String("-v") || a == QLatin1String("--version")) return answer(Action::Version, versionText());
    }
    Result r;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--run")) {
            r.run = true;
        } else if (a == QLatin1String("--record")) {
            r.record = true;
        } else if (a == QLatin1String("--verbose")) {
            r.verbose = true;
        } else if (a == QLatin1String("--config") || a.startsWith(QLatin1String("--config="))) {
            QString file;
            if (a == QLatin1String("--config")) {
                if (i + 1 >= args.size()) return error(QStringLiteral("--config needs a file name"));
                // The next argument is taken whatever it looks like, so "--config --run" names a
                // file called --run; the increment keeps it from being read again as an option.
                file = args[++i];
            } else {
                // sizeof counts the terminating zero, hence the - 1: 10 - 1 = 9 characters are
                // cut, and --config=a.ini leaves a.ini.
                file = a.mid(int(sizeof "--config=") - 1);
            }
            // Catches both "--config=" and an empty argument after --config.
            if (file.isEmpty()) return error(QStringLiteral("--config needs a file name"));
            // Only an existing folder is refused; a file that does not exist yet passes.
            if (QFileInfo(file).isDir()) return error(QStringLiteral("--config %1 is a folder, not a file").arg(file));
            // Absolute: start-up changes the current folder to the data folder.
            r.configFile = QDir::cleanPath(QDir::current().absoluteFilePath(file));
        } else if (a.startsWith(QLatin1String("--"))) {
            // Long options are ours; single-dash ones belong to Qt and are
            // checked by QApplication.
            return error(QStringLiteral("unknown option %1").arg(a));
        } else if (a.startsWith(QLatin1Char('-'))) {
            // A Qt option's value (-platform offscreen) is Qt's too.
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1Char('-'))) ++i;
        } else {
            // A bare word gets here unless it directly follows a single-dash option: in "-display
            // :0 extra", :0 is skipped as the value and extra is refused.
            return error(QStringLiteral("unexpected argument %1").arg(a));
        }
    }
    // action is still Run here. When --config is repeated, the last file stands.
    return r;
}

QString platformOption(const QStringList& args) {
    // Stopping one short of the end keeps args[i + 1] valid; a final -platform without a value
    // counts as none.
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("-platform")) return args[i + 1];
    return {};
}

QString missingDisplay(const QString& platformArg, const QString& qpa, const QString& display,
                       const QString& waylandDisplay) {
    // The option goes before the environment's value, and what follows a colon is plugin
    // parameters: "xcb:name=value" is judged as xcb.
    const QString platform = (platformArg.isEmpty() ? qpa : platformArg).section(QLatin1Char(':'), 0, 0);
    if (platform.isEmpty()) {
        // Qt's own choice: Wayland where the session has it, else X.
        if (!display.isEmpty() || !waylandDisplay.isEmpty()) return {};
        return QStringLiteral("Nivaro needs a graphical display: DISPLAY is not set\n");
    }
    // An explicit xcb needs DISPLAY even when a Wayland display is set.
    if (platform == QLatin1String("xcb") && display.isEmpty())
        return QStringLiteral("Nivaro needs a graphical display: DISPLAY is not set\n");
    if (platform.startsWith(QLatin1String("wayland")) && waylandDisplay.isEmpty() && display.isEmpty())
        return QStringLiteral("Nivaro needs a graphical display: WAYLAND_DISPLAY is not set\n");
    return {};  // offscreen, vnc, eglfs...: Qt knows what they need
}

}  // namespace cmdline
