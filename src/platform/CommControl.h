#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "platform/comm/CommError.h"

// The analyzer's serial port, with the behaviour the rest of the program
// relies on: a receive queue that a reader of its own fills from the device
// whatever the window thread is doing (it holds at least 10 s of the line at
// its configured speed), a notification (OnComm, CommEvent 2) once at least
// RxThreshold bytes wait, and InBufferCount/Input that see what the device
// delivered even while the event loop is not running (the service exchanges
// wait without it, in waitForBytes). One Input takes at most RxSize bytes. Its parts live in
// platform/comm/.
class CommControl : public QObject {
    Q_OBJECT
public:
    // Classic event numbers reported through CommEvent.
    enum Event {
        comEvSend = 1,
        comEvReceive = 2,
        comEvCTS = 3,
        comEvDSR = 4,
        comEvCD = 5,
        comEvRing = 6,
        comEvEOF = 7,
        comEventBreak = 1001,
        comEventCTSTO = 1002,
        comEventDSRTO = 1003,
        comEventFrame = 1004,
        comEventOverrun = 1006,
        comEventCDTO = 1007,
        comEventRxOver = 1008,
        comEventRxParity = 1009,
        comEventTxFull = 1010,
    };

    explicit CommControl(QObject* parent = nullptr);
    ~CommControl() override;

    // Maps a port number to a device path. The default gives /dev/ttyS(N-1);
    // start-up installs one that consults the "COMPORTS" keys first.
    void setDeviceResolver(std::function<QString(int)> resolver);
    QString devicePath() const;  // the device CommPort names now

    bool PortOpen() const;
    // Opening an open port or closing a closed one does nothing. A failed
    // open throws CommError with the system's description.
    void setPortOpen(bool open);

    int CommPort() const;
    void setCommPort(int port);

    // "9600,n,8,1": baud, parity n/e/o/m/s, data bits, stop bits. An unusable
    // text keeps the settings the control has and returns false.
    QString Settings() const;
    bool setSettings(const QString& text);

    int RxSize() const;
    void setRxSize(int size);
    int RxThreshold() const;
    void setRxThreshold(int threshold);
    int ReadLength() const;
    void setReadLength(int length);

    // Writes the bytes in order; throws CommError when the port is closed or
    // the write fails.
    void Output(const QByteArray& bytes);
    // Takes the waiting bytes: all of them when ReadLength is 0, never more
    // than RxSize.
    QByteArray Input();
    // The same for a reader that must know where the stream has holes: each
    // entry of gaps is an offset into the returned bytes before which bytes
    // were lost (dropped by a full queue, spoiled by a line error, gone with
    // the device or a close, or taken by a plain Input). An offset equal to
    // the size means the hole follows the last byte returned.
    QByteArray Input(std::vector<qsizetype>& gaps);
    // Number of bytes waiting (at most RxSize).
    int InBufferCount();
    // Sleeps until at least n bytes wait or ms pass, whichever comes first,
    // without letting events run: an exchange waits for its reply here
    // instead of asking InBufferCount over and over. True when n bytes
    // wait. On a closed port, or once the device is gone, nothing can come:
    // it sleeps out the time and returns false.
    bool waitForBytes(int n, int ms);

    // The stream reader holds this many bytes short of a frame (0: none):
    // while notifications are on, OnComm then comes as soon as that many
    // bytes wait, even below RxThreshold, so a frame's tail is not left
    // waiting for the next frame.
    void setRxMissing(int bytes);
    // Bytes the receive queue holds at most while the port is open.
    int queueCapacity() const;

    // Why OnComm was raised last.
    int CommEvent() const;

signals:
    // Raised from the event loop: CommEvent 2 once at least RxThreshold (> 0)
    // bytes wait; other events for line errors and receive-buffer overflow.
    void OnComm();
    // The device went away while open (a USB adapter pulled out); the port
    // has been closed. The text is the system's description.
    void deviceLost(const QString& description);

private:
    struct Impl;
    Impl* d;
};
