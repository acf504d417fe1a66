#include <gtest/gtest.h>

#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Twips.h"
#include "support/Helpers.h"

TEST(MessageBoxService, RecorderGetsTextTitleAndIcon) {
    testutil::MessageLog log;
    msgbox::show(QStringLiteral("WriteToFile Error Disk full"));
    msgbox::show(QStringLiteral("No folder"), msgbox::Icon::Exclamation);
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[0].text, QStringLiteral("WriteToFile Error Disk full"));
    EXPECT_EQ(log.messages[0].title, QStringLiteral("Nivaro"));
    EXPECT_EQ(log.messages[0].icon, msgbox::Icon::None);
    EXPECT_EQ(log.messages[1].icon, msgbox::Icon::Exclamation);
}

TEST(MessageBoxService, AMessageOnScreenIsNotOpenedAgainOnTopOfItself) {
    testutil::MessageLog log;
    int nested = 0;
    log.onMessage = [&](const msgbox::Message&) {
        // While the box is open the program goes on (a modal box runs the
        // event loop): the same failure again, and one of another kind.
        if (nested++ > 0) return;
        EXPECT_TRUE(msgbox::isOpen(QStringLiteral("WriteToFile Error")));
        msgbox::show(QStringLiteral("WriteToFile Error again"), msgbox::Icon::None, QStringLiteral("Nivaro"),
                     QStringLiteral("WriteToFile Error"));
        msgbox::show(QStringLiteral("OnComm Error x"));
    };
    msgbox::show(QStringLiteral("WriteToFile Error first"), msgbox::Icon::None, QStringLiteral("Nivaro"),
                 QStringLiteral("WriteToFile Error"));
    EXPECT_EQ(log.texts(), (QStringList{QStringLiteral("WriteToFile Error first"), QStringLiteral("OnComm Error x")}));
    EXPECT_FALSE(msgbox::isOpen(QStringLiteral("WriteToFile Error")));
    // Once closed, the next failure is shown again.
    msgbox::show(QStringLiteral("WriteToFile Error later"), msgbox::Icon::None, QStringLiteral("Nivaro"),
                 QStringLiteral("WriteToFile Error"));
    EXPECT_EQ(log.messages.size(), 3u);
}

TEST(Twips, FifteenTwipsPerPixelAtNinetySixDots) {
    // The headless platform reports 96 dots per inch.
    EXPECT_DOUBLE_EQ(twips::perPixelX(), 15.0);
    EXPECT_DOUBLE_EQ(twips::perPixelY(), 15.0);
    EXPECT_EQ(twips::toPxX(3264), 218);
    EXPECT_EQ(twips::toPxY(360), 24);
    EXPECT_DOUBLE_EQ(twips::fromPxX(100), 1500.0);
}

TEST(Clock, InstalledClockReplacesTheSystemClockUntilRemoved) {
    ManualClock c(QDateTime(QDate(2024, 12, 17), QTime(23, 59, 58)));
    Clock::install(&c);
    EXPECT_EQ(Clock::current().now().time(), QTime(23, 59, 58));
    c.advanceSecs(3);
    EXPECT_EQ(Clock::current().now().date(), QDate(2024, 12, 18));
    Clock::install(nullptr);
    EXPECT_LT(qAbs(Clock::current().now().secsTo(QDateTime::currentDateTime())), 5);
}

TEST(Beep, HookCountsInsteadOfSounding) {
    int beeps = 0;
    sound::setBeepHook([&] { ++beeps; });
    sound::beep();
    sound::beep();
    sound::setBeepHook(nullptr);
    EXPECT_EQ(beeps, 2);
}
