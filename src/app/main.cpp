#include <QApplication>
#include <cstdio>

#include "core/CommandLine.h"
#include "core/Settings.h"
#include "core/SharedState.h"
#include "core/Startup.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/EndRequests.h"
#include "ui/MDIFrm.h"

int main(int argc, char** argv) {
    {
        QStringList args;
        for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        const cmdline::Result cl = cmdline::parse(args);
        if (cl.action != cmdline::Action::Run) {
            std::fputs(cl.text.toLocal8Bit().constData(), cl.action == cmdline::Action::Error ? stderr : stdout);
            return cl.action == cmdline::Action::Error ? 2 : 0;
        }
    }
    Clock::pinLocalZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nivaro"));
    QApplication::setQuitOnLastWindowClosed(false);

    SharedState state;
    state.IniFile = settings::defaultIniPath();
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

    // Asked to end from outside (SIGTERM, SIGHUP, SIGINT): Exit, as from the
    // menu, so the analyzer is told to stop and the log gets its Stop- line.
    // Exit runs once however many requests arrive.
    EndRequests endRequests;
    QObject::connect(&endRequests, &EndRequests::endRequested, &main, [&main] { main.mnuExit_Click(); });

    return app.exec();
}
