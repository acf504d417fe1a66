// Windows stay where they were put: Save Config, end and start again, a few
// times over, on the virtual desktop with its window manager's frames.
#include <gtest/gtest.h>
#include <signal.h>

#include <QRect>

#include "desktop/DesktopSession.h"
#include "support/Helpers.h"

namespace {

const char* const kKeys[][2] = {
    {"POSITIONS", "MDITop"},    {"POSITIONS", "MDILeft"},    {"POSITIONS", "MDIWidth"}, {"POSITIONS", "MDIHeight"},
    {"POSITIONS", "frmValTop"}, {"POSITIONS", "frmValLeft"}, {"POSITIONS", "W1X1"},     {"POSITIONS", "W1X2"},
    {"POSITIONS", "W1Y1"},      {"POSITIONS", "W1Y2"},       {"POSITIONS", "W2X1"},     {"POSITIONS", "W2X2"},
    {"POSITIONS", "W2Y1"},      {"POSITIONS", "W2Y2"},
};

// The stored placements after one start, Save Config and end.
std::vector<int> cycle(desktop::Program& p, const QStringList& env = {}) {
    std::vector<int> out;
    if (!p.start(env)) {
        ADD_FAILURE() << "the main window did not show";
        return out;
    }
    const QString before = p.setting(QStringLiteral("POSITIONS"), QStringLiteral("MDITop"));
    // Save Config writes every key; a marker value shows it has run.
    p.setSetting(QStringLiteral("POSITIONS"), QStringLiteral("MDITop"), QStringLiteral("x"));
    EXPECT_TRUE(p.menu(QStringLiteral("f"), QStringLiteral("s")));
    EXPECT_TRUE(testutil::waitFor(
        [&] { return p.setting(QStringLiteral("POSITIONS"), QStringLiteral("MDITop")) != "x"; }, 10000))
        << before.toStdString();
    ::kill(static_cast<pid_t>(p.pid()), SIGTERM);
    EXPECT_TRUE(p.waitForEnd());
    for (const auto& k : kKeys) out.push_back(p.setting(QLatin1String(k[0]), QLatin1String(k[1])).trimmed().toInt());
    return out;
}

TEST(Placement, SaveConfigAndRestartLeaveEveryWindowWhereItWas) {
    desktop::Program p;
    ASSERT_TRUE(p.ready()) << p.errorText().toStdString();
    const std::vector<int> first = cycle(p);
    ASSERT_EQ(first.size(), std::size(kKeys));
    for (int n = 2; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const std::vector<int> again = cycle(p);
        ASSERT_EQ(again.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i)
            EXPECT_NEAR(again[i], first[i], 15) << kKeys[i][1];  // one pixel, in twips
    }
}

TEST(Placement, ARestoredWindowIsClampedIntoTheScreen) {
    // Taller than the screen: stored so, or the preset's size at twice the
    // scale.
    struct Case {
        const char* height;
        const char* scale;
    };
    for (const Case& c : {Case{"20000", "1"}, Case{"8000", "2"}}) {
        SCOPED_TRACE(c.scale);
        desktop::Program p;
        ASSERT_TRUE(p.ready()) << p.errorText().toStdString();
        for (const auto& [k, v] :
             {std::pair{"MDITop", "600"}, {"MDILeft", "50"}, {"MDIWidth", "10000"}, {"MDIHeight", c.height}})
            ASSERT_TRUE(p.setSetting(QStringLiteral("POSITIONS"), QLatin1String(k), QLatin1String(v)));
        ASSERT_TRUE(p.start({QStringLiteral("QT_SCALE_FACTOR=") + QLatin1String(c.scale)}));
        const QRect screen(0, 0, 1280, 1024);
        QRect frame;
        // The window manager frames the window a moment after it shows.
        EXPECT_TRUE(testutil::waitFor(
            [&] {
                frame = desktop::frameOf(p.mainWindow());
                return !frame.isNull() && screen.contains(frame);
            },
            5000))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    }
}

}  // namespace
