#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QSet>

namespace msgbox {
namespace {
Recorder recorder;
QSet<QString> openKinds;

QMessageBox::Icon toQt(Icon icon) {
    switch (icon) {
        case Icon::Information: return QMessageBox::Information;
        case Icon::Exclamation: return QMessageBox::Warning;
        case Icon::Critical: return QMessageBox::Critical;
        case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

void show(const QString& text, Icon icon, const QString& title, const QString& kind) {
    const QString key = kind.isEmpty() ? text : kind;
    if (openKinds.contains(key)) return;
    openKinds.insert(key);
    struct Close {
        QString k;
        ~Close() { openKinds.remove(k); }
    } close{key};

    const Message m{text, title, icon};
    if (recorder) {
        recorder(m);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QMessageBox box(toQt(icon), title, text, QMessageBox::Ok);
    box.exec();
}

bool isOpen(const QString& kind) { return openKinds.contains(kind); }

void installRecorder(Recorder r) { recorder = std::move(r); }

}  // namespace msgbox
