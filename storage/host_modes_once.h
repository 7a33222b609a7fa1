// The one read of a host storage's file that Init makes: its modes, taken
// once, for a storage that is released right after.
#ifndef VELK_STORAGE_HOST_MODES_ONCE_H_
#define VELK_STORAGE_HOST_MODES_ONCE_H_

#include "records/disp_mode.h"
#include "storage/velk_host_xml_storage.h"

namespace orv {

// What CacheModes and then GetCachedModes of a new `storage` give, with
// their messages: the file's modes (owned by the caller), or null when the
// file cannot be loaded or its modes cannot be read. The storage's database
// reads the file once as it streams past and builds no document of it
// (unless the file holds what only the parser can read), so the storage
// has no cache afterwards and may only be destroyed.
DispModes* TakeModesOnce(VelkHostXmlStorage* storage);

}  // namespace orv

#endif  // VELK_STORAGE_HOST_MODES_ONCE_H_
