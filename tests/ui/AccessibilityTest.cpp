// Every control is found by what the user reads, and a control that shows a
// changing value is heard with its value, through Qt's accessibility
// interfaces (what a screen reader talks to).
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "acquisition/Acquisition.h"
#include "graph/frmOscil.h"
#include "service/frmFind.h"
#include "ui/Accessibility.h"
#include "ui/MainWindowFixture.h"
#include "ui/StatusPanels.h"
#include "ui/frmComment.h"
#include "views/frmData.h"
#include "views/frmVal.h"

namespace {

QAccessibleInterface* of(QObject* o) { return QAccessible::queryAccessibleInterface(o); }
QString nameOf(QObject* o) { return of(o)->text(QAccessible::Name); }
QString descriptionOf(QObject* o) { return of(o)->text(QAccessible::Description); }

// Roles a user reaches or reads; each must have a name.
bool isControl(QAccessible::Role r) {
    switch (r) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::List:
    case QAccessible::Table: return true;
    default: return false;
    }
}

// Every visible control below `root` without a name, as "role objectName".
void unnamed(QAccessibleInterface* root, QStringList& out, int depth = 0) {
    if (!root || depth > 30) return;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* c = root->child(i);
        if (!c || c->state().invisible) continue;
        if (isControl(c->role()) && c->text(QAccessible::Name).trimmed().isEmpty())
            out << QStringLiteral("%1 %2").arg(int(c->role())).arg(c->object() ? c->object()->objectName() : QString());
        unnamed(c, out, depth + 1);
    }
}

// Finds a visible interface by role and name below `root`.
QAccessibleInterface* find(QAccessibleInterface* root, QAccessible::Role role, const QString& name, int depth = 0) {
    if (!root || depth > 30) return nullptr;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* c = root->child(i);
        if (!c) continue;
        if (c->role() == role && c->text(QAccessible::Name) == name) return c;
        if (QAccessibleInterface* f = find(c, role, name, depth + 1)) return f;
    }
    return nullptr;
}

// A tool button is a push button, or a check box while it is checkable.
bool findButton(QAccessibleInterface* root, const QString& caption) {
    return find(root, QAccessible::PushButton, caption) || find(root, QAccessible::CheckBox, caption) ||
           find(root, QAccessible::Button, caption);
}

// A screen reader speaks an object of the notification role when it is
// shown (Qt tells the desktop's bus "showing" for it): what the announcer
// said each time it appeared. (The offscreen platform has no accessibility
// bridge to listen to; the desktop tier hears the bus itself.)
class ShowLog : public QObject {
public:
    QStringList said;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            QAccessibleInterface* i = QAccessible::queryAccessibleInterface(o);
            if (i && i->role() == QAccessible::Notification) said << i->text(QAccessible::Name);
        }
        return false;
    }
};

class Announcements : public MainWindowTest {
protected:
    void start() {
        MainWindowTest::start();
        ASSERT_NE(w->announcer(), nullptr);
        w->announcer()->installEventFilter(&log_);
    }
    QStringList notifications() const { return log_.said; }
    bool waitForNotification(const QString& part) {
        return testutil::waitFor([&] {
            for (const QString& n : notifications())
                if (n.contains(part)) return true;
            return false;
        });
    }
    // A reading frame of the device type chosen: five digits, then the
    // other line end, then the type's marker.
    void reading(int v) {
        const char marker = char(st.FrameMarker);
        w->acquisition().receive(QByteArray::number(v).rightJustified(5, '0') + (marker == '\n' ? '\r' : '\n') +
                                 marker);
    }
    void focusMainWindow() {
        w->activateWindow();
        QApplication::setActiveWindow(w.get());
        w->TxtTo()->setFocus();
        ASSERT_TRUE(testutil::waitFor([&] { return QApplication::focusWidget() == w->TxtTo(); }));
    }

    ShowLog log_;
};

TEST_F(Announcements, TheAlarmIsSpokenAtEachLevel) {
    start();
    focusMainWindow();
    reading(60);  // thresholds 50 and 80
    ASSERT_TRUE(waitForNotification(QStringLiteral("1-й порог превышен"))) << notifications().join('|').toStdString();
    reading(90);
    ASSERT_TRUE(waitForNotification(QStringLiteral("2-й порог превышен"))) << notifications().join('|').toStdString();
    // Each level once, the second not repeating the first.
    const QStringList said = notifications();
    ASSERT_EQ(said.size(), 2);
    EXPECT_FALSE(said[1].contains(QStringLiteral("1-й")));
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("Alarm ")));
    // It takes no focus of its own (that it leaves the user's focus where
    // it was is seen on a real desktop: offscreen, every shown window is
    // activated).
    EXPECT_EQ(w->announcer()->focusPolicy(), Qt::NoFocus);
    // The comment dialog is named by the alarm it is about.
    EXPECT_EQ(nameOf(w->commentDialog()),
              QStringLiteral("Alarm ") + w->commentDialog()->lblTxt().section(QStringLiteral("\r\n"), 0, 0));
}

TEST_F(Announcements, TheReadingKeySaysTheReadingAndTheAlarmState) {
    start();
    focusMainWindow();
    QTest::keyClick(w->TxtTo(), a11y::kSayReadingKey);
    ASSERT_TRUE(waitForNotification(QStringLiteral("no reading yet")));
    for (auto [v, words] : std::initializer_list<std::pair<int, const char*>>{
             {65, "6.5 ppm, above threshold 1"}, {123, "12.3 ppm, above threshold 2"}, {30, "3.0 ppm, normal"}}) {
        reading(v);
        focusMainWindow();  // the alarm's dialog came up (offscreen, it takes the focus)
        QTest::keyClick(w->TxtTo(), a11y::kSayReadingKey);
        const QString expected = QLocale().toString(0.5, 'f', 1).mid(1, 1) == QLatin1String(",")
                                     ? QString::fromLatin1(words).replace(QLatin1Char('.'), QLatin1Char(','))
                                     : QString::fromLatin1(words);
        EXPECT_TRUE(waitForNotification(expected)) << words << " / " << notifications().join('|').toStdString();
    }
}

TEST_F(Announcements, TheValueWindowSaysItsStateInWords) {
    start();
    frmVal* v = w->valWindow();
    EXPECT_EQ(descriptionOf(v), QStringLiteral("no reading yet"));
    for (auto [value, words] : std::initializer_list<std::pair<int, const char*>>{{20, "normal"},
                                                                                  {55, "above threshold 1"},
                                                                                  {85, "above threshold 2"},
                                                                                  {60, "above threshold 1"},
                                                                                  {49, "normal"}}) {
        reading(value);
        EXPECT_EQ(descriptionOf(v), QString::fromLatin1(words)) << value;
    }
}

TEST_F(MainWindowTest, ContainersHaveTheirRolesAndTheMainWindowIsNamedByItsTitle) {
    start();
    EXPECT_EQ(of(w->findChild<QWidget*>(QStringLiteral("Tbr1")))->role(), QAccessible::ToolBar);
    frmFind* finder = &w->finder();
    finder->show();
    EXPECT_EQ(of(finder)->role(), QAccessible::Window);
    EXPECT_EQ(nameOf(finder), QStringLiteral("LAN RS-485"));
    w->setWindowTitle(QStringLiteral("Orvex CH4 - Monitoring  5h19_12.dat"));
    EXPECT_EQ(nameOf(w.get()), QStringLiteral("Orvex CH4 - Monitoring  5h19_12.dat"));
    // The text field of every editable list is named by the list's caption.
    QStringList unlabelled;
    for (QWidget* win : QApplication::topLevelWidgets())
        for (QComboBox* c : win->findChildren<QComboBox*>())
            if (c->isVisible() && c->lineEdit() && nameOf(c->lineEdit()).isEmpty()) unlabelled << c->objectName();
    EXPECT_TRUE(unlabelled.isEmpty()) << unlabelled.join(' ').toStdString();
    EXPECT_EQ(nameOf(w->graphWindow()->cmbScaleY()->lineEdit()), QStringLiteral("Y(ppm x10)"));
}

TEST_F(MainWindowTest, EveryControlOfEveryWindowHasAName) {
    start();
    w->digitalView();
    w->Tbr1_ButtonClick(QStringLiteral("Digital"));
    w->commentDialog()->show();
    for (QWidget* win : std::initializer_list<QWidget*>{w.get(), w->valWindow(), w->commentDialog()}) {
        QStringList missing;
        unnamed(of(win), missing);
        EXPECT_TRUE(missing.isEmpty()) << win->objectName().toStdString() << ": "
                                       << missing.join(QLatin1String(", ")).toStdString();
    }
}

TEST_F(MainWindowTest, EveryDialogTheMenusOpenHasNamedControls) {
    start();
    for (const char* item : {"mnuSetCom", "mnuAlarm", "mnuSetPath", "mnuAbout"})
        if (QAction* a = w->action(QString::fromLatin1(item)); a && a->isEnabled()) a->trigger();
    w->Tbr1_ButtonClick(QStringLiteral("Diagram"));
    w->Tbr1_ButtonClick(QStringLiteral("Table"));
    QStringList missing;
    for (QWidget* win : QApplication::topLevelWidgets()) {
        if (!win->isVisible()) continue;
        QStringList here;
        unnamed(of(win), here);
        for (const QString& m : here) missing << win->objectName() + QLatin1String(": ") + m;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1String(", ")).toStdString();
    for (QWidget* win : QApplication::topLevelWidgets())
        if (win != w.get() && win->isVisible() && qobject_cast<QDialog*>(win)) win->close();
}

TEST_F(MainWindowTest, ButtonsAndMenuItemsAreFoundByTheirCaption) {
    start();
    QAccessibleInterface* root = of(w.get());
    for (const char* caption : {"Find", "Run", "Stop", "Write", "Graph", "Diagram", "Table", "Digital", "Send", "Z-COR",
                                "ZRq=?", "Z=>2", "Set", "Exit"})
        EXPECT_TRUE(findButton(root, QString::fromUtf8(caption))) << caption;
    for (const char* caption : {"Ser. Number", "ZERO", "INITIAL", "CALIBR", "CUST", "SET CUST", "DATA?", "CDAT?"})
        EXPECT_NE(find(root, QAccessible::PushButton, QString::fromLatin1(caption)), nullptr) << caption;
    for (const char* caption : {"File", "Mode", "Set", "Help", "SV", "Zcor"})
        EXPECT_NE(find(root, QAccessible::MenuItem, QString::fromLatin1(caption)), nullptr) << caption;
    // A list is heard with its choice (that is how lists are read here),
    // and with its label as the description.
    EXPECT_EQ(nameOf(w->typeBox()), w->typeBox()->currentText());
    EXPECT_EQ(descriptionOf(w->typeBox()), QStringLiteral("Type of Device:"));
    EXPECT_EQ(nameOf(w->TxtTo()), QStringLiteral("Send Comand:"));
}

TEST_F(MainWindowTest, ChangingValuesAreHeardWithTheirCaptionAsDescription) {
    start();
    // The status panels: their text is the name, their role the description.
    StatusPanels& sp = w->statusPanels();
    w->setStatusText(QStringLiteral("Reply OK"));
    EXPECT_EQ(nameOf(sp.panel(0)), QStringLiteral("Reply OK"));
    EXPECT_EQ(descriptionOf(sp.panel(0)), QStringLiteral("Message"));
    EXPECT_EQ(nameOf(sp.panel(1)), sp.panel(1)->text());
    EXPECT_EQ(descriptionOf(sp.panel(1)), QStringLiteral("Time"));
    EXPECT_EQ(nameOf(sp.panel(3)), QStringLiteral("0"));
    EXPECT_EQ(descriptionOf(sp.panel(4)), QStringLiteral("Marker"));

    // The zero boxes: named by their label, their text is the value.
    w->txtZ()->setText(QStringLiteral("20"));
    EXPECT_EQ(nameOf(w->txtZ()), QStringLiteral("Z-pos"));
    EXPECT_EQ(of(w->txtZ())->text(QAccessible::Value), QStringLiteral("20"));
    w->lblToZ()->setText(QStringLiteral("0017"));
    EXPECT_EQ(nameOf(w->lblToZ()), QStringLiteral("Val"));
    EXPECT_EQ(of(w->lblToZ())->text(QAccessible::Value), QStringLiteral("0017"));

    // The device type: the choice is the box's value.
    w->typeBox()->setCurrentIndex(0);
    EXPECT_EQ(of(w->typeBox())->text(QAccessible::Value), w->typeBox()->itemText(0));

    // The value window is heard with the reading.
    frmVal* v = w->valWindow();
    v->setValueText(QStringLiteral("23.5"));
    ASSERT_TRUE(testutil::waitFor([&] { return v->label()->text() == QStringLiteral("23.5"); }));
    EXPECT_EQ(nameOf(v->label()), QStringLiteral("23.5"));
    EXPECT_EQ(descriptionOf(v->label()), QStringLiteral("Concentration, ppm"));

    // The digital view's digits.
    frmData* d = w->digitalView();
    EXPECT_EQ(nameOf(d->lbl()), QStringLiteral("0000"));
    EXPECT_EQ(descriptionOf(d->lbl()), QStringLiteral("DATA"));
}

}  // namespace
