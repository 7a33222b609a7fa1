// velkcal dump FILE: the modes, features and LUTs of one file as the
// database reads them.
#include <cstdio>

#include "tools/velkcal/calib_check.h"
#include "tools/velkcal/commands.h"
#include "tools/velkcal/file_read.h"
#include "tools/velkcal/json.h"
#include "tools/velkcal/mode_report.h"

namespace velkcal {

namespace {

int RunDump(Session& session) {
  const std::string& file = session.args().positional()[0];
  FileKind kind = KindFromPath(file);
  const std::string* type = session.args().Value("type");
  if (type != nullptr && !KindFromName(*type, &kind)) {
    std::fprintf(stderr,
                 "velkcal dump: --type must be generic, factory or user\n");
    return kExitUsage;
  }
  FileContents dump;
  std::string reason;
  if (!ReadCalibrationFile(session, file, kind, &dump, &reason)) {
    return Fail(file, reason);
  }

  const bool payloads = session.args().Flag("payloads");
  const std::string* only = session.args().Value("mode");
  int only_id = 0;
  if (only != nullptr && !ParseInt(*only, &only_id)) {
    std::fprintf(stderr, "velkcal dump: --mode needs a mode id\n");
    return kExitUsage;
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
    JsonWriter w;
    w.BeginObject();
    w.Key("file").String(file);
    w.Key("kind").String(KindName(kind));
    w.Key("default_mode").Int(dump.default_mode);
    w.Key("modes").BeginArray();
    for (const orv::DispMode* m : shown) WriteModeJson(*m, payloads, &w);
    w.EndArray();
    if (only == nullptr) {
      w.Key("luts");
      WriteLutSetJson(dump.top_luts.get(), payloads, &w);
    }
    w.EndObject();
    std::fputs(w.str().c_str(), stdout);
    return kExitOk;
  }
  std::string text = file + ": " + KindName(kind) + " file, " +
                     std::to_string(dump.modes.size()) + " mode" +
                     (dump.modes.size() == 1 ? "" : "s") + ", ";
  text += dump.default_mode == -22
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
       1},
      RunDump};
  return command;
}

}  // namespace velkcal
