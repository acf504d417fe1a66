/*
 * Defines the collector's logging categories; debug messages are off by default.
 */
#include "collect/Log.h"

Q_LOGGING_CATEGORY(lcCollect, "nivaro.collect", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMqtt, "nivaro.collect.mqtt", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDb, "nivaro.collect.db", QtInfoMsg)
