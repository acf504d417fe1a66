#pragma once
#include <QString>
#include <QStringList>
#include <functional>

struct SharedState;

// The analyzer's command strings and the device types.
namespace orvex {

inline const QString TypeOrvex014 = QStringLiteral("Orvex-014");
inline const QString TypeVelt045M = QStringLiteral("Velt-045M");

// Fills the eight shared command strings.
bool InitCommands(SharedState& state);

// The entries of the device-type box, in list order; start-up selects 1.
QStringList DeviceTypes();
inline constexpr int DefaultDeviceTypeIndex = 1;

// Sets FrameMarker from a device-type text (exact, case-sensitive); any
// other text leaves it unchanged.
bool InitDataFormat(SharedState& state, const QString& typeText);

// The selection handler of the device-type box: the marker, then, from the
// second choice on, stop a running acquisition.
void cmbType_Click(SharedState& state, const QString& typeText, const std::function<void()>& stop);

}  // namespace orvex
