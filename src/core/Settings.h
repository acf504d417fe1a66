#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Profile.h"

struct SharedState;

namespace settings {

// ~/.config/Meridax.ini (the user's generic configuration folder).
QString defaultIniPath();

// What the loader reaches outside the shared state. Any hook may be empty.
struct LoadHooks {
    // "Load PreSet" as far as it goes at this moment.
    std::function<void()> preset;
    // Period of the main window's timer in seconds.
    std::function<void(int)> setTimerInterval;
};

// Reads the settings file named by state.IniFile into the shared state.
// Never throws; a key that cannot be converted is skipped.
void ReadIni(SharedState& state, const LoadHooks& hooks = {});

// Window geometry in twips, as SaveIni reads it.
struct Placement {
    double left = 0, top = 0, width = 0, height = 0;
    int windowState = 0;  // 0 normal, 1 minimized, 2 maximized
};

// Where SaveIni reads the current window placements and scale choices.
class PlacementSource {
public:
    virtual ~PlacementSource() = default;
    virtual Placement mainWindow() const = 0;
    virtual Placement valueWindow() const = 0;
    virtual Placement mainGraph() const = 0;  // W1
    virtual Placement addGraph() const = 0;   // W2
    // graph 0: main graph window; graph 1: the additional one.
    virtual int scaleYIndex(int graph) const = 0;
    virtual int scaleXIndex(int graph) const = 0;
};

// Writes all its values as one change of the file. False when the file
// could not be written; it is then left as it was and the box below said so.
bool SaveIni(SharedState& state, const PlacementSource& source);

}  // namespace settings

namespace settings {

// Every writer of the settings file goes through here: the values are
// written in order as one change of the file, and when that fails the file
// keeps every byte it had and one box says "Save Config failed: " and the
// system's reason. False then.
bool WriteSettings(const QString& iniFile, const std::vector<profile::IniSet>& values);
// The box's kind (it is on screen while msgbox::isOpen of it).
inline const QString SaveFailedKind = QStringLiteral("Save Config failed");

// The port dialog's Save: "COMPORTS"/"NCOM" <- NCOM and "TIMER"/"INTERVAL"
// <- the dialog's seconds, both in the leading-space form (" 2"). Nothing
// else of the file changes.
bool SavePortSettings(const SharedState& state, std::int32_t intervalSeconds);

// The paths dialog's OK: "Path"/"IniPathDat" <- DataPath.
bool SaveDataPath(const SharedState& state);

// The device finder's closing: "SCALES"/"SCALEY0" ... "SCALEY9" <- ScaleY,
// leading-space form.
bool SaveScales(const SharedState& state);

}  // namespace settings
