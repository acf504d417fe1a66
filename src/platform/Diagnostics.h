#pragma once
#include <QLoggingCategory>

// The program's diagnostics trail, through Qt's logging categories: to the
// journal when the desktop started the program (its standard error goes
// there), to standard error otherwise. Warnings (a port lost, a file or the
// settings that could not be written) are always written; the ordinary
// course (a port opened or closed, a file opened or rotated) only with
// --verbose or QT_LOGGING_RULES="nivaro.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcPort)       // nivaro.port
Q_DECLARE_LOGGING_CATEGORY(lcSettings)   // nivaro.settings
Q_DECLARE_LOGGING_CATEGORY(lcRecording)  // nivaro.recording

namespace diagnostics {
// Turns the ordinary course on (--verbose) or back to warnings only.
void setVerbose(bool verbose);
}  // namespace diagnostics
