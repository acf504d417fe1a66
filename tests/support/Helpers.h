#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <vector>

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/MessageBox.h"

namespace testutil {

// A TCP port on the loopback that nothing listens on now (0 when none
// could be found), for a server a test starts.
inline int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// A process a test starts (a display server, a window manager, the
// program itself) ends with the test, even when the test is killed at its
// time limit: left running, it would hold the test runner's output open and
// the whole run would wait for it.
inline void endsWithTest(QProcess& p) {
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Runs the event loop until cond() holds or the time limit passes; returns
// whether it holds. Never a bare sleep: the condition decides.
inline bool waitFor(const std::function<bool()>& cond, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs) return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// The bytes of a file as they are on disk (empty when it cannot be read).
inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Replaces a file's contents; false when that fails.
inline bool writeBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Records every message box for the lifetime of the object.
class MessageLog {
public:
    MessageLog() {
        msgbox::installRecorder([this](const msgbox::Message& m) {
            messages.push_back(m);
            if (onMessage) onMessage(m);
        });
    }
    ~MessageLog() { msgbox::installRecorder(nullptr); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    std::vector<msgbox::Message> messages;
    std::function<void(const msgbox::Message&)> onMessage;

    QStringList texts() const {
        QStringList l;
        for (const auto& m : messages) l << m.text;
        return l;
    }
};

}  // namespace testutil
