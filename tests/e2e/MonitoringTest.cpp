// The whole program in one process: the real main window, fed by the
// simulated analyzer over a real pseudo-terminal.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdio>

#include "MonitoringFixture.h"
#include "acquisition/Acquisition.h"
#include "core/SharedState.h"
#include "core/Startup.h"
#include "engine/SimHost.h"
#include "graph/frmOscil.h"
#include "platform/Beep.h"
#include "platform/Colors.h"
#include "platform/CommControl.h"
#include "platform/PictureBox.h"
#include "platform/Twips.h"
#include "recording/Recorder.h"
#include "support/Helpers.h"
#include "ui/MDIFrm.h"
#include "ui/TopMaxScrollBar.h"
#include "ui/frmCOM.h"
#include "ui/frmComment.h"
#include "ui/frm_txt.h"
#include "views/frmVal.h"

namespace {

// Runs on the fixture's default options and reads the state as start-up leaves it, with no Run or
// recording triggered.
TEST_F(Monitoring, StartUpShowsTheWindowsAsDesigned) {
    start({});
    EXPECT_EQ(w->typeBox()->currentText(), QStringLiteral("Velt-045M"));
    // The marker follows the device type: 13 goes with Velt-045M here, and picking Orvex-014 in
    // later tests turns it into 10.
    EXPECT_EQ(st.FrameMarker, 13);
    ASSERT_NE(w->graphWindow(), nullptr);
    ASSERT_NE(w->addGraphWindow(), nullptr);
    // Slot 0 of GraphWindows holds the added window, not the main one, so code that indexes the
    // array must not take 0 for the main graph.
    EXPECT_EQ(st.GraphWindows[0], w->addGraphWindow());
    EXPECT_EQ(w->graphWindow()->windowTitle(), QStringLiteral("GRAPH"));
    EXPECT_EQ(w->addGraphWindow()->windowTitle(), QStringLiteral("GRAPH Add"));
    EXPECT_TRUE(w->graphWindow()->isVisible());
    EXPECT_TRUE(w->addGraphWindow()->isVisible());
    EXPECT_TRUE(w->action(QStringLiteral("Graph"))->isChecked());
    // Scale entries of the defaults: Y entry 4 in both, X entries 7 and 5.
    EXPECT_EQ(w->graphWindow()->cmbScaleY()->currentIndex(), 4);
    EXPECT_EQ(w->addGraphWindow()->cmbScaleY()->currentIndex(), 4);
    EXPECT_EQ(w->graphWindow()->cmbScaleX()->currentIndex(), 7);
    EXPECT_EQ(w->addGraphWindow()->cmbScaleX()->currentIndex(), 5);
    // Without stored placements the two graph windows stand side by side.
    auto* a = qobject_cast<QMdiSubWindow*>(w->graphWindow()->parentWidget());
    auto* b = qobject_cast<QMdiSubWindow*>(w->addGraphWindow()->parentWidget());
    // Positions are compared on the QMdiSubWindow wrappers, because a graph window's own geometry
    // is relative to the wrapper around it and would say nothing about tiling. Both casts must
    // succeed before a and b are used.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->geometry().top(), b->geometry().top());
    EXPECT_EQ(a->height(), b->height());
    EXPECT_NE(a->x(), b->x());
    // The value window at its default place, above the others.
    EXPECT_TRUE(w->valWindow()->isVisible());
    EXPECT_EQ(w->valWindow()->pos(), QPoint(twips::toPxX(0), twips::toPxY(360)));
    EXPECT_TRUE(w->action(QStringLiteral("Find"))->isEnabled());
    EXPECT_FALSE(w->action(QStringLiteral("mnuEndSaving"))->isVisible());
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}

// Follows each frame from the simulator's list of sent frames to the data file, both graphs and
// the value window. The stream has a fixed length, so the counts can be compared exactly.
TEST_F(Monitoring, EveryFrameSentWhileRecordingIsInTheDataFile) {
    orvexsim::Options o;
    o.rate = 400;
    o.count = 300;
    o.profile.kind = orvexsim::ProfileKind::Noise;
    o.profile.value = 30;
    o.profile.noise = 20;
    start(o);

    // Recording starts before the stream, so the first frame already becomes record 0. In the
    // other order early frames could go unrecorded, and record i would no longer match sent frame
    // i.
    trigger("mnuRunSaving");
    ASSERT_TRUE(w->recorder().isRecording());
    EXPECT_EQ(w->action(QStringLiteral("Write"))->text(), QStringLiteral("End"));
    const QString file = w->recorder().dataFileName();
    EXPECT_TRUE(w->windowTitle().endsWith(file));
    trigger("mnuRun");
    // Find is enabled after start-up and has to be locked while acquisition runs.
    EXPECT_FALSE(w->action(QStringLiteral("Find"))->isEnabled());
    // The count must reach exactly 300, so a single lost frame ends in a timeout. The long failure
    // text then helps to tell a frame dropped by the simulator from bytes still waiting at the
    // port or a port that closed.
    ASSERT_TRUE(testutil::waitFor([&] { return w->acquisition().readingsTaken() == 300; }, 20000))
        << w->acquisition().readingsTaken() << " taken; sent " << sim->framesSent() << ", dropped "
        << sim->framesDropped() << ", open " << w->comm().PortOpen() << " status '" << w->statusText().toStdString()
        << "', waiting " << w->comm().InBufferCount() << ", threshold " << w->comm().RxThreshold() << "; "
        << log.texts().join(QLatin1Char('|')).toStdString();
    // Recording ends before the files are read, because the daily log gets its Stop line and
    // closing blank line only at this step.
    trigger("mnuEndSaving");
    EXPECT_EQ(w->action(QStringLiteral("Write"))->text(), QStringLiteral("&Write"));
    EXPECT_EQ(w->windowTitle(), st.BaseCaption);

    const QList<QByteArray> sent = sim->sentFrames();
    ASSERT_EQ(sent.size(), 300);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splitting at the line feed leaves the carriage return on each record, which is why the last
    // field is compared with a trailing \r below. It also gives an empty piece after the final
    // line, which the loop skips.
    const QList<QByteArray> lines = f.readAll().split('\n');
    QList<QByteArray> records;
    for (const QByteArray& l : lines)
        if (!l.isEmpty()) records << l;
    ASSERT_EQ(records.size(), 300);
    for (int i = 0; i < 300; ++i) {
        // A record has five tab-separated fields. The first is the record number padded to five
        // digits, so record 7 starts with 00007, and the third is the first five characters of the
        // frame as sent.
        const QList<QByteArray> fields = records[i].split('\t');
        ASSERT_EQ(fields.size(), 5) << records[i].constData();
        EXPECT_EQ(fields[0], QByteArray::number(i).rightJustified(5, '0'));
        EXPECT_EQ(fields[2], sent[i].left(5)) << i;
        EXPECT_TRUE(fields[4] == "0\r" || fields[4] == "1\r" || fields[4] == "3\r");
    }
    // Both graph windows took every reading; the value window shows the last.
    // (120 and 600 points per screen: the main window has scrolled.)
    EXPECT_EQ(w->graphWindow()->curPoint(), 108);
    // All 300 points fit into this window's 600, so its position equals the number of readings.
    EXPECT_EQ(w->addGraphWindow()->curPoint(), 300);
    // curPoint is the position after the newest point, so the last reading sits at curPoint - 1,
    // whether or not the window has scrolled.
    for (frmOscil* g : {w->graphWindow(), w->addGraphWindow()})
        EXPECT_EQ(g->engine().value(g->curPoint() - 1), sent.last().left(5).toInt());
    // The frame carries tenths: 00037 becomes 3.7 and is padded to four characters as 03.7.
    EXPECT_EQ(w->valWindow()->valueText(),
              QString::number(sent.last().left(5).toInt() / 10.0, 'f', 1).rightJustified(4, QLatin1Char('0')));
    // The daily log has its start and stop lines.
    QFile txt(QDir::current().filePath(Recorder::dailyFileName(QDateTime::currentDateTime())));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QByteArray t = txt.readAll();
    EXPECT_TRUE(t.startsWith("Start=")) << t.constData();
    EXPECT_TRUE(t.contains("\r\nStop-")) << t.constData();
    EXPECT_TRUE(t.endsWith("\r\n\r\n"));
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}

// Replays four readings that rise through both thresholds and fall back between them, then checks
// the state that the last one leaves behind.
TEST_F(Monitoring, APlumeRaisesTheAlarmAndItsComment) {
    orvexsim::Options o;
    o.type = orvexsim::DeviceType::Orvex014;
    o.rate = 50;
    o.count = 4;
    o.profile.kind = orvexsim::ProfileKind::Replay;
    o.profile.replay = {20, 60, 95, 70};
    start(o);
    // The type is chosen before Run, since a change during acquisition stops the stream.
    w->typeBox()->setCurrentText(QStringLiteral("Orvex-014"));
    EXPECT_EQ(st.FrameMarker, 10);
    trigger("mnuRun");
    ASSERT_TRUE(testutil::waitFor([&] { return w->acquisition().readingsTaken() == 4; }, 10000));
    EXPECT_TRUE(w->commentDialog()->isVisible());
    // Two lines from four readings: 60 crosses the first threshold and 95 the second, while 20 and
    // the fall to 70 add nothing.
    EXPECT_EQ(w->commentDialog()->lblTxt().split(QStringLiteral("\r\n")).size(), 2);
    EXPECT_TRUE(w->acquisition().tmrSound().isActive());
    EXPECT_EQ(w->acquisition().tmrSound().interval(), 700);  // back between the thresholds
    // The number of beeps depends on timing, so only a lower bound is checked.
    EXPECT_GE(beeps, 1);
    // The value window blinks: its colour changes on the timer.
    const std::int32_t c = w->valWindow()->backColor();
    // Compared with the colour just read and not with a fixed one, because the phase of the
    // blinking at this moment is unknown.
    EXPECT_TRUE(testutil::waitFor([&] { return w->valWindow()->backColor() != c; }, 3000));
    EXPECT_EQ(w->valWindow()->valueText(), QStringLiteral("07.0"));
}

// Every crossing is in the day's log the moment its reading arrives, with no
// one at the dialog; the dialog lists them all; OK adds only the comment.
TEST_F(Monitoring, EveryCrossingIsOnRecordWhenItHappens) {
    orvexsim::Options o;
    o.rate = 50;
    o.count = 8;
    o.profile.kind = orvexsim::ProfileKind::Replay;
    // Traced through: 60 crosses threshold 1 and 95 threshold 2, 70 adds nothing, 20 falls below
    // both. Then 90 crosses both in one reading, 40 drops back, and 85 crosses both again. That
    // makes six crossings.
    o.profile.replay = {20, 60, 95, 70, 20, 90, 40, 85};
    start(o);
    trigger("mnuRunSaving");
    const QString logName = w->recorder().textFileName();
    trigger("mnuRun");
    ASSERT_TRUE(testutil::waitFor([&] { return w->acquisition().readingsTaken() == 8; }, 10000));
    // Read while recording is still on and before the dialog is touched, so a line that was held
    // back until OK or until the end of recording would be missing here.
    const QString logText = QString::fromUtf8(testutil::readBytes(QDir::current().filePath(logName)));
    const QStringList lines = logText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One Start line and six crossings; there is no Stop line yet.
    ASSERT_EQ(lines.size(), 7) << logText.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Start=")));
    // The threshold number expected in each line, in order. A reading that crosses both gives two
    // lines, the lower threshold first.
    const char* thresholds = "121212";  // 60; 95; 90 (both); 85 (both)
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(lines[i + 1].endsWith(QStringLiteral("-%1-й порог превышен").arg(thresholds[i]))) << i;
    std::printf("log lines after the crossings:\n%s\n", logText.toUtf8().constData());
    frmComment* dlg = w->commentDialog();
    EXPECT_TRUE(dlg->isVisible());
    // The dialog's text has no line break at its end, so the split gives the crossings alone.
    // mid(1) drops the log's Start line to match.
    EXPECT_EQ(dlg->lblTxt().split(QStringLiteral("\r\n")), lines.mid(1));

    dlg->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->setPlainText(QStringLiteral("проветрили"));
    dlg->cmdOK_Click();
    const QString after = QString::fromUtf8(testutil::readBytes(QDir::current().filePath(logName)));
    // The log may grow by the comment and its line end alone; crossings written a second time on
    // OK would break the equality.
    EXPECT_EQ(after, logText + QStringLiteral("проветрили\r\n"));
    trigger("mnuEndSaving");
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}

// The analyzer stops sending: after NoDataSeconds the status bar, the value
// window and the day's log say so; the first reading after it says the data
// came back.
TEST_F(Monitoring, ASilenceOfTheReadingsIsSeenAndLogged) {
    orvexsim::Options o;
    o.rate = 20;
    o.profile.value = 23;
    // Set before start(), since the limit is expected in the shared state as soon as start-up is
    // done.
    extraIni = "[LIMIT]\nNoDataSeconds=2\n";
    start(o);
    EXPECT_EQ(st.NoDataSeconds, 2);
    trigger("mnuRunSaving");
    const QString logName = w->recorder().textFileName();
    trigger("mnuRun");
    Acquisition& acq = w->acquisition();
    ASSERT_TRUE(testutil::waitFor([&] { return acq.readingsTaken() >= 5; }));

    // The simulator itself goes quiet while the program still acquires and the port stays open, so
    // this is a silence and not a lost port.
    sim->setStreaming(false);
    QElapsedTimer quiet;
    qint64 taken = acq.readingsTaken();
    // Each late reading restarts the stopwatch, so it ends up counting from the last one. If none
    // comes after the stop, the first pass starts it, because elapsed() means nothing on a timer
    // that was never started.
    ASSERT_TRUE(testutil::waitFor(
        [&] {
            if (acq.readingsTaken() != taken) {  // the last frames still on their way
                taken = acq.readingsTaken();
                quiet.start();
            }
            if (!quiet.isValid()) quiet.start();
            return acq.silent();
        },
        10000));
    const qint64 afterMs = quiet.elapsed();
    std::printf("silence seen %.1f s after the last reading\n", afterMs / 1000.0);
    // The bound lies below the 2 seconds of the setting because the stopwatch starts when a poll
    // notices the reading, which is somewhat later than its arrival.
    EXPECT_GE(afterMs, 1500);
    EXPECT_TRUE(w->statusText().startsWith(QStringLiteral("No data since "))) << w->statusText().toStdString();
    frmVal* val = w->valWindow();
    // Silence changes the colour and the description but keeps the last value: 23 tenths still
    // shows as 02.3.
    EXPECT_EQ(val->backColor(), rgb::Grey);
    EXPECT_EQ(val->valueText(), QStringLiteral("02.3"));
    EXPECT_EQ(val->accessibleDescription(), QStringLiteral("no data"));
    EXPECT_EQ(val->label()->accessibleDescription(), QStringLiteral("no data"));

    // No new Run is triggered: the program has to pick up the readings by itself, as acquisition
    // was never stopped.
    sim->setStreaming(true);
    ASSERT_TRUE(testutil::waitFor([&] { return !acq.silent(); }, 5000));
    EXPECT_TRUE(w->statusText().startsWith(QStringLiteral("Data again "))) << w->statusText().toStdString();
    EXPECT_EQ(val->backColor(), rgb::Green);
    EXPECT_EQ(val->accessibleDescription(), frmVal::stateWords(0));
    trigger("mnuEndSaving");
    const QString text = QString::fromUtf8(testutil::readBytes(QDir::current().filePath(logName)));
    std::printf("log:\n%s\n", text.toUtf8().constData());
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Start, No data, Data again and Stop: one silence leaves one pair of lines, however often it
    // is checked.
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("No data since ")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Data again ")));
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}

// The settings' port selector moved while acquisition runs: the readings go
// on from the new port, or the port is retried and the status bar says so.
TEST_F(Monitoring, APortChangeWhileRunningKeepsAcquisitionOn) {
    orvexsim::Options o;
    o.rate = 20;
    start(o);
    // A short retry interval, set before Run, keeps the test from waiting on the normal one.
    w->acquisition().setRetryInterval(100);
    trigger("mnuRun");
    Acquisition& acq = w->acquisition();
    ASSERT_TRUE(testutil::waitFor([&] { return acq.readingsTaken() >= 3; }));
    trigger("mnuSetCom");
    auto* bar = w->portDialog()->findChild<TopMaxScrollBar*>(QStringLiteral("scrCom"));
    ASSERT_NE(bar, nullptr);
    // The checks follow without a wait, so the failed opening and the switch to retrying must
    // happen inside the selector's change. Acquisition counts as on while the port is being
    // retried.
    bar->setNumber(3);  // no such device here
    EXPECT_TRUE(acq.acquiring());
    EXPECT_TRUE(acq.retrying());
    EXPECT_EQ(w->statusText(), QStringLiteral("Port lost: ") + w->comm().devicePath() + QStringLiteral(", retrying"));
    // Port 2 is the simulator's terminal. A port opened by the selector is reported as opened, and
    // the retry must end with it.
    bar->setNumber(2);
    EXPECT_EQ(w->statusText(), QStringLiteral("Port opened: ") + sim->slavePath());
    EXPECT_FALSE(acq.retrying());
    // Counted after the switch, so the five further readings can only have been taken since the
    // port was opened again.
    const qint64 n = acq.readingsTaken();
    EXPECT_TRUE(testutil::waitFor([&] { return acq.readingsTaken() >= n + 5; }));
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(Monitoring, ToolbarWriteStartsAndEndsRecordingAndATypeChangeStops) {
    start({});
    QAction* write = w->action(QStringLiteral("Write"));
    // The same button starts and ends recording. Its text and check mark, and which of the two
    // menu entries is shown, must follow the recorder's state.
    w->Tbr1_ButtonClick(QStringLiteral("Write"));
    EXPECT_TRUE(w->recorder().isRecording());
    EXPECT_EQ(write->text(), QStringLiteral("End"));
    EXPECT_TRUE(write->isChecked());
    EXPECT_TRUE(w->action(QStringLiteral("mnuEndSaving"))->isVisible());
    EXPECT_FALSE(w->action(QStringLiteral("mnuRunSaving"))->isVisible());
    w->Tbr1_ButtonClick(QStringLiteral("Write"));
    EXPECT_FALSE(w->recorder().isRecording());
    EXPECT_EQ(write->text(), QStringLiteral("&Write"));
    EXPECT_FALSE(write->isChecked());
    EXPECT_TRUE(w->action(QStringLiteral("mnuRunSaving"))->isEnabled());

    // Run, then a later change of the device type stops the stream.
    trigger("mnuRun");
    // The start command travels through the pseudo-terminal, so the simulator streams a little
    // after Run returns. Changing the type earlier could test a stream that had not begun.
    ASSERT_TRUE(testutil::waitFor([&] { return sim->streaming(); }));
    w->typeBox()->setCurrentText(QStringLiteral("Orvex-014"));
    EXPECT_EQ(st.FrameMarker, 10);
    // The receive threshold is 0 as soon as the type has changed, while the analyzer's own stop
    // has to be waited for.
    EXPECT_EQ(w->comm().RxThreshold(), 0);
    EXPECT_TRUE(testutil::waitFor([&] { return !sim->streaming(); }));
    // CDAT? is the command that stops the stream.
    EXPECT_TRUE(sim->commandsReceived().contains("CDAT?"));
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}

// Exit is called with both the stream and the recording active, so it has to end the two by
// itself.
TEST_F(Monitoring, ExitStopsTheAnalyzerAndEndsTheRecording) {
    orvexsim::Options o;
    o.rate = 100;
    start(o);
    trigger("mnuRunSaving");
    trigger("mnuRun");
    ASSERT_TRUE(testutil::waitFor([&] { return w->acquisition().readingsTaken() >= 5; }, 10000));
    w->mnuExit_Click();
    EXPECT_TRUE(st.AppClosing);
    EXPECT_FALSE(w->recorder().isRecording());
    EXPECT_TRUE(testutil::waitFor([&] { return sim->commandsReceived().contains("CDAT?"); }));
    EXPECT_FALSE(sim->streaming());
    // The window goes last, because the recorder checked above is reached through it.
    w.reset();
}

// A Run that waits in the event queue when Exit begins (a click, a key or a
// signal just before) comes up in Exit's own pause, after the analyzer has
// been told to stop: it must not start the stream again.
TEST_F(Monitoring, ARunQueuedWhenExitBeginsLeavesTheAnalyzerStopped) {
    orvexsim::Options o;
    o.rate = 100;
    start(o);
    trigger("mnuRun");
    ASSERT_TRUE(testutil::waitFor([&] { return w->acquisition().readingsTaken() >= 5; }, 10000));
    QAction* run = w->findChild<QAction*>(QStringLiteral("mnuRun"));
    ASSERT_NE(run, nullptr);
    // A queued call only posts the action. Nothing here processes events before Exit, so the Run
    // comes up in Exit's pause and not ahead of it.
    QMetaObject::invokeMethod(run, &QAction::trigger, Qt::QueuedConnection);
    w->mnuExit_Click();
    // Destroying the window first means the program can send nothing more, so the marker line
    // below is sure to come behind its last command.
    w.reset();
    // A line of our own behind whatever the program wrote: once the analyzer
    // has it, it has everything before it.
    QFile line(sim->slavePath());
    // Unbuffered, so that the six bytes leave with the write and do not wait for close().
    ASSERT_TRUE(line.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    ASSERT_EQ(line.write("SRAL?\r"), 6);
    ASSERT_TRUE(testutil::waitFor([&] { return sim->commandsReceived().contains("SRAL?"); }, 5000));
    line.close();
    QList<QByteArray> commands = sim->commandsReceived();
    // Takes the marker off again, which leaves the program's own last command at the end. Had the
    // queued Run got through, its start command would stand there in place of CDAT?. The list is
    // checked for being empty because last() needs an element.
    commands.removeLast();
    ASSERT_FALSE(commands.isEmpty());
    EXPECT_EQ(commands.last(), QByteArray("CDAT?"));
    EXPECT_FALSE(sim->streaming());
}

// The preset's main window (10000 x 8000 twips) with its Commands panel and
// both graph windows tiled: the narrowest tiled width the program makes.
TEST_F(Monitoring, PresetTilesBothGraphWindowsWithTheirWholeBottomRow) {
    start({});
    trigger("mnuReadConf");
    // Lets pending resize and layout events run, so that the geometry read below is the final one.
    QCoreApplication::processEvents();
    for (frmOscil* g : {w->graphWindow(), w->addGraphWindow()}) {
        SCOPED_TRACE(g->windowTitle().toStdString());
        // Starts with the picture and grows by each control checked, so every pair of rectangles
        // is compared once.
        std::vector<QRect> placed{g->MyPict()->geometry()};
        for (QWidget* c : std::initializer_list<QWidget*>{g->chkLog(), g->chkSynh(), g->cmbScaleX(), g->lblScaleX(),
                                                          g->cmbScaleY(), g->lblScaleY()}) {
            SCOPED_TRACE(c->objectName().toStdString());
            const QRect r = c->geometry();
            EXPECT_TRUE(g->rect().contains(r));
            // A label may lose the blanks around its text but no part of the text itself; the
            // other controls must get at least the width they ask for.
            if (auto* l = qobject_cast<QLabel*>(c))
                EXPECT_GE(r.width(), l->fontMetrics().horizontalAdvance(l->text().trimmed()));
            else EXPECT_GE(r.width(), c->sizeHint().width());
            for (const QRect& other : placed) EXPECT_FALSE(r.intersects(other));
            placed.push_back(r);
        }
    }
}

TEST_F(Monitoring, ShowValueReadOutAndSynchroAcrossTheGraphWindows) {
    start({});
    frmOscil* g = w->graphWindow();
    // The reading is planted in the shared state and drawn by hand, which gives exactly one known
    // point without a stream.
    st.LastValueText[0] = QStringLiteral("57");
    g->SetNewPointA();
    // Sends a mouse move one pixel right of the graph's x = 0, where that single point is.
    // sendEvent delivers it before returning, so the read-out can be checked right after the call.
    auto hover = [g] {
        PictureBox* p = g->MyPict();
        const QPoint at(int(p->surface().toPxX(0)) + 1, p->height() / 2);
        QMouseEvent ev(QEvent::MouseMove, at, p->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(p, &ev);
    };
    // Looks the box up anew on each call and gives null if there is none. The cast on the null
    // pointer is needed because all returns of the lambda must have the same type.
    auto box = [] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<frm_txt*>(t)) return b;
        return static_cast<frm_txt*>(nullptr);
    };
    trigger("mnuShowVal");
    hover();
    ASSERT_NE(box(), nullptr);
    EXPECT_TRUE(box()->isVisible());
    EXPECT_TRUE(box()->text().startsWith(QStringLiteral("CH4(ppm)=57 ("))) << box()->text().toStdString();
    // The second trigger switches the read-out off. The box is hidden and not destroyed, so box()
    // still finds it.
    trigger("mnuShowVal");
    EXPECT_FALSE(box()->isVisible());

    // Synchro ticked in the main window ticks the added one; a scale picked
    // there shows in both.
    g->chkSynh()->setChecked(true);
    EXPECT_TRUE(w->addGraphWindow()->chkSynh()->isChecked());
    // Picked in the added window although Synchro was ticked in the main one: the link works in
    // both directions. The main graph's engine must take the new full scale too, not just its
    // combo box.
    w->addGraphWindow()->cmbScaleY()->setCurrentIndex(6);  // "2500"
    EXPECT_EQ(g->cmbScaleY()->currentText(), QStringLiteral("2500"));
    EXPECT_EQ(g->engine().FullScale(), 2500);
}

}  // namespace
