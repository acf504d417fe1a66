#include "platform/Diagnostics.h"

Q_LOGGING_CATEGORY(lcPort, "nivaro.port", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "nivaro.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRecording, "nivaro.recording", QtWarningMsg)

namespace diagnostics {

void setVerbose(bool verbose) {
    // QT_LOGGING_RULES, when set, still has the last word.
    QLoggingCategory::setFilterRules(verbose ? QStringLiteral("nivaro.*=true") : QString());
}

}  // namespace diagnostics
