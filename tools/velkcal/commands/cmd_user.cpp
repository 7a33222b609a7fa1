// velkcal user list|save|rename|remove|default: the user storage's
// operations on a panel's user file. Every change goes through
// orv::VelkMobileXmlStorage, so its rules apply and its messages are the
// reasons given for a refusal. A --dry-run runs the same change on a copy of
// the user file in a scratch root and reports it; the device tree is not
// touched.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/fs.h"
#include "storage/velk_mobile_xml_storage.h"
#include "tools/velkcal/commands/commands.h"
#include "tools/velkcal/commands/user_save.h"
#include "tools/velkcal/model/code_words.h"
#include "tools/velkcal/model/panel_files.h"
#include "tools/velkcal/render/mode_report.h"
#include "tools/velkcal/support/files.h"
#include "tools/velkcal/support/json_out.h"

namespace velkcal {

namespace {

constexpr size_t kMaxName = orv::kModeStringLength - 1;
constexpr int kNoDefault = -22;

// A mode description nests four levels; anything far deeper is not one,
// and is refused before a parser recurses into it.
constexpr int kMaxNesting = 64;

// The deepest nesting of arrays and objects in a JSON text.
int NestingDepth(const std::string& text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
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
  if (problem.empty()) return true;
  Fail(path, problem + "; not changed");
  return false;
}

// What stands in the way of writing `device_path` that the storage does
// not say: a missing directory (the library creates none). "" when none.
// The storage's own error names the other causes (a directory or file this
// process may not write, no space, a link leading out of the root): only
// the library knows which step of its save failed.
std::string WriteObstacle(const std::string& device_path) {
  const std::string dir =
      std::filesystem::path(device_path).parent_path().string();
  struct stat st;
  if (velk::platform::Stat(dir.c_str(), &st) != 0) {
    return errno == ENOENT
               ? "the directory " + dir +
                     " does not exist (the library creates no directories)"
               : "";
  }
  if (!S_ISDIR(st.st_mode)) return dir + " is not a directory";
  return "";
}

// What would stop the real save that a dry run stood in for, beyond what
// the storage itself refuses: the directory as WriteObstacle sees it, the
// file not writable by this process, or too little room on its file system
// for the new file of `new_size` bytes (written beside the old one before
// it replaces it). "" when nothing does.
std::string DryRunObstacle(const std::string& device_path, uintmax_t new_size) {
  std::string obstacle = WriteObstacle(device_path);
  if (!obstacle.empty()) return obstacle;
  // Through the links of the tree, as the save goes: the file a link names
  // is the one the real run writes, beside it the new file.
  std::string target = device_path;
  if (velk::platform::ResolvePath(device_path.c_str(), &target) != 0) {
    target = device_path;
  }
  const std::string host = velk::platform::HostPath(target.c_str());
  const std::string device_dir =
      std::filesystem::path(target).parent_path().string();
  // Not this user's permission but the mount: no user may write there.
  const std::string read_only =
      "the file system of " + device_dir + " is read-only";
  struct stat st;
  if (velk::platform::Stat(target.c_str(), &st) == 0 &&
      ::access(host.c_str(), W_OK) != 0) {
    return errno == EROFS
               ? read_only
               : "the file " + device_path + " is not writable by this user";
  }
  // The save writes its new file in that directory, whether or not the
  // old file may be written.
  const std::string dir = std::filesystem::path(host).parent_path().string();
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    return errno == EROFS ? read_only
                          : "the directory " + device_dir +
                                " is not writable by this user (a save writes "
                                "a new file there and renames it over the old "
                                "one)";
  }
  struct statvfs fs;
  if (::statvfs(dir.c_str(), &fs) == 0) {
    const uintmax_t room = static_cast<uintmax_t>(fs.f_bavail) * fs.f_frsize;
    if (room < new_size) {
      return "the file system of " +
             std::filesystem::path(target).parent_path().string() + " has " +
             std::to_string(room) + " bytes free, the new file " +
             std::to_string(new_size);
    }
  }
  return "";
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
  if (path.empty()) return true;
  auto storage = OpenStorage(session);
  if (!storage) return false;
  std::unique_ptr<orv::ModeInfoList> list(storage->EnumerateModes());
  for (int i = 0; list && i < list->num_modes; ++i) {
    ids->push_back(list->modes[i].mode_id);
  }
  int id = storage->GetDefaultModeId();
  if (id != kNoDefault && id != -1) *default_id = id;
  return true;
}

// Holds an advisory lock on the directory of the user file (its final
// target's) while it lives, so that two runs of the tool that change the
// file one after the other: each loads the file, changes it and saves it
// whole, and two such changes at once would each save the file without the
// other's change while both said it was made. No lock where the directory
// cannot be opened: the save then fails or goes alone as before.
class UserFileLock {
 public:
  explicit UserFileLock(const std::string& device_path) {
    std::string target = device_path;
    if (velk::platform::ResolvePath(device_path.c_str(), &target) != 0) return;
    const std::string dir = std::filesystem::path(target).parent_path();
    fd_ = ::open(velk::platform::HostPath(dir.c_str()).c_str(),
                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~UserFileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  UserFileLock(const UserFileLock&) = delete;
  UserFileLock& operator=(const UserFileLock&) = delete;

 private:
  int fd_ = -1;
};

// Runs one change of the user storage: on the device tree, or with
// --dry-run on a copy of the user file in a scratch root. `change` returns
// the storage's result.
class Change {
 public:
  explicit Change(Session& session) : session_(session) {}

  template <typename F>
  int Run(F change) {
    const bool dry = session_.args().Flag("dry-run");
    TempDir scratch;
    if (dry && !MakeScratch(scratch)) return kExitFinding;
    std::unique_ptr<UserFileLock> lock;
    if (!dry) lock.reset(new UserFileLock(UserEditPath(session_.panel())));
    auto storage = OpenStorage(session_);
    if (!storage) {
      session_.RestoreRoot();
      return kExitFinding;
    }
    size_t mark = session_.logs().Mark();
    int rc = change(storage.get());
    storage.reset();
    const std::string edit = UserEditPath(session_.panel());
    std::string obstacle;
    if (rc != 0) obstacle = WriteObstacle(edit);
    std::error_code ec;
    const uintmax_t new_size =
        dry ? std::filesystem::file_size(scratch.path() + edit, ec) : 0;
    session_.RestoreRoot();
    if (rc == 0 && dry) {
      // The scratch copy took the change; say whether the real file would.
      obstacle = DryRunObstacle(edit, ec ? 0 : new_size);
      if (!obstacle.empty()) {
        return Fail(
            edit, "the real run would fail: " + obstacle + "; nothing written");
      }
    }
    if (rc == 0) return kExitOk;
    std::string why = session_.logs().FirstText(mark, 'D', 'E');
    if (why.empty()) why = "the user storage refused it";
    if (!obstacle.empty()) why = obstacle + " (" + why + ")";
    // A dry run's save writes only the scratch copy: where that could not
    // be written (a full TMPDIR), the library's words about the device
    // path are about the scratch directory, not about the tree.
    if (dry && why.find("Failed to save file") != std::string::npos) {
      why = "the dry run could not save its copy in the scratch directory " +
            scratch.path() +
            " (TMPDIR), which says nothing of the real run: " + why;
    }
    return Fail(UserEditPath(session_.panel()), why);
  }

 private:
  // The user file (where it exists) and the edit path's directory (where
  // it exists) copied into `scratch`, which becomes the library's root.
  bool MakeScratch(const TempDir& scratch) {
    if (scratch.path().empty()) {
      Fail(PanelSubject(session_.panel()), "no scratch directory");
      return false;
    }
    const std::string edit = UserEditPath(session_.panel());
    const std::string existing =
        ExistingPath(orv::kFileTypeUser, session_.panel());
    // The copy is a plain file at the edit path: a run on the tree would
    // first have to follow the links there, and a path that leads nowhere
    // the library may write must not be reported as a change it would make.
    std::string target;
    const int unresolved = velk::platform::ResolvePath(edit.c_str(), &target);
    if (unresolved != 0) {
      std::string problem = velk::platform::ResolutionProblem(edit.c_str());
      Fail(edit, "cannot be written: " +
                     (problem.empty() ? std::strerror(unresolved) : problem));
      return false;
    }
    std::error_code ec;
    std::string content;
    std::string error;
    if (!existing.empty() && !ReadDeviceFile(existing, &content, &error)) {
      Fail(existing, "cannot read: " + error);
      return false;
    }
    const std::string dir = std::filesystem::path(edit).parent_path().string();
    struct stat st;
    bool dir_exists = velk::platform::Stat(dir.c_str(), &st) == 0;
    std::vector<std::string> wanted;
    if (dir_exists) wanted.push_back(dir);
    if (!existing.empty()) {
      wanted.push_back(std::filesystem::path(existing).parent_path().string());
    }
    for (const std::string& d : wanted) {
      std::filesystem::create_directories(scratch.path() + d, ec);
    }
    if (!existing.empty() &&
        !WriteWholeFile(scratch.path() + existing, content, &error)) {
      Fail(existing, "cannot copy to a scratch directory: " + error);
      return false;
    }
    velk::platform::SetSysroot(scratch.path());
    return true;
  }

  Session& session_;
};

// The end of a change: its line of text, or its JSON document.
int Report(Session& session, const std::string& done, Json details,
           const std::vector<std::string>& warnings) {
  const bool dry = session.args().Flag("dry-run");
  if (session.json()) {
    Json doc = JsonDocument(session.command());
    doc["path"] = UserEditPath(session.panel());
    doc["dry_run"] = dry;
    for (auto it = details.begin(); it != details.end(); ++it) {
      doc[it.key()] = it.value();
    }
    doc["warnings"] = warnings;
    PrintJson(doc);
  } else {
    for (const std::string& w : warnings) {
      std::fprintf(stderr, "velkcal: warning: %s\n", w.c_str());
    }
    std::printf("%s%s\n", dry ? "dry run, nothing written: would have " : "",
                done.c_str());
  }
  return kExitOk;
}

std::string Word(const char* text) { return text[0] != '\0' ? text : "-"; }

int RunList(Session& session) {
  int exit_code = kExitOk;
  if (!NeedUserPanel(session, &exit_code)) return exit_code;
  std::string path;
  std::string problem =
      UserFileProblem(session.panel(), &session.logs(), &path);
  if (!problem.empty()) return Fail(path, problem);
  auto storage = OpenStorage(session);
  if (!storage) return kExitFinding;
  std::unique_ptr<orv::ModeInfoList> list;
  int default_id = -1;
  if (!path.empty()) {
    list.reset(storage->EnumerateModes());
    default_id = storage->GetDefaultModeId();
  } else {
    path = UserEditPath(session.panel());
  }
  const int count = list ? list->num_modes : 0;
  const bool has_default = default_id != -1 && default_id != kNoDefault;
  if (session.json()) {
    Json doc = JsonDocument("user list");
    doc["path"] = path;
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
    text += "  mode " + std::to_string(m.mode_id) + " \"" + m.name +
            "\": " + Word(m.dynamic_range) + ", " + Word(m.color_gamut) + ", " +
            Word(m.picture_quality) + ", " + IntentOriginText(m);
    if (has_default && m.mode_id == default_id) text += " (default)";
    text += "\n";
  }
  std::fputs(text.c_str(), stdout);
  return kExitOk;
}

// The mode `user save` copies: from a JSON description or from the panel's
// generic or factory file.
std::unique_ptr<orv::DispMode> SourceMode(Session& session, int* exit_code) {
  const Args& args = session.args();
  const std::string* description = args.Value("description");
  if (description != nullptr) {
    std::string content;
    std::string error;
    if (!ReadRegularFile(*description, &content, &error)) {
      *exit_code = Fail(*description, "cannot read: " + error);
      return nullptr;
    }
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
    if (!mode) *exit_code = Fail(*description, error);
    return mode;
  }
  int id = 0;
  ParseInt(*args.Value("mode"), &id);
  std::vector<orv::FileType> sources = {orv::kFileTypeGeneric,
                                        orv::kFileTypeFactory};
  const std::string* from = args.Value("from");
  if (from != nullptr) {
    sources = {*from == "factory" ? orv::kFileTypeFactory
                                  : orv::kFileTypeGeneric};
  }
  for (orv::FileType t : sources) {
    std::unique_ptr<orv::DispMode> mode = ReadOneMode(t, session.panel(), id);
    if (mode) return mode;
  }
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

int RunSave(Session& session) {
  const Args& args = session.args();
  int exit_code = kExitOk;
  if (!NeedUserPanel(session, &exit_code)) return exit_code;
  const std::string* id_text = args.Value("mode");
  int id = 0;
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
  return SaveAsAppMode(session, mode.get(), *name, args.Flag("default"),
                       Json::object(), {});
}

bool IdArgument(const Session& session, const std::string& text, int* id,
                int* exit_code) {
  if (ParseInt(text, id)) return true;
  *exit_code = UsageFailure(session, text + " is not a mode id");
  return false;
}

int RunRename(Session& session) {
  const auto& a = session.args().positional();
  int id = 0;
  int exit_code = kExitOk;
  if (!NeedUserPanel(session, &exit_code) ||
      !IdArgument(session, a[0], &id, &exit_code) ||
      !AppModeNameFits(session, a[1], &exit_code)) {
    return exit_code;
  }
  if (!EditableUserFile(session)) return kExitFinding;
  std::vector<char> name(a[1].begin(), a[1].end());
  name.push_back('\0');
  int rc = Change(session).Run([&](orv::VelkMobileXmlStorage* s) {
    return s->RenameMode(id, name.data());
  });
  if (rc != kExitOk) return rc;
  Json details = Json::object();
  details["mode_id"] = id;
  details["name"] = a[1];
  return Report(session,
                "renamed app mode " + a[0] + " to \"" + a[1] + "\" in " +
                    UserEditPath(session.panel()),
                details, {});
}

int RunRemove(Session& session) {
  const auto& a = session.args().positional();
  int id = 0;
  int exit_code = kExitOk;
  if (!NeedUserPanel(session, &exit_code) ||
      !IdArgument(session, a[0], &id, &exit_code)) {
    return exit_code;
  }
  if (!EditableUserFile(session)) return kExitFinding;
  std::vector<int> ids;
  std::optional<int> default_id;
  if (!UserModes(session, &ids, &default_id)) return kExitFinding;
  int rc = Change(session).Run(
      [&](orv::VelkMobileXmlStorage* s) { return s->RemoveMode(id); });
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
  bool held = false;
  for (int i : ids) held = held || i == id;
  if (!held && !session.args().Flag("force")) {
    return Fail(UserEditPath(session.panel()),
                "the user file holds no mode " + a[0] +
                    ": a default that names no mode is refused (--force "
                    "sets it anyway)");
  }
  if (!EditableUserFile(session)) return kExitFinding;
  int rc = Change(session).Run(
      [&](orv::VelkMobileXmlStorage* s) { return s->SetDefaultMode(id); });
  if (rc != kExitOk) return rc;
  Json details = Json::object();
  details["default_mode"] = id;
  std::vector<std::string> warnings;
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

OptionDecl DryRunOption() {
  return {"dry-run", 0, "", "print what would change, write nothing"};
}

// Without a panel name the user storage would use the generic file's names,
// so every user command needs one.
bool NeedUserPanel(const Session& session, int* exit_code) {
  if (!session.panel().empty()) return true;
  *exit_code = UsageFailure(session,
                            "--panel NAME is needed (without it the user "
                            "storage would use the generic file's names)");
  return false;
}

bool AppModeNameFits(const Session& session, const std::string& name,
                     int* exit_code) {
  if (!name.empty() && name.size() <= kMaxName &&
      name.find('\0') == std::string::npos) {
    return true;
  }
  *exit_code = UsageFailure(session, "a name has 1 to 255 characters");
  return false;
}

std::string UserEditPath(const std::string& panel) {
  std::vector<std::string> paths = CandidatePaths(orv::kFileTypeUser, panel);
  return paths.empty() ? std::string() : paths.front();
}

int SaveAsAppMode(Session& session, orv::DispMode* mode,
                  const std::string& name, bool make_default, Json details,
                  const std::vector<std::string>& warnings) {
  orv::ModeInfo& info = mode->mode_info;
  std::memcpy(info.name, name.c_str(), name.size() + 1);
  info.mode_id = -1;  // a new app mode: the storage gives it its id
  info.is_app_mode = true;
  info.is_default_mode = make_default;

  if (!EditableUserFile(session)) return kExitFinding;
  int rc = Change(session).Run(
      [&](orv::VelkMobileXmlStorage* s) { return s->SaveMode(mode); });
  if (rc != kExitOk) return rc;
  details["mode_id"] = info.mode_id;
  details["name"] = name;
  details["default"] = info.is_default_mode;
  return Report(session,
                "saved \"" + name + "\" as app mode " +
                    std::to_string(info.mode_id) + " in " +
                    UserEditPath(session.panel()),
                details, warnings);
}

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
