// The program as a desktop citizen: its own icon on every window, and fixed
// background colours that stay readable in a dark desktop theme.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPalette>

#include "MainWindowFixture.h"
#include "platform/Profile.h"
#include "platform/Twips.h"
#include "ui/ProgramIcon.h"
#include "views/frmVal.h"

namespace {

// Copies of a QIcon share one cacheKey, so equal keys prove that a window carries this very icon
// and not one that merely looks alike.
TEST_F(MainWindowTest, EveryWindowShowsTheProgramsIcon) {
    start();
    const QIcon icon = programIcon();
    ASSERT_FALSE(icon.isNull());
    ASSERT_FALSE(icon.pixmap(32, 32).isNull());  // the built-in images load
    // Both clicks come before the walk, so whatever they bring up is checked too.
    w->mnuDigital_Click();
    w->mnuTable_Click();
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // topLevelWidgets() also returns hidden widgets, such as menus not popped up; they are
        // neither checked nor counted.
        if (!top->isVisible()) continue;
        ++windows;
        EXPECT_EQ(top->windowIcon().cacheKey(), icon.cacheKey()) << top->objectName().toStdString();
    }
    EXPECT_GE(windows, 2);  // the main window and the value window
    // Windows inside the document area are its children, not top-level widgets, so the first loop
    // can't reach them.
    auto* area = w->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    ASSERT_GE(area->subWindowList().size(), 3);
    for (QMdiSubWindow* sub : area->subWindowList())
        EXPECT_EQ(sub->windowIcon().cacheKey(), icon.cacheKey()) << sub->windowTitle().toStdString();
}

TEST_F(MainWindowTest, TheZPositionBoxStaysReadableInADarkTheme) {
    // The application palette is shared by the whole process, so it is put back at the end for the
    // tests that follow. The dark one is set before start() so that the window is built under it.
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    start();
    auto* z = w->findChild<QLineEdit*>(QStringLiteral("txtZ"));
    ASSERT_NE(z, nullptr);
    const QColor back = z->palette().color(QPalette::Base);
    const QColor text = z->palette().color(QPalette::Text);
    // This green has a lightness of about (255 + 192) / 2 = 223, so the text must stay below about
    // 95. The dark theme's own text, at 230, would fail.
    EXPECT_EQ(back, QColor(192, 255, 192));
    // Dark text on the light green, far apart in lightness.
    EXPECT_GT(back.lightness() - text.lightness(), 128) << text.name().toStdString();
    QApplication::setPalette(saved);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, TheValueWindowsSizeIsKeptWithItsPlace) {
    start("[POSITIONS]\nfrmValLeft=1500\nfrmValTop=3000\nfrmValWidth=6000\nfrmValHeight=2400\n");
    frmVal* val = w->valWindow();
    EXPECT_EQ(val->size(), QSize(twips::toPxX(6000), twips::toPxY(2400)));
    EXPECT_GT(val->label()->font().pointSize(), frmVal::kPoints);
    // The size must differ from the loaded one, or values left over from the old file would pass.
    // Unequal steps also tell width from height.
    val->resize(val->width() + 30, val->height() + 15);
    w->mnuSaveConf_Click();
    const QString ini = st.IniFile;
    EXPECT_EQ(profile::ReadIniValue(ini, QStringLiteral("POSITIONS"), QStringLiteral("frmValWidth")),
              QString::number(qRound(twips::fromPxX(val->width()))));
    EXPECT_EQ(profile::ReadIniValue(ini, QStringLiteral("POSITIONS"), QStringLiteral("frmValHeight")),
              QString::number(qRound(twips::fromPxY(val->height()))));
}

TEST_F(MainWindowTest, AtAFirstStartTheValueWindowCoversNeitherMenuBarNorToolbar) {
    ASSERT_TRUE(dir.isValid());
    // start() is not used here because it writes a settings file. The folder "none" is never made,
    // so this path can't exist.
    st.IniFile = dir.filePath(QStringLiteral("none/Meridax.ini"));  // no settings file
    w = testutil::startMainWindow(st);
    frmVal* val = w->valWindow();
    ASSERT_TRUE(val->isVisible());
    EXPECT_EQ(val->size(), val->baseSize());  // the size of today's first start
    const QRect shown = val->frameGeometry();
    // frameGeometry() of a top-level window is in screen coordinates and includes its title bar,
    // so the bars are mapped to the screen before comparing.
    auto global = [](const QWidget* x) { return QRect(x->mapToGlobal(QPoint(0, 0)), x->size()); };
    QWidget* toolbar = w->findChild<QWidget*>(QStringLiteral("Tbr1"));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_FALSE(shown.intersects(global(w->menuBar()))) << shown.x() << "," << shown.y();
    EXPECT_FALSE(shown.intersects(global(toolbar))) << shown.x() << "," << shown.y();
}

}  // namespace
