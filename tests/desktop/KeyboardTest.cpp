// The keyboard reaches every command: one walk through the main window, its
// document windows, the toolbar's mnemonics, a dialog's scroll bars and
// keys, with which control had the keyboard after each key.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "desktop/OnDesktop.h"
#include "graph/frmOscil.h"
#include "platform/TopMaxScrollBar.h"
#include "service/ServiceController.h"
#include "service/frmCUST.h"
#include "ui/frmCOM.h"

namespace {

class Keyboard : public OnDesktop {
protected:
    // The control with the keyboard: its name and the window it is in.
    static QString focusName() {
        const QWidget* f = QApplication::focusWidget();
        if (!f) return QStringLiteral("(none)");
        QString where;
        for (const QWidget* p = f; p; p = p->parentWidget())
            if (auto* sub = qobject_cast<const QMdiSubWindow*>(p)) where = sub->windowTitle();
        if (where.isEmpty()) where = f->window()->windowTitle();
        return f->objectName() + QStringLiteral(" [") + where + QLatin1Char(']');
    }
    // Presses a chord and notes where the keyboard went.
    QString step(const QString& chord) {
        EXPECT_TRUE(desktop::press(chord)) << chord.toStdString();
        const QString now = focusName();
        walk << chord + QStringLiteral(" -> ") + now;
        return now;
    }
    bool focusIn(const QWidget* region) const {
        const QWidget* f = QApplication::focusWidget();
        return f && region && (f == region || region->isAncestorOf(f));
    }
    QMdiSubWindow* subOf(QWidget* view) const { return qobject_cast<QMdiSubWindow*>(view->parentWidget()); }

    QStringList walk;
};

TEST_F(Keyboard, EveryCommandIsReachedFromTheKeyboard) {
    frmOscil* graph = w->graphWindow();
    frmOscil* add = w->addGraphWindow();
    ASSERT_TRUE(clickInto(graph->chkLog()));
    walk << QStringLiteral("click Log Y -> ") + focusName();

    // Tab leaves the graph window for the rest of the main window.
    bool left = false;
    for (int i = 0; i < 6 && !left; ++i) {
        step(QStringLiteral("Tab"));
        left = !focusIn(subOf(graph));
    }
    EXPECT_TRUE(left) << walk.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QApplication::focusWidget()->window(), w.get());
    step(QStringLiteral("shift+Tab"));
    EXPECT_TRUE(focusIn(subOf(graph))) << walk.join(QLatin1Char('\n')).toStdString();

    // Ctrl+Tab and Ctrl+F6 go from one document window to the next.
    step(QStringLiteral("ctrl+Tab"));
    EXPECT_EQ(w->documentArea()->activeSubWindow(), subOf(add));
    EXPECT_TRUE(focusIn(subOf(add)));
    step(QStringLiteral("ctrl+F6"));
    EXPECT_EQ(w->documentArea()->activeSubWindow(), subOf(graph));
    EXPECT_TRUE(focusIn(subOf(graph)));

    // F6 goes round the toolbar, the Commands panel and the document area.
    step(QStringLiteral("F6"));
    EXPECT_TRUE(focusIn(w->toolbar().Tbr1));
    step(QStringLiteral("F6"));
    EXPECT_TRUE(focusIn(w->commandsPanel().pct));
    step(QStringLiteral("F6"));
    EXPECT_TRUE(focusIn(w->documentArea()));
    step(QStringLiteral("shift+F6"));
    EXPECT_TRUE(focusIn(w->commandsPanel().pct));

    // Tab from there reaches every command of the panel and the toolbar.
    QStringList reached;
    for (int i = 0; i < 60; ++i) {
        const QString now = step(QStringLiteral("Tab"));
        if (reached.contains(now)) break;
        reached << now;
    }
    for (const char* name :
         {"cmdCommands(0)", "cmdCommands(5)", "cmbType", "Tbr1_Find", "Tbr1_Run", "Tbr1_Stop", "Tbr1_Write",
          "Tbr1_Digital", "TxtTo", "Tbr1_Send", "Tbr1_Z", "Tbr1_Z0", "txtZ", "Tbr1_Exit", "chkLog", "cmbScaleY"})
        EXPECT_TRUE(std::any_of(reached.begin(), reached.end(), [&](const QString& r) {
            return r.startsWith(QLatin1String(name) + " [");
        })) << name;

    // The toolbar's mnemonics press their buttons: ZR&q=? asks for the zero
    // position, &Run starts the stream, &Stop ends it.
    const auto sent = [&](const char* command) { return sim->commandsReceived().contains(QByteArray(command)); };
    step(QStringLiteral("alt+q"));
    EXPECT_TRUE(testutil::waitFor([&] { return sent("AMB?"); }, 5000));
    step(QStringLiteral("alt+r"));
    EXPECT_TRUE(testutil::waitFor([&] { return sim->streaming(); }, 5000));
    step(QStringLiteral("alt+s"));
    EXPECT_TRUE(testutil::waitFor([&] { return !sim->streaming(); }, 5000));

    std::cout << "keyboard walk:\n  " << walk.join(QStringLiteral("\n  ")).toStdString() << "\n";
}

TEST_F(Keyboard, DialogScrollBarsAndKeys) {
    // The Settings dialog: its scroll bars take the keyboard and the arrows;
    // Escape closes it.
    w->mnuSetCom_Click();
    frmCOM* dlg = w->portDialog();
    ASSERT_NE(dlg, nullptr);
    const QString dlgWindow = desktop::waitForWindow(dlg->windowTitle(), 0, 10000);
    ASSERT_FALSE(dlgWindow.isEmpty());
    ASSERT_TRUE(desktop::activate(dlgWindow));
    for (const char* name : {"scrCom"}) {
        auto* bar = dlg->findChild<TopMaxScrollBar*>(QLatin1String(name));
        ASSERT_NE(bar, nullptr) << name;
        SCOPED_TRACE(name);
        bool reached = false;
        for (int i = 0; i < 30 && !reached; ++i) {
            reached = step(QStringLiteral("Tab")).startsWith(bar->objectName() + QLatin1Char(' '));
        }
        ASSERT_TRUE(reached) << walk.join(QLatin1Char('\n')).toStdString();
        const int before = bar->number();
        desktop::press(before < bar->maximumNumber() ? QStringLiteral("Up") : QStringLiteral("Down"));
        EXPECT_EQ(bar->number(), before < bar->maximumNumber() ? before + 1 : before - 1);
        desktop::press(before < bar->maximumNumber() ? QStringLiteral("Down") : QStringLiteral("Up"));
        EXPECT_EQ(bar->number(), before);
    }
    desktop::press(QStringLiteral("Escape"));
    EXPECT_TRUE(testutil::waitFor([&] { return !dlg->isVisible(); }));

    // The finder's component bar too.
    frmFind& f = finder();
    ASSERT_TRUE(desktop::activate(QString::number(f.winId())));
    bool reached = false;
    for (int i = 0; i < 30 && !reached; ++i) {
        reached = step(QStringLiteral("Tab")).startsWith(QStringLiteral("scrNC "));
    }
    EXPECT_TRUE(reached) << walk.join(QLatin1Char('\n')).toStdString();

    f.hide();  // it stays on top

    // Return in the customer-ID dialog presses Set.
    frmCUST* cust = w->service().custForm();
    int sets = 0;
    auto* set = cust->findChild<QPushButton*>(QStringLiteral("cmdSet"));
    ASSERT_NE(set, nullptr);
    QObject::connect(set, &QPushButton::clicked, [&] { ++sets; });
    cust->show();
    ASSERT_TRUE(clickInto(cust->findChild<QLineEdit*>(QStringLiteral("txtCUSTN"))));
    desktop::typeText(QStringLiteral("ABC"));
    desktop::press(QStringLiteral("Return"));
    EXPECT_TRUE(testutil::waitFor([&] { return sets == 1; }));
    desktop::press(QStringLiteral("Escape"));
    EXPECT_TRUE(testutil::waitFor([&] { return !cust->isVisible(); }));
}

}  // namespace
