// The view toggles, the checkable buttons however they are toggled, where
// the windows go, and the preset, on the running main window.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "graph/frmOscil.h"
#include "platform/PictureBox.h"
#include "platform/Twips.h"
#include "recording/Recorder.h"
#include "ui/MainWindowFixture.h"
#include "views/frmData.h"
#include "views/frmVal.h"

namespace {

// A widget added to a QMdiArea has its QMdiSubWindow as parent. The result is null for a widget
// that has some other parent.
QMdiSubWindow* frameOf(QWidget* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); }

// Finds a toolbar button by its object name, "Tbr1_" followed by the key, for instance Tbr1_Write.
// Null if there is none.
QToolButton* buttonFor(MDIFrm& w, const char* key) {
    return w.findChild<QToolButton*>(QStringLiteral("Tbr1_") + QLatin1String(key));
}

// Turns left, top, width and height from twips into pixels. At 15 twips per pixel, 10500 x 8100
// becomes 700 x 540.
QRect pxRect(double l, double t, double wd, double h) {
    return {twips::toPxX(l), twips::toPxY(t), twips::toPxX(wd), twips::toPxY(h)};
}

TEST_F(MainWindowTest, GraphHidesAndShowsEveryGraphWindow) {
    start();
    // A third one, as the device finder opens for a device at address 5.
    auto* extra = new frmOscil(st);
    w->documentArea()->addSubWindow(extra)->show();
    // The Graph command is expected to reach this window through the shared table, not just the
    // two windows that the main window creates.
    st.GraphWindows[5] = extra;
    QAction* graph = w->action(QStringLiteral("Graph"));
    EXPECT_TRUE(graph->isChecked());
    // Called directly here and through the action below; both ways must keep the check mark and
    // the windows in step.
    w->Tbr1_ButtonClick(QStringLiteral("Graph"));
    EXPECT_FALSE(graph->isChecked());
    for (frmOscil* g : {w->graphWindow(), w->addGraphWindow(), extra}) EXPECT_FALSE(frameOf(g)->isVisible());
    graph->trigger();
    EXPECT_TRUE(graph->isChecked());
    for (frmOscil* g : {w->graphWindow(), w->addGraphWindow(), extra}) EXPECT_TRUE(frameOf(g)->isVisible());
    // The document area owns the window, so the slot is emptied here and the shared state does not
    // keep a pointer to it.
    st.GraphWindows[5] = nullptr;
}

TEST_F(MainWindowTest, DigitalShowsTheDigitalViewAndItsCloseBoxReleasesTheButton) {
    start();
    QAction* digital = w->action(QStringLiteral("Digital"));
    digital->trigger();
    frmData* d = w->digitalView();
    ASSERT_NE(d, nullptr);
    QMdiSubWindow* sub = frameOf(d);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isVisible());
    EXPECT_TRUE(digital->isChecked());
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("DATA"));
    EXPECT_EQ(d->lbl()->text(), QStringLiteral("0000"));

    // The close box hides it while the program runs; the next press shows it.
    EXPECT_FALSE(sub->close());
    EXPECT_FALSE(sub->isVisible());
    EXPECT_FALSE(digital->isChecked());
    EXPECT_EQ(w->digitalView(), d);
    digital->trigger();
    EXPECT_TRUE(sub->isVisible());
    EXPECT_TRUE(digital->isChecked());
    digital->trigger();
    EXPECT_FALSE(sub->isVisible());
    EXPECT_FALSE(digital->isChecked());
}

TEST_F(MainWindowTest, ACheckableButtonRunsItsCommandHoweverItIsToggled) {
    start();
    QAction* write = w->action(QStringLiteral("Write"));
    QToolButton* b = buttonFor(*w, "Write");
    ASSERT_NE(b, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->actionInterface(), nullptr);
    // Qt offers Toggle for a checkable button. The assertion makes sure that the calls below
    // really have an action to run.
    ASSERT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));

    // A screen reader's Toggle.
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(w->recorder().isRecording());
    EXPECT_TRUE(b->isChecked());
    EXPECT_EQ(write->text(), QStringLiteral("End"));
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(w->recorder().isRecording());
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(write->text(), QStringLiteral("&Write"));

    // The keyboard: Space on the focused button.
    b->setFocus();
    // The outcome of key and mouse input is waited for, whereas the accessible toggle above is
    // checked as soon as it returns.
    QTest::keyClick(b, Qt::Key_Space);
    EXPECT_TRUE(testutil::waitFor([&] { return w->recorder().isRecording(); }));
    EXPECT_TRUE(b->isChecked());
    // The mouse.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(testutil::waitFor([&] { return !w->recorder().isRecording(); }));
    EXPECT_FALSE(b->isChecked());

    // A view button the same way: Graph hides the graph windows.
    QToolButton* g = buttonFor(*w, "Graph");
    // Graph starts out checked, so a single toggle releases it and hides the windows.
    QAccessible::queryAccessibleInterface(g)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(g->isChecked());
    EXPECT_FALSE(frameOf(w->graphWindow())->isVisible());
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(MainWindowTest, WriteStaysReleasedWhenRecordingCannotStart) {
    start();
    // Changed after start(), so the folder has to be looked up when recording begins. The folder
    // does not exist, which makes the start fail.
    st.DataPath = dir.filePath(QStringLiteral("no/such/folder"));
    QToolButton* b = buttonFor(*w, "Write");
    // The toggle itself checks the button before the recorder can fail, so the command has to
    // release it again and leave the action's text at &Write.
    QAccessible::queryAccessibleInterface(b)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(w->recorder().isRecording());
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(w->action(QStringLiteral("Write"))->text(), QStringLiteral("&Write"));
    EXPECT_FALSE(log.messages.empty());
}

TEST_F(MainWindowTest, AMaximizedGraphWindowTakesItsStoredStateAtTheNextResize) {
    // X1 and Y1 are the left and top edges, X2 and Y2 the width and height rather than a far
    // corner. The first window is stored with state 0 and the second with state 1, which the
    // resize turns into normal and minimized.
    start(
        "[POSITIONS]\nMDIWidth=10500\nMDIHeight=8100\n"
        "W1State=0\nW1X1=150\nW1X2=4500\nW1Y1=0\nW1Y2=3000\nW2State=1\nW2X1=4800\nW2X2=3000\nW2Y1=1500\nW2Y2=2400\n");
    QMdiSubWindow* a = frameOf(w->graphWindow());
    QMdiSubWindow* b = frameOf(w->addGraphWindow());
    a->showMaximized();
    b->showMaximized();
    // The width has to change, since a resize to the same size would send no resize event and the
    // stored states would not be applied.
    w->resize(w->width() + 10, w->height());
    EXPECT_FALSE(a->isMaximized());
    EXPECT_TRUE(b->isMinimized());
}

TEST_F(MainWindowTest, WithoutStoredPlacementsTheGraphWindowsStandSideBySide) {
    start();
    QMdiSubWindow* a = frameOf(w->graphWindow());
    QMdiSubWindow* b = frameOf(w->addGraphWindow());
    const QSize area = w->documentArea()->viewport()->size();
    // Both halves use whole-number division, so with an odd width the last pixel column stays
    // free: 1001 pixels give two windows 500 wide, at 0 and 500.
    EXPECT_EQ(a->geometry(), QRect(0, 0, area.width() / 2, area.height()));
    EXPECT_EQ(b->geometry(), QRect(area.width() / 2, 0, area.width() / 2, area.height()));
    EXPECT_EQ(w->valWindow()->pos(), QPoint(0, twips::toPxY(360)));
}

TEST_F(MainWindowTest, StoredPlacementsComeBackAtEveryResize) {
    start(
        "[POSITIONS]\nMDILeft=300\nMDITop=450\nMDIWidth=10500\nMDIHeight=8100\n"
        "W1X1=150\nW1X2=4500\nW1Y1=0\nW1Y2=3000\nW2X1=4800\nW2X2=3000\nW2Y1=1500\nW2Y2=2400\n"
        "frmValLeft=1500\nfrmValTop=3000\n");
    // Compared with the frame geometry, so the stored size includes the title bar and borders.
    EXPECT_EQ(w->frameGeometry(), pxRect(300, 450, 10500, 8100));
    QMdiSubWindow* a = frameOf(w->graphWindow());
    QMdiSubWindow* b = frameOf(w->addGraphWindow());
    EXPECT_EQ(a->geometry(), pxRect(150, 0, 4500, 3000));
    EXPECT_EQ(b->geometry(), pxRect(4800, 1500, 3000, 2400));
    EXPECT_EQ(w->valWindow()->pos(), QPoint(twips::toPxX(1500), twips::toPxY(3000)));
    // The user moves one; the next resize of the main window puts it back.
    a->move(200, 100);
    // The main window grows by 10 pixels, yet the graph window returns to its stored rectangle,
    // because the placement does not scale with the document area.
    w->resize(w->width() + 10, w->height());
    EXPECT_EQ(a->geometry(), pxRect(150, 0, 4500, 3000));
}

TEST_F(MainWindowTest, PlacementsOffTheScreenOrTooSmallAreClamped) {
    start(
        "[POSITIONS]\nMDILeft=90000\nMDITop=-30000\nMDIWidth=10500\nMDIHeight=8100\n"
        "W1X1=60000\nW1X2=4500\nW1Y1=60000\nW1Y2=3000\nW2X1=30\nW2X2=15\nW2Y1=30\nW2Y2=15\n"
        "frmValLeft=99000\nfrmValTop=99000\n");
    // Read after start(), from the screen the window is actually on, so the checks hold whatever
    // its size.
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y();
    // The main window is only moved: its stored size is usable and survives the clamping.
    EXPECT_EQ(w->frameGeometry().size(), pxRect(0, 0, 10500, 8100).size());
    const QRect area = w->documentArea()->viewport()->rect();
    QMdiSubWindow* a = frameOf(w->graphWindow());
    QMdiSubWindow* b = frameOf(w->addGraphWindow());
    EXPECT_TRUE(area.contains(a->geometry()));
    // Only the size is compared exactly, as the final position depends on how large the document
    // area turned out to be.
    EXPECT_EQ(a->size(), pxRect(0, 0, 4500, 3000).size());
    // 15 x 15 twips is below the graph minimum, so the window grows to 3000 x 2250 while its
    // corner stays at 30, 30.
    EXPECT_EQ(b->geometry(), pxRect(30, 30, 3000, 2250));
    EXPECT_TRUE(screen.contains(w->valWindow()->frameGeometry()));
    // The settings keep what the file had.
    EXPECT_EQ(st.MDILeft, 90000);
    EXPECT_EQ(st.W2X2, 15);
}

TEST_F(MainWindowTest, TheValueWindowFollowsTheMainWindowsState) {
    start();
    // The value window is a separate top-level window, so it has to be minimized and restored
    // along with the main one. It must also still be on top afterwards.
    w->showMinimized();
    EXPECT_TRUE(w->valWindow()->isMinimized());
    w->showNormal();
    EXPECT_FALSE(w->valWindow()->isMinimized());
    EXPECT_TRUE(w->valWindow()->isVisible());
    EXPECT_TRUE(w->valWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(MainWindowTest, LoadPreSetRestoresTheFactoryLayout) {
    // The limits and scale indexes stored here differ from the preset's, so the checks below
    // cannot pass on values that were merely loaded.
    start(
        "[POSITIONS]\nMDILeft=300\nMDITop=450\nMDIWidth=10500\nMDIHeight=8100\n"
        "[LIMIT]\nLimit1=20\nLimit2=30\n[SCALES]\nInitScaleYIndex=1\nInitScaleXIndex=2\n");
    w->action(QStringLiteral("mnuReadConf"))->trigger();
    EXPECT_EQ(w->frameGeometry(), pxRect(50, 50, 10000, 8000));
    EXPECT_EQ(st.Limit1, 50);
    EXPECT_EQ(st.Limit2, 80);
    for (frmOscil* g : {w->graphWindow(), w->addGraphWindow()}) {
        // The limits must reach the drawn lines and not just the shared state. They are doubles,
        // hence the tolerance.
        EXPECT_NEAR(g->engine().lnY1().y1(), 50, 1e-6);
        EXPECT_NEAR(g->engine().lnY2().y1(), 80, 1e-6);
        EXPECT_EQ(g->cmbScaleY()->currentIndex(), 4);
    }
    EXPECT_EQ(w->graphWindow()->cmbScaleX()->currentIndex(), 7);
    EXPECT_EQ(w->addGraphWindow()->cmbScaleX()->currentIndex(), 5);
    QMdiSubWindow* a = frameOf(w->graphWindow());
    QMdiSubWindow* b = frameOf(w->addGraphWindow());
    EXPECT_EQ(a->y(), b->y());
    EXPECT_EQ(a->height(), b->height());
    // The preset moves the value window before it tiles the graph windows. For this position to
    // match the final one, the second graph window must already stand at the same left and top
    // edge when the offsets of 40 and 280 twips are added.
    EXPECT_EQ(w->valWindow()->pos(),
              QPoint(twips::toPxX(twips::fromPxX(b->x()) + 40), twips::toPxY(twips::fromPxY(a->y()) + 280)));
    EXPECT_TRUE(w->valWindow()->isVisible());
}

}  // namespace
