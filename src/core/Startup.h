#pragma once
#include <QString>

struct SharedState;

// The built-in defaults and the serial port's start values. Any failure is
// reported once as "iniDef Error " with its description; start-up goes on
// with the defaults set so far.
void iniDef(SharedState& state);

// The device a port number opens: the key "COM" + N of section "COMPORTS"
// in the settings file when it has one (e.g. COM2=/dev/ttyUSB0), otherwise
// /dev/ttyS(N-1). The port dialog writes these keys when a device is chosen
// by name and saved.
QString devicePathForPort(const QString& iniFile, int port);

// The same, with the devices chosen in the port dialog during this run
// (state.ComDevices) counting first.
QString deviceForPort(const SharedState& state, int port);
