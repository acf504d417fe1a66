/*
 * Writes fixed scale indices and limits into the shared state and passes them to the windows
 * through PresetTarget, turning an exception from a step into false.
 */
#include "ui/Preset.h"

#include "core/SharedState.h"

bool runPreset(SharedState& st, PresetTarget& t) {
    using G = PresetTarget;
    try {
        t.placeMainWindow(50, 50, 10000, 8000);
        // All four indices are stored before the first selectScale, so they stay set even when a
        // selection throws; the limits further down do not.
        st.InitScaleYIndex = 4;
        st.InitScaleYIndexAdd[0] = 4;
        st.InitScaleXIndex = 7;
        st.InitScaleXIndexAdd[0] = 5;
        t.selectScale(G::Main, G::Y, st.InitScaleYIndex);
        t.selectScale(G::Additional, G::Y, st.InitScaleYIndexAdd[0]);
        t.selectScale(G::Main, G::X, st.InitScaleXIndex);
        t.selectScale(G::Additional, G::X, st.InitScaleXIndexAdd[0]);
        t.moveValueWindow(t.graphLeft(G::Additional) + 40, t.graphTop(G::Main) + 280);
        st.Limit1 = 50;
        st.Limit2 = 80;
        t.setLimits(G::Main, st.Limit1, st.Limit2);
        t.setLimits(G::Additional, st.Limit1, st.Limit2);
        t.tileGraphWindows();
        t.showValueWindow();
    } catch (...) {
        return false;
    }
    return true;
}
