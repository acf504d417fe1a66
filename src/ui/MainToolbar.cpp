/*
 * Builds the toolbar from one table: buildMainToolbar walks kToolbar from top to bottom and adds a
 * spacer, a labelled box or a button to the flow layout, so the table's order is the order on
 * screen. Each button gets a QAction that calls the one dispatch function with the entry's key.
 * ToolbarButton handles a check state set from outside in two steps: checkStateSet notes the
 * mismatch with the action, then the toggled handler takes the state back and triggers the action.
 * The returned struct holds plain pointers; the widgets and actions belong to their Qt parents.
 */
#include "ui/MainToolbar.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionEvent>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "platform/Colors.h"
#include "ui/FlowBar.h"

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
    // The inset leaves a 13 pixel ellipse in the 16 pixel square; the 1 pixel pen is centred on
    // its edge and reaches 14, so the outline is not clipped.
    p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

ToolbarButton::ToolbarButton(QAction* action, QWidget* parent) : QToolButton(parent) {
    setDefaultAction(action);
    showCaption();
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::TabFocus);
    // toggled is emitted after checkStateSet, so the flag raised there is read here. It is lowered
    // first because setChecked toggles the button again and would re-enter this branch. With the
    // action off and an outside setChecked(true), the button goes back to off, then trigger()
    // turns the action on and the button follows.
    connect(this, &QAbstractButton::toggled, this, [this](bool) {
        if (!foreignToggle_) return;
        foreignToggle_ = false;
        QAction* a = defaultAction();
        setChecked(a->isChecked());
        a->trigger();
    });
}

// Qt calls this from within setChecked. The base version copies the button's state to the action
// without triggering it, so on a mismatch that call is skipped and only the flag is raised.
void ToolbarButton::checkStateSet() {
    const QAction* a = defaultAction();
    if (a && a->isCheckable() && isChecked() != a->isChecked()) {
        // Not from the action: handled once the toggle is complete.
        foreignToggle_ = true;
        return;
    }
    QToolButton::checkStateSet();
}

void ToolbarButton::showCaption() {
    // A tool button shows its action's caption without the mnemonic, and
    // then Alt and the letter press nothing: it shows the caption itself,
    // so the letter is underlined and the button takes the mnemonic.
    if (const QAction* a = defaultAction(); a && text() != a->text()) setText(a->text());
}

void ToolbarButton::actionEvent(QActionEvent* e) {
    // The base class goes first: it reloads the button's text from the changed action, and
    // showCaption then has to put the mnemonic back.
    QToolButton::actionEvent(e);
    if (e->type() == QEvent::ActionChanged && e->action() == defaultAction()) showCaption();
}

bool ToolbarButton::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && !showsToolTip_) {
        // Returning true keeps the base class from showing a tip, and the ignored event may still
        // be offered to the parent widget.
        e->ignore();
        return true;
    }
    return QToolButton::event(e);
}

namespace {

// One row of the toolbar. A spacer uses key and tip, a box only its key, a button all the fields.
// Keys are read as Latin-1, captions and tips as UTF-8, since some tips are Cyrillic.
struct Entry {
    enum Kind { Button, Spacer, Box } kind;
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

// A label with the box it names, kept together on one row.
QWidget* group(QWidget* flow) {
    auto* g = new QWidget(flow);
    auto* lay = new QHBoxLayout(g);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(3);
    flow->layout()->addWidget(g);
    return g;
}

// The label goes into g's layout, so g must come from group().
QLabel* caption(QWidget* g, const char* name, const QString& text, bool arial) {
    auto* l = new QLabel(text, g);
    l->setObjectName(QString::fromLatin1(name));
    if (arial) {
        QFont f(QStringLiteral("Arial"));
        f.setStyleHint(QFont::SansSerif);
        l->setFont(f);
    }
    l->setContentsMargins(4, 0, 0, 0);
    g->layout()->addWidget(l);
    return l;
}

QLineEdit* box(QWidget* g, QLabel* label, const char* name, const QString& text, int chars) {
    auto* e = new QLineEdit(text, g);
    e->setObjectName(QString::fromLatin1(name));
    // A box is announced by the label beside it; its text is its value.
    const QString fixed = label->text().trimmed();
    e->setAccessibleName(fixed);
    e->setAccessibleDescription(fixed);
    // Wide enough for `chars` zeros in the box's font plus 14 pixels: five zeros of 7 pixels each
    // give 49.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + 14);
    label->setBuddy(e);
    g->layout()->addWidget(e);
    return e;
}

// Fills in the pointers of t for the box named by a table row. A name without a branch here adds
// nothing, so a new Box row needs its own branch.
void addBoxes(MainToolbar& t, QWidget* flow, const QString& which) {
    if (which == QLatin1String("cmbType")) {
        QWidget* g = group(flow);
        QLabel* l = caption(g, "Text1", QStringLiteral("Type of Device:"), true);
        t.cmbType = new QComboBox(g);
        t.cmbType->setObjectName(QStringLiteral("cmbType"));
        t.cmbType->setAccessibleName(l->text());
        t.cmbType->setAccessibleDescription(l->text());
        t.cmbType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        l->setBuddy(t.cmbType);
        g->layout()->addWidget(t.cmbType);
    } else if (which == QLatin1String("TxtTo")) {
        QWidget* g = group(flow);
        t.TxtTo =
            box(g, caption(g, "Text3", QStringLiteral("Send Comand:"), true), "TxtTo", QStringLiteral("CDAT?"), 8);
    } else if (which == QLatin1String("zero")) {
        QWidget* g = group(flow);
        t.lblToZ = box(g, caption(g, "Text2(1)", QStringLiteral("Val"), false), "lblToZ", QStringLiteral("?"), 5);
        t.lblToZ->setReadOnly(true);
        // A second group, so the read-only value and the Z-pos box can wrap onto different rows
        // while each stays beside its label.
        g = group(flow);
        t.txtZ = box(g, caption(g, "Text2(0)", QStringLiteral("Z-pos"), false), "txtZ", QStringLiteral("0"), 5);
        QPalette p = t.txtZ->palette();
        p.setColor(QPalette::Base, QColor(192, 255, 192));
        // The text colour is worked out from the same fixed green; with only Base set, the theme's
        // text colour would stay on it.
        p.setColor(QPalette::Text, rgb::textOn(QColor(192, 255, 192)));
        t.txtZ->setPalette(p);
        caption(g, "Text2(2)", QStringLiteral("ppmx10"), false);
        t.shpErr = new ShapeIndicator(g);
        g->layout()->addWidget(t.shpErr);
    }
}

// A spacer is a real widget rather than layout spacing, so it can carry an object name and a tool
// tip.
void addSpacer(QWidget* flow, const char* name, const QString& tip) {
    auto* s = new QWidget(flow);
    s->setObjectName(QString::fromLatin1(name));
    s->setFixedSize(8, 8);
    s->setToolTip(tip);
    s->setFocusPolicy(Qt::NoFocus);
    flow->layout()->addWidget(s);
}

}  // namespace

// Read from the table, not from the widgets, with the boxes left out: the list begins p1, Find,
// SS, Run, Stop, "".
QStringList MainToolbar::order() const {
    QStringList keys;
    for (const Entry& e : kToolbar)
        if (e.kind == Entry::Button || e.kind == Entry::Spacer) keys << QString::fromLatin1(e.key);
    return keys;
}

// The parent must not be null: it owns the actions and is the context object of their connections,
// which Qt refuses to make without one.
MainToolbar buildMainToolbar(QWidget* parent, std::function<void(const QString& key)> dispatch) {
    MainToolbar t;
    t.Tbr1 = new FlowBar(parent);
    t.Tbr1->setObjectName(QStringLiteral("Tbr1"));
    t.Tbr1->setAccessibleName(QStringLiteral("Toolbar"));
    t.Tbr1->setAutoFillBackground(true);
    QWidget* flow = t.Tbr1;
    for (const Entry& e : kToolbar) {
        const QString key = QString::fromLatin1(e.key);
        switch (e.kind) {
        case Entry::Spacer: addSpacer(flow, e.key, QString::fromUtf8(e.tip)); break;
        case Entry::Box: addBoxes(t, flow, key); break;
        case Entry::Button: {
            auto* a = new QAction(QString::fromUtf8(e.caption), parent);
            a->setObjectName(key);
            if (*e.tip) a->setToolTip(QString::fromUtf8(e.tip));
            a->setCheckable(e.checkable);
            // The lambda keeps its own copies of dispatch and key, as it runs long after this
            // function has returned.
            QObject::connect(a, &QAction::triggered, parent, [dispatch, key] { dispatch(key); });
            t.buttons.insert(key, a);
            auto* b = new ToolbarButton(a, flow);
            b->setShowsToolTip(*e.tip != 0);
            b->setObjectName(QStringLiteral("Tbr1_") + key);
            flow->layout()->addWidget(b);
            break;
        }
        }
    }
    return t;
}
