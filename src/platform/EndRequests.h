#pragma once
#include <QObject>
#include <initializer_list>

class QSocketNotifier;

// The requests to end that come from outside the program: SIGTERM (the
// system or a service manager), SIGHUP (the terminal or the session went
// away), SIGINT (Ctrl+C in the terminal that started it). Each arrives as
// endRequested() on the event loop, where Exit runs like any other command:
// the signal handler itself only writes the signal's number into a pipe,
// which is all a handler may safely do.
//
// One object at a time; destroying it gives the signals their earlier
// actions back.
class EndRequests : public QObject {
    Q_OBJECT
public:
    explicit EndRequests(std::initializer_list<int> signalNumbers = {}, QObject* parent = nullptr);
    ~EndRequests() override;
    EndRequests(const EndRequests&) = delete;
    EndRequests& operator=(const EndRequests&) = delete;

    // False when the pipe or a handler could not be set up.
    bool isActive() const { return active_; }

signals:
    void endRequested(int signalNumber);

private:
    void drain();

    bool active_ = false;
    QSocketNotifier* notifier_ = nullptr;
};
