#pragma once

struct SharedState;

// "Load &PreSet": the factory layout. The windows it touches are reached
// through this interface so the order and the early end are checked without
// widgets. A step that cannot be done throws; the preset then stops there
// and what is done stays done (at start-up the additional graph window does
// not exist yet, so the preset ends after the main graph's Y scale).
class PresetTarget {
public:
    enum Graph { Main, Additional };
    enum Axis { Y, X };

    virtual ~PresetTarget() = default;
    virtual void placeMainWindow(double left, double top, double width, double height) = 0;
    virtual void selectScale(Graph g, Axis a, int index) = 0;
    // Outer left and top of a graph window in twips.
    virtual double graphLeft(Graph g) const = 0;
    virtual double graphTop(Graph g) const = 0;
    virtual void moveValueWindow(double left, double top) = 0;
    virtual void setLimits(Graph g, int limit1, int limit2) = 0;
    virtual void tileGraphWindows() = 0;
    virtual void showValueWindow() = 0;
};

// Runs the preset in its order; returns false when a step stopped it.
bool runPreset(SharedState& state, PresetTarget& target);
