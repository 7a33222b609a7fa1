// Saves replace path 0 whole or not at all: a failure at any step leaves the
// old file as it was and no temporary file behind; permission bits, owner
// and group survive, and so does a symbolic link at path 0.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/fs.h"
#include "tests/support/child_process.h"
#include "tests/xmldb/xmldb_fixture.h"

namespace velk::test {
namespace {

using velk::platform::FsOp;

constexpr char kOld[] =
    "<Calib_Data><Disp_Modes NumModes=\"0\" DefaultMode=\"3\"/></Calib_Data>";

// Installs a fault hook for its lifetime.
class ScopedFault {
 public:
  explicit ScopedFault(velk::platform::FaultHook hook) {
    velk::platform::SetFaultHook(std::move(hook));
  }
  ~ScopedFault() { velk::platform::SetFaultHook(nullptr); }
};

class SafeSaveTest : public XmlDbTest {
 protected:
  // Opens the old file for editing and changes it in memory.
  std::unique_ptr<orv::XmlDatabase> EditOld() {
    root_.WriteFile(kPath0, kOld);
    auto db = Open();
    EXPECT_EQ(db->EditFile(), 0);
    EXPECT_EQ(db->SetDefaultMode(8), 0);
    return db;
  }
  void ExpectOldFileAlone() {
    EXPECT_EQ(root_.ReadFile(kPath0), kOld);
    EXPECT_EQ(root_.ListDir(kDataDir), "velk_calib_data.xml");
  }
  // The "DefaultMode" of the file at `device_path`.
  int SavedDefault(const std::string& device_path = kPath0) {
    return Parse(device_path)
        ->RootElement()
        ->FirstChildElement("Disp_Modes")
        ->IntAttribute("DefaultMode");
  }
  // One edit of path 0 by a new database that sets the default mode `id`:
  // the result of the save, or -1 when the edit cannot begin.
  int SaveDefault(int id) {
    auto db = Open();
    if (db->EditFile() != 0) return -1;
    db->SetDefaultMode(id);
    return db->SaveAndCloseFile();
  }
  mode_t Mode() {
    struct stat st;
    EXPECT_EQ(stat(root_.Host(kPath0).c_str(), &st), 0);
    return st.st_mode & 07777;
  }
};

struct FaultCase {
  FsOp op;
  const char* name;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SaveFaultTest : public SafeSaveTest,
                      public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SaveFaultTest, LeavesTheOldFileAlone) {
  auto db = EditOld();
  const FsOp op = GetParam().op;
  {
    // Opens of the temporary file only, so that the failure is the save's.
    ScopedFault fault([op](FsOp o, const std::string& path) {
      if (o != op) return 0;
      if (o == FsOp::kOpen && path.find(".tmp") == std::string::npos) return 0;
      return EIO;
    });
    EXPECT_EQ(db->SaveAndCloseFile(), -22);
  }
  EXPECT_TRUE(log_.Has(
      'E', std::string("XmlDatabase::SaveAndCloseFile: "
                       "Failed to save file: ") +
               kPath0 + ", result " +
               std::to_string(tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED) +
               ", error " + std::strerror(EIO)));
  EXPECT_EQ(db->doc_, nullptr) << "the edits are given up";
  ExpectOldFileAlone();
}

INSTANTIATE_TEST_SUITE_P(Steps, SaveFaultTest,
                         ::testing::Values(FaultCase{FsOp::kOpen, "open"},
                                           FaultCase{FsOp::kWrite, "write"},
                                           FaultCase{FsOp::kFsync, "fsync"},
                                           FaultCase{FsOp::kClose, "close"},
                                           FaultCase{FsOp::kRename, "rename"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(SafeSaveTest, ReplacesTheFileAndKeepsItsPermissionBits) {
  auto db = EditOld();
  ASSERT_EQ(chmod(root_.Host(kPath0).c_str(), 0640), 0);
  ASSERT_EQ(db->SaveAndCloseFile(), 0);
  EXPECT_EQ(Mode(), 0640u);
  EXPECT_EQ(SavedDefault(), 8);
  EXPECT_EQ(root_.ListDir(kDataDir), "velk_calib_data.xml");
}

// A new file gets what fopen would give it: 0666 less the umask.
TEST_F(SafeSaveTest, CreatesANewFileAsFopenWould) {
  root_.MakeDir(kDataDir);
  const struct {
    mode_t mask;
    mode_t mode;
  } cases[] = {{027, 0640}, {002, 0664}, {022, 0644}, {077, 0600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    std::remove(root_.Host(kPath0).c_str());
    const mode_t old_mask = umask(c.mask);
    auto db = Open();
    EXPECT_EQ(db->EditFile(), 0);
    umask(old_mask);
    EXPECT_EQ(Mode(), c.mode);
  }
}

TEST_F(SafeSaveTest, ReportsAFailedDirectorySync) {
  auto db = EditOld();
  const std::string dir = root_.Host(kDataDir);
  {
    ScopedFault fault([dir](FsOp o, const std::string& path) {
      return o == FsOp::kOpen && path == dir ? EIO : 0;
    });
    EXPECT_EQ(db->SaveAndCloseFile(), -22);
  }
  // The rename had happened: the new content is there, no temporary.
  EXPECT_EQ(SavedDefault(), 8);
  EXPECT_EQ(root_.ListDir(kDataDir), "velk_calib_data.xml");
}

TEST_F(SafeSaveTest, NewFileStepOfEditFileLeavesNothingOnFailure) {
  root_.MakeDir(kDataDir);
  auto db = Open();
  {
    ScopedFault fault([](FsOp o, const std::string&) {
      return o == FsOp::kRename ? ENOSPC : 0;
    });
    EXPECT_EQ(db->EditFile(), -22);
  }
  EXPECT_TRUE(log_.Has(
      'E',
      std::string("XmlDatabase::EditFile: Failed to save file: ") + kPath0));
  EXPECT_EQ(db->doc_, nullptr);
  EXPECT_EQ(root_.ListDir(kDataDir), "");
}

// A save removes the temporaries of the same file that no live saver holds
// locked, and nothing else: not a temporary a saver holds (whatever its pid
// says, as one in another pid namespace), not other files of similar names.
TEST_F(SafeSaveTest, RemovesOnlyTheUnlockedTemporariesOfTheFile) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string pid = std::to_string(dead);
  const std::string base = kPath0;
  const std::string dir = std::string(kDataDir) + "/";
  const std::string stale = base + "." + pid + "-3.tmp";
  const std::string held = base + "." + pid + "-4.tmp";
  const std::string kept[] = {
      held,
      dir + "other.xml." + pid + "-0.tmp",
      base + ".x-0.tmp",
      base + "." + pid + "-backup.tmp",
      base + ".+" + pid + "-0.tmp",
      base + ". " + pid + "-0.tmp",
      base + "." + pid + "-+0.tmp",
      base + "." + pid + "-.tmp",
      base + ".-0.tmp",
      base + "." + pid + "-0.tmp.old",
  };
  auto db = EditOld();
  root_.WriteFile(stale, "x");
  for (const std::string& f : kept) root_.WriteFile(f, "x");
  const int lock = open(root_.Host(held).c_str(), O_RDONLY);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  ASSERT_EQ(db->SaveAndCloseFile(), 0);
  close(lock);
  EXPECT_FALSE(root_.Exists(stale));
  for (const std::string& f : kept) EXPECT_TRUE(root_.Exists(f)) << f;
}

// A second process that puts a FIFO in the file's place after the save
// looked at it: the save's check that the file may be written must not
// wait for a reader that never comes. The child gives up after a few
// seconds, so a save that waits fails the test instead of hanging it.
TEST_F(SafeSaveTest, AFifoSwappedInBeforeTheWriteCheckDoesNotHangTheSave) {
  auto db = EditOld();
  const std::string file = root_.Host(kPath0);
  const std::string fifo = file + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ChildResult child = RunInChild([&]() -> std::string {
    alarm(5);
    bool swapped = false;
    ScopedFault fault([&](FsOp op, const std::string& path) {
      if (op == FsOp::kOpen && path == file && !swapped) {
        swapped = true;
        if (rename(fifo.c_str(), file.c_str()) != 0) return errno;
      }
      return 0;
    });
    const int rc = db->SaveAndCloseFile();
    if (!swapped) return "the FIFO was never swapped in";
    if (rc != -22) return "the save did not fail: " + std::to_string(rc);
    const std::string said =
        std::string("the file ") + kPath0 +
        " is no longer a regular file; nothing was changed";
    return log_.Has('E', said) ? "" : "no error says \"" + said + "\"";
  });
  EXPECT_TRUE(child.exited) << "the save waited for a reader";
  EXPECT_EQ(child.text, "");
}

// A symbolic link at path 0 stays one: the save replaces its target, with
// the temporary beside the target.
TEST_F(SafeSaveTest, SavesThroughASymbolicLinkAtPath0) {
  const std::string real_dir = "/data/vendor/real";
  const std::string target = real_dir + "/calib.xml";
  root_.WriteFile(target, kOld);
  root_.MakeDir(kDataDir);
  ASSERT_EQ(symlink("hop.xml", root_.Host(kPath0).c_str()), 0);
  ASSERT_EQ(symlink("../real/calib.xml",
                    root_.Host(std::string(kDataDir) + "/hop.xml").c_str()),
            0);
  ASSERT_EQ(SaveDefault(8), 0);
  struct stat st;
  ASSERT_EQ(lstat(root_.Host(kPath0).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(SavedDefault(target), 8);
  EXPECT_EQ(root_.ListDir(kDataDir), "hop.xml velk_calib_data.xml");
  EXPECT_EQ(root_.ListDir(real_dir), "calib.xml");
}

// A link to a file whose name is near the longest a directory takes: the
// temporary beside it, and the name an unreadable file is kept under, must
// still be names the directory takes, or no save of that file could ever
// be made.
TEST_F(SafeSaveTest, SavesAFileWhoseNameIsNearTheLongest) {
  const std::string target =
      std::string(kDataDir) + "/" + std::string(250, 'c') + ".xml";
  root_.WriteFile(target, kOld);
  ASSERT_EQ(symlink((std::string(250, 'c') + ".xml").c_str(),
                    root_.Host(kPath0).c_str()),
            0);
  ASSERT_EQ(SaveDefault(8), 0);
  EXPECT_EQ(SavedDefault(target), 8);
  // A file that does not load is kept aside beside it, and replaced.
  root_.WriteFile(target, "not xml");
  ASSERT_EQ(SaveDefault(9), 0);
  EXPECT_EQ(SavedDefault(target), 9);
  const std::string names = root_.ListDir(kDataDir);
  EXPECT_EQ(std::count(names.begin(), names.end(), ' '), 2) << names;
  EXPECT_EQ(names.find(".tmp"), std::string::npos) << names;
}

// A link to a file that does not exist yet: the file is made at the target.
TEST_F(SafeSaveTest, NewFileThroughADanglingLinkIsMadeAtItsTarget) {
  root_.MakeDir(kDataDir);
  root_.MakeDir("/data/vendor/real");
  ASSERT_EQ(symlink("../real/calib.xml", root_.Host(kPath0).c_str()), 0);
  auto db = Open();
  ASSERT_EQ(db->EditFile(), 0);
  struct stat st;
  ASSERT_EQ(lstat(root_.Host(kPath0).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(root_.Exists("/data/vendor/real/calib.xml"));
}

// The identity the ownership cases save as besides root.
constexpr uid_t kUser = kOtherUser;
constexpr gid_t kGroup = kOtherGroup;

// Lets another user reach the directories of the temporary root.
void OpenUpRoot(const TempRoot& root) {
  ASSERT_EQ(chmod(root.dir().c_str(), 0755), 0);
}

// Runs `save` in a child process as kUser; "" when it returned 0.
std::string SaveAsUser(const std::function<int()>& save) {
  ChildResult child = RunInChild([&]() -> std::string {
    const std::string dropped = DropRoot();
    if (!dropped.empty()) return dropped;
    const int rc = save();
    return rc == 0 ? "" : "save returned " + std::to_string(rc);
  });
  EXPECT_TRUE(child.exited);
  return child.text;
}

// A file of another user keeps its owner and group when root saves it, so
// that its owner can save it again.
TEST_F(SafeSaveTest, RootSaveKeepsTheOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  OpenUpRoot(root_);
  root_.WriteFile(kPath0, kOld);
  ASSERT_EQ(chown(root_.Host(kDataDir).c_str(), kUser, kGroup), 0);
  ASSERT_EQ(chown(root_.Host(kPath0).c_str(), kUser, kGroup), 0);
  ASSERT_EQ(chmod(root_.Host(kPath0).c_str(), 0600), 0);
  ASSERT_EQ(SaveDefault(8), 0);
  struct stat st;
  ASSERT_EQ(stat(root_.Host(kPath0).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kUser);
  EXPECT_EQ(st.st_gid, kGroup);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(SaveAsUser([this] { return SaveDefault(9); }), "");
  EXPECT_EQ(SavedDefault(), 9);
}

// A folder or file the saver may not write fails the save, whichever the
// other is: the file is never written in place (a full disk or a crash
// would leave it neither old nor new). The error names the cause and the
// remedy; the old file stays byte for byte, the same file.
struct ProtectionCase {
  const char* name;
  bool dir_writable;
  bool file_writable;
  const char* cause;
};

void PrintTo(const ProtectionCase& c, std::ostream* os) { *os << c.name; }

class ProtectionTest : public SafeSaveTest,
                       public ::testing::WithParamInterface<ProtectionCase> {};

TEST_P(ProtectionTest, FailsTheSaveAndLeavesTheOldFile) {
  const ProtectionCase& c = GetParam();
  OpenUpRoot(root_);
  root_.WriteFile(kPath0, kOld);
  const std::string dir = root_.Host(kDataDir);
  const std::string file = root_.Host(kPath0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir.c_str(), kUser, kGroup), 0);
    ASSERT_EQ(chown(file.c_str(), kUser, kGroup), 0);
  }
  ASSERT_EQ(chmod(file.c_str(), c.file_writable ? 0644 : 0444), 0);
  ASSERT_EQ(chmod(dir.c_str(), c.dir_writable ? 0755 : 0555), 0);
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  ChildResult child = RunInChild([&]() -> std::string {
    const std::string dropped = DropRoot();
    if (!dropped.empty()) return dropped;
    CaptureDebugHandler log;
    const int rc = SaveDefault(8);
    std::string failures;
    if (rc != -22) failures += "save returned " + std::to_string(rc) + "; ";
    if (!log.Has('E', c.cause)) failures += "no error naming the cause; ";
    if (!log.Has('E', "nothing was changed")) {
      failures += "no word of the old file; ";
    }
    return failures;
  });
  chmod(dir.c_str(), 0755);
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.text, "");
  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  ExpectOldFileAlone();
}

INSTANTIATE_TEST_SUITE_P(
    Saver, ProtectionTest,
    ::testing::Values(
        ProtectionCase{"DirectoryRefusesNewFiles", false, true,
                       "Failed to save file: /data/vendor/display/"
                       "velk_calib_data.xml, result 4, error Permission "
                       "denied: the directory /data/vendor/display is not "
                       "writable by this process (a save writes a new file "
                       "there and renames it over the old one); make it "
                       "writable or save elsewhere"},
        ProtectionCase{"FileWriteProtected", true, false,
                       "error Permission denied: the file "
                       "/data/vendor/display/velk_calib_data.xml is not "
                       "writable by this process; make it writable or save "
                       "elsewhere"},
        ProtectionCase{"BothProtected", false, false,
                       "the file /data/vendor/display/velk_calib_data.xml "
                       "is not writable by this process"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velk::test
