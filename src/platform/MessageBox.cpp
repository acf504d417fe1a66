#include "platform/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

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
    auto* box = new QMessageBox(toQt(m.icon), m.title, m.text, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("msgbox"));
    box->setProperty("kind", key);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setInformativeText(missedText(m.missed));
    // A failure on the reading path must not take the keyboard from the
    // operator, who may be typing the alarm comment just then.
    if (repeating) box->setAttribute(Qt::WA_ShowWithoutActivating);
    // Above the topmost windows (the value window, the alarm comment, and
    // those of another Nivaro on the desktop), or it is not seen at all.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    QObject::connect(box, &QDialog::finished, [key] { closed(key); });
    QObject::connect(box, &QObject::destroyed, [key] { closed(key); });
    k.box = box;
    box->show();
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
