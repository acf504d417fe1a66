#include "ui/MainToolbar.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QToolBar>

ShapeIndicator::ShapeIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shpErr"));
    setAccessibleName(QStringLiteral("Indicator"));
    setAccessibleDescription(QStringLiteral("green"));
    setFixedSize(16, 16);
}

void ShapeIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0, 255, 0));
    p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

namespace {

struct Entry {
    enum Kind { Button, Spacer, Box, NextRow } kind;
    const char* key;  // a button's key, a spacer's name, a box's name
    const char* caption = "";
    const char* tip = "";
    bool checkable = false;
};

// clang-format off
const Entry kToolbar[] = {
    {Entry::Spacer, "p1"},
    {Entry::Box, "cmbType"},
    {Entry::Button, "Find", "Find", "Find Devices"},
    {Entry::Spacer, "SS"},
    {Entry::Button, "Run", "&Run", "Включить прием данных"},
    {Entry::Button, "Stop", "&Stop", "Остановить прием данных"},
    {Entry::Spacer, "", "", "Включить запись в файл"},
    {Entry::Button, "Write", "&Write", "", true},
    {Entry::Button, "Graph", "Graph", "", true},
    {Entry::Button, "Diagram", "Diagram", "", true},
    {Entry::Button, "Table", "Table", "", true},
    {Entry::Button, "Digital", "Digital", "", true},
    {Entry::NextRow, ""},
    {Entry::Spacer, "p3"},
    {Entry::Box, "TxtTo"},
    {Entry::Button, "Send", "Se&nd", "Послать команду"},
    {Entry::Button, "Z", "&Z-COR", "Текущее значение принять за Z-pos ppm"},
    {Entry::Button, "Z0", "ZR&q=?", "Запрсить Z установки газоанализатора"},
    {Entry::Button, "ZT", "Z=>2", "Сдвинуть 0 значение в 2"},
    {Entry::Button, "Set", "Se&t", ""},
    {Entry::Spacer, "p"},
    {Entry::Box, "zero"},
    {Entry::Button, "Exit", "E&xit", ""},
};
// clang-format on

QLabel* caption(QToolBar* bar, const char* name, const QString& text, bool arial) {
    auto* l = new QLabel(text, bar);
    l->setObjectName(QString::fromLatin1(name));
    if (arial) {
        QFont f(QStringLiteral("Arial"));
        f.setStyleHint(QFont::SansSerif);
        l->setFont(f);
    }
    l->setContentsMargins(4, 0, 2, 0);
    bar->addWidget(l);
    return l;
}

QLineEdit* box(QToolBar* bar, QLabel* label, const char* name, const QString& text, int chars) {
    auto* e = new QLineEdit(text, bar);
    e->setObjectName(QString::fromLatin1(name));
    // A box is announced by the label beside it; its text is its value.
    const QString fixed = label->text().trimmed();
    e->setAccessibleName(fixed);
    e->setAccessibleDescription(fixed);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + 14);
    label->setBuddy(e);
    bar->addWidget(e);
    return e;
}

void addBoxes(MainToolbar& t, QToolBar* bar, const QString& which) {
    if (which == QLatin1String("cmbType")) {
        QLabel* l = caption(bar, "Text1", QStringLiteral("Type of Device:"), true);
        t.cmbType = new QComboBox(bar);
        t.cmbType->setObjectName(QStringLiteral("cmbType"));
        t.cmbType->setAccessibleName(l->text());
        t.cmbType->setAccessibleDescription(l->text());
        t.cmbType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        l->setBuddy(t.cmbType);
        bar->addWidget(t.cmbType);
    } else if (which == QLatin1String("TxtTo")) {
        QLabel* l = caption(bar, "Text3", QStringLiteral("Send Comand:"), true);
        t.TxtTo = box(bar, l, "TxtTo", QStringLiteral("CDAT?"), 9);
    } else if (which == QLatin1String("zero")) {
        t.lblToZ = box(bar, caption(bar, "Text2(1)", QStringLiteral("Val"), false), "lblToZ", QStringLiteral("?"), 6);
        t.lblToZ->setReadOnly(true);
        t.txtZ = box(bar, caption(bar, "Text2(0)", QStringLiteral("Z-pos"), false), "txtZ", QStringLiteral("0"), 6);
        QPalette p = t.txtZ->palette();
        p.setColor(QPalette::Base, QColor(192, 255, 192));
        t.txtZ->setPalette(p);
        caption(bar, "Text2(2)", QStringLiteral("ppmx10"), false);
        t.shpErr = new ShapeIndicator(bar);
        bar->addWidget(t.shpErr);
    }
}

void addSpacer(QToolBar* bar, const char* name, const QString& tip) {
    auto* s = new QWidget(bar);
    s->setObjectName(QString::fromLatin1(name));
    s->setFixedWidth(10);
    s->setToolTip(tip);
    s->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(s);
}

QToolBar* newBar(QMainWindow* w, const QString& name) {
    auto* bar = new QToolBar(name, w);
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    w->addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

}  // namespace

QStringList MainToolbar::order() const {
    QStringList keys;
    for (const Entry& e : kToolbar)
        if (e.kind == Entry::Button || e.kind == Entry::Spacer) keys << QString::fromLatin1(e.key);
    return keys;
}

MainToolbar buildMainToolbar(QMainWindow* window, std::function<void(const QString& key)> dispatch) {
    MainToolbar t;
    t.Tbr1 = newBar(window, QStringLiteral("Tbr1"));
    QToolBar* bar = t.Tbr1;
    for (const Entry& e : kToolbar) {
        const QString key = QString::fromLatin1(e.key);
        switch (e.kind) {
        case Entry::NextRow:
            window->addToolBarBreak(Qt::TopToolBarArea);
            bar = t.row2 = newBar(window, QStringLiteral("Tbr1Row2"));
            break;
        case Entry::Spacer: addSpacer(bar, e.key, QString::fromUtf8(e.tip)); break;
        case Entry::Box: addBoxes(t, bar, key); break;
        case Entry::Button: {
            QAction* a = bar->addAction(QString::fromUtf8(e.caption));
            a->setObjectName(key);
            if (*e.tip) a->setToolTip(QString::fromUtf8(e.tip));
            a->setCheckable(e.checkable);
            QObject::connect(a, &QAction::triggered, window, [dispatch, key] { dispatch(key); });
            t.buttons.insert(key, a);
            auto* b = qobject_cast<QAbstractButton*>(bar->widgetForAction(a));
            if (!b) break;
            b->setObjectName(QStringLiteral("Tbr1_") + key);
            if (e.checkable) {
                // A press by mouse or key triggers the action. A screen
                // reader's Toggle flips the button alone: put it back to the
                // action's state and run the command, which sets the state
                // it really has (recording started, view shown).
                QObject::connect(b, &QAbstractButton::toggled, window, [a, b](bool on) {
                    if (on == a->isChecked()) return;
                    b->setChecked(a->isChecked());
                    a->trigger();
                });
            }
            break;
        }
        }
    }
    return t;
}
