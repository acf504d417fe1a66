#pragma once
#include <QString>

struct SharedState;

// The built-in defaults and the serial port's start values. Any failure is
// reported once as "iniDef Error " with its description; start-up goes on
// with the defaults set so far.
void iniDef(SharedState& state);

// The device a port number opens: the key "COM" + N of section "COMPORTS"
// in the settings file when it has one (e.g. COM2=/dev/ttyUSB0), otherwise
// /dev/ttyS(N-1). These keys are read, never written.
QString devicePathForPort(const QString& iniFile, int port);
