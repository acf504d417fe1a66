// Loss-free rate of the serial path: a paced writer on a pseudo-terminal's
// device side sends numbered stream frames at a fixed rate; the real serial
// control and receiver take them into two graph windows at 24000 points per
// screen and the value window (offscreen), as in the program. After the
// writer stops and the line has drained, every reading must have been
// taken, in order: lost = frames written - readings taken.
//
// The writer behaves like a line, not like a patient program: it never
// blocks. What the device side cannot take at once waits in its backlog, and
// the largest backlog is reported (a real line has no such backlog: bytes the
// driver cannot hold are gone).
//
//   build/bin/bench_serial_rate                 rates up to 100,000/s, 3 runs each
//   build/bin/bench_serial_rate --stall         1645 frames/s, the window thread stalled 2 s
//   build/bin/bench_serial_rate --rates 20000,40000 --runs 5 --seconds 4
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#include "acquisition/Acquisition.h"
#include "core/SharedState.h"
#include "graph/frmOscil.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/PictureBox.h"
#include "views/frmVal.h"

namespace {

// Passes every reading on to a real graph window and checks that the
// readings come in the order the writer numbered them.
struct Checked : GraphWindowApi {
    explicit Checked(frmOscil& win) : w(win) {}
    std::int32_t curValue() const override { return w.curValue(); }
    void setCurValue(std::int32_t v) override {
        if (v != expected) ++outOfOrder;
        expected = (v + 1) % 100000;
        ++taken;
        w.setCurValue(v);
    }
    void SetNewPointA() override { w.SetNewPointA(); }
    void SetLimit1Y(std::int32_t l) override { w.SetLimit1Y(l); }
    void SetLimit2Y(std::int32_t l) override { w.SetLimit2Y(l); }
    frmOscil& w;
    std::int32_t expected = 0;
    qint64 taken = 0;
    qint64 outOfOrder = 0;
};

struct Receiver {
    explicit Receiver(const QString& device) : main(st), add(st) {
        for (frmOscil* w : {&main, &add}) {
            w->cmbScaleX()->setCurrentIndex(0);  // "24000"
            w->MyPict()->surface().setSize(QSize(1200, 500));
            w->show();
        }
        val.show();
        st.MainGraph = &checked;
        st.GraphWindows[0] = &add;
        st.ValueWindow = &val;
        st.FrameMarker = 10;
        st.Limit1 = 200000;  // no alarm: its beeps are not what is measured
        st.Limit2 = 200000;
        port.setDeviceResolver([device](int) { return device; });
        port.setSettings(QStringLiteral("115200,n,8,1"));
        QObject::connect(&port, &CommControl::OnComm, &acq, &Acquisition::myComm_OnComm);
        QObject::connect(&port, &CommControl::OnComm, [this] {
            if (port.CommEvent() != CommControl::comEvReceive) ++events;
        });
    }
    SharedState st;
    frmOscil main, add;
    Checked checked{main};
    frmVal val;
    CommControl port;
    Acquisition acq{st, port, nullptr};
    int events = 0;
};

struct Result {
    qint64 written = 0;
    qint64 taken = 0;
    qint64 outOfOrder = 0;
    qint64 maxBacklog = 0;  // bytes
    int portEvents = 0;
    double windowCpu = 0;  // share of a core the window thread used
};

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A frame every 1/rate s, numbered, written without ever blocking.
struct PacedWriter {
    void run(int fd, double rate, double seconds) {
        QElapsedTimer t;
        t.start();
        QByteArray backlog;
        qint64 made = 0;
        const qint64 total = static_cast<qint64>(rate * seconds);
        while (made < total || !backlog.isEmpty()) {
            const qint64 due =
                std::min<qint64>(total, static_cast<qint64>(static_cast<double>(t.nsecsElapsed()) * 1e-9 * rate));
            for (; made < due; ++made) {
                char f[8];
                std::snprintf(f, sizeof f, "%05lld", static_cast<long long>(made % 100000));
                backlog.append(f, 5).append("\r\n", 2);
            }
            while (!backlog.isEmpty()) {
                const ssize_t n = ::write(fd, backlog.constData(), static_cast<size_t>(backlog.size()));
                if (n <= 0) break;
                backlog.remove(0, n);
            }
            maxBacklog = std::max<qint64>(maxBacklog, backlog.size());
            if (made < total || !backlog.isEmpty()) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 1);  // at most about a millisecond between writes
            }
        }
        written = made;
        done = true;
    }
    std::atomic<bool> done{false};
    qint64 written = 0;
    qint64 maxBacklog = 0;
};

// Runs the event loop (sleeping while there is nothing to do, as the
// program does) until done() holds, checked every 10 ms, or ms pass.
void runEventsUntil(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || t.elapsed() >= ms) loop.quit();
    });
    check.start(10);
    loop.exec();
}

void runEvents(int ms) {
    runEventsUntil([] { return false; }, ms);
}

Result runOnce(double rate, double seconds, int stallMs) {
    int master = -1, slave = -1;
    char name[256] = {};
    termios tio{};
    ::cfmakeraw(&tio);
    if (::openpty(&master, &slave, name, &tio, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    Result r;
    {
        Receiver rx(QString::fromLocal8Bit(name));
        rx.acq.mnuRun_Click();
        runEvents(100);
        char junk[64];
        while (::read(master, junk, sizeof junk) > 0) {
        }  // "XDAT?" CR
        PacedWriter writer;
        const double cpu0 = threadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        std::thread th([&] { writer.run(master, rate, seconds); });
        if (stallMs > 0) {
            // The window thread held in the middle of the run, as a
            // screenshot tool grabbing the display would hold it.
            QTimer::singleShot(static_cast<int>(seconds * 500),
                               [stallMs] { QThread::msleep(static_cast<unsigned long>(stallMs)); });
        }
        runEventsUntil([&] { return writer.done.load(); }, static_cast<int>(seconds * 1000) + 30000);
        th.join();
        // Drain what is still queued, then let the last gathering pass.
        runEventsUntil([&] { return rx.port.InBufferCount() == 0; }, 10000);
        r.windowCpu = (threadCpuSeconds() - cpu0) / (static_cast<double>(wall.nsecsElapsed()) * 1e-9);
        runEvents(100);
        r.written = writer.written;
        r.maxBacklog = writer.maxBacklog;
        r.taken = rx.checked.taken;
        r.outOfOrder = rx.checked.outOfOrder;
        r.portEvents = rx.events;
        rx.port.setPortOpen(false);
    }
    ::close(master);
    ::close(slave);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    Clock::pinLocalZone();  // as the program does
    QApplication app(argc, argv);
    std::vector<double> rates{1645, 10000, 20000, 40000, 60000, 80000, 100000};
    int runs = 3;
    double seconds = 3;
    bool stall = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--stall") {
            stall = true;
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--rates" && i + 1 < argc) {
            rates.clear();
            for (const QByteArray& r : QByteArray(argv[++i]).split(',')) rates.push_back(r.toDouble());
        }
    }
    if (stall) {
        rates = {1645};
        seconds = std::max(seconds, 6.0);
    }
    // holes: places where the numbering jumps (a reading never sent would
    // show as one too); backlog: bytes the writer could not hand over at
    // once; events: port events other than received bytes (1008 overflow).
    std::printf("%-8s %-4s %-9s %-9s %-6s %-6s %-8s %-7s %-10s\n", "rate/s", "run", "written", "taken", "lost", "holes",
                "backlog", "events", "window cpu");
    for (const double rate : rates) {
        for (int run = 1; run <= runs; ++run) {
            const Result r = runOnce(rate, seconds, stall ? 2000 : 0);
            std::printf("%-8.0f %-4d %-9lld %-9lld %-6lld %-6lld %-8lld %-7d %5.1f %%\n", rate, run,
                        static_cast<long long>(r.written), static_cast<long long>(r.taken),
                        static_cast<long long>(r.written - r.taken), static_cast<long long>(r.outOfOrder),
                        static_cast<long long>(r.maxBacklog), r.portEvents, 100.0 * r.windowCpu);
            std::fflush(stdout);
        }
    }
    return 0;
}
