#include <QAction>
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "core/CommandLine.h"
#include "core/Settings.h"
#include "core/SharedState.h"
#include "core/Startup.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/Diagnostics.h"
#include "platform/EndRequests.h"
#include "ui/MDIFrm.h"

int main(int argc, char** argv) {
    cmdline::Result cl;
    {
        QStringList args;
        for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        cl = cmdline::parse(args);
        if (cl.action != cmdline::Action::Run) {
            std::fputs(cl.text.toLocal8Bit().constData(), cl.action == cmdline::Action::Error ? stderr : stdout);
            return cl.action == cmdline::Action::Error ? 2 : 0;
        }
        // Qt aborts with a page of text without a display; one line says it.
        const QString noDisplay =
            cmdline::missingDisplay(cmdline::platformOption(args), qEnvironmentVariable("QT_QPA_PLATFORM"),
                                    qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"));
        if (!noDisplay.isEmpty()) {
            std::fputs(noDisplay.toLocal8Bit().constData(), stderr);
            return 1;
        }
    }
    // The trail on standard error carries the time: after a power cut it is
    // read next to the data files.
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss} %{if-category}%{category}: %{endif}%{message}"));
    if (cl.verbose) diagnostics::setVerbose(true);

    Clock::pinLocalZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nivaro"));
    QApplication::setQuitOnLastWindowClosed(false);

    SharedState state;
    state.IniFile = cl.configFile.isEmpty() ? settings::defaultIniPath() : cl.configFile;
    state.PtNew.Y = QStringLiteral("50");
    state.PtNew.Width = 2;
    state.PtOld.Width = 2;

    MDIFrm main(state);  // creates the serial port, hidden
    iniDef(state);
    state.PtNew.Color = 255;
    // The process and thread priority are not raised here: a busy wait at a
    // raised priority can starve the desktop.
    state.NCOM = 2;
    main.comm().setCommPort(state.NCOM);
    main.startUp();

    // Started unattended: Run and Write as the user would press them, once
    // the windows are up and placed.
    if (cl.run || cl.record)
        QTimer::singleShot(0, &main, [&main, cl] {
            if (cl.run) main.mnuRun_Click();
            if (QAction* write = main.action(QStringLiteral("Write")); cl.record && write) write->trigger();
        });

    // Asked to end from outside (SIGTERM, SIGHUP, SIGINT): Exit, as from the
    // menu, so the analyzer is told to stop and the log gets its Stop- line.
    // Exit runs once however many requests arrive.
    EndRequests endRequests;
    QObject::connect(&endRequests, &EndRequests::endRequested, &main, [&main] { main.mnuExit_Click(); });

    return app.exec();
}
