/*
 * Walks tables of argument lists and display settings through the cmdline functions and compares
 * the outcome row by row. parse() yields an action together with a text and the start options;
 * missingDisplay() yields a message, or an empty string when start-up may go on.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "core/CommandLine.h"
#include "core/Version.h"

// Qt's own options must pass without an error, and so must their values: offscreen after -platform
// is not an unexpected argument, while a lone station.ini is.
TEST(CommandLine, AnswersHelpAndVersionAndLeavesQtOptionsAlone) {
    struct Case {
        QStringList args;
        cmdline::Action action;
        // Part of the expected text; an empty string is contained in any text, so the Run rows
        // check just the action.
        const char* textHas;
    };
    const Case cases[] = {
        {{}, cmdline::Action::Run, ""},
        {{"-platform", "offscreen"}, cmdline::Action::Run, ""},
        {{"--help"}, cmdline::Action::Help, "Usage: nivaro"},
        {{"-h"}, cmdline::Action::Help, "--version"},
        {{"--help"}, cmdline::Action::Help, "--config FILE"},
        {{"--version"}, cmdline::Action::Version, "nivaro " NIVARO_VERSION "\n"},
        {{"-platform", "xcb", "-v"}, cmdline::Action::Version, NIVARO_VERSION},
        {{"--frobnicate"}, cmdline::Action::Error, "unknown option --frobnicate"},
        {{"--config"}, cmdline::Action::Error, "--config needs a file name"},
        {{"--config="}, cmdline::Action::Error, "--config needs a file name"},
        {{"--config", "/"}, cmdline::Action::Error, "is a folder"},
        {{"station.ini"}, cmdline::Action::Error, "unexpected argument station.ini"},
        // Help wins over an unknown option, so the user learns what there is.
        {{"--frobnicate", "--help"}, cmdline::Action::Help, "Usage"},
    };
    for (const Case& c : cases) {
        const cmdline::Result r = cmdline::parse(c.args);
        EXPECT_EQ(r.action, c.action) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.text.contains(QLatin1String(c.textHas))) << r.text.toStdString();
    }
}

TEST(CommandLine, TakesWhatAStationStartsWith) {
    struct Case {
        QStringList args;
        bool run, record, verbose;
        QString config;
    };
    // A relative name must come back joined to this folder, an absolute one unchanged.
    const QString here = QDir::currentPath();
    const Case cases[] = {
        {{"--run"}, true, false, false, {}},
        {{"--run", "--record"}, true, true, false, {}},
        {{"--record", "-platform", "offscreen", "--verbose"}, false, true, true, {}},
        {{"--config", "/etc/nivaro/station.ini", "--run"}, true, false, false, "/etc/nivaro/station.ini"},
        // Relative to where it was started: start-up moves to the data folder.
        {{"--config=station.ini"}, false, false, false, here + "/station.ini"},
    };
    for (const Case& c : cases) {
        const cmdline::Result r = cmdline::parse(c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(r.action, cmdline::Action::Run);
        EXPECT_EQ(r.run, c.run);
        EXPECT_EQ(r.record, c.record);
        EXPECT_EQ(r.verbose, c.verbose);
        EXPECT_EQ(r.configFile, c.config);
    }
}

// `arg` beats `qpa`: offscreen with xcb needs no display, xcb with offscreen does. With neither
// given, one of the two display variables is enough, but a named platform needs its own: xcb is
// refused although wayland-0 is set.
TEST(CommandLine, NamesAMissingDisplayBeforeQtWouldAbort) {
    struct Case {
        const char *arg, *qpa, *display, *wayland, *says;
    };
    const Case cases[] = {
        {"", "", "", "", "Nivaro needs a graphical display: DISPLAY is not set\n"},
        {"", "", ":0", "", ""},
        {"", "", "", "wayland-0", ""},
        {"", "xcb", "", "wayland-0", "DISPLAY is not set"},
        {"", "offscreen", "", "", ""},
        {"offscreen", "xcb", "", "", ""},
        {"xcb", "offscreen", "", "", "DISPLAY is not set"},
        {"", "wayland", "", "", "WAYLAND_DISPLAY is not set"},
    };
    for (const Case& c : cases) {
        const QString said = cmdline::missingDisplay(QLatin1String(c.arg), QLatin1String(c.qpa),
                                                     QLatin1String(c.display), QLatin1String(c.wayland));
        SCOPED_TRACE(std::string(c.arg) + "|" + c.qpa + "|" + c.display + "|" + c.wayland);
        // An empty `says` demands an empty answer, not merely any text.
        if (*c.says) {
            EXPECT_TRUE(said.startsWith(QLatin1String("Nivaro needs a graphical display: "))) << said.toStdString();
            EXPECT_TRUE(said.contains(QLatin1String(c.says))) << said.toStdString();
        } else {
            EXPECT_EQ(said, QString());
        }
    }
    // The value after -platform is found behind other options too.
    EXPECT_EQ(cmdline::platformOption({"-style", "fusion", "-platform", "xcb"}), QStringLiteral("xcb"));
}
