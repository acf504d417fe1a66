#pragma once
// A device finder on a real pseudo-terminal: the simulated analyzer plays
// several devices on one RS-485 line (or a test plays the line by hand), a
// main graph window and the additional one stand where the main window
// would put them, and every message box is recorded.
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "core/SharedState.h"
#include "engine/SimHost.h"
#include "graph/frmOscil.h"
#include "platform/CommControl.h"
#include "service/frmFind.h"
#include "support/Helpers.h"

namespace findertest {

// Devices at 0, 2 and 3 (and 255), each with its own serial text; the one
// at 2 answers more than eight characters and takes longer to answer.
inline orvexsim::Options lineOf(QList<int> addresses = {0, 2, 3, 255}) {
    orvexsim::Options o;
    o.addresses = addresses;
    o.replyDelayMs = 20;
    if (addresses.contains(0)) o.serials[0] = "SN000000";
    if (addresses.contains(2)) {
        o.serials[2] = "AB123456XYZ";
        o.replyDelays[2] = 120;
    }
    if (addresses.contains(3)) o.serials[3] = "CD333333";
    if (addresses.contains(255)) o.serials[255] = "FF-LAST1";
    return o;
}

struct Rig {
    QTemporaryDir dir;
    SharedState st;
    std::unique_ptr<orvexsim::SimHost> sim;
    CommControl port;
    QMdiArea area;
    frmOscil* mainGraph = nullptr;
    frmOscil* addGraph = nullptr;
    std::unique_ptr<frmFind> finder;
    testutil::MessageLog log;
    QStringList viewCaptions;
    int gridResets = 0;
    std::vector<frmOscil*> opened;  // windows the finder asked for
    // When each address started to be probed (ms since the scan began).
    std::vector<std::pair<int, qint64>> probeStarts;
    QElapsedTimer clock;

    Rig() {
        st.IniFile = dir.filePath(QStringLiteral("Meridax.ini"));
        st.myComm = &port;
        area.resize(1200, 800);
        mainGraph = new frmOscil(st);
        mainGraph->setWindowTitle(QStringLiteral("GRAPH"));
        area.addSubWindow(mainGraph)->show();
        addGraph = new frmOscil(st);
        addGraph->setWindowTitle(QStringLiteral("GRAPH Add"));
        area.addSubWindow(addGraph)->show();
        st.MainGraph = mainGraph;
        st.GraphWindows[0] = addGraph;
        st.GraphOpened[0] = true;
        area.show();
    }
    ~Rig() {
        st.AppClosing = true;
        finder.reset();
        st.GraphWindows.fill(nullptr);
        st.MainGraph = nullptr;
        if (sim) sim->stop();
    }

    // The port opens the given device.
    void usePath(const QString& path) {
        port.setDeviceResolver([path](int) { return path; });
        port.setCommPort(2);
    }
    bool startSim(const orvexsim::Options& o) {
        sim = std::make_unique<orvexsim::SimHost>(o);
        if (!sim->start()) return false;
        usePath(sim->slavePath());
        return true;
    }
    frmFind& makeFinder() {
        finder = std::make_unique<frmFind>(st);
        finder->links.captionViews = [this](const QString& c) { viewCaptions << c; };
        finder->links.resetTableGrid = [this] { ++gridResets; };
        finder->links.newGraphWindow = [this] {
            auto* g = new frmOscil(st);
            area.addSubWindow(g)->hide();
            opened.push_back(g);
            return g;
        };
        QObject::connect(finder->PBar(), &QProgressBar::valueChanged, [this](int a) {
            if (probeStarts.empty() || probeStarts.back().first != a) probeStarts.emplace_back(a, clock.elapsed());
        });
        return *finder;
    }
    // Scans first..last the way "Find Devices" does.
    void scan(std::uint8_t first, std::uint8_t last) {
        finder->setScanRange(first, last);
        probeStarts.clear();
        probeStarts.emplace_back(first, 0);
        clock.start();
        finder->cmdScanDev_Click();
    }
    QStringList items(QComboBox* box) const {
        QStringList l;
        for (int i = 0; i < box->count(); ++i) l << box->itemText(i);
        return l;
    }
    QList<QByteArray> probes() const {
        QList<QByteArray> l;
        for (const QByteArray& c : sim->commandsReceived())
            if (c.endsWith("SRAL?")) l << c;
        return l;
    }
    // The measured time per address, for the test log (never asserted).
    QString timings() const {
        QStringList parts;
        for (std::size_t i = 0; i + 1 < probeStarts.size(); ++i)
            parts << QStringLiteral("%1:%2ms")
                         .arg(probeStarts[i].first)
                         .arg(probeStarts[i + 1].second - probeStarts[i].second);
        return parts.join(QLatin1Char(' '));
    }
};

}  // namespace findertest
