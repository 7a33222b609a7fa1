// velkcal dump FILE: the modes, features and LUTs of one file as the
// database reads them.
#include <cstdio>

#include "tools/velkcal/commands/commands.h"
#include "tools/velkcal/formats/calibration/file_check.h"
#include "tools/velkcal/model/file_read.h"
#include "tools/velkcal/render/mode_report.h"
#include "tools/velkcal/support/json_out.h"

namespace velkcal {

namespace {

// Works in a fixed order: settle the file's kind, read it, pick the modes, then print either JSON
// or text. The --mode value is only parsed after the read, so a file that cannot be read is
// reported before a malformed --mode.
int RunDump(Session& session) {
  // Indexed without a size check, so the argument parser must already have refused a command line
  // without a FILE.
  const std::string& file = session.args().positional()[0];
  FileKind kind = KindFromPath(file);
  const std::string* type = session.args().Value("type");
  // The kind taken from the path is the default; a --type that names a kind replaces it before the
  // read, because the kind decides how the file is read.
  if (type != nullptr && !KindFromName(*type, &kind)) {
    return UsageFailure(session, "--type must be generic, factory or user");
  }
  FileContents dump;
  std::string reason;
  if (!ReadCalibrationFile(session, file, kind, &dump, &reason)) {
    return Fail(file, reason);
  }

  const bool payloads = session.args().Flag("payloads");
  const std::string* only = session.args().Value("mode");
  // The pointer `only`, not this number, says whether a filter is set, so --mode 0 selects id 0
  // rather than every mode.
  int only_id = 0;
  if (only != nullptr && !ParseInt(*only, &only_id)) {
    return UsageFailure(session, "--mode needs a mode id");
  }
  // Borrowed pointers into dump.modes, which keeps ownership; dump must stay alive and unchanged
  // until the printing is done.
  std::vector<const orv::DispMode*> shown;
  for (const auto& m : dump.modes) {
    if (only == nullptr || m->mode_info.mode_id == only_id) {
      shown.push_back(m.get());
    }
  }
  // Only a filter that matches nothing is an error. A file without modes still prints, as "0
  // modes".
  if (only != nullptr && shown.empty()) {
    return Fail(file, "no mode " + *only);
  }

  if (session.json()) {
    Json doc = JsonDocument("dump");
    doc["path"] = file;
    doc["kind"] = KindName(kind);
    // The marker for no default becomes null, so a reader of the JSON cannot mistake it for a mode
    // id.
    doc["default_mode"] = dump.default_mode == kNoDefault
                              ? Json(nullptr)
                              : Json(dump.default_mode);
    Json modes = Json::array();
    for (const orv::DispMode* m : shown)
      modes.push_back(ModeJson(*m, payloads));
    doc["modes"] = modes;
    // The top-level LUTs belong to the file and not to one mode, so with --mode they are null here
    // and the text form drops their line.
    doc["luts"] = only == nullptr ? LutSetJson(dump.top_luts.get(), payloads)
                                  : Json(nullptr);
    PrintJson(doc);
    return kExitOk;
  }
  // The count is that of the whole file, whatever --mode selects: a file of three modes read with
  // --mode 1 says "3 modes" and then prints the matching ones.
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
