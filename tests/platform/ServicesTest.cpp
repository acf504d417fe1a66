#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>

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
        // While the box is open the program goes on: the same failure
        // again, and one of another kind.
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

// The real box: the call returns while it is on screen, nothing else is
// blocked by it, a second one of its kind is counted on it, and the user's
// OK closes it.
TEST(MessageBoxService, RealBoxIsOpenWithoutBlocking) {
    msgbox::installRecorder(nullptr);
    auto boxes = [] {
        QList<QMessageBox*> l;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) l << b;
        return l;
    };
    const QString kind = QStringLiteral("WriteToFile Error");
    msgbox::showRepeating(kind, QStringLiteral("WriteToFile Error No space left on device"));
    ASSERT_EQ(boxes().size(), 1);
    QMessageBox* box = boxes().front();
    EXPECT_EQ(box->text(), QStringLiteral("WriteToFile Error No space left on device"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Nivaro"));
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(msgbox::isOpen(kind));

    msgbox::showRepeating(kind, QStringLiteral("WriteToFile Error again"));
    msgbox::showRepeating(kind, QStringLiteral("WriteToFile Error again"));
    EXPECT_EQ(boxes().size(), 1);
    EXPECT_TRUE(testutil::waitFor(
        [&] { return box->informativeText() == QStringLiteral("2 more times since the last message."); }));

    QPointer<QMessageBox> guard(box);
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(testutil::waitFor([&] { return guard.isNull(); }));
    EXPECT_FALSE(msgbox::isOpen(kind));
    EXPECT_TRUE(boxes().isEmpty());
    // Closed just now: the same kind waits its minute.
    msgbox::showRepeating(kind, QStringLiteral("WriteToFile Error later"));
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(msgbox::missed(kind), 3);
    msgbox::installRecorder(nullptr);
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

// The system clock's local time is the operating system's: same fields and
// the same offset from UTC as a full conversion, and its stamp the same instant.
TEST(Clock, SystemClockGivesTheLocalTime) {
    SystemClock c;
    for (int i = 0; i < 3; ++i) {
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime t = c.now();
        const qint64 stamp = c.msecsSinceEpoch();
        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_LE(before.toMSecsSinceEpoch(), t.toMSecsSinceEpoch());
        EXPECT_LE(t.toMSecsSinceEpoch(), stamp);
        EXPECT_LE(stamp, after.toMSecsSinceEpoch());
        EXPECT_EQ(t.offsetFromUtc(), after.offsetFromUtc());
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(t.toMSecsSinceEpoch(), Qt::LocalTime);
        EXPECT_EQ(t.date(), local.date());
        EXPECT_EQ(t.time(), local.time());
    }
}

TEST(Beep, HookCountsInsteadOfSounding) {
    int beeps = 0;
    sound::setBeepHook([&] { ++beeps; });
    sound::beep();
    sound::beep();
    sound::setBeepHook(nullptr);
    EXPECT_EQ(beeps, 2);
}
