// The main window as a user sees it: menus, toolbar, Commands panel, status
// bar, read from the running window.
#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

#include "support/FullDisk.h"
#include "ui/MainWindowFixture.h"
#include "ui/StatusPanels.h"

namespace {

// "menu/item caption [disabled] [hidden] [checkable] [shortcut]" for every
// entry, submenus indented by their path.
void describeMenu(const QString& path, const QMenu* menu, QStringList& out) {
    // Walks the menu depth first: an entry's line comes before those of its submenu, and the path
    // grows by one caption per level, as in "W&indow/&Arrange" and then
    // "W&indow/&Arrange/&Horizontal". Captions keep their ampersands, so a changed access key
    // shows up as well.
    for (const QAction* a : menu->actions()) {
        // Separators are left out, so the expected list says nothing about where they stand.
        if (a->isSeparator()) continue;
        QString line = path + QLatin1Char('/') + a->text();
        if (!a->isEnabled()) line += QStringLiteral(" [disabled]");
        if (!a->isVisible()) line += QStringLiteral(" [hidden]");
        // Only checkable entries get a state, so an entry that becomes checkable by mistake
        // changes its line.
        if (a->isCheckable()) line += a->isChecked() ? QStringLiteral(" [checked]") : QStringLiteral(" [unchecked]");
        if (!a->shortcut().isEmpty()) line += QStringLiteral(" [") + a->shortcut().toString() + QLatin1Char(']');
        out << line;
        if (a->menu()) describeMenu(path + QLatin1Char('/') + a->text(), a->menu(), out);
    }
}

TEST_F(MainWindowTest, TheMenuBarAsDesigned) {
    start();
    QStringList seen;
    for (const QAction* m : w->menuBar()->actions()) {
        seen << m->text();
        // The bar's own entries are written as bare captions, without state marks. Each must have
        // a menu, since describeMenu uses the pointer unchecked.
        describeMenu(m->text(), m->menu(), seen);
    }
    const QStringList expected{
        "&File",
        "&File/&Run Saving",
        "&File/&End Saving [disabled] [hidden]",
        "&File/Load &PreSet",
        "&File/&Save Config",
        "&File/E&xit",
        "&Mode",
        "&Mode/&Find",  // opens the device finder until the first Run
        "&Mode/&Run",
        "&Mode/&Stop [disabled]",
        "&View",
        "&View/&Digital [disabled]",
        "&View/&Table [disabled]",
        "&View/Dia&gram [disabled]",
        "&View/&Graph [disabled]",
        "S&et",
        "S&et/&Com Port",
        "S&et/&Path",
        "S&et/&Alarm",
        "S&et/&Network",
        "W&indow",
        "W&indow/&Arrange [disabled]",
        "W&indow/&Arrange/&Horizontal [disabled]",
        "W&indow/&Arrange/&Vertical [disabled]",
        "W&indow/&Arrange/&Cascade [disabled]",
        "W&indow/Window O&n Top [disabled]",
        "W&indow/Window O&ff Top [disabled]",
        "Help",
        "Help/Contents [disabled]",
        "Help/About Nivaro",
        "SV",
        "SV/Sh&ow Value [unchecked]",
        "Z&cor",
        "Z&cor/&2ppmNow [F5]",
    };
    // One comparison of the whole lists covers order, missing entries and extra ones.
    EXPECT_EQ(seen, expected);
    // Captions alone don't prove that an entry can be reached by name, which is how other tests
    // trigger it.
    for (const char* name : {"mnuRunSaving", "mnuEndSaving", "mnuReadConf", "mnuSaveConf", "mnuExit", "mnuRun",
                             "mnuSetCom", "mnuSetPath", "mnuAlarm", "mnuAbout", "mnuShowVal", "mnu2ppmNow"})
        EXPECT_NE(w->action(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(MainWindowTest, TheToolbarAsDesigned) {
    start();
    // "key caption | tip" for a button, the name for a spacer or box, in order.
    QStringList seen;
    // The layout gives the items in their order on the bar, which a search by type would not
    // promise.
    QLayout* rows = w->toolbar().Tbr1->layout();
    ASSERT_NE(rows, nullptr);
    for (int i = 0; i < rows->count(); ++i) {
        QWidget* item = rows->itemAt(i)->widget();
        ASSERT_NE(item, nullptr);
        // Three kinds of item occur: a button, described through its action; a container with a
        // layout, whose parts are listed by name; and a plain widget, such as a spacer.
        if (auto* b = qobject_cast<QToolButton*>(item)) {
            const QAction* a = b->defaultAction();
            ASSERT_NE(a, nullptr);
            QString line = a->objectName() + QLatin1Char(' ') + a->text();
            // An action without a tip of its own returns its caption without the ampersand, and
            // iconText() falls back in the same way. Equal texts therefore mean that no tip was
            // set: "&Write" gives "Write" for both and gets no tip in its line, while "Find
            // Devices" differs from "Find" and is listed.
            if (a->toolTip() != a->iconText()) line += QStringLiteral(" | ") + a->toolTip();
            if (!a->isEnabled()) line += QStringLiteral(" [disabled]");
            if (a->isCheckable()) line += a->isChecked() ? QStringLiteral(" [pressed]") : QStringLiteral(" [released]");
            // The button has to follow its action; otherwise the state listed here would not be
            // the one on the screen.
            EXPECT_EQ(b->isChecked(), a->isChecked());
            seen << line;
        } else if (item->layout()) {
            // A label with its box.
            for (int j = 0; j < item->layout()->count(); ++j) seen << item->layout()->itemAt(j)->widget()->objectName();
        } else {
            // A widget without an object name still gets a line, which then starts with the bar,
            // as the entry after Stop does.
            seen << item->objectName() +
                        (item->toolTip().isEmpty() ? QString() : QStringLiteral(" | ") + item->toolTip());
        }
    }
    // Every item is on the screen, none cut off at the default size.
    for (QWidget* item : w->toolbar().Tbr1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(w->toolbar().Tbr1->rect().contains(item->geometry())) << item->objectName().toStdString();
    const QStringList expected{
        "p1",
        "Text1",
        "cmbType",
        "Find Find | Find Devices",
        "SS",
        "Run &Run | Включить прием данных",
        "Stop &Stop | Остановить прием данных",
        " | Включить запись в файл",
        "Write &Write [released]",
        "Graph Graph [pressed]",
        "Diagram Diagram [released]",
        "Table Table [released]",
        "Digital Digital [released]",
        "p3",
        "Text3",
        "TxtTo",
        "Send Se&nd | Послать команду",
        "Z &Z-COR | Текущее значение принять за Z-pos ppm",
        "Z0 ZR&q=? | Запрсить Z установки газоанализатора",
        "ZT Z=>2 | Сдвинуть 0 значение в 2",
        "Set Se&t",
        "p",
        "Text2(1)",
        "lblToZ",
        "Text2(0)",
        "txtZ",
        "Text2(2)",
        "shpErr",
        "Exit E&xit",
    };
    EXPECT_EQ(seen, expected);

    // The boxes' design values.
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("Text1"))->text(), QStringLiteral("Type of Device:"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("Text3"))->text(), QStringLiteral("Send Comand:"));
    EXPECT_EQ(w->TxtTo()->text(), QStringLiteral("CDAT?"));
    // The fixture's settings file holds no value for these boxes, so what they show is what a
    // start without such settings gives.
    EXPECT_EQ(w->lblToZ()->text(), QStringLiteral("?"));
    EXPECT_EQ(w->txtZ()->text(), QStringLiteral("0"));
    EXPECT_EQ(w->txtZ()->palette().color(QPalette::Base), QColor(192, 255, 192));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("Text2(2)"))->text(), QStringLiteral("ppmx10"));
}

TEST_F(MainWindowTest, AButtonWithoutAToolTipShowsNone) {
    start();
    struct Case {
        const char* key;
        const char* shown;  // nullptr: no tip at all
    };
    // Write and Exit stand for buttons whose action has only the fallback tip made from its
    // caption. Reading toolTip() would not settle whether that tip appears, so a real tool tip
    // event is sent.
    for (const Case c : {Case{"Run", "Включить прием данных"}, Case{"Write", nullptr}, Case{"Exit", nullptr},
                         Case{"Find", "Find Devices"}}) {
        auto* b = w->findChild<QToolButton*>(QStringLiteral("Tbr1_") + QLatin1String(c.key));
        ASSERT_NE(b, nullptr) << c.key;
        // A widget takes the tool tip request only when it shows a tip.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), b->mapToGlobal(QPoint(2, 2)));
        // Accepted beforehand, so that a refusal is visible: a widget with no tip calls ignore()
        // on the event, and one that shows a tip leaves it accepted.
        help.setAccepted(true);
        QCoreApplication::sendEvent(b, &help);
        EXPECT_EQ(help.isAccepted(), c.shown != nullptr) << c.key;
        if (c.shown) {
            EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.shown));
        }
    }
    // A tip is a window of its own and would otherwise stay up after the test.
    QToolTip::hideText();
}

TEST_F(MainWindowTest, TheCommandsPanelAndTheStatusBar) {
    start();
    auto* frame = w->findChild<QGroupBox*>(QStringLiteral("Frame1"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), QStringLiteral("Commands"));
    EXPECT_TRUE(w->findChild<QFrame*>(QStringLiteral("pct"))->isVisible());
    struct Button {
        const char* caption;
        const char* tip;
        bool enabled;
    };
    // The position in this table is the number in the button's object name, and the loop below
    // runs over exactly these eight rows, so a new button needs both changed.
    const Button buttons[] = {
        {"Ser. Number", "Get Serial Number from Gas Analyzer.", true},
        {"ZERO", "Set ZERO results", true},
        {"INITIAL", "Initialization of Gas Analyzer", true},
        {"CALIBR", "Calibration of Gas analyzer", true},
        {"CUST", "Get User ID from memory of Gas Analyzer", true},
        {"SET CUST", "Write User ID to memory of Gas Analyzer", true},
        {"DATA?", "Read Data from Gas Analyzer Once", false},
        {"CDAT?", "Continuous reading data from Gas Analyzer", false},
    };
    for (int i = 0; i < 8; ++i) {
        auto* b = w->findChild<QPushButton*>(QStringLiteral("cmdCommands(%1)").arg(i));
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->text(), QString::fromLatin1(buttons[i].caption));
        EXPECT_EQ(b->toolTip(), QString::fromLatin1(buttons[i].tip));
        EXPECT_EQ(b->isEnabled(), buttons[i].enabled) << i;
    }
    // The result is the button's index in the table above, found by caption. Case counts, so
    // "cdat?" gives -1 just as an unknown caption does.
    EXPECT_EQ(w->FindCDATIndex(QStringLiteral("CDAT?")), 7);
    EXPECT_EQ(w->FindCDATIndex(QStringLiteral("ZERO")), 1);
    EXPECT_EQ(w->FindCDATIndex(QStringLiteral("cdat?")), -1);
    EXPECT_EQ(w->FindCDATIndex(QStringLiteral("Nothing")), -1);

    StatusPanels& sp = w->statusPanels();
    EXPECT_EQ(sp.panel(0)->text(), QString());
    // Time and date are only parsed, not compared with the clock, so the test can't fail when a
    // minute or a day turns over while it runs.
    EXPECT_TRUE(QTime::fromString(sp.panel(1)->text(), QStringLiteral("hh:mm")).isValid());
    EXPECT_TRUE(QDate::fromString(sp.panel(2)->text(), QStringLiteral("dd.MM.yyyy")).isValid());
    EXPECT_EQ(sp.panel(3)->text(), QStringLiteral("0"));
    EXPECT_EQ(sp.panel(4)->text(), QStringLiteral("0"));
    // The message line is by far the widest.
    for (int i = 1; i < 5; ++i) EXPECT_GT(sp.panel(0)->width(), 3 * sp.panel(i)->width()) << i;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Orvex CH4 - Monitoring"));
    // The shared state holds the same caption as the window, so both have to change together.
    EXPECT_EQ(st.BaseCaption, QStringLiteral("Orvex CH4 - Monitoring"));
}

TEST_F(MainWindowTest, Zto2AndTheSpacersChangeNothing) {
    start();
    // Three traces are checked for these two keys: the status text, the bytes on the line and the
    // message boxes.
    const QString before = w->statusText();
    w->Tbr1_ButtonClick(QStringLiteral("ZT"));
    w->Tbr1_ButtonClick(QStringLiteral("p1"));
    EXPECT_EQ(w->statusText(), before);
    EXPECT_TRUE(pty.readAvailable().isEmpty());
    EXPECT_TRUE(log.messages.empty());
}

// A paste can carry line breaks and control bytes; one press must never put
// more than the one command and its CR on the line.
TEST_F(MainWindowTest, SendPutsOneCommandOnTheLine) {
    start();
    QAction* send = w->toolbar().button(QStringLiteral("Send"));
    ASSERT_NE(send, nullptr);
    struct Case {
        const char* name;
        QString text;
        const char* refusal;  // part of the message, or nullptr when it goes out
    };
    const Case cases[] = {
        {"a plain command", QStringLiteral("CDAT?"), nullptr},
        {"an empty box sends CR alone", QString(), nullptr},
        {"Latin-1 goes out byte for byte", QStringLiteral("CUST \u00e9"), nullptr},
        {"CR inside", QStringLiteral("ZERO\rCUST HACKED"), "line break"},
        {"LF inside", QStringLiteral("CUST HACKED\nINIT"), "line break"},
        {"CR and LF", QStringLiteral("ZERO\rCUST HACKED\nINIT"), "line break"},
        {"another control byte", QStringLiteral("ZE\x01RO"), "control character (code 1) at position 3"},
        {"DEL", QStringLiteral("ZERO\x7f"), "control character (code 127)"},
        {"outside Latin-1", QStringLiteral("CUST \u20ac"), "only Latin-1"},
    };
    for (const Case& c : cases) {
        // The cases share one window and one log, so the log is emptied to count only this case's
        // boxes.
        log.messages.clear();
        w->TxtTo()->setText(c.text);
        send->trigger();
        if (c.refusal) {
            // Has to be an assertion that stops the test, because the lines below read
            // messages[0].
            ASSERT_EQ(log.messages.size(), 1u) << c.name;
            EXPECT_TRUE(log.messages[0].text.contains(QLatin1String(c.refusal)))
                << c.name << " " << log.messages[0].text.toStdString();
            EXPECT_TRUE(log.messages[0].text.contains(QLatin1String("CR that ends it is added")) ||
                        !QByteArray(c.refusal).contains("line break"))
                << c.name;
            // A refusal must not clear or shorten the text. This also shows that the box itself
            // kept the control characters, so it was the send that refused them.
            EXPECT_EQ(w->TxtTo()->text(), c.text) << c.name;  // left for the user to mend
            // Nothing went out: the next command is the first thing on the line.
            w->TxtTo()->setText(QStringLiteral("CDAT?"));
            // Any part of the refused text that had slipped out would come first in these six
            // bytes, five characters and the CR, and spoil the comparison.
            send->trigger();
            EXPECT_EQ(pty.read(6), QByteArray("CDAT?\r")) << c.name;
        } else {
            EXPECT_TRUE(log.messages.empty()) << c.name;
            const QByteArray want = c.text.toLatin1() + '\r';
            EXPECT_EQ(pty.read(int(want.size())), want) << c.name;
        }
        // Catches anything sent after the expected command, such as a second CR.
        EXPECT_TRUE(pty.readAvailable().isEmpty()) << c.name;
    }
}

// Save Config on a disk that refuses the new file: the old one stays, byte
// for byte, and one box gives the reason.
TEST_F(MainWindowTest, SaveConfigThatCannotBeWrittenKeepsTheFileAndSaysWhy) {
    start();
    // Read after the start, so that it holds what the save would replace.
    const QByteArray before = testutil::readBytes(st.IniFile);
    {
        // Half the present size leaves too little room for a complete file. The limit lasts only
        // for this block, so the reading and the second save below run without it.
        const testutil::FileSizeLimit limit(before.size() / 2);
        w->findChild<QAction*>(QStringLiteral("mnuSaveConf"))->trigger();
    }
    EXPECT_EQ(testutil::readBytes(st.IniFile), before);
    // The whole list is compared, so a second box would fail as well. The reason after the colon
    // is the system's own text for the error.
    EXPECT_EQ(log.texts(), QStringList{QStringLiteral("Save Config failed: File too large")});
    // With room again it goes through.
    log.messages.clear();
    w->findChild<QAction*>(QStringLiteral("mnuSaveConf"))->trigger();
    EXPECT_TRUE(log.messages.empty());
    // The fixture never writes this key, so finding it shows that the second save really replaced
    // the file.
    EXPECT_TRUE(testutil::readBytes(st.IniFile).contains("MDIWidth="));
}

}  // namespace
