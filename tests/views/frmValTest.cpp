/*
 * Exercises the small always-on-top value window: its number, its background colour, its frame and
 * dragging it by the number. A new text is held by the window at once but reaches the label only
 * at a later refresh, so the tests that read or draw the label wait for it first. Colours go in as
 * integers and are checked both as such and as palette colours.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "core/TextNum.h"
#include "platform/Colors.h"
#include "platform/Twips.h"
#include "support/Helpers.h"
#include "views/frmVal.h"

TEST(frmVal, StartsGreenWithTheDesignText) {
    frmVal w;
    EXPECT_EQ(w.label()->text(), QStringLiteral("00.0"));
    EXPECT_EQ(w.backColor(), rgb::Green);
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(0, 128, 0));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(w.label()->palette().color(QPalette::WindowText), QColor(255, 255, 128));
}

TEST(frmVal, ShowsTheConcentrationInTheValuePattern) {
    struct Case {
        std::int32_t tenths;
        const char* shown;
    };
    // The pattern pads to two digits before the point and never cuts: 7 tenths is 0.7 and shows as
    // 00.7, while 12345 tenths keeps all four digits as 1234.5.
    const Case cases[] = {{235, "23.5"}, {7, "00.7"}, {12345, "1234.5"}, {61, "06.1"}, {0, "00.0"}};
    frmVal w;
    w.show();
    for (const Case& c : cases) {
        w.setValueText(textnum::format(c.tenths / 10.0, QStringLiteral("00.0")));
        EXPECT_EQ(w.valueText(), QString::fromLatin1(c.shown));
        // The label catches up at the next screen refresh, not per reading.
        EXPECT_TRUE(testutil::waitFor([&] { return w.label()->text() == QString::fromLatin1(c.shown); }));
    }
}

TEST(frmVal, AlarmColoursAreItsBackground) {
    frmVal w;
    w.setBackColor(rgb::Red);
    // The integer holds red in its lowest byte and green in the next: pure red is 255, and green
    // at 128 is 128 * 256 = 32768.
    EXPECT_EQ(w.backColor(), 255);
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(255, 0, 0));
    w.setBackColor(rgb::Green);
    EXPECT_EQ(w.backColor(), 32768);
}

TEST(frmVal, DraggingTheNumberMovesTheWindowByTheSameAmount) {
    frmVal w;
    w.move(100, 100);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QPoint start = w.pos();
    const int dx = twips::toPxX(300), dy = twips::toPxY(150);
    QLabel* l = w.label();
    const QPoint p(20, 20);
    QTest::mousePress(l, Qt::LeftButton, Qt::NoModifier, p);
    // The event is built by hand so that it carries the left button as held; a move itself names
    // no button as its cause. The global position is taken before the window has moved.
    QMouseEvent move(QEvent::MouseMove, QPointF(p + QPoint(dx, dy)), QPointF(l->mapToGlobal(p + QPoint(dx, dy))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(l, &move);
    QTest::mouseRelease(l, Qt::LeftButton, Qt::NoModifier, p + QPoint(dx, dy));
    EXPECT_EQ(w.pos(), start + QPoint(dx, dy));
}

// The number looks as a plain label over the window's colour draws it,
// whichever text and colour it shows, drawn for the first time or again.
TEST(frmVal, NumberLooksAsAPlainLabelDrawsIt) {
    frmVal w;
    // The reference is an ordinary widget of the same size with the same font, alignment, colours
    // and geometry, so a difference in the pixels can come only from how the number is drawn.
    QWidget ref;
    ref.setFixedSize(w.size());
    ref.setAutoFillBackground(true);
    auto* plain = new QLabel(&ref);
    plain->setFont(w.label()->font());
    plain->setAlignment(w.label()->alignment());
    // Lets the parent's background show through behind the digits.
    plain->setAttribute(Qt::WA_TranslucentBackground);
    QPalette lp = plain->palette();
    lp.setColor(QPalette::WindowText, w.label()->palette().color(QPalette::WindowText));
    plain->setPalette(lp);
    plain->setGeometry(w.label()->geometry());

    // The second round shows every colour and text again, so a drawing that was kept from the
    // first round is compared too.
    for (int round = 0; round < 2; ++round) {
        for (const std::int32_t colour : {rgb::Green, rgb::Red}) {
            for (const char* text : {"00.0", "23.5", "1234.5", "06.1"}) {
                SCOPED_TRACE(text);
                w.setBackColor(colour);
                QPalette p = ref.palette();
                p.setColor(QPalette::Window, rgb::toQColor(colour));
                ref.setPalette(p);
                w.setValueText(QString::fromLatin1(text));
                // Without this wait the grab could still show the previous number.
                ASSERT_TRUE(testutil::waitFor([&] { return w.label()->text() == w.valueText(); }));
                plain->setText(w.valueText());
                const QRect number = w.label()->geometry();
                // Both images are brought to one format without alpha, so that the comparison
                // looks at colours only.
                const QImage mine = w.grab(number).toImage().convertToFormat(QImage::Format_RGB32);
                const QImage theirs = ref.grab(number).toImage().convertToFormat(QImage::Format_RGB32);
                ASSERT_EQ(mine.size(), theirs.size());
                EXPECT_TRUE(mine == theirs) << "round " << round << ", colour " << colour;
            }
        }
    }
}

TEST(frmVal, HasAFixedDialogFrameAroundTheColouredClientArea) {
    frmVal w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QImage img = w.grab().toImage();
    const QColor green(0, 128, 0);
    // The frame's pixels are the desktop's 3D colours, the inside is the
    // background, and the number sits inside the frame.
    for (const QPoint at : {QPoint(0, 0), QPoint(img.width() - 1, img.height() / 2), QPoint(img.width() / 2, 1)})
        EXPECT_NE(img.pixelColor(at), green) << at.x() << "," << at.y();
    // This point is just inside the frame at the bottom left, away from the digits, so it shows
    // the plain background.
    EXPECT_EQ(img.pixelColor(frmVal::kFrame + 1, img.height() - frmVal::kFrame - 2), green);
    EXPECT_TRUE(QRect(frmVal::kFrame, frmVal::kFrame, w.width() - 2 * frmVal::kFrame, w.height() - 2 * frmVal::kFrame)
                    .contains(w.label()->geometry()));
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowTitleHint));
}
