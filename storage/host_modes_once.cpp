// The one read of a host storage's file that Init makes.
#include "storage/host_modes_once.h"

#include "debuglog/debug_log.h"
#include "xmldb/streaming_mode_reader.h"

namespace orv {

DispModes* TakeModesOnce(VelkHostXmlStorage* storage) {
  // The messages are those of CacheModes, which this replaces for Init.
  DispModes* modes = nullptr;
  if (ReadModesOnce(storage->db_, &modes) != 0) {
    DLOG_INFO_AS("CacheModes",
                 "VelkXmlStorage::", "Host: Failed to open file.");
    return nullptr;
  }
  if (modes == nullptr) {
    DLOG_INFO_AS("CacheModes", "VelkXmlStorage::",
                 "Host: Failed to retrieve modes from file.");
  }
  return modes;
}

}  // namespace orv
