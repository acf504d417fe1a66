#include <gtest/gtest.h>

#include "core/CommandLine.h"
#include "core/Version.h"

TEST(CommandLine, AnswersHelpAndVersionAndLeavesQtOptionsAlone) {
    struct Case {
        QStringList args;
        cmdline::Action action;
        const char* textHas;
    };
    const Case cases[] = {
        {{}, cmdline::Action::Run, ""},
        {{"-platform", "offscreen"}, cmdline::Action::Run, ""},
        {{"--help"}, cmdline::Action::Help, "Usage: nivaro"},
        {{"-h"}, cmdline::Action::Help, "--version"},
        {{"--version"}, cmdline::Action::Version, "nivaro " NIVARO_VERSION "\n"},
        {{"-platform", "xcb", "-v"}, cmdline::Action::Version, NIVARO_VERSION},
        {{"--verbose"}, cmdline::Action::Error, "unknown option --verbose"},
        // Help wins over an unknown option, so the user learns what there is.
        {{"--frobnicate", "--help"}, cmdline::Action::Help, "Usage"},
    };
    for (const Case& c : cases) {
        const cmdline::Result r = cmdline::parse(c.args);
        EXPECT_EQ(r.action, c.action) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.text.contains(QLatin1String(c.textHas))) << r.text.toStdString();
    }
}
