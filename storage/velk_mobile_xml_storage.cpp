// The user storage over the user file of app modes.
#include "storage/velk_mobile_xml_storage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "debuglog/debug_log.h"
#include "records/array_count.h"
#include "xmldb/mode_list_query.h"
#include "xmldb/mode_record_check.h"
#include "xmldb/xml_database.h"

// Serves the app modes of one panel out of a single database that each storage owns through `db_`.
// A read loads the file, asks the database and closes it; a change opens the file for editing,
// alters the loaded document and saves it. RemoveMode, RenameMode and SetDefaultMode share
// EditAndSave for that, while SaveMode runs its own sequence because it has to check the modes
// already listed before it can settle an id. The operations that reach the file use `db_` without
// testing it, so Init must have supplied the database first.
#define MOBILE_LOGE(fmt, ...) \
  DLOG_ERROR("VelkXmlStorage::", "Mobile: " fmt, ##__VA_ARGS__)
#define MOBILE_LOGI(fmt, ...) \
  DLOG_INFO("VelkXmlStorage::", "Mobile: " fmt, ##__VA_ARGS__)
// Takes the operation's name as an argument because the message is logged from EditAndSave or from
// a lambda, where `__func__` would name the helper or `operator()` and not the public method. As
// in the other two macros, `fmt` must be a string literal, since the prefix is joined to it by
// literal concatenation.
#define MOBILE_LOGE_AS(op, fmt, ...) \
  DLOG_ERROR_AS(op, "VelkXmlStorage::", "Mobile: " fmt, ##__VA_ARGS__)

namespace orv {

namespace {

constexpr int kInvalid = -22;

using ListPtr = std::unique_ptr<ModeInfoList>;

// True for each id below 2000, negative ones included: -1 and 1999 count, 2000 does not.
// RemoveMode and RenameMode therefore refuse negative ids too, while SaveMode, where a negative id
// means a new mode, has to test the sign first.
bool IsFactoryModeId(int mode_id) { return mode_id < kAppModeIdStart; }

// One edit of the user file on behalf of operation `op`: opens it for
// editing, applies `edit` (which logs its own failure and returns false) and
// saves. A failed step gives up the edit unsaved: 0 or -22.
template <typename Edit>
int EditAndSave(XmlDatabase* db, const char* op, Edit edit) {
  if (db->EditFile() != 0) {
    MOBILE_LOGE_AS(op, "Failed to open file to edit.");
    return kInvalid;
  }
  if (!edit()) {
    db->CloseFile();
    return kInvalid;
  }
  if (db->SaveAndCloseFile() != 0) {
    MOBILE_LOGE_AS(op, "Failed to save file.");
    db->CloseFile();
    return kInvalid;
  }
  return 0;
}

}  // namespace

VelkMobileXmlStorage::VelkMobileXmlStorage() : db_(nullptr) {}

VelkMobileXmlStorage::~VelkMobileXmlStorage() {
  if (db_ != nullptr) {
    delete db_;
    db_ = nullptr;
  }
}

VelkMobileXmlStorage* VelkMobileXmlStorage::Init(const char* panel_name) {
  VelkMobileXmlStorage* storage = new (std::nothrow) VelkMobileXmlStorage();
  if (storage == nullptr) return nullptr;
  storage->db_ = XmlDatabase::Init(kFileTypeUser, panel_name);
  if (storage->db_ == nullptr) {
    MOBILE_LOGE("Unable to XmlDatabase db.");
    // The constructor left `db_` null and the failed Init kept it so, which lets the destructor
    // run here without a database to delete.
    delete storage;
    return nullptr;
  }
  MOBILE_LOGI("Object successfully created.");
  return storage;
}

int VelkMobileXmlStorage::Reserved1() { return kInvalid; }

int VelkMobileXmlStorage::SaveModes(DispModes* /*modes*/) { return kInvalid; }

void* VelkMobileXmlStorage::Reserved2() { return nullptr; }

DispModes* VelkMobileXmlStorage::GetCachedModes() { return nullptr; }

void VelkMobileXmlStorage::CacheModes() {}

int VelkMobileXmlStorage::SaveMode(DispMode* mode) {
  if (mode == nullptr) {
    MOBILE_LOGE("input mode struct is NULL");
    return kInvalid;
  }
  int mode_id = mode->mode_info.mode_id;
  // A factory id is refused before the file is opened, so that the refusal
  // creates no user file and leaves the loaded document as it was.
  if (mode_id >= 0 && IsFactoryModeId(mode_id)) {
    MOBILE_LOGE("Cannot modify factory mode (%d)", mode_id);
    return kInvalid;
  }
  // So is a mode the readers would refuse: with it in the file, no mode of
  // the file could be read.
  ModeRecordFault fault;
  if (!ModeRecordReadable(*mode, &fault)) {
    MOBILE_LOGE("Mode (%d) not saved: its %s %u is above %u.", mode_id,
                fault.field, fault.value, fault.limit);
    return kInvalid;
  }
  // From here on the document is open for editing, so each failing path below closes it before
  // returning; none of them saves.
  if (db_->EditFile() != 0) {
    MOBILE_LOGE("Failed to open file for editing.");
    return kInvalid;
  }

  if (mode_id < 0) {
    // Asks the database directly instead of calling this class's own EnumerateModes, which would
    // load and close the file in the middle of the edit. The id and name checks thus see the
    // document that AddMode is about to change.
    ListPtr list(db_->EnumerateModes());
    if (list == nullptr && ModeElementCount(*db_) > 0) {
      // Modes that cannot be listed cannot be checked for a free id or a
      // free name either.
      MOBILE_LOGE("Modes of the file cannot be listed. Cannot add new mode.");
      db_->CloseFile();
      return kInvalid;
    }
    // A null list together with no mode elements means an empty file, for example one EditFile has
    // just created. There is no id or name to collide with, so the first mode gets 2000.
    if (list == nullptr) {
      MOBILE_LOGI("No modes exisitng in the file. Using start idx: %d",
                  kAppModeIdStart);
      mode_id = kAppModeIdStart;
    } else if (list->num_modes >= kMaxListedModes) {
      // One more and the file could no longer be listed.
      MOBILE_LOGE(
          "File holds %d modes, the most it can list. Cannot add new "
          "mode.",
          list->num_modes);
      db_->CloseFile();
      return kInvalid;
    } else if (ModeNameExists(mode->mode_info.name, list.get())) {
      MOBILE_LOGE(
          "Mode name (%s) already exists. Cannot add new mode with same name",
          mode->mode_info.name);
      db_->CloseFile();
      return kInvalid;
    } else {
      mode_id = GetNextAppModeId(list.get());
      MOBILE_LOGI("Saving mode with mode_id: %d", mode_id);
    }
  } else {
    // An overwrite: the app mode must already be in the file.
    ListPtr list(db_->EnumerateModes());
    if (list == nullptr) {
      MOBILE_LOGE("Failed to enumerat modes list. No modes existing.");
      db_->CloseFile();
      return kInvalid;
    }
    const bool exists = ModeIdExists(mode_id, list.get());
    list.reset();
    if (exists) {
      MOBILE_LOGI("Mode with id (%d) exist. Modify it.", mode_id);
      db_->CloseFile();
    }
    if (db_->RemoveMode(mode_id) != 0) {
      MOBILE_LOGE("Failed to remove the mode (%d) for overwrite", mode_id);
      db_->CloseFile();
      return kInvalid;
    }
  }

  // Set before AddMode so that the stored record carries the final id and not the negative one. It
  // also changes the caller's struct: if a new mode was given 2000 and the save then fails,
  // calling again with the same struct asks for an overwrite of 2000, so a retry as a new mode
  // needs a negative id again.
  mode->mode_info.mode_id = mode_id;
  if (db_->AddMode(mode) != 0) {
    MOBILE_LOGE("Failed to add mode (%d) into the file.", mode_id);
    db_->CloseFile();
    return kInvalid;
  }
  if (db_->SaveAndCloseFile() != 0) {
    MOBILE_LOGE("Failed to save file.");
    db_->CloseFile();
    return kInvalid;
  }
  MOBILE_LOGI("Mode (%d) saved successfully into the file.", mode_id);
  return 0;
}

// Finds the lowest gap from 2000 upwards in one pass over a sorted copy of the ids; the list
// itself keeps its order. Ids below 2000 push the candidate up too, so the result can skip a free
// id but never returns a taken one.
int VelkMobileXmlStorage::GetNextAppModeId(ModeInfoList* list) {
  if (list == nullptr) {
    MOBILE_LOGE("Invalid input.");
    return kInvalid;
  }
  if (list->num_modes == 0) {
    MOBILE_LOGI("No modes exist in the list.");
    return kAppModeIdStart;
  }
  const int count = list->num_modes;
  // A negative count fails here with the array-length error, whatever the
  // compiler or sanitizer would make of a negative new[] itself.
  std::unique_ptr<int[]> ids(new int[ArrayCount(count)]);
  for (int i = 0; i < count; ++i) ids[i] = list->modes[i].mode_id;
  // The pass below stops at the first id above the candidate, which is only right in ascending
  // order. Unsorted {2001, 2000} would stop at once and return 2000, which is taken.
  std::sort(ids.get(), ids.get() + count);

  int candidate = kAppModeIdStart;
  // Ids already passed are below the candidate, and the one that stops the loop is above it, as
  // are those after it. For {1500, 2000, 2002} the candidate goes 2001, 2002, 2003, and 2003 is
  // returned.
  for (int i = 0; i < count && ids[i] <= candidate; ++i) ++candidate;
  return candidate;
}

// The comparison is exact, so "Vivid" and "vivid" are different names. Only the new-mode path of
// SaveMode asks this; an overwrite and RenameMode can leave two modes with one name.
bool VelkMobileXmlStorage::ModeNameExists(char* name, ModeInfoList* list) {
  if (name == nullptr || list == nullptr) {
    MOBILE_LOGE("Invalid input.");
    return false;
  }
  const uint32_t count = static_cast<uint32_t>(list->num_modes);
  for (uint32_t i = 0; i < count; ++i) {
    if (std::strncmp(list->modes[i].name, name, kModeStringLength) == 0) {
      MOBILE_LOGI("mode (%s) exists in the list", name);
      return true;
    }
  }
  return false;
}

bool VelkMobileXmlStorage::ModeIdExists(int mode_id, ModeInfoList* list) {
  if (list == nullptr) {
    MOBILE_LOGE("Invalid input.");
    return false;
  }
  for (int i = 0; i < list->num_modes; ++i) {
    if (list->modes[i].mode_id == mode_id) {
      MOBILE_LOGI("mode (%d) exists in the list", mode_id);
      return true;
    }
  }
  return false;
}

int VelkMobileXmlStorage::RemoveMode(int mode_id) {
  if (IsFactoryModeId(mode_id)) {
    MOBILE_LOGE("Cannot modify factory mode (%d).", mode_id);
    return kInvalid;
  }
  // The lambda may capture by reference because EditAndSave calls it before returning. `__func__`
  // is evaluated out here, in the method, and so carries the right name.
  const int result = EditAndSave(db_, __func__, [&] {
    if (db_->RemoveMode(mode_id) == 0) return true;
    MOBILE_LOGE_AS("RemoveMode", "failed to remove mode (%d).", mode_id);
    return false;
  });
  if (result != 0) return result;
  MOBILE_LOGI("mode(%d) removed", mode_id);
  return 0;
}

int VelkMobileXmlStorage::RenameMode(int mode_id, char* name) {
  if (IsFactoryModeId(mode_id)) {
    MOBILE_LOGE("Cannot modify factory mode (%d).", mode_id);
    return kInvalid;
  }
  // The database takes the name as it is; a null one is refused here,
  // before the file is opened.
  if (name == nullptr) {
    MOBILE_LOGE("Invalid input.");
    return kInvalid;
  }
  const int result = EditAndSave(db_, __func__, [&] {
    if (db_->RenameMode(mode_id, name) == 0) return true;
    MOBILE_LOGE_AS("RenameMode", "failed to rename mode (%d).", mode_id);
    return false;
  });
  if (result != 0) return result;
  MOBILE_LOGI("mode(%d) renamed to %s", mode_id, name);
  return 0;
}

// Has no factory-id test, unlike RemoveMode and RenameMode: the entry is only a number, and a
// factory mode such as 1000 may be the default.
int VelkMobileXmlStorage::SetDefaultMode(int mode_id) {
  const int result = EditAndSave(db_, __func__, [&] {
    if (db_->SetDefaultMode(mode_id) == 0) return true;
    MOBILE_LOGE_AS("SetDefaultMode", "Failed to set mode (%d) as default.",
                   mode_id);
    return false;
  });
  if (result != 0) return result;
  MOBILE_LOGI("mode(%d) is set as default.", mode_id);
  return 0;
}

DispMode* VelkMobileXmlStorage::GetMode(int mode_id) {
  if (db_->LoadFile() != 0) {
    MOBILE_LOGE("Failed to open file.");
    return nullptr;
  }
  DispMode* mode = db_->GetMode(mode_id);
  if (mode != nullptr) {
    db_->CloseFile();
    MOBILE_LOGI("mode (%d) is retrieved from the file.", mode_id);
    return mode;
  }
  MOBILE_LOGI("mode (%d) could not be obtained from file.", mode_id);
  db_->CloseFile();
  return nullptr;
}

// Passes the recorded id on without looking the mode up. It may name a mode that is not in this
// file, since SetDefaultMode accepts any id and RemoveMode leaves the entry alone.
int VelkMobileXmlStorage::GetDefaultModeId() {
  if (db_->LoadFile() != 0) {
    MOBILE_LOGI("Failed to open file.");
    return kInvalidModeId;
  }
  int mode_id = kInvalidModeId;
  if (db_->GetDefaultModeId(&mode_id) != 0) {
    MOBILE_LOGI("Failed to obtain default mode Id");
    db_->CloseFile();
    return kInvalidModeId;
  }
  db_->CloseFile();
  MOBILE_LOGI("default mode id (%d) obtained from file.", mode_id);
  return mode_id;
}

// Looks up the id and then the mode under one load, so both come from the same document. When the
// recorded id has no mode in this file the result is null, although GetDefaultModeId still reports
// that id.
DispMode* VelkMobileXmlStorage::GetDefaultMode() {
  if (db_->LoadFile() != 0) {
    MOBILE_LOGE("Failed to open file.");
    return nullptr;
  }
  int mode_id = kInvalidModeId;
  if (db_->GetDefaultModeId(&mode_id) != 0) {
    MOBILE_LOGI("Failed to obtain default mode Id");
    db_->CloseFile();
    return nullptr;
  }
  DispMode* mode = db_->GetMode(mode_id);
  if (mode != nullptr) {
    db_->CloseFile();
    MOBILE_LOGI("default mode (%d) obtained from file.", mode_id);
    return mode;
  }
  MOBILE_LOGI("Failed to obtain mode (%d)", mode_id);
  db_->CloseFile();
  return nullptr;
}

// Null does not always mean a failure: a file without modes gives no list either. SaveMode tells
// the two apart with ModeElementCount; callers of this method cannot.
ModeInfoList* VelkMobileXmlStorage::EnumerateModes() {
  if (db_->LoadFile() != 0) {
    MOBILE_LOGE("Failed to open file.");
    return nullptr;
  }
  ModeInfoList* list = db_->EnumerateModes();
  if (list != nullptr) {
    db_->CloseFile();
    MOBILE_LOGI("Modes info list obtained from the file.");
    return list;
  }
  MOBILE_LOGI("Failed to enumerate modes from the file.");
  db_->CloseFile();
  return nullptr;
}

}  // namespace orv
