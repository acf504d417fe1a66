// The preset and the exit sequence as rules: their order and what a
// failing step does, without any window.
#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>

#include "core/SharedState.h"
#include "ui/ExitSequence.h"
#include "ui/Preset.h"

namespace {

// Records each call as one line of text, so that a test can compare the whole sequence at once.
// Calls that touch a graph window go through need() first and can fail there, as they would before
// that window exists.
class FakePreset : public PresetTarget {
public:
    bool haveAdditional = true;
    QStringList log;

    void placeMainWindow(double l, double t, double w, double h) override {
        log << QStringLiteral("main %1,%2 %3x%4").arg(l).arg(t).arg(w).arg(h);
    }
    void selectScale(Graph g, Axis a, int index) override {
        // Checked before logging, so a call that fails leaves no line behind.
        need(g);
        log << QStringLiteral("scale %1%2=%3").arg(name(g), a == Y ? "Y" : "X").arg(index);
    }
    // The comma operator runs need() for its exception only; the value comes from the part after
    // it.
    double graphLeft(Graph g) const override { return need(g), g == Main ? 0 : 6000; }
    double graphTop(Graph g) const override { return need(g), g == Main ? 15 : 15; }
    void moveValueWindow(double l, double t) override { log << QStringLiteral("value %1,%2").arg(l).arg(t); }
    void setLimits(Graph g, int a, int b) override {
        need(g);
        log << QStringLiteral("limits %1 %2 %3").arg(name(g)).arg(a).arg(b);
    }
    void tileGraphWindows() override { log << QStringLiteral("tile"); }
    void showValueWindow() override { log << QStringLiteral("show value"); }

private:
    static QString name(Graph g) { return g == Main ? QStringLiteral("main") : QStringLiteral("add"); }
    void need(Graph g) const {
        if (g == Additional && !haveAdditional) throw std::runtime_error("not created yet");
    }
};

TEST(Preset, RunsItsStepsInOrder) {
    SharedState st;
    st.InitScaleYIndex = 1;
    st.InitScaleXIndexAdd[0] = 0;
    st.Limit1 = 10;
    st.Limit2 = 20;
    FakePreset t;
    EXPECT_TRUE(runPreset(st, t));
    // The value window goes to the additional graph window's left edge plus 40 and top plus 280:
    // 6000 + 40 = 6040 and 15 + 280 = 295.
    EXPECT_EQ(t.log,
              (QStringList{"main 50,50 10000x8000", "scale mainY=4", "scale addY=4", "scale mainX=7", "scale addX=5",
                           "value 6040,295", "limits main 50 80", "limits add 50 80", "tile", "show value"}));
    EXPECT_EQ(st.InitScaleYIndex, 4);
    EXPECT_EQ(st.InitScaleYIndexAdd[0], 4);
    EXPECT_EQ(st.InitScaleXIndex, 7);
    EXPECT_EQ(st.InitScaleXIndexAdd[0], 5);
    EXPECT_EQ(st.Limit1, 50);
    EXPECT_EQ(st.Limit2, 80);
}

TEST(Preset, StopsWhereTheAdditionalGraphWindowIsMissing) {
    // At start-up: everything up to the main window's Y scale, nothing after.
    SharedState st;
    st.Limit1 = 10;
    FakePreset t;
    t.haveAdditional = false;
    EXPECT_FALSE(runPreset(st, t));
    // The Y scale of the additional graph throws before it is logged, and runPreset turns that
    // exception into a false result instead of passing it on.
    EXPECT_EQ(t.log, (QStringList{"main 50,50 10000x8000", "scale mainY=4"}));
    EXPECT_EQ(st.InitScaleXIndexAdd[0], 5);  // set before the scale lists
    EXPECT_EQ(st.Limit1, 10);                // never reached
}

// Serves both sequences with one log. Naming a step in failing makes that step throw, which shows
// whether the ones after it still run.
class FakeExit : public ExitTarget, public UnloadTarget {
public:
    QStringList log;
    QString failing;

    void setAppClosing() override { step("AppClosing"); }
    void stopFileTimer() override { step("HTmr"); }
    void stopAcquisition() override { step("Stop"); }
    void stopGraphTimer() override { step("Timer1"); }
    void pause() override { step("pause"); }
    void unloadReadout() override { step("frm_txt"); }
    void unloadCustomerId() override { step("frmCUST"); }
    void unloadFinder() override { step("frmFind"); }
    void unloadComment() override { step("frmComment"); }
    void unloadValueWindow() override { step("frmVal"); }
    void unloadMainWindow() override { step("MDIFrm"); }
    void endRecording() override { step("end recording"); }
    void unloadPortDialog() override { step("frmCOM"); }
    void unloadCalibration() override { step("frmCalib"); }

private:
    void step(const char* name) {
        // Logged before the throw, unlike in FakePreset, so a failing step still appears and the
        // expected order is the same with or without a failure.
        log << QString::fromLatin1(name);
        if (failing == QLatin1String(name)) throw std::runtime_error("failed");
    }
};

TEST(ExitSequence, RunsEveryStepInOrderAndSkipsAFailingOne) {
    const QStringList order{"AppClosing", "HTmr",    "Stop",       "Timer1", "pause", "frm_txt",
                            "frmCUST",    "frmFind", "frmComment", "frmVal", "MDIFrm"};
    // The first round has no failing step; the others fail one early and one late step. An
    // exception that escaped runExit would fail the test as well.
    for (const QString& failing : {QString(), QStringLiteral("Stop"), QStringLiteral("frmFind")}) {
        FakeExit t;
        t.failing = failing;
        runExit(t);
        EXPECT_EQ(t.log, order) << failing.toStdString();
    }
}

TEST(ExitSequence, TheUnloadEndsTheRecordingFirst) {
    FakeExit t;
    t.failing = QStringLiteral("end recording");
    runUnload(t);
    // The recording step throws here, yet the three dialogs after it must still be unloaded.
    EXPECT_EQ(t.log, (QStringList{"end recording", "frmCOM", "frmCUST", "frmCalib"}));
}

}  // namespace
