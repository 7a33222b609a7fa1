// velkcal dump FILE: the modes, features and LUTs of one file as the
// database reads them.
//
// The database works on the device paths of a panel, so the file is read
// from a scratch copy (scratch_file.h) as a generic file, or as a user file
// when its name says it is one.
#include <cstdio>

#include "tools/velkcal/check/file_check.h"
#include "tools/velkcal/commands.h"
#include "tools/velkcal/files.h"
#include "tools/velkcal/json_out.h"
#include "tools/velkcal/mode_report.h"
#include "tools/velkcal/panel_files.h"
#include "tools/velkcal/scratch_file.h"
#include "xmldb/xml_database.h"

namespace velkcal {

namespace {

// The database's "no default" answer of GetDefaultModeId, and the file
// format's "DefaultMode" of no mode.
constexpr int kNoDefault = -22;
constexpr int kNoMode = -1;

struct Dump {
  std::vector<std::unique_ptr<orv::DispMode>> modes;
  int default_mode = kNoDefault;
  std::unique_ptr<orv::DispLuts> top_luts;
};

// Reads the scratch copy; returns false with `error` when the database
// cannot read it.
bool ReadScratch(orv::FileType type, const char* panel, const FileKind kind,
                 LogCapture* logs, Dump* dump, std::string* error) {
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
    for (int i = 0; i < all->num_modes; ++i) {
      orv::DispMode* m = db->GetMode(all->modes[i].mode_info.mode_id);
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

int RunDump(Session& session) {
  const std::string& file = session.args().positional()[0];
  FileKind kind = KindFromPath(file);
  const std::string* type = session.args().Value("type");
  if (type != nullptr && !KindFromName(*type, &kind)) {
    return UsageFailure(session, "--type must be generic, factory or user");
  }
  std::string content;
  std::string reason;
  if (!ReadRegularFile(session.ArgumentPath(file), &content, &reason)) {
    return Fail(file, "cannot read: " + reason);
  }

  // Only the user file is read by other rules; a factory file reads like a
  // generic one.
  const FileKind read_as =
      kind == FileKind::kUser ? FileKind::kUser : FileKind::kGeneric;
  Dump dump;
  {
    ScratchFile scratch(content, read_as);
    if (!scratch.ok()) return Fail(file, scratch.error());
    if (!ReadScratch(scratch.type(), ScratchFile::kPanel, kind, &session.logs(),
                     &dump, &reason)) {
      // The library's messages name the scratch copy: name the file.
      return Fail(file, scratch.Renamed(reason, file));
    }
  }

  const bool payloads = session.args().Flag("payloads");
  const std::string* only = session.args().Value("mode");
  int only_id = 0;
  if (only != nullptr && !ParseInt(*only, &only_id)) {
    return UsageFailure(session, "--mode needs a mode id");
  }
  std::vector<const orv::DispMode*> shown;
  for (const auto& m : dump.modes) {
    if (only == nullptr || m->mode_info.mode_id == only_id) {
      shown.push_back(m.get());
    }
  }
  if (only != nullptr && shown.empty()) {
    return Fail(file, "no mode " + *only);
  }

  if (session.json()) {
    Json doc = JsonDocument("dump");
    doc["path"] = file;
    doc["kind"] = KindName(kind);
    doc["default_mode"] =
        dump.default_mode == kNoDefault || dump.default_mode == kNoMode
            ? Json(nullptr)
            : Json(dump.default_mode);
    Json modes = Json::array();
    for (const orv::DispMode* m : shown)
      modes.push_back(ModeJson(*m, payloads));
    doc["modes"] = modes;
    doc["luts"] = only == nullptr ? LutSetJson(dump.top_luts.get(), payloads)
                                  : Json(nullptr);
    PrintJson(doc);
    return kExitOk;
  }
  std::string text = file + ": " + KindName(kind) + " file, " +
                     std::to_string(dump.modes.size()) + " mode" +
                     (dump.modes.size() == 1 ? "" : "s") + ", ";
  text += dump.default_mode == kNoDefault
              ? std::string("no default mode")
              : "default mode " + std::to_string(dump.default_mode);
  text += "\n";
  for (const orv::DispMode* m : shown) text += "\n" + ModeText(*m, 2);
  if (only == nullptr) {
    text += "\ntop-level LUTs: " + LutSetText(dump.top_luts.get()) + "\n";
  }
  std::fputs(text.c_str(), stdout);
  return kExitOk;
}

}  // namespace

// Requires exactly one positional argument, which RunDump indexes without testing. The object is
// static, so the returned reference stays good after the call.
const Command& DumpCommand() {
  static const Command command = {
      {"dump",
       "FILE",
       "print the modes, features and LUTs of one file as the database reads "
       "them",
       "The file is read by the library's database, the way it reads a "
       "panel's\nfile (a user file when its name starts with "
       "\"disp_user_calib_data\").\nWith --root, FILE is a device path under "
       "the root. --payloads adds the\nbytes of every feature and LUT to the "
       "JSON, which `user save --json`\ntakes back.",
       {RootOption(),
        JsonOption(),
        {"payloads", 0, "", "with --json: include the payload bytes (hex)"},
        {"mode", 0, "ID", "only the mode with this id"},
        {"type", 0, "KIND",
         "generic, factory or user (default: from the path)"}},
       1,
       1,
       "velkcal dump --root examples/device --mode 1 "
       "/vendor/etc/velk_calib_data_demo.xml"},
      RunDump};
  return command;
}

}  // namespace velkcal
