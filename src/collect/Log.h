#pragma once
#include <QLoggingCategory>

// The collector's log, by part: QT_LOGGING_RULES="nivaro.collect.*.debug=true"
// shows the details of one of them.
Q_DECLARE_LOGGING_CATEGORY(lcCollect)  // "nivaro.collect": start, stop, counts
Q_DECLARE_LOGGING_CATEGORY(lcMqtt)     // "nivaro.collect.mqtt": the broker, malformed messages
Q_DECLARE_LOGGING_CATEGORY(lcDb)       // "nivaro.collect.db": PostgreSQL
