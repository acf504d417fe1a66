// The dialogs and the two views as the main window's menus and toolbar open them.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>

#include "DialogFixture.h"
#include "core/Startup.h"
#include "graph/frmOscil.h"
#include "platform/CommControl.h"
#include "platform/Twips.h"
#include "support/MainWindowStart.h"
#include "ui/MDIFrm.h"
#include "ui/TopMaxScrollBar.h"
#include "ui/frmAbout.h"
#include "ui/frmAlarm.h"
#include "ui/frmCOM.h"
#include "ui/frmPathA.h"
#include "views/frmChart.h"
#include "views/frmFData.h"

// Runs the main window on DialogTest's settings file and shared state. As a member of the derived
// class, w is destroyed before st, tmp and log in the base.
class MainWindowDialogs : public DialogTest {
protected:
    // load() replaces the whole shared state, so it has to come before the window is started on
    // it. With nullptr there is no settings file.
    void start(const char* ini) {
        load(ini);
        w = testutil::startMainWindow(st);
    }
    // The window exits while the test's working folder is still in force; only then does the base
    // class go back to the old one.
    void TearDown() override {
        testutil::exitMainWindow(w);
        DialogTest::TearDown();
    }
    // Menu entries and toolbar buttons are found by the same lookup. A failed assertion leaves
    // only this helper, not the calling test, and a disabled action ignores trigger().
    void trigger(const char* name) {
        QAction* a = w->action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    }
    // Counts visible dialogs only, since a closed one may remain a child of the window until it is
    // deleted.
    template <typename T>
    QList<T*> open() const {
        QList<T*> l;
        for (T* d : w->findChildren<T*>())
            if (d->isVisible()) l << d;
        return l;
    }
    std::unique_ptr<MDIFrm> w;
};

TEST_F(MainWindowDialogs, ThePortDialogOpensOnceFromTheMenuAndTheToolbar) {
    start("[COMPORTS]\nNCOM=3\n[TIMER]\nINTERVAL=12\n");
    trigger("mnuSetCom");
    ASSERT_EQ(open<frmCOM>().size(), 1);
    frmCOM* d = open<frmCOM>().front();
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("lblNCom"))->text(), QStringLiteral("3"));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("lblNTime"))->text(), QStringLiteral("12"));
    // INTERVAL is in seconds and the timer in milliseconds: 12 becomes 12000.
    EXPECT_EQ(w->HTmr().interval(), 12000);
    // The toolbar button is pressed while the dialog is still open; it must lead to the same
    // object and not to a second one.
    trigger("Set");
    EXPECT_EQ(open<frmCOM>().size(), 1);
    EXPECT_EQ(w->portDialog(), d);
    const QByteArray before = file();
    d->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
    // The dialog may go away only after the click has returned, so the test waits for the pointer
    // to clear. The file is compared after that, to catch a write made while closing.
    EXPECT_TRUE(testutil::waitFor([&] { return w->portDialog() == nullptr; }));
    EXPECT_EQ(file(), before);
}

TEST_F(MainWindowDialogs, TheOtherDialogsOpenFromTheirMenus) {
    start("[Path]\nIniPathDat=/srv/gas\n[LIMIT]\nLimit1=60\nLimit2=90\n");
    // DialogTest::TearDown undoes this change of working folder.
    QDir::setCurrent(tmp.path());

    trigger("mnuSetPath");
    ASSERT_EQ(open<frmPathA>().size(), 1);
    frmPathA* p = open<frmPathA>().front();
    // The dialog is modal, yet trigger() has already returned, so opening it must not run a nested
    // event loop; one would block the test here.
    EXPECT_TRUE(p->isModal());
    p->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    EXPECT_TRUE(testutil::waitFor([&] { return open<frmPathA>().isEmpty(); }));

    trigger("mnuAlarm");
    ASSERT_EQ(open<frmAlarm>().size(), 1);
    frmAlarm* a = open<frmAlarm>().front();
    EXPECT_EQ(a->findChild<QLineEdit*>(QStringLiteral("txtAlarm1"))->text(), QStringLiteral("60"));
    a->findChild<QLineEdit*>(QStringLiteral("txtAlarm1"))->setText(QStringLiteral("70"));
    a->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    // The click stores the new limit at once, 60 becoming 70, before the dialog is gone.
    EXPECT_EQ(st.Limit1, 70);
    EXPECT_TRUE(testutil::waitFor([&] { return w->alarmDialog() == nullptr; }));

    trigger("mnuAbout");
    ASSERT_EQ(open<frmAbout>().size(), 1);
    EXPECT_TRUE(open<frmAbout>().front()->isModal());
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(MainWindowDialogs, TheDiagramAndTableButtonsShowAndHideTheirViews) {
    start(nullptr);
    struct Case {
        const char* key;
        // A function and not a pointer, because the view is asked for only after its button was
        // pressed and need not exist earlier.
        std::function<QWidget*()> view;
        bool right;
    };
    const Case cases[] = {
        {"Diagram", [this] { return static_cast<QWidget*>(w->diagramView()); }, true},
        {"Table", [this] { return static_cast<QWidget*>(w->tableView()); }, false},
    };
    for (const Case& c : cases) {
        QAction* button = w->action(QString::fromLatin1(c.key));
        ASSERT_NE(button, nullptr);
        button->trigger();
        QWidget* v = c.view();
        EXPECT_TRUE(v->isVisible()) << c.key;
        EXPECT_TRUE(button->isChecked()) << c.key;
        // In the document area, in its lower quarter.
        EXPECT_EQ(v->parentWidget(), w->documentArea()->viewport());
        EXPECT_GT(v->y(), 0) << c.key;
        // Tells the two sides apart: the diagram starts right of x = 0, the table does not.
        EXPECT_EQ(v->x() > 0, c.right) << c.key;

        // The close box hides it and releases the button; the button shows it again.
        EXPECT_FALSE(v->close());
        // The refused close still hides the view, so the same object v serves the next two
        // presses.
        EXPECT_FALSE(v->isVisible());
        EXPECT_FALSE(button->isChecked()) << c.key;
        button->trigger();
        EXPECT_TRUE(v->isVisible());
        EXPECT_TRUE(button->isChecked());
        button->trigger();
        EXPECT_FALSE(v->isVisible());
        EXPECT_FALSE(button->isChecked());
        // The graph windows were left alone.
        EXPECT_TRUE(w->graphWindow()->isVisible());
    }
}
