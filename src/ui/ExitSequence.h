#pragma once

// The program's end, in its order. Every step that fails is skipped and the
// next one runs, so an exit during which some window was never created
// still closes everything that exists.
class ExitTarget {
public:
    virtual ~ExitTarget() = default;
    virtual void setAppClosing() = 0;
    virtual void stopFileTimer() = 0;      // HTmr
    virtual void stopAcquisition() = 0;    // Stop: "CDAT?" to the analyzer
    virtual void stopGraphTimer() = 0;     // the main graph window's Timer1
    virtual void pause() = 0;              // 100 ms in steps of 10 ms
    virtual void unloadReadout() = 0;      // frm_txt
    virtual void unloadCustomerId() = 0;   // frmCUST
    virtual void unloadFinder() = 0;       // frmFind, when Run created it
    virtual void unloadComment() = 0;      // frmComment
    virtual void unloadValueWindow() = 0;  // frmVal
    virtual void unloadMainWindow() = 0;   // ends recording, closes the rest
};

void runExit(ExitTarget& target);

// The main window's own unload: recording ends first (the log gets its
// "Stop-" line), then the dialogs close.
class UnloadTarget {
public:
    virtual ~UnloadTarget() = default;
    virtual void endRecording() = 0;
    virtual void unloadPortDialog() = 0;   // frmCOM
    virtual void unloadCustomerId() = 0;   // frmCUST
    virtual void unloadCalibration() = 0;  // frmCalib
};

void runUnload(UnloadTarget& target);
