/*
 * Writes a settings file that puts COM2 on the pseudo-terminal, then starts the window on it, so a
 * test can read from pty what the program sends. Text passed to start() follows the [Path]
 * section, so other keys need their own section header. Teardown exits the window before restoring
 * the working folder.
 */
#pragma once
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "core/SharedState.h"
#include "core/Startup.h"
#include "platform/CommControl.h"
#include "support/Helpers.h"
#include "support/MainWindowStart.h"
#include "support/Pty.h"
#include "ui/MDIFrm.h"

// The real main window, started as the program starts it, with its port on
// a pseudo-terminal whose other end the test holds.
class MainWindowTest : public ::testing::Test {
protected:
    void start(const QByteArray& extraIni = {}) {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(pty.ok());
        savedCwd = QDir::currentPath();
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        const QString ini = dir.filePath(QStringLiteral("Meridax.ini"));
        ASSERT_TRUE(testutil::writeBytes(
            ini, "[COMPORTS]\nCOM2=" + pty.slavePath().toLocal8Bit() +
                     "\n[Path]\nIniPathDat=" + dir.filePath(QStringLiteral("data")).toLocal8Bit() + "\n" + extraIni));
        st.IniFile = ini;
        w = testutil::startMainWindow(st);
    }
    void TearDown() override {
        testutil::exitMainWindow(w);
        // Empty when a test started the window without start(); the folder was then never
        // recorded.
        if (!savedCwd.isEmpty()) QDir::setCurrent(savedCwd);
    }

    QTemporaryDir dir;
    QString savedCwd;
    PtyPair pty;
    SharedState st;
    // Declared after pty and st, so it is destroyed before them.
    std::unique_ptr<MDIFrm> w;
    testutil::MessageLog log;
};
