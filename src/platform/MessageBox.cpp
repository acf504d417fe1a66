#include "platform/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace msgbox {
namespace {

struct Kind {
    bool open = false;
    bool held = false;  // a recorded box kept on screen for a test
    int missed = 0;
    qint64 closedAt = -1;
    QPointer<QMessageBox> box;
    bool refreshPending = false;
};

Recorder recorder;
bool holdRecorded = false;
std::function<qint64()> timeSource;
QHash<QString, Kind> kinds;
QList<QString> openOrder;  // kinds on screen, oldest first: raised in this order

bool isBox(const QObject* o) { return o && o->objectName() == QLatin1String("msgbox"); }

// The window the user is in when a box comes up: the one whose action
// raised it. A box raised from another box belongs to that box's window.
QWidget* raisingWindow() {
    QWidget* w = QApplication::activeWindow();
    while (w && isBox(w)) w = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    return w && w->isVisible() ? w : nullptr;
}

// The user is typing in a window when its focus is in a field that takes
// text (a line edit, a text box, an editable list, a spin box).
bool typingOutside(const QWidget* raiser) {
    QWidget* f = QApplication::focusWidget();
    if (!f || !f->isEnabled() || !f->testAttribute(Qt::WA_InputMethodEnabled)) return false;
    return f->window() != raiser;
}

// Every window of the program stays below the boxes: whenever another of
// its windows is shown, brought to the front or activated (the comment
// dialog coming up with an alarm, the value window made topmost again, a
// click on a topmost dialog), the open boxes are brought back above it.
void raiseOpenBoxes();
class KeepBoxesAbove : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::ZOrderChange:
        case QEvent::WindowActivate: break;
        default: return false;
        }
        if (pending_ || openOrder.isEmpty() || !o->isWidgetType() || isBox(o)) return false;
        if (!static_cast<QWidget*>(o)->isWindow()) return false;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            raiseOpenBoxes();
        });
        return false;
    }

private:
    bool pending_ = false;
};

void raiseOpenBoxes() {
    for (const QString& key : std::as_const(openOrder)) {
        auto it = kinds.find(key);
        if (it != kinds.end() && it->box && it->box->isVisible()) it->box->raise();
    }
}

void keepBoxesAbove() {
    static KeepBoxesAbove* filter = nullptr;
    if (filter) return;
    filter = new KeepBoxesAbove;
    qApp->installEventFilter(filter);
}

qint64 nowMs() {
    if (timeSource) return timeSource();
    static QElapsedTimer t;
    if (!t.isValid()) t.start();
    return t.elapsed();
}

QMessageBox::Icon toQt(Icon icon) {
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

QString missedText(int n) {
    if (n <= 0) return QString();
    return n == 1 ? QStringLiteral("1 more time since the last message.")
                  : QStringLiteral("%1 more times since the last message.").arg(n);
}

void closed(const QString& key) {
    auto it = kinds.find(key);
    if (it == kinds.end() || !it->open) return;
    it->open = false;
    openOrder.removeAll(key);
    it->held = false;
    it->box.clear();
    it->closedAt = nowMs();
}

// The count on an open box follows the failures, but a box re-laid out for
// every reading would cost more than the reading: at most twice a second.
void refreshLater(const QString& key) {
    Kind& k = kinds[key];
    if (!k.box || k.refreshPending) return;
    k.refreshPending = true;
    QTimer::singleShot(500, k.box.data(), [key] {
        auto it = kinds.find(key);
        if (it == kinds.end() || !it->box) return;
        it->refreshPending = false;
        it->box->setInformativeText(missedText(it->missed));
    });
}

void open(const QString& key, const Message& m, bool repeating) {
    Kind& k = kinds[key];
    k.open = true;
    k.missed = 0;
    if (recorder) {
        const Recorder r = recorder;  // the recorder may replace itself
        r(m);
        if (holdRecorded) kinds[key].held = true;
        else closed(key);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        closed(key);
        return;
    }
    // A box the user's own action raised belongs to that window: it opens
    // over it and stays above it. A failure on the reading path belongs to
    // no window the user is in. Either way it is above every window of the
    // program, the topmost ones included.
    QWidget* raiser = repeating ? nullptr : raisingWindow();
    auto* box = new QMessageBox(toQt(m.icon), m.title, m.text, QMessageBox::Ok, raiser,
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setObjectName(QStringLiteral("msgbox"));
    box->setProperty("kind", key);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // Above the topmost windows (the value window, the alarm comment, and
    // those of another Nivaro on the desktop), or it is not seen at all.
    // (After the modality: a message box's modality sets its window flags
    // anew.)
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box->setInformativeText(missedText(m.missed));
    // The box takes the keyboard only from the window that raised it: keys
    // the user is typing elsewhere (the alarm comment, a command) stay
    // there. Nor does it take the keyboard from another program.
    const bool programActive = QApplication::activeWindow() != nullptr;
    if (!programActive || typingOutside(raiser)) box->setAttribute(Qt::WA_ShowWithoutActivating);
    QObject::connect(box, &QDialog::finished, [key] { closed(key); });
    QObject::connect(box, &QObject::destroyed, [key] { closed(key); });
    k.box = box;
    openOrder.removeAll(key);
    openOrder.append(key);
    keepBoxesAbove();
    box->show();
    box->raise();
}

}  // namespace

void show(const QString& text, Icon icon, const QString& title, const QString& kind) {
    const QString key = kind.isEmpty() ? text : kind;
    Kind& k = kinds[key];
    if (k.open) {
        ++k.missed;
        refreshLater(key);
        return;
    }
    open(key, Message{text, title, icon, 0}, false);
}

void showRepeating(const QString& kind, const QString& text, Icon icon, const QString& title) {
    Kind& k = kinds[kind];
    if (k.open || (k.closedAt >= 0 && nowMs() - k.closedAt < kRepeatPauseMs)) {
        ++k.missed;
        refreshLater(kind);
        return;
    }
    open(kind, Message{text, title, icon, k.missed}, true);
}

bool isOpen(const QString& kind) {
    auto it = kinds.constFind(kind);
    return it != kinds.constEnd() && it->open;
}

int missed(const QString& kind) {
    auto it = kinds.constFind(kind);
    return it == kinds.constEnd() ? 0 : it->missed;
}

void installRecorder(Recorder r) {
    QList<QMessageBox*> boxes;
    for (const Kind& k : std::as_const(kinds))
        if (k.box) boxes << k.box.data();
    kinds.clear();
    openOrder.clear();
    qDeleteAll(boxes);
    holdRecorded = false;
    timeSource = nullptr;
    recorder = std::move(r);
}

void holdRecordedBoxes(bool hold) { holdRecorded = hold; }

void close(const QString& kind) {
    auto it = kinds.find(kind);
    if (it == kinds.end() || !it->open) return;
    QPointer<QMessageBox> box = it->box;
    closed(kind);
    if (box) box->done(QMessageBox::Ok);
    if (box) box->close();
}

void setTimeSource(std::function<qint64()> msecs) { timeSource = std::move(msecs); }

}  // namespace msgbox
