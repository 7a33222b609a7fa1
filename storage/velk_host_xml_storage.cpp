// The host storage over the generic or the factory calibration file.
#include "storage/velk_host_xml_storage.h"

#include <cstdint>
#include <new>

#include "debuglog/debug_log.h"
#include "xmldb/mode_record_check.h"
#include "xmldb/xml_database.h"

// Most messages of this storage carry "Host: " after the operation's name;
// the few that do not use DLOG_* with the bare prefix.
#define HOST_LOGE(fmt, ...) \
  DLOG_ERROR("VelkXmlStorage::", "Host: " fmt, ##__VA_ARGS__)
// The ## before __VA_ARGS__ drops the comma when a message has no arguments. The prefix is joined
// to fmt as adjacent string literals, so fmt must itself be a literal.
#define HOST_LOGI(fmt, ...) \
  DLOG_INFO("VelkXmlStorage::", "Host: " fmt, ##__VA_ARGS__)
// Takes the operation's name from the caller, for messages issued in a shared helper or a lambda,
// where __func__ would name that function instead.
#define HOST_LOGE_AS(op, fmt, ...) \
  DLOG_ERROR_AS(op, "VelkXmlStorage::", "Host: " fmt, ##__VA_ARGS__)

namespace orv {

namespace {

constexpr int kInvalid = -22;

// A null panel name is a valid argument (the panel-independent files); it
// must not reach a "%s".
const char* PanelText(const char* panel_name) {
  return panel_name != nullptr ? panel_name : "(null)";
}

// One rewrite of the file on behalf of operation `op`: opens it for editing
// (without parsing what the root holds when `edit` replaces all of it),
// applies `edit` (which logs its own failure and returns false) and saves. A
// failed step gives up the edit unsaved: 0 or -22.
template <typename Edit>
int EditAndSave(XmlDatabase* db, const char* op, Edit edit,
                bool replaces_content = false) {
  const int opened =
      replaces_content ? db->EditFileToReplaceContent() : db->EditFile();
  // Nothing was opened on this path, so there is nothing to close; the later failures do call
  // CloseFile.
  if (opened != 0) {
    HOST_LOGE_AS(op, "Failed to open file for Edit.");
    return kInvalid;
  }
  if (!edit()) {
    db->CloseFile();
    return kInvalid;
  }
  if (db->SaveAndCloseFile() != 0) {
    HOST_LOGE_AS(op, "Failed to save file.");
    // A failed save may not leave the edit open: the next operation on this storage uses the same
    // database object.
    db->CloseFile();
    return kInvalid;
  }
  return 0;
}

}  // namespace

// Leaves db_ null, while the file operations use db_ without a test. Init is what makes a usable
// storage.
VelkHostXmlStorage::VelkHostXmlStorage()
    : db_(nullptr), mode_cache_(nullptr), owns_mode_cache_(false) {}

VelkHostXmlStorage::~VelkHostXmlStorage() {
  if (db_ != nullptr) {
    delete db_;
    db_ = nullptr;
  }
  // Frees the cache only if it is still owned. A list handed out by GetCachedModes outlives the
  // storage; the service relies on this when it destroys each storage before merging and
  // converting the modes.
  ReplaceCache(nullptr);
}

// Returns a new storage owned by the caller, or null when either the allocation or the database
// fails. The factory flag picks the file type, and a null panel name is passed on as it is.
VelkHostXmlStorage* VelkHostXmlStorage::Init(const char* panel_name,
                                             bool factory) {
  VelkHostXmlStorage* storage = new (std::nothrow) VelkHostXmlStorage();
  if (storage == nullptr) return nullptr;
  storage->db_ = XmlDatabase::Init(
      factory ? kFileTypeFactory : kFileTypeGeneric, panel_name);
  if (storage->db_ == nullptr) {
    HOST_LOGE("Unable to XmlDatabase db. panel_name:%s", PanelText(panel_name));
    // The destructor copes with the half-built object: db_ is still null and there is no cache.
    delete storage;
    return nullptr;
  }
  HOST_LOGI("Object successfully created. panel_name:%s",
            PanelText(panel_name));
  return storage;
}

// Takes ownership of the new list and frees the old one only if it was not handed out. Passing the
// list already cached would free it and then keep the dead pointer.
void VelkHostXmlStorage::ReplaceCache(DispModes* modes) {
  if (owns_mode_cache_ && mode_cache_ != nullptr) delete mode_cache_;
  mode_cache_ = modes;
  owns_mode_cache_ = modes != nullptr;
}

int VelkHostXmlStorage::Reserved1() { return kInvalid; }

// This storage changes modes only as a whole list, through SaveModes. The operations on a single
// mode refuse with -22 and do not touch the file.
int VelkHostXmlStorage::SaveMode(DispMode* /*mode*/) { return kInvalid; }

void* VelkHostXmlStorage::Reserved2() { return nullptr; }

int VelkHostXmlStorage::RemoveMode(int /*mode_id*/) { return kInvalid; }

int VelkHostXmlStorage::SetDefaultMode(int /*mode_id*/) { return kInvalid; }

// Reports failure only through the log and the state of the cache. When the file cannot be loaded,
// the previous cache stays; when it loads but yields no modes, the previous cache is dropped and
// the cache becomes null.
void VelkHostXmlStorage::CacheModes() {
  if (db_->LoadFile() != 0) {
    HOST_LOGI("Failed to open file.");
    return;
  }
  ReplaceCache(db_->ReadModes());
  if (mode_cache_ == nullptr) HOST_LOGI("Failed to retrieve modes from file.");
  db_->CloseFile();
}

// Only the ownership moves: the pointer stays in mode_cache_, so GetMode and GetDefaultModeId
// still read the list. The caller must keep it alive while those are used on this storage. A
// second call returns the same pointer, which must be deleted only once.
DispModes* VelkHostXmlStorage::GetCachedModes() {
  owns_mode_cache_ = false;
  return mode_cache_;
}

DispMode* VelkHostXmlStorage::GetModeFromCache(int mode_id) {
  if (mode_cache_ == nullptr) {
    DLOG_INFO("VelkXmlStorage::", "Mode cache is not present.");
    HOST_LOGI("mode_id(%d) not detected in cache", mode_id);
    return nullptr;
  }
  // A list can exist without a mode array, so its count is not used before this test.
  if (mode_cache_->modes == nullptr) {
    HOST_LOGI("mode_id(%d) not detected in cache", mode_id);
    return nullptr;
  }
  const uint32_t count = static_cast<uint32_t>(mode_cache_->num_modes);
  for (uint32_t i = 0; i < count; ++i) {
    DispMode* mode = &mode_cache_->modes[i];
    if (mode->mode_info.mode_id == mode_id) {
      HOST_LOGI("mode_id(%d) detected in cache", mode_id);
      // Points into the array of the cached list, so it is valid only as long as that list and
      // must not be deleted on its own. If ids repeat, the first one wins.
      return mode;
    }
  }
  HOST_LOGI("mode_id(%d) not detected in cache", mode_id);
  return nullptr;
}

// A hit in the cache never opens the file, so it shows the modes as of the last CacheModes. A
// miss, or no cache at all, falls through to the file.
DispMode* VelkHostXmlStorage::GetMode(int mode_id) {
  DispMode* mode = GetModeFromCache(mode_id);
  if (mode != nullptr) {
    HOST_LOGI("Mode (%d) retrieved from the cache.", mode_id);
    return mode;
  }
  if (db_->LoadFile() != 0) {
    HOST_LOGE("Failed to open file.");
    return nullptr;
  }
  mode = db_->GetMode(mode_id);
  if (mode != nullptr) {
    db_->CloseFile();
    HOST_LOGI("Mode (%d) retrieved from the file.", mode_id);
    return mode;
  }
  HOST_LOGI("Failed to retrieve mode(%d) from file.", mode_id);
  db_->CloseFile();
  return nullptr;
}

// A missing cache and a cached list without a default id give the same kInvalidModeId, and the
// caller treats both as a miss.
int VelkHostXmlStorage::GetDefaultModeIdFromCache() {
  if (mode_cache_ != nullptr) return mode_cache_->default_mode_id;
  DLOG_INFO("VelkXmlStorage::", "Mode cache is not present.");
  return kInvalidModeId;
}

int VelkHostXmlStorage::GetDefaultModeId() {
  int mode_id = GetDefaultModeIdFromCache();
  // A cached id of 3 is returned at once, while a cached kInvalidModeId sends the look-up on to
  // the file.
  if (mode_id != kInvalidModeId) {
    HOST_LOGI("Default mode id (%d) retrieved from cache", mode_id);
    return mode_id;
  }
  if (db_->LoadFile() != 0) {
    HOST_LOGI("Failed to open file");
    return kInvalidModeId;
  }
  if (db_->GetDefaultModeId(&mode_id) != 0) {
    DLOG_INFO("VelkXmlStorage::",
              "Default mode id information could not be retrived.");
    db_->CloseFile();
    // Returns the constant rather than mode_id, so the result does not depend on what the failed
    // read left in the variable.
    return kInvalidModeId;
  }
  db_->CloseFile();
  HOST_LOGI("Default mode id (%d) retrieved from file", mode_id);
  return mode_id;
}

// Reads the file even when a cache is present. The id and the mode come from one load, so both
// belong to the same content; a default id that names no mode in the file gives null.
DispMode* VelkHostXmlStorage::GetDefaultMode() {
  if (db_->LoadFile() != 0) {
    HOST_LOGE("Failed to open file.");
    return nullptr;
  }
  int mode_id = kInvalidModeId;
  if (db_->GetDefaultModeId(&mode_id) != 0) {
    HOST_LOGI("Failed to obtain default mode id.");
    db_->CloseFile();
    return nullptr;
  }
  DispMode* mode = db_->GetMode(mode_id);
  if (mode != nullptr) {
    db_->CloseFile();
    HOST_LOGI("Default mode (%d) retrieved from file.", mode_id);
    return mode;
  }
  HOST_LOGI("Failed to obtain default mode (%d)", mode_id);
  db_->CloseFile();
  return nullptr;
}

// Goes to the file and ignores the cache. The list is handed to the caller, who owns it, after the
// file has been closed.
ModeInfoList* VelkHostXmlStorage::EnumerateModes() {
  if (db_->LoadFile() != 0) {
    HOST_LOGI("Failed to open file.");
    return nullptr;
  }
  ModeInfoList* list = db_->EnumerateModes();
  if (list != nullptr) {
    db_->CloseFile();
    HOST_LOGI("Modes info list obtained from the file.");
    return list;
  }
  HOST_LOGI("Failed to enumerate modes from the file.");
  db_->CloseFile();
  return nullptr;
}

// All or nothing: one unreadable mode refuses the whole list, and the file keeps its old content.
// The mode cache is not updated by a save.
int VelkHostXmlStorage::SaveModes(DispModes* modes) {
  if (modes == nullptr) {
    HOST_LOGE("input modes struct is null");
    return kInvalid;
  }
  // A mode the readers would refuse makes the whole file unreadable: it is
  // refused before the file is opened.
  for (int i = 0; modes->modes != nullptr && i < modes->num_modes; ++i) {
    const DispMode& mode = modes->modes[i];
    ModeRecordFault fault;
    // fault is read only after a refusal, to name the field, its value and the limit it exceeds.
    if (!ModeRecordReadable(mode, &fault)) {
      HOST_LOGE("Mode (%d) not saved: its %s %u is above %u.",
                mode.mode_info.mode_id, fault.field, fault.value, fault.limit);
      return kInvalid;
    }
  }
  // AddModes replaces all that the root holds: the old content is not
  // parsed.
  const int result = EditAndSave(
      db_, __func__,
      [&] {
        if (db_->AddModes(modes) == 0) return true;
        // The name is spelled out because __func__ inside a lambda names its call operator, not
        // SaveModes.
        HOST_LOGE_AS("SaveModes",
                     "Failed to add the given list of modes to file.");
        return false;
      },
      /*replaces_content=*/true);
  if (result != 0) return result;
  HOST_LOGI("Modes saved successfully.");
  return 0;
}

DispLuts* VelkHostXmlStorage::GetLuts() {
  if (db_->LoadFile() != 0) {
    HOST_LOGE("Failed to open file.");
    return nullptr;
  }
  DispLuts* luts = db_->GetLuts();
  if (luts != nullptr) {
    db_->CloseFile();
    HOST_LOGI("LUTs retrieved from file.");
    return luts;
  }
  HOST_LOGI("Failed to obtain LUTs from files.");
  db_->CloseFile();
  return nullptr;
}

// Leaves replaces_content at false, unlike SaveModes: the existing content is parsed first, and
// the LUTs are added to it.
int VelkHostXmlStorage::SaveLuts(DispLuts* luts) {
  if (luts == nullptr) {
    HOST_LOGE("input luts is null");
    return kInvalid;
  }
  const int result = EditAndSave(db_, __func__, [&] {
    if (db_->AddLuts(luts) == 0) return true;
    HOST_LOGE_AS("SaveLuts", "Failed to LUTs in the file.");
    return false;
  });
  // EditAndSave or the lambda has already logged the failed step, so only the result is passed on.
  if (result != 0) return result;
  HOST_LOGI("LUTs are stored into the file.");
  return 0;
}

}  // namespace orv
