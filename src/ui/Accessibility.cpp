#include "ui/Accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include "service/frmFind.h"
#include "ui/FlowBar.h"
#include "views/frmVal.h"

namespace a11y {
namespace {

QPointer<Announcer>& current() {
    static QPointer<Announcer> announcer;
    return announcer;
}

// Qt gives our own widgets the generic role of a plain widget ("filler" on
// the desktop's bus); these say what they are.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (className == QLatin1String(Announcer::staticMetaObject.className()))
        return new QAccessibleWidget(w, QAccessible::Notification);
    if (className == QLatin1String(frmFind::staticMetaObject.className()))
        return new QAccessibleWidget(w, QAccessible::Window);
    // The toolbar is a widget of its own that wraps its buttons.
    if (className == QLatin1String("QWidget") && dynamic_cast<FlowBar*>(w))
        return new QAccessibleWidget(w, QAccessible::ToolBar);
    return nullptr;
}

// The text field of an editable list is announced by the list's caption,
// as every other field is by its label.
QString captionOf(QComboBox* c) {
    if (!c->accessibleName().isEmpty()) return c->accessibleName();
    if (QWidget* host = c->window())
        for (QLabel* l : host->findChildren<QLabel*>())
            if (l->buddy() == c) return l->text().remove(QLatin1Char('&')).trimmed();
    return QString();
}

class FieldNames : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show) return false;
        auto* c = qobject_cast<QComboBox*>(o);
        if (!c || !c->lineEdit() || !c->lineEdit()->accessibleName().isEmpty()) return false;
        const QString caption = captionOf(c);
        if (!caption.isEmpty()) c->lineEdit()->setAccessibleName(caption);
        return false;
    }
};

}  // namespace

void install() {
    static bool done = false;
    if (done) return;
    done = true;
    QAccessible::installFactory(factory);
    if (qApp) qApp->installEventFilter(new FieldNames);
}

Announcer::Announcer(QWidget* host) : QWidget(host) {
    install();
    setObjectName(QStringLiteral("announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 1, 1);
    hide();
    current() = this;
}

Announcer::~Announcer() {
    if (current() == this) current() = nullptr;
}

void Announcer::say(const QString& text) {
    if (text.trimmed().isEmpty()) return;
    pending_ << text;
    if (pending_.size() == 1) QTimer::singleShot(0, this, &Announcer::flush);
}

void Announcer::flush() {
    if (pending_.isEmpty()) return;
    text_ = pending_.join(QStringLiteral(". "));
    pending_.clear();
    // A screen reader speaks a notification when it appears: hidden and
    // shown again, it is heard again, with its new name.
    hide();
    setAccessibleName(text_);
    show();
    raise();
}

void announce(const QString& text) {
    if (Announcer* a = current()) a->say(text);
}

void speakChoices(QComboBox* box) {
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box](int index) {
        if (index >= 0 && (box->hasFocus() || box->view()->isVisible())) announce(box->currentText());
    });
}

QString readingAnnouncement(const QString& shown, int level) {
    if (level < 0) return frmVal::stateWords(level);
    // "06.1" reads as "zero six point one": the leading zeros go.
    QString number = shown.trimmed();
    static const QRegularExpression leadingZeros(QStringLiteral("^0+(?=\\d)"));
    number.remove(leadingZeros);
    return number + QStringLiteral(" ppm, ") + frmVal::stateWords(level);
}

}  // namespace a11y
