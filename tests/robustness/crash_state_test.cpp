// Every writing operation of both storages and of velkcal, recorded call by
// call and replayed into every state a crash at any point could leave on the
// disk (tests/robustness/crash_states.h says which): in each, the file must
// hold exactly its old content or exactly its new one, and load as such
// through the library's reader; a file that did not load and was kept aside
// must survive as well. The old file exists, is missing, does not load, is
// reached through a symbolic link (relative, absolute, or out of the tree),
// or sits in a directory that refuses new files. velkcal's `user save`,
// `rename`, `remove` and `default` run in this process, as its main() runs
// them, when the tools are built: its own checks and reads included, the
// recorder sees every call they make through the file layer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "records/disp_luts.h"
#include "storage/velk_host_xml_storage.h"
#include "storage/velk_mobile_xml_storage.h"
#include "tests/robustness/crash_states.h"
#include "tests/robustness/fs_recorder.h"
#include "tests/robustness/robustness_util.h"
#include "tests/support/capture.h"
#include "tests/support/temp_root.h"
#include "xmldb/xml_database.h"
#ifdef VELK_CRASH_TEST_VELKCAL
#include "tools/velkcal/commands/commands.h"
#endif

namespace {

namespace stdfs = std::filesystem;
using velk::platform::FsOp;

constexpr char kPanel[] = "p";
constexpr char kDir[] = "/data/vendor/display";
constexpr char kHostFile[] = "/data/vendor/display/velk_calib_data_p.xml";
constexpr char kUserFile[] = "/data/vendor/display/disp_user_calib_data_p.xml";
// Not well-formed: a save over it keeps it beside the new file.
constexpr char kUnreadable[] =
    "<?xml version=\"1.0\"?>\n<Calib_Data><ModeList NumModes=\"1\">"
    "<Mode ModeId=\"7\" Name=\"cut off here";

int WriteHostFile() { return velk::test::WriteHostFile(kPanel); }
int WriteUserFile() { return velk::test::WriteUserFile(kPanel); }

struct Operation {
  const char* name;
  const char* file;
  std::function<int()> write_old;  // the old file, when there is one
  std::function<int()> run;
  // What else the operation needs in the tree, whatever stands at the file.
  std::function<int()> prepare = [] { return 0; };
};

#ifdef VELK_CRASH_TEST_VELKCAL
// Runs velkcal with `words` in this process, as its main() would, on the
// tree under the current root: the exit status.
int Velkcal(std::vector<std::string> words) {
  words.insert(words.end(),
               {"--root", velk::platform::Sysroot(), "--panel", kPanel});
  for (const velkcal::Command* c : velkcal::UserCommands()) {
    if (c->decl.name != words[0] + " " + words[1]) continue;
    velkcal::Args args;
    std::string message;
    const std::vector<std::string> rest(words.begin() + 2, words.end());
    if (velkcal::ParseArguments(c->decl, rest, &args, &message) !=
        velkcal::Parsed::kRun) {
      ADD_FAILURE() << message;
      return velkcal::kExitUsage;
    }
    velkcal::Session session(c->decl.name, args);
    if (!session.Start()) return velkcal::kExitFinding;
    return c->run(session);
  }
  ADD_FAILURE() << "no command " << words[0] << " " << words[1];
  return velkcal::kExitUsage;
}
#endif

std::vector<Operation> Operations() {
  return {
      {"HostSaveModes", kHostFile, WriteHostFile,
       [] {
         // Larger than one piece of the printer: written in several calls.
         auto modes = velk::test::MakeModes(orv::kModeTypeFactory, 10, 4, 5000,
                                            9, "new");
         return velk::test::HostStorage(kPanel)->SaveModes(modes.get());
       }},
      {"HostSaveLuts", kHostFile, WriteHostFile,
       [] {
         std::unique_ptr<orv::DispLuts> luts(orv::DispLuts::Init());
         luts->AddLut(orv::kLutTypePcc, 64);
         return velk::test::HostStorage(kPanel)->SaveLuts(luts.get());
       }},
      {"UserSaveNewMode", kUserFile, WriteUserFile,
       [] {
         auto mode = velk::test::MakeMode(-1, "brand new", 2500, 5);
         return velk::test::UserStorage(kPanel)->SaveMode(mode.get());
       }},
      {"UserOverwriteMode", kUserFile, WriteUserFile,
       [] {
         auto mode = velk::test::MakeMode(2001, "overwritten", 2500, 6);
         return velk::test::UserStorage(kPanel)->SaveMode(mode.get());
       }},
      {"UserRenameMode", kUserFile, WriteUserFile,
       [] {
         char name[] = "renamed";
         return velk::test::UserStorage(kPanel)->RenameMode(2001, name);
       }},
      {"UserRemoveMode", kUserFile, WriteUserFile,
       [] { return velk::test::UserStorage(kPanel)->RemoveMode(2000); }},
      {"UserSetDefaultMode", kUserFile, WriteUserFile,
       [] { return velk::test::UserStorage(kPanel)->SetDefaultMode(2001); }},
#ifdef VELK_CRASH_TEST_VELKCAL
      // velkcal's edits of the user file, its own checks and reads included.
      {"VelkcalUserSave", kUserFile, WriteUserFile,
       [] {
         return Velkcal(
             {"user", "save", "--mode", "1", "--name", "from the tool"});
       },
       WriteHostFile},
      {"VelkcalUserRename", kUserFile, WriteUserFile,
       [] {
         return Velkcal({"user", "rename", "2001", "renamed by the tool"});
       }},
      {"VelkcalUserRemove", kUserFile, WriteUserFile,
       [] {
         return Velkcal({"user", "remove", "2000"});
       }},
      {"VelkcalUserDefault", kUserFile, WriteUserFile,
       [] {
         return Velkcal({"user", "default", "2001"});
       }},
#endif
  };
}

// What stands at the file's path before the operation.
enum class Before {
  kFile,                // the old file
  kNoFile,              // nothing
  kUnreadableFile,      // a file that does not load
  kLinkToFile,          // a relative symbolic link to the old file
  kAbsoluteLinkToFile,  // the same link as a device path, as on a device image
  kLinkOutOfTree,       // a dangling link that leads out of the tree
  kDirectoryLink,       // the old file in a directory reached by a link
  kRefusingDirectory,   // the old file; the directory takes no new file
};

const char* BeforeName(Before b) {
  switch (b) {
    case Before::kFile:
      return "OverFile";
    case Before::kNoFile:
      return "NoFile";
    case Before::kUnreadableFile:
      return "OverUnreadableFile";
    case Before::kLinkToFile:
      return "ThroughLink";
    case Before::kAbsoluteLinkToFile:
      return "ThroughAbsoluteLink";
    case Before::kLinkOutOfTree:
      return "ThroughLinkOutOfTree";
    case Before::kDirectoryLink:
      return "InLinkedDirectory";
    case Before::kRefusingDirectory:
      return "DirectoryRefusesNewFiles";
  }
  return "?";
}

struct CrashCase {
  Operation op;
  Before before;
  friend void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.op.name << BeforeName(c.before);
  }
};

std::vector<CrashCase> Cases() {
  std::vector<CrashCase> cases;
  for (const Operation& op : Operations()) {
    for (Before b : {Before::kFile, Before::kNoFile, Before::kUnreadableFile,
                     Before::kLinkToFile, Before::kAbsoluteLinkToFile,
                     Before::kLinkOutOfTree, Before::kDirectoryLink,
                     Before::kRefusingDirectory}) {
      cases.push_back({op, b});
    }
  }
  return cases;
}

std::string ReadHostFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

orv::FileType TypeOf(const char* file) {
  return std::strcmp(file, kUserFile) == 0 ? orv::kFileTypeUser
                                           : orv::kFileTypeGeneric;
}

// What the library reads of the file under the current root: its modes
// (ids, names, payload sizes and a hash of each payload), its default and
// its LUT set, or that it does not load.
std::string Reading(const char* file) {
  velk::test::CaptureDebugHandler quiet;
  std::unique_ptr<orv::XmlDatabase> db(
      orv::XmlDatabase::Init(TypeOf(file), kPanel));
  if (db->LoadFile() != 0) return "does not load";
  std::unique_ptr<orv::DispModes> modes(db->ReadModes());
  if (modes == nullptr) return "loads, but its modes cannot be read";
  std::string text = "default " + std::to_string(modes->default_mode_id);
  for (int i = 0; i < modes->num_modes; ++i) {
    const orv::DispMode& m = modes->modes[i];
    text += "; mode " + std::to_string(m.mode_info.mode_id) + " \"" +
            m.mode_info.name + "\"";
    for (const orv::DispFeature* f : m.features) {
      if (f == nullptr) continue;
      const std::string bytes(reinterpret_cast<const char*>(f->raw_data),
                              f->data_size);
      text += " f" + std::to_string(f->feature_type) + ":" +
              std::to_string(f->data_size) + ":" +
              std::to_string(std::hash<std::string>()(bytes));
    }
  }
  const orv::DispLuts* luts = db->GetLuts();
  text += luts == nullptr ? "; no LUTs"
                          : "; " + std::to_string(luts->num_luts) + " LUTs";
  return text;
}

// The file as it stands and as the library reads it, under one root.
struct FileState {
  bool exists = false;
  std::string attributes;  // permission bits, owner and group
  std::string bytes;
  std::string reading;
};

// The file read through the file layer (which resolves links under the
// root) and through the library, under `root`.
FileState StateOf(const std::string& root, const char* file) {
  const std::string previous = velk::platform::Sysroot();
  velk::platform::SetSysroot(root);
  FileState s;
  struct stat st;
  s.exists = velk::platform::Stat(file, &st) == 0;
  if (s.exists) {
    char text[64];
    std::snprintf(text, sizeof(text), "mode %04o, owner %u:%u",
                  static_cast<unsigned>(st.st_mode & 07777),
                  static_cast<unsigned>(st.st_uid),
                  static_cast<unsigned>(st.st_gid));
    s.attributes = text;
  }
  const int fd = velk::platform::OpenForReading(file);
  if (fd >= 0) {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof(buf))) > 0) {
      s.bytes.append(buf, static_cast<size_t>(n));
    }
    velk::platform::Close(fd);
  }
  s.reading = Reading(file);
  velk::platform::SetSysroot(previous);
  return s;
}

bool Same(const FileState& a, const FileState& b) {
  return a.exists == b.exists && a.attributes == b.attributes &&
         a.bytes == b.bytes && a.reading == b.reading;
}

std::string Show(const FileState& s) {
  if (!s.exists) return "no file";
  return std::to_string(s.bytes.size()) + " bytes, " + s.attributes + ", " +
         s.reading;
}

// Whether a regular file under `dir` (the host directory of the file) holds
// `bytes`.
bool SomeFileHolds(const std::string& dir, const std::string& bytes) {
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file() || e.is_symlink()) continue;
    if (ReadHostFile(e.path().string()) == bytes) return true;
  }
  return false;
}

// The file EditFile creates where there is none: made in a scratch root.
FileState EmptyDocumentOf(const char* file) {
  const std::string previous = velk::platform::Sysroot();
  FileState s;
  {
    velk::test::TempRoot scratch;
    scratch.MakeDir(kDir);
    velk::test::CaptureDebugHandler quiet;
    std::unique_ptr<orv::XmlDatabase> db(
        orv::XmlDatabase::Init(TypeOf(file), kPanel));
    db->EditFile();
    s = StateOf(scratch.dir(), file);
  }
  velk::platform::SetSysroot(previous);
  return s;
}

class CrashStateTest : public ::testing::TestWithParam<CrashCase> {
 protected:
  void TearDown() override { velk::platform::SetFaultHook(nullptr); }

  // Writes what stands before the operation.
  void SetUpBefore() {
    const CrashCase& c = GetParam();
    root_.MakeDir(kDir);
    ASSERT_EQ(c.op.prepare(), 0);
    switch (c.before) {
      case Before::kFile:
      case Before::kRefusingDirectory:
        ASSERT_EQ(c.op.write_old(), 0);
        GiveOwnAttributes(c.op.file);
        break;
      case Before::kNoFile:
        break;
      case Before::kUnreadableFile:
        root_.WriteFile(c.op.file, kUnreadable);
        break;
      case Before::kLinkToFile:
      case Before::kAbsoluteLinkToFile: {
        ASSERT_EQ(c.op.write_old(), 0);
        // The file moves into a directory of its own; the link points there.
        const std::string real = std::string(kDir) + "/real/calib.xml";
        root_.MakeDir(std::string(kDir) + "/real");
        ASSERT_EQ(
            ::rename(root_.Host(c.op.file).c_str(), root_.Host(real).c_str()),
            0);
        const std::string target =
            c.before == Before::kLinkToFile ? "real/calib.xml" : real;
        ASSERT_EQ(::symlink(target.c_str(), root_.Host(c.op.file).c_str()), 0);
        GiveOwnAttributes(real);
        break;
      }
      case Before::kDirectoryLink: {
        ASSERT_EQ(c.op.write_old(), 0);
        GiveOwnAttributes(c.op.file);
        const std::string dir = root_.Host(kDir);
        ASSERT_EQ(::rename(dir.c_str(), (dir + ".real").c_str()), 0);
        ASSERT_EQ(::symlink("display.real", dir.c_str()), 0);
        break;
      }
      case Before::kLinkOutOfTree:
        // Four levels up from the directory is the host directory above
        // the root: a save through the link must create nothing there.
        ASSERT_EQ(::symlink("../../../../outside/created.xml",
                            root_.Host(c.op.file).c_str()),
                  0);
        break;
    }
  }

  // Bits and an owner that no new file would get by chance, so that a new
  // file that does not take them over is seen.
  void GiveOwnAttributes(const std::string& file) {
    const std::string host = root_.Host(file);
    ASSERT_EQ(::chmod(host.c_str(), 0640), 0);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(host.c_str(), 4321, 4321), 0);
    }
  }

  velk::test::TempRoot root_;
};

TEST_P(CrashStateTest, EveryCrashStateHoldsTheOldFileOrTheNew) {
  const CrashCase& c = GetParam();
  SetUpBefore();
  if (HasFatalFailure()) return;
  const char* file = c.op.file;
  const std::string root = root_.dir();
  const std::string old_tree = root + ".old";
  velk::test::CopyTree(root, old_tree);
  const FileState old_state = StateOf(root, file);

  velk::test::FsRecorder recorder;
  if (c.before == Before::kRefusingDirectory) {
    // What a directory the process may not write gives to every new entry.
    velk::platform::SetFaultHook([](FsOp op, const std::string& path) {
      return op == FsOp::kOpen && path.size() > 4 &&
                     path.compare(path.size() - 4, 4, ".tmp") == 0
                 ? EACCES
                 : 0;
    });
  }
  int rc;
  {
    velk::test::CaptureDebugHandler quiet;
    rc = c.op.run();
  }
  velk::platform::SetFaultHook(nullptr);
  recorder.Stop();
  const FileState new_state = StateOf(root, file);
  if (c.before == Before::kLinkOutOfTree) {
    EXPECT_FALSE(stdfs::exists(root + "/../outside"))
        << "the save created a file outside the tree";
  }
  EXPECT_TRUE(recorder.unrecordable().empty())
      << "calls the crash states cannot reproduce: "
      << recorder.unrecordable().front();

  // Without a file, the edit first writes the empty document EditFile
  // creates by contract, then the edited one: a crash between the two
  // leaves the empty one, as a failed edit does. It holds no mode, as no
  // file holds none; it is counted apart.
  FileState created;
  if (c.before == Before::kNoFile) created = EmptyDocumentOf(file);
  size_t created_states = 0;
  // A file that did not load must survive the save that replaces it.
  const bool keep_old = c.before == Before::kUnreadableFile;
  const std::string host_dir = root_.Host(kDir);
  const std::string rel_dir = host_dir.substr(root.size());
  auto check = [&](const std::string& state_root) -> std::string {
    const FileState s = StateOf(state_root, file);
    std::string verdict;
    if (created.exists && Same(s, created)) {
      ++created_states;
    } else if (!Same(s, old_state) && !Same(s, new_state)) {
      verdict = "the file is neither old (" + Show(old_state) + ") nor new (" +
                Show(new_state) + "): " + Show(s);
    }
    if (keep_old && !SomeFileHolds(state_root + rel_dir, old_state.bytes)) {
      verdict += (verdict.empty() ? "" : "; ") +
                 std::string("the file that did not load is lost");
    }
    return verdict;
  };
  const velk::test::CrashReport report =
      velk::test::ExploreCrashStates(recorder.calls(), root, old_tree, check);
  std::error_code ec;
  stdfs::remove_all(old_tree, ec);

  std::cout << "[ crash    ] " << c.op.name << BeforeName(c.before) << ": "
            << recorder.calls().size() << " calls recorded (result " << rc
            << "), " << report.states << " crash states checked ("
            << report.distinct << " distinct trees, " << report.reordered
            << " with directory changes out of order), "
            << report.failures.size() << " neither old nor new";
  if (created.exists) {
    std::cout << ", " << created_states
              << " trees with the empty document EditFile creates";
  }
  std::cout << "\n";
  RecordProperty("crash_states", static_cast<int>(report.states));
  for (const std::string& f : report.failures) ADD_FAILURE() << f;
  EXPECT_GT(report.states, 0u);
}

INSTANTIATE_TEST_SUITE_P(Saves, CrashStateTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                           return std::string(info.param.op.name) +
                                  BeforeName(info.param.before);
                         });

}  // namespace
