// A panel's calibration files.
#include "tools/velkcal/model/panel_files.h"

#include <sys/stat.h>

#include "platform/fs.h"
#include "storage/velk_host_xml_storage.h"
#include "storage/velk_mobile_xml_storage.h"
#include "tools/velkcal/support/files.h"

namespace velkcal {

// Finds a panel's calibration files along the library's own path list, reads their modes through
// its storages, and explains why a file that exists gave none. FileProblem picks the reader by
// type: the user file goes through UserFileProblem, the others through ReadHostModes. Both readers
// mark the shared log before they open a storage, so WhyUnreadable looks only at messages from
// that read. CopyMode and CopyLuts duplicate what a storage returns, which lets ReadOneMode hand
// out a mode after its storage is gone.
FileKind KindOf(orv::FileType type) {
  switch (type) {
    case orv::kFileTypeFactory:
      return FileKind::kFactory;
    case orv::kFileTypeUser:
      return FileKind::kUser;
    default:
      return FileKind::kGeneric;
  }
}

std::vector<std::string> CandidatePaths(orv::FileType type,
                                        const std::string& panel) {
  std::vector<std::string> paths;
  std::unique_ptr<orv::XmlDatabase> db(
      orv::XmlDatabase::Init(type, panel.c_str()));
  if (!db) return paths;
  for (const auto& p : db->file_paths_) {
    std::string path(p);
    bool seen = false;
    // Keeps the first occurrence, so A, B, A gives A, B; the order matters because ExistingPath
    // returns the first hit.
    for (const std::string& q : paths) seen = seen || q == path;
    if (!seen) paths.push_back(path);
  }
  return paths;
}

std::string ExistingPath(orv::FileType type, const std::string& panel) {
  for (const std::string& path : CandidatePaths(type, panel)) {
    struct stat st;
    if (velk::platform::Stat(path.c_str(), &st) == 0) return path;
  }
  return "";
}

std::string WhyUnreadable(const std::string& device_path, FileKind kind,
                          const LogCapture& logs, size_t mark) {
  std::string content;
  std::string error;
  // ReadRegularFile is given a host path, so the device path is mapped first; ExistingPath hands
  // Stat the device path as it is.
  if (!ReadRegularFile(velk::platform::HostPath(device_path.c_str()), &content,
                       &error)) {
    return error;
  }
  std::vector<Finding> findings = CheckCalibration(content, kind);
  const Finding* first_error = nullptr;
  for (const Finding& f : findings) {
    if (f.error) {
      first_error = &f;
      break;
    }
  }
  const std::string said = logs.FirstText(mark, 'D', 'E');
  std::string where;
  if (first_error != nullptr) {
    where =
        "line " + std::to_string(first_error->line) + ": " + first_error->text;
  }
  if (!said.empty()) return where.empty() ? said : said + " (" + where + ")";
  if (!where.empty()) return where;
  // Neither the log nor the checker gave an error here, so the first lesser finding serves as the
  // explanation.
  if (!findings.empty()) {
    return "line " + std::to_string(findings.front().line) + ": " +
           findings.front().text;
  }
  return "the library read no modes from it";
}

HostRead ReadHostModes(const std::string& panel, bool factory,
                       LogCapture* logs) {
  HostRead result;
  orv::FileType type = factory ? orv::kFileTypeFactory : orv::kFileTypeGeneric;
  // Taken before Init, so that errors from creating the storage count as well as those from
  // CacheModes.
  size_t mark = logs->Mark();
  std::unique_ptr<orv::VelkHostXmlStorage> storage(
      orv::VelkHostXmlStorage::Init(panel.c_str(), factory));
  if (storage) {
    storage->CacheModes();
    // The result takes ownership here, as the modes are used after the storage is reset below.
    result.modes.reset(storage->GetCachedModes());
  }
  storage.reset();
  // The file the database loaded, as it says; else the first that exists
  // (which did not load).
  const std::string loaded = "File (";
  for (size_t i = mark; i < logs->lines().size() && result.modes; ++i) {
    const std::string& text = logs->lines()[i].text;
    size_t at = text.find(loaded);
    size_t end = text.rfind(") loaded.");
    // In "File (/a/b.xml) loaded." at is 0 and end is 14, so 8 characters are taken from position
    // 6. The prefix holds no ")", so end > at also means end is at least at + 6 and the length
    // cannot wrap.
    if (at != std::string::npos && end != std::string::npos && end > at) {
      result.path = text.substr(at + loaded.size(), end - at - loaded.size());
      break;
    }
  }
  if (result.path.empty()) result.path = ExistingPath(type, panel);
  // With no path the file is missing, which is not an error: both error strings stay empty.
  if (!result.modes && !result.path.empty()) {
    result.error = WhyUnreadable(result.path, KindOf(type), *logs, mark);
    result.library_error = logs->FirstText(mark, 'D', 'E');
  }
  return result;
}

std::string UserFileProblem(const std::string& panel, LogCapture* logs,
                            std::string* path) {
  *path = ExistingPath(orv::kFileTypeUser, panel);
  // An empty result also stands for a missing file; the caller tells the two apart by the empty
  // path.
  if (path->empty()) return "";
  size_t mark = logs->Mark();
  std::unique_ptr<orv::VelkMobileXmlStorage> storage(
      orv::VelkMobileXmlStorage::Init(panel.c_str()));
  if (!storage) return "the user storage cannot be created";
  std::unique_ptr<orv::ModeInfoList> list(storage->EnumerateModes());
  // A null list alone is no problem: an error must also have been logged since the mark.
  if (list || logs->FirstText(mark, 'D', 'E').empty()) return "";
  return WhyUnreadable(*path, FileKind::kUser, *logs, mark);
}

std::string FileProblem(orv::FileType type, const std::string& panel,
                        LogCapture* logs, std::string* path) {
  // Any type other than user and factory is read as the generic file.
  if (type == orv::kFileTypeUser) return UserFileProblem(panel, logs, path);
  HostRead read = ReadHostModes(panel, type == orv::kFileTypeFactory, logs);
  *path = read.path;
  return read.error;
}

std::unique_ptr<orv::DispLuts> CopyLuts(const orv::DispLuts& luts) {
  std::unique_ptr<orv::DispLuts> copy(orv::DispLuts::Init());
  copy->num_luts = luts.num_luts;
  const orv::DispLut<orv::PccLut>* slot = luts.luts[orv::kLutTypePcc];
  if (slot != nullptr && slot->lut != nullptr) {
    // The order matters: CopyData writes into the slot that AddLut must have set up. If either
    // fails, the partial copy is destroyed on return.
    if (copy->AddLut(orv::kLutTypePcc, slot->lut->num_packets) != 0 ||
        copy->luts[orv::kLutTypePcc]->lut->CopyData(slot->lut) != 0) {
      return nullptr;
    }
  }
  return copy;
}

std::unique_ptr<orv::DispMode> CopyMode(const orv::DispMode& mode) {
  std::unique_ptr<orv::DispMode> copy(
      new orv::DispMode(mode.user_feature, mode.mode_info));
  copy->num_features = mode.num_features;
  copy->spare_flag = mode.spare_flag;
  for (int t = 0; t < orv::kNumFeatureSlots; ++t) {
    orv::DispFeature* f = mode.features[t];
    if (f == nullptr) continue;
    std::unique_ptr<orv::DispFeature> nf(orv::DispFeature::Init(
        f->feature_type, static_cast<int>(f->data_size), f->disable));
    // Until release() the feature belongs to nf, so one whose copy failed is freed here and never
    // reaches the mode.
    if (!nf || nf->CopyFeature(f) != 0) return nullptr;
    copy->features[t] = nf.release();
  }
  if (mode.luts != nullptr) {
    copy->luts = CopyLuts(*mode.luts).release();
    // The set was made for this copy alone, so the copy is marked as its owner; the flag stays
    // false when CopyLuts failed.
    copy->owns_luts = copy->luts != nullptr;
    if (copy->luts == nullptr) return nullptr;
  }
  return copy;
}

// Null also covers a storage that cannot be created and a mode that cannot be copied.
std::unique_ptr<orv::DispMode> ReadOneMode(orv::FileType type,
                                           const std::string& panel,
                                           int mode_id) {
  std::unique_ptr<orv::DispDBInterface> storage;
  if (type == orv::kFileTypeUser) {
    storage.reset(orv::VelkMobileXmlStorage::Init(panel.c_str()));
  } else {
    storage.reset(orv::VelkHostXmlStorage::Init(panel.c_str(),
                                                type == orv::kFileTypeFactory));
  }
  if (!storage) return nullptr;
  orv::DispMode* mode = storage->GetMode(mode_id);
  // The copy is finished before the local storage is destroyed at the end of the function.
  return mode != nullptr ? CopyMode(*mode) : nullptr;
}

}  // namespace velkcal
