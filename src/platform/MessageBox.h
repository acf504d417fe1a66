#pragma once
#include <QString>
#include <functional>

// The one way the program shows a message box (default title "Nivaro", an OK
// button). Tests install a recorder that logs the message and returns at once.
namespace msgbox {

enum class Icon { None, Information, Exclamation, Critical };

struct Message {
    QString text;
    QString title;
    Icon icon = Icon::None;
};

using Recorder = std::function<void(const Message&)>;

// Shows the message and returns when the user has closed it. A message of
// the same kind (by default: the same text) that is still on screen is not
// opened a second time on top of itself; the call then returns at once.
void show(const QString& text, Icon icon = Icon::None, const QString& title = QStringLiteral("Nivaro"),
          const QString& kind = QString());

// True while a message of that kind is on screen.
bool isOpen(const QString& kind);

// A recorder replaces the real boxes (nullptr restores them). While the
// recorder runs, the message counts as on screen.
void installRecorder(Recorder recorder);

}  // namespace msgbox
