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

#include "graph/frmOscil.h"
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
        // An editable list's text field is announced with the list itself.
        const bool partOfList = c->role() == QAccessible::EditableText && root->role() == QAccessible::ComboBox;
        if (isControl(c->role()) && !partOfList && c->text(QAccessible::Name).trimmed().isEmpty())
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
