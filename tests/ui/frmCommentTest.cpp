/*
 * Checks the alarm window, where the operator notes a comment, together with a real Recorder that
 * writes the daily log. An alarm shows the window with its event lines and sets two flags in st;
 * OK, Escape or the close box hides it and clears both. While recording, OK also adds the comment
 * to the log, or reports that writing is off when the log could not be opened. A fixed clock and a
 * temporary current folder make the log's name and place known.
 */
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "DialogFixture.h"
#include "platform/Clock.h"
#include "recording/Recorder.h"
#include "ui/frmComment.h"

namespace {
QPlainTextEdit* text1(QWidget* d) { return d->findChild<QPlainTextEdit*>(QStringLiteral("Text1")); }
}  // namespace

class frmCommentTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The daily log goes to the current folder and not to DataPath, so both are pointed at the
        // temporary folder.
        ASSERT_TRUE(QDir::setCurrent(tmp.path()));
        st.DataPath = tmp.path();
        // Installed before the Recorder is made, so that whatever it reads from the clock is the
        // fixed time.
        Clock::install(&clock);
        rec = std::make_unique<Recorder>(st);
        dlg = std::make_unique<frmComment>(st, rec.get());
    }
    void TearDown() override {
        // The order matters: the dialog holds a pointer to the recorder and goes first, and the
        // clock is installed by address, so it is taken out before this object and its clock
        // member are destroyed.
        dlg.reset();
        rec.reset();
        Clock::install(nullptr);
        DialogTest::TearDown();
    }

    // An alarm as the receiver raises it: both thresholds crossed.
    void raiseAlarm(const QString& events) {
        dlg->showNoFocus();
        dlg->setLblTxt(events);
        // Set by hand, since otherwise the checks that closing clears them could pass without the
        // dialog doing anything.
        st.Alarm1Shown = true;
        st.Alarm2Shown = true;
        // A failed ASSERT leaves this helper only; the test that called it goes on.
        ASSERT_TRUE(dlg->isVisible());
    }

    // This day gives the log the name 06_05_26.txt: day, month and two-digit year.
    ManualClock clock{QDateTime(QDate(2026, 5, 6), QTime(14, 0, 0))};
    std::unique_ptr<Recorder> rec;
    std::unique_ptr<frmComment> dlg;
};

TEST_F(frmCommentTest, ItsControls) {
    EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(dlg->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Комментарий:"));
    EXPECT_EQ(dlg->findChild<QPushButton*>(QStringLiteral("cmdOK"))->text(), QStringLiteral("O&K"));
    EXPECT_EQ(text1(dlg.get())->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // A screen reader hears the events themselves, not a caption.
    dlg->setLblTxt(QStringLiteral("06.05.2026 14:00:00-1-й порог превышен"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(dlg->findChild<QLabel*>(QStringLiteral("lblTxt")));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("06.05.2026 14:00:00-1-й порог превышен"));
    EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("Alarm events"));
}

TEST_F(frmCommentTest, ReturnPressesOkUnlessTheCommentHasTheFocus) {
    raiseAlarm(QStringLiteral("06.05.2026 14:00:00-1-й порог превышен"));
    auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("cmdOK"));
    // A child gets the keyboard focus only in the active window, and the dialog was shown without
    // focus, so it is made active first.
    QApplication::setActiveWindow(dlg.get());
    // In the comment, Return starts a new line.
    text1(dlg.get())->setFocus();
    QTest::keyClick(text1(dlg.get()), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(text1(dlg.get())->toPlainText(), QStringLiteral("\n"));
    // On the button (reached with Tab), Return is OK.
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(st.Alarm1Shown);
}

TEST_F(frmCommentTest, ItIsNamedByTheAlarm) {
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dlg.get())->text(QAccessible::Name), QStringLiteral("Alarm"));
    // Two events, parted by CR LF. The window's name takes up just the first, so the line of
    // 14:00:05 must not appear in it.
    dlg->setLblTxt(QStringLiteral("06.05.2026 14:00:00-1-й порог превышен\r\n06.05.2026 14:00:05-2-й порог превышен"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dlg.get())->text(QAccessible::Name),
              QStringLiteral("Alarm 06.05.2026 14:00:00-1-й порог превышен"));
}

// The crossings are in the log from the moment they happened; OK writes
// the operator's comment only.
TEST_F(frmCommentTest, OkWhileRecordingWritesTheCommentToTheDailyLog) {
    rec->startRecording();
    // Asserted apart from recording itself, because a recording can run without its log, as a
    // later test shows.
    ASSERT_TRUE(rec->textFileOpen());
    raiseAlarm(QStringLiteral("06.05.2026 14:00:00-1-й порог превышен"));
    text1(dlg.get())->insertPlainText(QStringLiteral("вентиляция включена"));
    dlg->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(st.Alarm1Shown);
    EXPECT_FALSE(st.Alarm2Shown);
    // The texts stay for the next time.
    EXPECT_EQ(dlg->comment(), QStringLiteral("вентиляция включена"));
    const QByteArray logText = testutil::readBytes(tmp.filePath(QStringLiteral("06_05_26.txt")));
    // The comment must stand on a line of its own, as UTF-8, with CR LF before and after it.
    EXPECT_TRUE(logText.endsWith(QStringLiteral("\r\nвентиляция включена\r\n").toUtf8())) << logText.constData();
    EXPECT_FALSE(logText.contains(QStringLiteral("порог").toUtf8())) << logText.constData();
    EXPECT_TRUE(log.messages.empty());
    rec->endRecording();
}

TEST_F(frmCommentTest, OkWithoutRecordingWritesNothing) {
    raiseAlarm(QStringLiteral("alarm"));
    dlg->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(st.Alarm1Shown || st.Alarm2Shown);
    // This is the current folder too, so a log opened by OK would turn up here.
    EXPECT_TRUE(QDir(tmp.path()).entryList({QStringLiteral("*.txt")}, QDir::Files).isEmpty());
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(frmCommentTest, OkWhileRecordingWithoutItsLogSaysSo) {
    // The current folder is gone, so the daily log cannot be opened.
    const QString gone = tmp.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(gone));
    ASSERT_TRUE(QDir::setCurrent(gone));
    // Linux lets a process keep a removed folder as its current one, but no file can be created
    // there. DataPath still exists, so the recording itself can start.
    ASSERT_TRUE(QDir().rmdir(gone));
    rec->startRecording();
    ASSERT_TRUE(rec->isRecording());
    ASSERT_FALSE(rec->textFileOpen());
    // Drops what starting the recording reported, so that the one message left is the one from OK.
    log.messages.clear();
    raiseAlarm(QStringLiteral("alarm"));
    dlg->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    EXPECT_EQ(log.texts(), QStringList{QStringLiteral("Запись в файл отключена")});
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(st.Alarm1Shown || st.Alarm2Shown);
    rec->endRecording();
}

TEST_F(frmCommentTest, TheCloseBoxAndEscapeEndTheCommentLikeOk) {
    // Both rounds use the same dialog, so the second also shows that it can be raised again after
    // the first close.
    for (bool escape : {false, true}) {
        raiseAlarm(QStringLiteral("alarm 1\r\nalarm 2"));
        QTest::keyClicks(text1(dlg.get()), QStringLiteral("note"));
        if (escape) QTest::keyClick(dlg.get(), Qt::Key_Escape);
        else dlg->close();
        EXPECT_FALSE(dlg->isVisible()) << escape;
        // Both flags: with the second one left set, the next crossing of the
        // second threshold would never add its line.
        EXPECT_FALSE(st.Alarm1Shown) << escape;
        EXPECT_FALSE(st.Alarm2Shown) << escape;
        // Closed without OK the dialog starts afresh, as if unloaded.
        EXPECT_TRUE(dlg->lblTxt().isEmpty());
        EXPECT_TRUE(dlg->comment().isEmpty());
    }
    EXPECT_TRUE(log.messages.empty());
}
