/*
 * Exercises a window whose label of digits fills the whole client area and whose font size is
 * worked out from the width in twips. A close request hides the window and calls its hook, until
 * the shared AppClosing flag lets it really close.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/SharedState.h"
#include "platform/Twips.h"
#include "views/frmData.h"

TEST(frmData, ShowsItsDesignTextAcrossTheWholeWindow) {
    SharedState st;
    frmData d(st);
    d.resize(twips::toPxX(4800), twips::toPxY(2400));
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("DATA"));
    EXPECT_EQ(d.lbl()->text(), QStringLiteral("0000"));
    EXPECT_TRUE(d.lbl()->font().bold());
    EXPECT_EQ(d.lbl()->geometry(), QRect(QPoint(0, 0), d.size()));
    EXPECT_EQ(d.lbl()->font().pointSize(), frmData::fontPointsFor(twips::fromPxX(d.width())));
}

TEST(frmData, TheDigitsGrowWithTheWindowsWidth) {
    struct Case {
        double twips;
        int points;
    };
    // The cases fit rounding to whole twips first and then dividing by 100 without the remainder:
    // 4799.6 becomes 4800 and gives 48, 4799.4 becomes 4799 and gives 47.
    for (const Case c : {Case{4800, 48}, Case{4799.6, 48}, Case{4799.4, 47}, Case{10000, 100}, Case{150, 1}})
        EXPECT_EQ(frmData::fontPointsFor(c.twips), c.points) << c.twips;
}

TEST(frmData, TheCloseBoxHidesItWhileTheProgramRuns) {
    SharedState st;
    QMdiArea area;
    auto* d = new frmData(st);
    QMdiSubWindow* sub = area.addSubWindow(d);
    area.show();
    sub->show();
    int released = 0;
    d->hiddenByClose = [&] { ++released; };
    EXPECT_FALSE(sub->close());
    EXPECT_FALSE(sub->isVisible());
    EXPECT_EQ(released, 1);
    EXPECT_EQ(area.subWindowList().size(), 1);

    // At the program's end it closes.
    st.AppClosing = true;
    sub->show();
    EXPECT_TRUE(sub->close());
    EXPECT_EQ(released, 1);
}
