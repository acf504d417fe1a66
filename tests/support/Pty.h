#pragma once
#include <QByteArray>
#include <QString>

// A raw pseudo-terminal pair for tests that play the device side by hand.
class PtyPair {
public:
    PtyPair();  // opens master and slave; raw mode, no echo
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0; }
    QString slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    void write(const QByteArray& bytes);  // to the program's side
    // Reads what the program wrote, waiting up to timeoutMs for at least n bytes.
    QByteArray read(int n, int timeoutMs = 2000);
    QByteArray readAvailable();
    void closeMaster();  // the device disappears

private:
    int master_ = -1;
    int slaveKeep_ = -1;  // keeps the slave side alive between opens
    QString slavePath_;
};
