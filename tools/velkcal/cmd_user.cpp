// velkcal user list|save|rename|remove|default: the user storage's
// operations on a panel's user file. Every change goes through
// orv::VelkMobileXmlStorage, so its rules apply and its messages are the
// reasons given for a refusal.
#include <cstdio>
#include <cstring>
#include <memory>

#include "storage/velk_mobile_xml_storage.h"
#include "tools/velkcal/commands.h"
#include "tools/velkcal/files.h"
#include "tools/velkcal/json.h"
#include "tools/velkcal/mode_report.h"
#include "tools/velkcal/panel_files.h"
#include "tools/velkcal/user_save.h"

namespace velkcal {

namespace {

// One place of the name array is kept for the terminating zero. AppModeNameFits writes the limit
// out as 255 in its message, so that text has to follow any change of this constant.
constexpr size_t kMaxName = orv::kModeStringLength - 1;

// The user storage of the panel, or null after printing why.
std::unique_ptr<orv::VelkMobileXmlStorage> OpenStorage(Session& session) {
  // The unique_ptr takes over the storage that Init hands out, so each command frees it on every
  // return path.
  std::unique_ptr<orv::VelkMobileXmlStorage> storage(
      orv::VelkMobileXmlStorage::Init(session.panel().c_str()));
  if (!storage) {
    // Fail is called here for its message and its result is dropped; callers see the null pointer
    // and return kExitFinding themselves.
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
  // A panel without a user file passes too: there is then no problem and the path is empty, the
  // case RunList and RunDefault test for. That lets a first save go ahead.
  if (problem.empty()) return true;
  Fail(path, problem + "; not changed");
  return false;
}

// The result of a change: the storage's first error message on refusal.
int Changed(Session& session, size_t mark, int rc, const std::string& done) {
  if (rc != 0) {
    // The mark has to be taken just before the storage call. Taken earlier, it could let a message
    // from reading the files appear as the reason for the refusal.
    std::string why = session.logs().FirstText(mark, 'D', 'E');
    return Fail(UserEditPath(session.panel()),
                !why.empty() ? why : "the user storage refused it");
  }
  std::printf("%s\n", done.c_str());
  return kExitOk;
}

// Puts "-" in place of an empty text, so the comma-separated fields of a listed mode keep their
// positions. It reads text[0] at once, so text must not be null.
std::string Word(const char* text) { return text[0] != '\0' ? text : "-"; }

// Lists the app modes from the storage's view of the file. A missing user file is not an error
// here: the listing has 0 modes and no default, and the command still succeeds.
int RunList(Session& session) {
  if (!NeedUserPanel(session, "user list")) return kExitUsage;
  std::string path;
  std::string problem =
      UserFileProblem(session.panel(), &session.logs(), &path);
  if (!problem.empty()) return Fail(path, problem);
  auto storage = OpenStorage(session);
  if (!storage) return kExitFinding;
  std::unique_ptr<orv::ModeInfoList> list;
  int default_id = -1;
  // An empty path means there is no user file, so the storage is not asked: list stays null and
  // default_id stays -1. The path is then filled with the place where a file would be edited, just
  // so the output can name it.
  if (!path.empty()) {
    // The list is owned from here on and must outlive the loops below, which hold references into
    // its modes.
    list.reset(storage->EnumerateModes());
    default_id = storage->GetDefaultModeId();
  } else {
    path = UserEditPath(session.panel());
  }
  // A null list, from a missing file or from the storage, counts as zero modes, so the loops never
  // touch it.
  const int count = list ? list->num_modes : 0;
  // -1 is the starting value from above and -22 is what RunDefault also reads as no default.
  // Neither may be shown as a mode id.
  const bool has_default = default_id != -1 && default_id != -22;
  if (session.json()) {
    JsonWriter w;
    w.BeginObject();
    w.Key("file").String(path);
    w.Key("default_mode");
    if (has_default) {
      w.Int(default_id);
    } else {
      w.Null();
    }
    w.Key("modes").BeginArray();
    for (int i = 0; i < count; ++i) {
      const orv::ModeInfo& m = list->modes[i];
      w.BeginObject();
      w.Key("mode_id").Int(m.mode_id);
      w.Key("name").String(m.name);
      // This is the flag stored with the mode itself, while "default_mode" above comes from
      // GetDefaultModeId. The text output uses the latter for its "(default)" mark.
      w.Key("is_default_mode").Bool(m.is_default_mode);
      w.Key("dynamic_range").String(m.dynamic_range);
      w.Key("color_gamut").String(m.color_gamut);
      w.Key("picture_quality").String(m.picture_quality);
      w.Key("render_intent").Int(m.render_intent);
      w.Key("is_merge").Bool(m.is_merge);
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    std::fputs(w.str().c_str(), stdout);
    return kExitOk;
  }
  std::string text = "user file " + path + ": " + std::to_string(count) +
                     " app mode" + (count == 1 ? "" : "s") + ", ";
  text += has_default ? "default mode " + std::to_string(default_id)
                      : std::string("no default mode");
  text += "\n";
  for (int i = 0; i < count; ++i) {
    const orv::ModeInfo& m = list->modes[i];
    text += "  mode " + std::to_string(m.mode_id) + " \"" + m.name +
            "\": " + Word(m.dynamic_range) + ", " + Word(m.color_gamut) + ", " +
            Word(m.picture_quality) + ", render intent " +
            std::to_string(m.render_intent);
    // has_default is tested first so that the two no-default values are not compared with mode
    // ids.
    if (has_default && m.mode_id == default_id) text += " (default)";
    text += "\n";
  }
  std::fputs(text.c_str(), stdout);
  return kExitOk;
}

// The mode `user save` copies: from a JSON description or from the panel's
// generic or factory file.
std::unique_ptr<orv::DispMode> SourceMode(Session& session, int* exit_code) {
  // Whenever this returns null, the failure has been printed and *exit_code set, so RunSave can
  // return that code directly. On success *exit_code is left alone.
  const Args& args = session.args();
  const std::string* json = args.Value("json");
  if (json != nullptr) {
    std::string content;
    std::string error;
    if (!ReadRegularFile(*json, &content, &error)) {
      *exit_code = Fail(*json, "cannot read: " + error);
      return nullptr;
    }
    JsonValue doc;
    if (!ParseJson(content, &doc, &error)) {
      *exit_code = Fail(*json, "not JSON: " + error);
      return nullptr;
    }
    // ModeFromJson uses the same error string as the two steps before it; it is read only when no
    // mode came back.
    std::unique_ptr<orv::DispMode> mode = ModeFromJson(doc, &error);
    if (!mode) *exit_code = Fail(*json, error);
    return mode;
  }
  int id = 0;
  // The result of ParseInt is ignored and the pointer is not tested because RunSave has already
  // parsed this same text, and has made sure that --mode is present whenever --json is not.
  // Another caller would have to make the same checks first.
  ParseInt(*args.Value("mode"), &id);
  std::vector<orv::FileType> sources = {orv::kFileTypeGeneric,
                                        orv::kFileTypeFactory};
  const std::string* from = args.Value("from");
  if (from != nullptr) {
    // Anything but "factory" means the generic file here, which is enough because RunSave lets
    // only the two names through.
    sources = {*from == "factory" ? orv::kFileTypeFactory
                                  : orv::kFileTypeGeneric};
  }
  // The generic file is tried first, so an id present in both files is copied from there unless
  // --from says factory.
  for (orv::FileType t : sources) {
    std::unique_ptr<orv::DispMode> mode = ReadOneMode(t, session.panel(), id);
    if (mode) return mode;
  }
  // Reached only when no source held the mode. The first file with a problem of its own is
  // reported; if there is none, the files are fine and the id is simply not in them.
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

// Checks every argument before a file is read, so a usage mistake costs nothing and changes
// nothing. SourceMode then gets the mode and SaveAsAppMode stores it.
int RunSave(Session& session) {
  const Args& args = session.args();
  if (!NeedUserPanel(session, "user save")) return kExitUsage;
  const std::string* id_text = args.Value("mode");
  int id = 0;
  // Each side asks whether one option is missing, so equality catches both bad cases: neither
  // given (true == true) and both given (false == false). With --mode alone it is false == true,
  // and the command goes on.
  if ((id_text == nullptr) == (args.Value("json") == nullptr)) {
    std::fprintf(stderr,
                 "velkcal user save: give either --mode ID or --json FILE\n");
    return kExitUsage;
  }
  // The number is parsed here only to reject bad text early; SourceMode parses it again for its
  // own use.
  if (id_text != nullptr && !ParseInt(*id_text, &id)) {
    std::fprintf(stderr, "velkcal user save: --mode needs a mode id\n");
    return kExitUsage;
  }
  const std::string* from = args.Value("from");
  // This check also runs with --json, although SourceMode does not look at --from in that case.
  if (from != nullptr && *from != "generic" && *from != "factory") {
    std::fprintf(stderr,
                 "velkcal user save: --from must be generic or factory\n");
    return kExitUsage;
  }
  const std::string* name = args.Value("name");
  if (name == nullptr) {
    std::fprintf(stderr, "velkcal user save: --name NAME is needed\n");
    return kExitUsage;
  }
  // This must come before SaveAsAppMode, which copies the name into a fixed array without checking
  // its length.
  if (!AppModeNameFits(*name, "user save")) return kExitUsage;

  int exit_code = kExitOk;
  std::unique_ptr<orv::DispMode> mode = SourceMode(session, &exit_code);
  if (!mode) return exit_code;
  // Ownership of the mode stays here; SaveAsAppMode works on it through the pointer and overwrites
  // its name, id and flags.
  return SaveAsAppMode(session, mode.get(), *name, args.Flag("default"));
}

// Parses a positional mode id and, on failure, prints which text was wrong. The caller supplies
// the exit code, as with the other checks that return bool.
bool IdArgument(const std::string& text, const char* command, int* id) {
  if (ParseInt(text, id)) return true;
  std::fprintf(stderr, "velkcal %s: %s is not a mode id\n", command,
               text.c_str());
  return false;
}

// Arguments are judged first, then the file, and the storage is opened last, so wrong usage ends
// with kExitUsage whatever state the file is in. The a[0] and a[1] used here rely on the argument
// counts 2, 2 in the command's entry.
int RunRename(Session& session) {
  const auto& a = session.args().positional();
  int id = 0;
  if (!NeedUserPanel(session, "user rename")) return kExitUsage;
  if (!IdArgument(a[0], "user rename", &id)) return kExitUsage;
  if (!AppModeNameFits(a[1], "user rename")) return kExitUsage;
  if (!EditableUserFile(session)) return kExitFinding;
  auto storage = OpenStorage(session);
  if (!storage) return kExitFinding;
  // RenameMode is handed a writable buffer, which the const argument cannot offer. A vector has no
  // terminator of its own, so the zero is added by hand.
  std::vector<char> name(a[1].begin(), a[1].end());
  name.push_back('\0');
  size_t mark = session.logs().Mark();
  int rc = storage->RenameMode(id, name.data());
  return Changed(session, mark, rc,
                 "renamed app mode " + a[0] + " to \"" + a[1] + "\" in " +
                     UserEditPath(session.panel()));
}

// Follows the same order as RunRename, with the id as its one argument. The file check comes
// before the storage is opened, so a file that does not load is left as it is.
int RunRemove(Session& session) {
  const auto& a = session.args().positional();
  int id = 0;
  if (!NeedUserPanel(session, "user remove")) return kExitUsage;
  if (!IdArgument(a[0], "user remove", &id)) return kExitUsage;
  if (!EditableUserFile(session)) return kExitFinding;
  auto storage = OpenStorage(session);
  if (!storage) return kExitFinding;
  size_t mark = session.logs().Mark();
  int rc = storage->RemoveMode(id);
  return Changed(
      session, mark, rc,
      "removed app mode " + a[0] + " from " + UserEditPath(session.panel()));
}

// With no argument this prints the current default, and with one it sets it. The two halves treat
// a missing file differently: printing fails with "no user file", while setting leaves the
// decision to the storage.
int RunDefault(Session& session) {
  const auto& a = session.args().positional();
  if (!NeedUserPanel(session, "user default")) return kExitUsage;
  int id = 0;
  // a.empty() is tested first because a[0] does not exist when the id is left out.
  if (!a.empty() && !IdArgument(a[0], "user default", &id)) return kExitUsage;
  // Printing uses UserFileProblem directly and not EditableUserFile: it needs the path for its
  // output, and the "; not changed" ending would make no sense for a command that only reads.
  if (a.empty()) {
    std::string path;
    std::string problem =
        UserFileProblem(session.panel(), &session.logs(), &path);
    if (!problem.empty()) return Fail(path, problem);
    if (path.empty()) {
      return Fail(UserEditPath(session.panel()), "no user file");
    }
    auto storage = OpenStorage(session);
    if (!storage) return kExitFinding;
    int current = storage->GetDefaultModeId();
    // -22 is taken as "no default" and not as an id. Having no default is a valid answer, so the
    // exit code is still kExitOk.
    if (current == -22) {
      std::printf("%s: no default mode\n", path.c_str());
    } else {
      std::printf("%s: default mode %d\n", path.c_str(), current);
    }
    return kExitOk;
  }
  if (!EditableUserFile(session)) return kExitFinding;
  auto storage = OpenStorage(session);
  if (!storage) return kExitFinding;
  // The mark is set after the storage is open, so only messages from SetDefaultMode onwards can
  // become the reason Changed prints.
  size_t mark = session.logs().Mark();
  int rc = storage->SetDefaultMode(id);
  return Changed(
      session, mark, rc,
      "mode " + a[0] + " is the default of " + UserEditPath(session.panel()));
}

}  // namespace

// Without a panel name the user storage would use the generic file's names,
// so every user command needs one.
bool NeedUserPanel(const Session& session, const char* command) {
  if (!session.panel().empty()) return true;
  std::fprintf(stderr,
               "velkcal %s: --panel NAME is needed (without it the user "
               "storage would use the generic file's names)\n",
               command);
  return false;
}

// Guards the fixed name array that SaveAsAppMode copies into. The length is counted in bytes: 255
// pass and 256 are refused, as is an empty name.
bool AppModeNameFits(const std::string& name, const char* command) {
  // A zero inside the name would end it early for code that reads it as a C string, so a
  // different, shorter name would be stored than the one reported.
  if (!name.empty() && name.size() <= kMaxName &&
      name.find('\0') == std::string::npos) {
    return true;
  }
  std::fprintf(stderr, "velkcal %s: a name has 1 to 255 characters\n", command);
  return false;
}

// Gives the first candidate path of the user file, or an empty string when there are no
// candidates. The commands use it to name the file in their messages; the storage finds its file
// by panel name.
std::string UserEditPath(const std::string& panel) {
  std::vector<std::string> paths = CandidatePaths(orv::kFileTypeUser, panel);
  return paths.empty() ? std::string() : paths.front();
}

// Turns any mode into a new app mode and saves it. The name must already have passed
// AppModeNameFits. The caller's mode is changed even if the save is refused later, so it should
// not be reused as the original.
int SaveAsAppMode(Session& session, orv::DispMode* mode,
                  const std::string& name, bool make_default) {
  orv::ModeInfo& info = mode->mode_info;
  // The extra byte copies the terminating zero. With at most kMaxName characters, the copy takes
  // kModeStringLength bytes at the most and stays inside the array.
  std::memcpy(info.name, name.c_str(), name.size() + 1);
  info.mode_id = -1;  // a new app mode: the storage gives it its id
  info.is_app_mode = true;
  info.is_default_mode = make_default;

  if (!EditableUserFile(session)) return kExitFinding;
  auto storage = OpenStorage(session);
  if (!storage) return kExitFinding;
  size_t mark = session.logs().Mark();
  int rc = storage->SaveMode(mode);
  // The text is built after SaveMode has returned, and info refers into *mode, so it shows the id
  // assigned by the storage and not the -1 set above. On a refusal the text is built too, but
  // Changed does not print it.
  return Changed(session, mark, rc,
                 "saved \"" + name + "\" as app mode " +
                     std::to_string(info.mode_id) + " in " +
                     UserEditPath(session.panel()));
}

// The commands are static, so the pointers in the returned vector stay valid for the rest of the
// run and the caller must not delete them.
std::vector<const Command*> UserCommands() {
  static const Command list = {{"user list",
                                "",
                                "list the app modes of the panel's user file",
                                "",
                                {RootOption(), PanelOption(), JsonOption()},
                                0,
                                0},
                               RunList};
  static const Command save = {
      {"user save",
       "",
       "save a mode of the generic or factory file, or a JSON description, "
       "as a new app mode",
       "--mode ID takes the mode from the panel's generic file, else its "
       "factory\nfile (--from chooses one); --json FILE takes a mode "
       "description as\n`velkcal dump --json --payloads` prints it. The user "
       "storage gives the new\nmode the next free app-mode id and refuses a "
       "name that is already in the\nfile. The JSON file is read as given, "
       "not under --root.",
       {RootOption(),
        PanelOption(),
        {"mode", 0, "ID", "the id of the mode to copy"},
        {"from", 0, "KIND", "generic or factory: where --mode looks"},
        {"json", 0, "FILE", "a mode description to save instead"},
        {"name", 0, "NAME", "the new mode's name (needed)"},
        {"default", 0, "", "make the new mode the file's default"}},
       0,
       0},
      RunSave};
  // The two numbers at the end are the least and the most positional arguments. RunRename indexes
  // both without testing, so lowering the first would break it.
  static const Command rename = {{"user rename",
                                  "ID NAME",
                                  "give an app mode a new name",
                                  "",
                                  {RootOption(), PanelOption()},
                                  2,
                                  2},
                                 RunRename};
  static const Command remove = {{"user remove",
                                  "ID",
                                  "remove an app mode",
                                  "",
                                  {RootOption(), PanelOption()},
                                  1,
                                  1},
                                 RunRemove};
  // Counts of 0 and 1 make the id optional, which is why RunDefault has to handle an empty
  // argument list.
  static const Command make_default = {
      {"user default",
       "[ID]",
       "make a mode the user file's default, or print the default",
       "",
       {RootOption(), PanelOption()},
       0,
       1},
      RunDefault};
  return {&list, &save, &rename, &remove, &make_default};
}

}  // namespace velkcal
