// CPU of a device scan: the real device finder ("Find Devices") probes a
// range of RS-485 addresses through the real serial control, against the
// simulated analyzer run as a process of its own (so its work is not
// counted) with one device on the line. Every other address is silent, so
// each of them waits out the reply's whole time limit, the settling pause
// and the pause between probes (about 0.87 s an address): the waiting is
// what is measured. Prints the wall time, the CPU time of this process
// (window thread, the control's reader thread and Qt's own) and of the
// window thread alone, as a share of one core, and what the scan found.
// With --cust N, the same for N presses of the service button CUST against
// an analyzer that never answers CUST? (each waits out its 2 s limit and
// shows "Time Out"), and --cust-ok N for N presses that are answered.
//
//   build/bin/bench_scan                 addresses 1..12, the device at 3
//   build/bin/bench_scan --last 30 --runs 3
//   build/bin/bench_scan --cust 3
#include <sys/resource.h>
#include <sys/time.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/SharedState.h"
#include "graph/frmOscil.h"
#include "link/ServiceCommands.h"
#include "link/orvex_cmnd.h"
#include "platform/CommControl.h"
#include "platform/MessageBox.h"
#include "service/frmFind.h"

namespace {

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

struct Result {
    double wall = 0, process = 0, window = 0;
    int found = 0;
    QStringList messages;
};

// The simulated analyzer as a process of its own; returns its device.
QString startSim(QProcess& proc, const QString& sim, const QStringList& args) {
    proc.start(sim, args);
    if (!proc.waitForStarted() || !proc.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the simulator did not start\n");
        std::exit(1);
    }
    return QString::fromLocal8Bit(proc.readLine()).trimmed();
}

Result scanOnce(const QString& sim, int last) {
    Result r;
    QProcess proc;
    const QString path = startSim(
        proc, sim,
        {QStringLiteral("--addresses"), QStringLiteral("3"), QStringLiteral("--reply-delay"), QStringLiteral("20")});

    QTemporaryDir dir;
    SharedState st;
    st.IniFile = dir.filePath(QStringLiteral("Meridax.ini"));
    CommControl port;
    port.setDeviceResolver([path](int) { return path; });
    port.setCommPort(2);
    st.myComm = &port;
    QMdiArea area;
    auto* mainGraph = new frmOscil(st);
    area.addSubWindow(mainGraph)->show();
    st.MainGraph = mainGraph;
    area.show();
    msgbox::installRecorder([&r](const msgbox::Message& m) { r.messages << m.text; });
    {
        frmFind finder(st);
        finder.links.captionViews = [](const QString&) {};
        finder.links.resetTableGrid = [] {};
        finder.links.newGraphWindow = [&] {
            auto* g = new frmOscil(st);
            area.addSubWindow(g)->hide();
            return g;
        };
        finder.setScanRange(1, static_cast<std::uint8_t>(last));
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();

        QElapsedTimer t;
        const double p0 = cpuSeconds(RUSAGE_SELF), w0 = cpuSeconds(RUSAGE_THREAD);
        t.start();
        finder.cmdScanDev_Click();
        r.wall = static_cast<double>(t.nsecsElapsed()) / 1e9;
        r.process = cpuSeconds(RUSAGE_SELF) - p0;
        r.window = cpuSeconds(RUSAGE_THREAD) - w0;
        if (auto* box = finder.findChild<QComboBox*>(QStringLiteral("cmbDevices"))) r.found = box->count();
        st.AppClosing = true;
    }
    st.MainGraph = nullptr;
    msgbox::installRecorder(nullptr);
    proc.terminate();
    proc.waitForFinished(3000);
    return r;
}

// The customer-ID dialog and the windows around the buttons, as far as the
// exchange needs them.
struct Dialog : svc::CustDialogApi, svc::ServiceUiApi {
    QString id, status;
    void showForReading() override {}
    void showForWriting() override {}
    QString idText() const override { return id; }
    void setIdText(const QString& t) override { id = t, status.clear(); }
    void setIdStatus(const QString& t) override { status = t; }
    bool idIsStatus() const override { return !status.isEmpty(); }
    void setNewIdText(const QString&) override {}
    void askConcentration() override {}
    svc::CustDialogApi& custDialog() override { return *this; }
    void writeTranscriptLine() override {}
    void takeReading(const QByteArray&) override {}
};

Result custPresses(const QString& sim, int presses, bool answered) {
    Result r;
    QProcess proc;
    QStringList args{QStringLiteral("--reply-delay"), QStringLiteral("20")};
    if (!answered) args << QStringLiteral("--misbehave") << QStringLiteral("CUST?:silent");
    const QString path = startSim(proc, sim, args);
    SharedState st;
    orvex::InitCommands(st);
    CommControl port;
    port.setDeviceResolver([path](int) { return path; });
    port.setCommPort(2);
    Dialog ui;
    svc::ServiceCommands buttons(st, port, ui);
    msgbox::installRecorder([&r](const msgbox::Message& m) { r.messages << m.text; });
    QElapsedTimer t;
    const double p0 = cpuSeconds(RUSAGE_SELF), w0 = cpuSeconds(RUSAGE_THREAD);
    t.start();
    for (int i = 0; i < presses; ++i) {
        buttons.cmdCommands_Click(svc::Cust);
        if (ui.status.isEmpty() && !ui.id.isEmpty()) ++r.found;
    }
    r.wall = static_cast<double>(t.nsecsElapsed()) / 1e9;
    r.process = cpuSeconds(RUSAGE_SELF) - p0;
    r.window = cpuSeconds(RUSAGE_THREAD) - w0;
    msgbox::installRecorder(nullptr);
    proc.terminate();
    proc.waitForFinished(3000);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int last = 12;
    int runs = 1;
    int cust = 0;
    bool custAnswered = false;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--last")) last = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--cust")) cust = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--cust-ok")) cust = std::atoi(argv[++i]), custAnswered = true;
    }
    const QString sim = QCoreApplication::applicationDirPath() + QStringLiteral("/orvex-sim");
    for (int run = 0; run < runs; ++run) {
        const Result r = cust > 0 ? custPresses(sim, cust, custAnswered) : scanOnce(sim, last);
        const QString what = cust > 0 ? QStringLiteral("%1 CUST presses, %2")
                                            .arg(cust)
                                            .arg(QLatin1String(custAnswered ? "answered" : "never answered"))
                                      : QStringLiteral("addresses 1..%1").arg(last);
        std::printf(
            "%s: wall %.2f s, process CPU %.3f s = %.2f %% of a core, window thread %.3f s = %.2f %%, %s %d%s%s\n",
            what.toLocal8Bit().constData(), r.wall, r.process, 100 * r.process / r.wall, r.window,
            100 * r.window / r.wall, cust > 0 ? "IDs read" : "devices found", r.found,
            r.messages.isEmpty() ? "" : ", message: ",
            r.messages.isEmpty() ? "" : r.messages.join(QStringLiteral(" | ")).toLocal8Bit().constData());
        std::fflush(stdout);
    }
    return 0;
}
