// Reading one calibration file through a scratch root.
#include "tools/velkcal/model/file_read.h"

#include "tools/velkcal/formats/calibration/format_limits.h"
#include "tools/velkcal/model/panel_files.h"
#include "tools/velkcal/model/scratch_file.h"
#include "tools/velkcal/support/files.h"
#include "xmldb/xml_database.h"

namespace velkcal {

namespace {

// The payload bytes a copy of a mode allocates: its features' and its
// LUTs'.
uint64_t PayloadOf(const orv::DispMode& mode) {
  uint64_t total = 0;
  for (const orv::DispFeature* f : mode.features) {
    if (f != nullptr) total += f->data_size;
  }
  if (mode.luts != nullptr) {
    for (const orv::DispLut<orv::PccLut>* slot : mode.luts->luts) {
      if (slot != nullptr && slot->lut != nullptr && slot->lut->num_packets > 0)
        total += uint64_t{static_cast<uint32_t>(slot->lut->num_packets)} *
                 sizeof(orv::PccPacket);
    }
  }
  return total;
}

// Reads the scratch copy; returns false with `error` when the database
// cannot read it.
bool ReadScratch(orv::FileType type, const char* panel, const FileKind kind,
                 LogCapture* logs, FileContents* dump, std::string* error) {
  size_t mark = logs->Mark();
  std::unique_ptr<orv::XmlDatabase> db(orv::XmlDatabase::Init(type, panel));
  if (!db) {
    *error = "the database cannot be created";
    return false;
  }
  const std::string path = db->file_paths_[0];
  if (db->LoadFile() != 0) {
    *error = WhyUnreadable(path, kind, *logs, mark);
    return false;
  }
  std::unique_ptr<orv::DispModes> all(db->ReadModes());
  if (!all) {
    // No mode list at all is an empty file, not a bad one.
    if (!logs->FirstText(mark, 'D', 'E').empty()) {
      *error = WhyUnreadable(path, kind, *logs, mark);
      return false;
    }
  } else {
    // Each mode is read again alone, and the copies are kept: their sum is
    // held to the library's bound on one read, which a file that a save
    // writes stays within (GetMode takes the first element of an id, or
    // one without an id, so a hostile file could have every mode read the
    // same large one).
    uint64_t copied = 0;
    for (int i = 0; i < all->num_modes; ++i) {
      orv::DispMode* m = db->GetMode(all->modes[i].mode_info.mode_id);
      copied += PayloadOf(m != nullptr ? *m : all->modes[i]);
      if (copied > kMaxReadPayloadBytes) {
        *error = "the modes hold more than " +
                 std::to_string(kMaxReadPayloadBytes) +
                 " payload bytes in all, more than one read of the library "
                 "allocates";
        return false;
      }
      dump->modes.push_back(m != nullptr ? CopyMode(*m) : nullptr);
      if (!dump->modes.back()) {
        dump->modes.back() = CopyMode(all->modes[i]);
      }
    }
  }
  db->GetDefaultModeId(&dump->default_mode);
  const orv::DispLuts* top = db->GetLuts();
  if (top != nullptr) dump->top_luts = CopyLuts(*top);
  db->CloseFile();
  return true;
}

}  // namespace

bool ReadCalibrationText(Session& session, const std::string& content,
                         const std::string& name, FileKind kind,
                         FileContents* contents, std::string* error) {
  // Only the user file is read by other rules; a factory file reads like a
  // generic one.
  const FileKind read_as =
      kind == FileKind::kUser ? FileKind::kUser : FileKind::kGeneric;
  ScratchFile scratch(content, read_as);
  if (!scratch.ok()) {
    *error = scratch.error();
    return false;
  }
  if (!ReadScratch(scratch.type(), ScratchFile::kPanel, kind, &session.logs(),
                   contents, error)) {
    // The library's messages name the scratch copy: name the file.
    *error = scratch.Renamed(*error, name);
    return false;
  }
  return true;
}

bool ReadCalibrationFile(Session& session, const std::string& file,
                         FileKind kind, FileContents* contents,
                         std::string* error) {
  std::string content;
  std::string reason;
  if (!ReadRegularFile(session.ArgumentPath(file), &content, &reason)) {
    *error = "cannot read: " + reason;
    return false;
  }
  return ReadCalibrationText(session, content, file, kind, contents, error);
}

}  // namespace velkcal
