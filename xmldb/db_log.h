// The database's messages to the display debug-log handler: errors and
// warnings always, information only while bit 7 of the log mask is set. The _AS
// forms name the operation explicitly, for helpers that log on behalf of one.
#ifndef VELK_XMLDB_DB_LOG_H_
#define VELK_XMLDB_DB_LOG_H_

#include "debuglog/debug_log.h"

#define DB_LOGE(fmt, ...) DLOG_ERROR("XmlDatabase::", fmt, ##__VA_ARGS__)
#define DB_LOGI(fmt, ...) DLOG_INFO("XmlDatabase::", fmt, ##__VA_ARGS__)
#define DB_LOGE_AS(name, fmt, ...) \
  DLOG_ERROR_AS(name, "XmlDatabase::", fmt, ##__VA_ARGS__)
#define DB_LOGI_AS(name, fmt, ...) \
  DLOG_INFO_AS(name, "XmlDatabase::", fmt, ##__VA_ARGS__)
#define DB_LOGW_AS(name, fmt, ...) \
  DLOG_WARNING_AS(name, "XmlDatabase::", fmt, ##__VA_ARGS__)

#endif  // VELK_XMLDB_DB_LOG_H_
