#pragma once
// The whole program in one process: the real main window, fed by the
// simulated analyzer over a real pseudo-terminal.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "core/SharedState.h"
#include "core/Startup.h"
#include "engine/SimHost.h"
#include "platform/Beep.h"
#include "platform/CommControl.h"
#include "support/Helpers.h"
#include "support/MainWindowStart.h"
#include "ui/MDIFrm.h"

class Monitoring : public ::testing::Test {
protected:
    void SetUp() override { savedCwd = QDir::currentPath(); }
    // The settings name the simulator as port 2 and `iniPathDat` (by default
    // the folder "data" of the temporary folder) as the data folder.
    void start(orvexsim::Options opts) {
        ASSERT_TRUE(dir.isValid());
        sim = std::make_unique<orvexsim::SimHost>(opts);
        ASSERT_TRUE(sim->start()) << sim->errorString().toStdString();
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        QFile ini(dir.filePath(QStringLiteral("Meridax.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        if (iniPathDat.isNull()) iniPathDat = dir.filePath(QStringLiteral("data"));
        ini.write("[COMPORTS]\nCOM2=" + sim->slavePath().toLocal8Bit() +
                  "\n[Path]\nIniPathDat=" + iniPathDat.toLocal8Bit() + "\n" + extraIni);
        ini.close();
        st.IniFile = ini.fileName();
        sound::setBeepHook([this] { ++beeps; });

        w = testutil::startMainWindow(st);
    }
    void TearDown() override {
        testutil::exitMainWindow(w);
        if (sim) sim->stop();
        sound::setBeepHook(nullptr);
        if (!savedCwd.isEmpty()) QDir::setCurrent(savedCwd);
    }
    void trigger(const char* name) {
        QAction* a = w->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    }

    QTemporaryDir dir;
    QString iniPathDat;
    QByteArray extraIni;  // more sections for the settings file
    QString savedCwd;
    SharedState st;
    std::unique_ptr<orvexsim::SimHost> sim;
    std::unique_ptr<MDIFrm> w;
    testutil::MessageLog log;
    int beeps = 0;
};
