#include "core/CommandLine.h"

#include "core/Version.h"

namespace cmdline {

QString versionText() { return QStringLiteral("nivaro " NIVARO_VERSION "\n"); }

QString helpText() {
    return QStringLiteral(
        "Usage: nivaro [option]\n"
        "Monitors a methane analyzer of the Orvex family over a serial line: live graphs,\n"
        "a value window, two-level alarms, hourly data files and a daily log.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this text and exit\n"
        "  -v, --version  show the version and exit\n"
        "\n"
        "Qt's own options (for example -platform, -display) are passed on to Qt.\n"
        "\n"
        "Settings are read from Meridax.ini in the user's configuration folder\n"
        "(normally ~/.config/Meridax.ini; XDG_CONFIG_HOME moves it). The serial port\n"
        "is chosen in the menu Set > Com Port; port N is the device of the key COMN in\n"
        "section [COMPORTS], otherwise /dev/ttyS(N-1). Opening a serial device needs\n"
        "membership of the group that owns it (dialout on Debian).\n");
}

Result parse(const QStringList& args) {
    for (const QString& a : args) {
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) return {Action::Help, helpText()};
        if (a == QLatin1String("-v") || a == QLatin1String("--version")) return {Action::Version, versionText()};
    }
    for (const QString& a : args) {
        // Long options are ours and there are no others; single-dash ones
        // belong to Qt and are checked by QApplication.
        if (a.startsWith(QLatin1String("--")))
            return {Action::Error, QStringLiteral("nivaro: unknown option %1 (see --help)\n").arg(a)};
    }
    return {};
}

}  // namespace cmdline
