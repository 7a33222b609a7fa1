// velkcal user list|save|rename|remove|default: the user storage's
// operations on a panel's user file. Every change goes through
// orv::VelkMobileXmlStorage, so its rules apply and its messages are the
// reasons given for a refusal. A --dry-run runs the same change on a copy of
// the user file in a scratch root and reports it; the device tree is not
// touched.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "storage/velk_mobile_xml_storage.h"
#include "tools/velkcal/commands/commands.h"
#include "tools/velkcal/commands/user_save.h"
#include "tools/velkcal/model/code_words.h"
#include "tools/velkcal/model/file_read.h"
#include "tools/velkcal/model/panel_files.h"
#include "tools/velkcal/model/user_edit.h"
#include "tools/velkcal/render/mode_report.h"
#include "tools/velkcal/support/files.h"
#include "tools/velkcal/support/json_out.h"
#include "tools/velkcal/support/quoting.h"

namespace velkcal {

namespace {

// A mode description nests four levels; anything far deeper is not one,
// and is refused before a parser recurses into it.
constexpr int kMaxNesting = 64;

// The deepest nesting of arrays and objects in a JSON text.
int NestingDepth(const std::string& text) {
  // Tracks string state so that brackets inside a string don't count: {"a":[1,{"b":"[["}]} gives
  // 3, from the outer object, the array and the inner object. SourceMode compares the result with
  // kMaxNesting before it hands the text to the parser.
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character as well, so that \" does not end the string. Otherwise the
        // in-string state would flip and later brackets would be misjudged.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The pre-increment counts the bracket just opened, so a lone [] has depth 1 and a bare
      // number has 0.
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// The user storage of the panel, or null after printing why.
std::unique_ptr<orv::VelkMobileXmlStorage> OpenStorage(Session& session) {
  std::unique_ptr<orv::VelkMobileXmlStorage> storage(
      orv::VelkMobileXmlStorage::Init(session.panel().c_str()));
  // The refusal is printed here, so callers that get null just return kExitFinding and add no
  // message of their own.
  if (!storage) {
    Fail(PanelSubject(session.panel()), "the library refuses this panel name");
  }
  return storage;
}

// A user file that exists but does not load is not edited: the command
// stops before the storage is asked and says why the file does not load,
// which the storage's own refusal does not.
bool EditableUserFile(Session& session) {
  std::string path;
  std::string problem =
      UserFileProblem(session.panel(), &session.logs(), &path);
  // No user file at all also counts as no problem: `path` then stays empty and the change goes on
  // to the storage, which decides.
  if (problem.empty()) return true;
  Fail(path, problem + "; not changed");
  return false;
}

// The ids of the modes of the user file, and its default; false when the
// file cannot be read (the reason went out).
bool UserModes(Session& session, std::vector<int>* ids,
               std::optional<int>* default_id) {
  std::string path;
  std::string problem =
      UserFileProblem(session.panel(), &session.logs(), &path);
  if (!problem.empty()) {
    Fail(path, problem);
    return false;
  }
  // A panel without a user file is a success with no ids and no default. Callers that must tell
  // this from a file without a default look for the path themselves, as RunDefault does.
  if (path.empty()) return true;
  auto storage = OpenStorage(session);
  if (!storage) return false;
  std::unique_ptr<orv::ModeInfoList> list(storage->EnumerateModes());
  // EnumerateModes may give null. The test is part of the loop condition, so a null list leaves
  // `ids` empty and the default is still read.
  for (int i = 0; list && i < list->num_modes; ++i) {
    ids->push_back(list->modes[i].mode_id);
  }
  int id = storage->GetDefaultModeId();
  // Both kNoDefault and -1 mean that no default is set. `default_id` is then left as the caller
  // passed it, so it has to come in empty.
  if (id != kNoDefault && id != -1) *default_id = id;
  return true;
}

// Runs one change of the user storage: on the device tree, or with
// --dry-run on a copy of the user file in a scratch root. `change` returns
// the storage's result.
int RunChange(Session& session,
              const std::function<int(orv::VelkMobileXmlStorage*)>& change) {
  // `change` must act through the storage it is handed and nothing else, since under --dry-run
  // that storage works on the scratch copy and any other effect would still be real. A refusal is
  // printed here, so callers return a result other than kExitOk as it is.
  EditRefusal refusal;
  if (RunUserChange(session.panel(), session.args().Flag("dry-run"),
                    &session.logs(), change, &refusal)) {
    return kExitOk;
  }
  return Fail(refusal.subject, refusal.reason);
}

// The end of a change: its line of text, or its JSON document.
int Report(Session& session, const std::string& done, Json details,
           const std::vector<std::string>& warnings) {
  // Runs after the change has succeeded, so it returns kExitOk even when there are warnings.
  const bool dry = session.args().Flag("dry-run");
  if (session.json()) {
    Json doc = JsonDocument(session.command());
    doc["path"] = UserEditPath(session.panel());
    doc["dry_run"] = dry;
    // `details` is merged after the fixed members and before the warnings: a key "path" or
    // "dry_run" in it would replace the value set above, and a key "warnings" would be lost to the
    // line below.
    for (auto it = details.begin(); it != details.end(); ++it) {
      doc[it.key()] = it.value();
    }
    doc["warnings"] = warnings;
    PrintJson(doc);
  } else {
    // Warnings go to stderr so that stdout carries just the result line. In JSON they are part of
    // the document instead.
    for (const std::string& w : warnings) {
      std::fprintf(stderr, "velkcal: warning: %s\n", w.c_str());
    }
    // `done` has to start with a past participle, because the dry-run prefix is put straight
    // before it: "would have " + "removed app mode 2000 from ...".
    std::printf("%s%s\n", dry ? "dry run, nothing written: would have " : "",
                done.c_str());
  }
  return kExitOk;
}

// Shows an empty word as "-", so that the comma-separated columns of the text listing keep their
// places. `text` must not be null, as its first character is read at once.
std::string Word(const char* text) { return text[0] != '\0' ? text : "-"; }

// Prints the modes of the user file in the order the storage enumerates them. A missing user file
// is not an error: the listing then has zero modes, no default, and the path a first change would
// be written to.
int RunList(Session& session) {
  int exit_code = kExitOk;
  if (!NeedUserPanel(session, &exit_code)) return exit_code;
  std::string path;
  std::string problem =
      UserFileProblem(session.panel(), &session.logs(), &path);
  if (!problem.empty()) return Fail(path, problem);
  // Opened even when there is no user file, so that a panel name the library refuses is reported
  // instead of shown as an empty list.
  auto storage = OpenStorage(session);
  if (!storage) return kExitFinding;
  std::unique_ptr<orv::ModeInfoList> list;
  int default_id = -1;
  if (!path.empty()) {
    list.reset(storage->EnumerateModes());
    default_id = storage->GetDefaultModeId();
  } else {
    // With no file to name, the listing shows the path that changes are written to.
    path = UserEditPath(session.panel());
  }
  const int count = list ? list->num_modes : 0;
  // The same two "no default" values that UserModes filters out. Both must be tested before the id
  // is printed or compared with a mode's.
  const bool has_default = default_id != -1 && default_id != kNoDefault;
  if (session.json()) {
    Json doc = JsonDocument("user list");
    doc["path"] = path;
    // The member is present in either case, with null for no default, so a reader need not test
    // whether it exists.
    doc["default_mode"] = has_default ? Json(default_id) : Json(nullptr);
    Json modes = Json::array();
    for (int i = 0; i < count; ++i) {
      modes.push_back(ModeInfoJson(list->modes[i]));
    }
    doc["modes"] = modes;
    PrintJson(doc);
    return kExitOk;
  }
  std::string text = "user file " + path + ": " + std::to_string(count) +
                     " app mode" + (count == 1 ? "" : "s") + ", ";
  text += has_default ? "default mode " + std::to_string(default_id)
                      : std::string("no default mode");
  text += "\n";
  for (int i = 0; i < count; ++i) {
    const orv::ModeInfo& m = list->modes[i];
    text += "  mode " + std::to_string(m.mode_id) + " " + Quoted(m.name) +
            ": " + Word(m.dynamic_range) + ", " + Word(m.color_gamut) + ", " +
            Word(m.picture_quality) + ", " + IntentOriginText(m);
    // `has_default` is tested as well, so a mode whose id happened to equal one of the "no
    // default" values would not be marked.
    if (has_default && m.mode_id == default_id) text += " (default)";
    text += "\n";
  }
  std::fputs(text.c_str(), stdout);
  return kExitOk;
}

// The mode `user save` copies: from a JSON description or from the panel's
// generic or factory file.
std::unique_ptr<orv::DispMode> SourceMode(Session& session, int* exit_code) {
  // Relies on the checks RunSave has made: exactly one of --mode and --description is given,
  // --mode parses, and --from is absent or one of its two words. On failure it returns null with
  // the message printed and `exit_code` set.
  const Args& args = session.args();
  const std::string* description = args.Value("description");
  if (description != nullptr) {
    std::string content;
    std::string error;
    if (!ReadRegularFile(*description, &content, &error)) {
      *exit_code = Fail(*description, "cannot read: " + error);
      return nullptr;
    }
    // Must come before Json::parse. A text with 64 open levels passes and one with 65 is refused.
    if (NestingDepth(content) > kMaxNesting) {
      *exit_code = Fail(*description,
                        "not a mode description: nested too "
                        "deeply");
      return nullptr;
    }
    Json doc;
    try {
      doc = Json::parse(content);
    } catch (const Json::parse_error& e) {
      *exit_code = Fail(*description, std::string("not JSON: ") + e.what());
      return nullptr;
    }
    std::unique_ptr<orv::DispMode> mode = ModeFromJson(doc, &error);
    // `error` is filled by ModeFromJson here. The null mode is then returned as it is, and the
    // caller stops on it.
    if (!mode) *exit_code = Fail(*description, error);
    return mode;
  }
  int id = 0;
  // The result is not tested because RunSave has already parsed the same text, and the pointer is
  // not null because --description was ruled out above.
  ParseInt(*args.Value("mode"), &id);
  // The order is the search order: when both files hold mode 1, the generic one is copied. --from
  // cuts the list down to one file.
  std::vector<orv::FileType> sources = {orv::kFileTypeGeneric,
                                        orv::kFileTypeFactory};
  const std::string* from = args.Value("from");
  if (from != nullptr) {
    sources = {*from == "factory" ? orv::kFileTypeFactory
                                  : orv::kFileTypeGeneric};
  }
  // Looks for the mode first and asks about file problems afterwards, so a generic file that does
  // not load does not stop a copy from a factory file that has the mode.
  for (orv::FileType t : sources) {
    std::unique_ptr<orv::DispMode> mode = ReadOneMode(t, session.panel(), id);
    if (mode) return mode;
  }
  // Reached when no source gave the mode. A file that does not load is a better reason than "no
  // mode", so the first such problem is reported and the plain message is kept for files without
  // one.
  for (orv::FileType t : sources) {
    std::string path;
    std::string problem =
        FileProblem(t, session.panel(), &session.logs(), &path);
    if (!problem.empty()) {
      *exit_code = Fail(path, problem);
      return nullptr;
    }
  }
  *exit_code =
      Fail(PanelSubject(session.panel()),
           "no mode " + std::to_string(id) + " in its " +
               (from != nullptr ? *from : std::string("generic or factory")) +
               " file");
  return nullptr;
}

// Checks the whole command line before it reads a source, so a usage error is reported even when
// the source file is broken too. The storage is reached last, through SaveAsAppMode.
int RunSave(Session& session) {
  const Args& args = session.args();
  int exit_code = kExitOk;
  if (!NeedUserPanel(session, &exit_code)) return exit_code;
  const std::string* id_text = args.Value("mode");
  int id = 0;
  // True when both are missing (true == true) or both are given (false == false), so one test
  // enforces exactly one of the two.
  if ((id_text == nullptr) == (args.Value("description") == nullptr)) {
    return UsageFailure(session, "give either --mode ID or --description FILE");
  }
  if (id_text != nullptr && !ParseInt(*id_text, &id)) {
    return UsageFailure(session, "--mode needs a mode id");
  }
  const std::string* from = args.Value("from");
  if (from != nullptr && *from != "generic" && *from != "factory") {
    return UsageFailure(session, "--from must be generic or factory");
  }
  const std::string* name = args.Value("name");
  if (name == nullptr) return UsageFailure(session, "--name NAME is needed");
  if (!AppModeNameFits(session, *name, &exit_code)) return exit_code;

  std::unique_ptr<orv::DispMode> mode = SourceMode(session, &exit_code);
  if (!mode) return exit_code;
  // `mode` keeps ownership and SaveAsAppMode works on the object in place. The empty details and
  // warnings are there for commands that have something of their own to add.
  return SaveAsAppMode(session, mode.get(), *name, args.Flag("default"),
                       Json::object(), {});
}

// Parses a positional mode id. On failure it prints the usage error and sets `exit_code`, which is
// left alone on success, so that calls can be chained with || in a condition.
bool IdArgument(const Session& session, const std::string& text, int* id,
                int* exit_code) {
  if (ParseInt(text, id)) return true;
  *exit_code = UsageFailure(session, text + " is not a mode id");
  return false;
}

// Reads a[0] and a[1] without a size check, which rests on the argument counts of 2 and 2 declared
// for "user rename" in UserCommands.
int RunRename(Session& session) {
  const auto& a = session.args().positional();
  int id = 0;
  int exit_code = kExitOk;
  // The || chain stops at the first failing check, so one message is printed and `exit_code`
  // belongs to it.
  if (!NeedUserPanel(session, &exit_code) ||
      !IdArgument(session, a[0], &id, &exit_code) ||
      !AppModeNameFits(session, a[1], &exit_code)) {
    return exit_code;
  }
  if (!EditableUserFile(session)) return kExitFinding;
  // a[1] is const, and the storage is given a pointer to modifiable characters, so the name is
  // copied into a buffer. The terminating NUL has to be added by hand, since a vector has none.
  std::vector<char> name(a[1].begin(), a[1].end());
  name.push_back('\0');
  int rc = RunChange(session, [&](orv::VelkMobileXmlStorage* s) {
    return s->RenameMode(id, name.data());
  });
  if (rc != kExitOk) return rc;
  Json details = Json::object();
  details["mode_id"] = id;
  details["name"] = a[1];
  return Report(session,
                "renamed app mode " + a[0] + " to " + Quoted(a[1]) + " in " +
                    UserEditPath(session.panel()),
                details, {});
}

// Removes one app mode and warns when it was the default. The argument count of 1 in UserCommands
// is what makes a[0] valid.
int RunRemove(Session& session) {
  const auto& a = session.args().positional();
  int id = 0;
  int exit_code = kExitOk;
  if (!NeedUserPanel(session, &exit_code) ||
      !IdArgument(session, a[0], &id, &exit_code)) {
    return exit_code;
  }
  if (!EditableUserFile(session)) return kExitFinding;
  // The default has to be read before the removal: the warning is about the default the file had
  // up to then. Under --dry-run the comparison is the same, as it uses the device's file.
  std::vector<int> ids;
  std::optional<int> default_id;
  if (!UserModes(session, &ids, &default_id)) return kExitFinding;
  int rc = RunChange(
      session, [&](orv::VelkMobileXmlStorage* s) { return s->RemoveMode(id); });
  if (rc != kExitOk) return rc;
  std::vector<std::string> warnings;
  if (default_id && *default_id == id) {
    warnings.push_back("mode " + a[0] +
                       " was the default of the user file, which now names "
                       "no mode: set another with 'velkcal user default ID'");
  }
  Json details = Json::object();
  details["mode_id"] = id;
  return Report(
      session,
      "removed app mode " + a[0] + " from " + UserEditPath(session.panel()),
      details, warnings);
}

// Without an argument this prints the current default, and with one it sets it. Both forms read
// the file through UserModes first, so a user file that does not load ends either of them.
int RunDefault(Session& session) {
  const auto& a = session.args().positional();
  int exit_code = kExitOk;
  if (!NeedUserPanel(session, &exit_code)) return exit_code;
  int id = 0;
  if (!a.empty() && !IdArgument(session, a[0], &id, &exit_code)) {
    return exit_code;
  }
  std::vector<int> ids;
  std::optional<int> current;
  if (!UserModes(session, &ids, &current)) return kExitFinding;
  if (a.empty()) {
    // UserModes succeeds with nothing when the file is missing, so the path is looked up here to
    // tell "no user file" from a file that has no default.
    std::string path = ExistingPath(orv::kFileTypeUser, session.panel());
    if (path.empty())
      return Fail(UserEditPath(session.panel()), "no user file");
    if (session.json()) {
      Json doc = JsonDocument(session.command());
      doc["path"] = path;
      doc["default_mode"] = OrNull(current);
      PrintJson(doc);
    } else if (current) {
      std::printf("%s: default mode %d\n", path.c_str(), *current);
    } else {
      std::printf("%s: no default mode\n", path.c_str());
    }
    return kExitOk;
  }
  // Whether the file has a mode with this id. With no user file `ids` is empty, so setting a
  // default is refused unless --force is given.
  bool held = false;
  for (int i : ids) held = held || i == id;
  if (!held && !session.args().Flag("force")) {
    return Fail(UserEditPath(session.panel()),
                "the user file holds no mode " + a[0] +
                    ": a default that names no mode is refused (--force "
                    "sets it anyway)");
  }
  if (!EditableUserFile(session)) return kExitFinding;
  int rc = RunChange(session, [&](orv::VelkMobileXmlStorage* s) {
    return s->SetDefaultMode(id);
  });
  if (rc != kExitOk) return rc;
  Json details = Json::object();
  details["default_mode"] = id;
  std::vector<std::string> warnings;
  // Can be true only with --force, as the check above returned otherwise. The default was set, so
  // this is a warning and the exit status is still kExitOk.
  if (!held) {
    warnings.push_back("the user file holds no mode " + a[0] +
                       ": its default names no mode");
  }
  return Report(
      session,
      "made mode " + a[0] + " the default of " + UserEditPath(session.panel()),
      details, warnings);
}

}  // namespace

// The option's name has to match the Flag("dry-run") lookups in RunChange and Report. It is shared
// so that commands outside this group offer the same option.
OptionDecl DryRunOption() {
  return {"dry-run", 0, "", "print what would change, write nothing"};
}

// Without a panel name the user storage would use the generic file's names,
// so every user command needs one.
bool NeedUserPanel(const Session& session, int* exit_code) {
  // `exit_code` is written only on failure, so a caller can return it directly when this gives
  // false.
  if (!session.panel().empty()) return true;
  *exit_code = UsageFailure(session,
                            "--panel NAME is needed (without it the user "
                            "storage would use the generic file's names)");
  return false;
}

// The overload for commands: the one-argument AppModeNameFits makes the decision and this one adds
// the usage error. The limits in the message must be kept in step with that check.
bool AppModeNameFits(const Session& session, const std::string& name,
                     int* exit_code) {
  if (AppModeNameFits(name)) return true;
  *exit_code = UsageFailure(session, "a name has 1 to 255 characters");
  return false;
}

int SaveAsAppMode(Session& session, orv::DispMode* mode,
                  const std::string& name, bool make_default, Json details,
                  const std::vector<std::string>& warnings) {
  // Changes the caller's mode in place, before the user file is looked at, so the mode stays
  // renamed even when the save is refused.
  MakeAppMode(name, make_default, mode);
  // A reference and not a copy: the storage assigns the id during SaveMode, and the lines after
  // the change read it from here. A copy would report the id from before the save.
  const orv::ModeInfo& info = mode->mode_info;

  if (!EditableUserFile(session)) return kExitFinding;
  int rc = RunChange(
      session, [&](orv::VelkMobileXmlStorage* s) { return s->SaveMode(mode); });
  if (rc != kExitOk) return rc;
  // Filled in after RunChange, when the id is known. These three keys replace any of the same name
  // that the caller put in `details`.
  details["mode_id"] = info.mode_id;
  details["name"] = name;
  details["default"] = info.is_default_mode;
  return Report(session,
                "saved " + Quoted(name) + " as app mode " +
                    std::to_string(info.mode_id) + " in " +
                    UserEditPath(session.panel()),
                details, warnings);
}

// The commands are function statics because the result holds pointers to them: they outlive the
// call, and repeated calls return the same addresses. In each one the braces hold the declaration
// and the Run function follows it.
std::vector<const Command*> UserCommands() {
  static const Command list = {
      {"user list",
       "",
       "list the app modes of the panel's user file",
       "",
       {RootOption(), PanelOption(), JsonOption()},
       0,
       0,
       "velkcal user list --root examples/device --panel demo"},
      RunList};
  static const Command save = {
      {"user save",
       "",
       "save a mode of the generic or factory file, or a JSON description, "
       "as a new app mode",
       "--mode ID takes the mode from the panel's generic file, else its "
       "factory\nfile (--from chooses one); --description FILE takes a mode "
       "description as\n`velkcal dump --json --payloads` prints it. A "
       "description is refused when it\nwould not read back as written: an "
       "unknown member, a colour word or render\nintent the writer drops, a "
       "\"crc32\" that is not its payload's. The user\nstorage gives the new "
       "mode the next free app-mode id and refuses a name that\nis already "
       "in the file. The description is read as given, not under --root.",
       {RootOption(),
        PanelOption(),
        {"mode", 0, "ID", "the id of the mode to copy"},
        {"from", 0, "KIND", "generic or factory: where --mode looks"},
        {"description", 0, "FILE", "a JSON mode description to save instead"},
        {"name", 0, "NAME", "the new mode's name (needed)"},
        {"default", 0, "", "make the new mode the file's default"},
        DryRunOption(),
        JsonOption()},
       0,
       0,
       "velkcal user save --root examples/device --panel demo --mode 1 "
       "--name \"My sRGB\" --dry-run"},
      RunSave};
  static const Command rename = {
      {"user rename",
       "ID NAME",
       "give an app mode a new name",
       "",
       {RootOption(), PanelOption(), DryRunOption(), JsonOption()},
       2,
       2,
       "velkcal user rename --root examples/device --panel demo 2000 Warm "
       "--dry-run"},
      RunRename};
  static const Command remove = {
      {"user remove",
       "ID",
       "remove an app mode",
       "Removing the default mode leaves the file's default naming no mode; "
       "a warning\nsays so.",
       {RootOption(), PanelOption(), DryRunOption(), JsonOption()},
       1,
       1,
       "velkcal user remove --root examples/device --panel demo 2000 "
       "--dry-run"},
      RunRemove};
  // The two counts before the example let the ID be left out (0) or given once (1). RunDefault
  // relies on this when it tests for an empty list and otherwise reads just a[0].
  static const Command make_default = {
      {"user default",
       "[ID]",
       "make a mode the user file's default, or print the default",
       "A mode the user file does not hold is refused unless --force.",
       {RootOption(),
        PanelOption(),
        {"force", 0, "", "set a default that names no mode of the file"},
        DryRunOption(),
        JsonOption()},
       0,
       1,
       "velkcal user default --root examples/device --panel demo 2000 "
       "--dry-run"},
      RunDefault};
  return {&list, &save, &rename, &remove, &make_default};
}

}  // namespace velkcal
