// Saves replace path 0 whole or not at all: a failure at any step leaves the
// old file as it was and no temporary file behind; permission bits survive.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fs.h"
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
  EXPECT_EQ(Parse(kPath0)
                ->RootElement()
                ->FirstChildElement("Disp_Modes")
                ->IntAttribute("DefaultMode"),
            8);
  EXPECT_EQ(root_.ListDir(kDataDir), "velk_calib_data.xml");
}

TEST_F(SafeSaveTest, CreatesANewFileWith0644LessTheUmask) {
  root_.MakeDir(kDataDir);
  const mode_t old_mask = umask(027);
  auto db = Open();
  EXPECT_EQ(db->EditFile(), 0);
  umask(old_mask);
  EXPECT_EQ(Mode(), 0640u);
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
  EXPECT_EQ(Parse(kPath0)
                ->RootElement()
                ->FirstChildElement("Disp_Modes")
                ->IntAttribute("DefaultMode"),
            8);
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

TEST_F(SafeSaveTest, ReadOnlyDirectoryLeavesTheOldFile) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "permission bits do not stop root; the fault cases cover "
                    "a refused open";
  }
  auto db = EditOld();
  ASSERT_EQ(chmod(root_.Host(kDataDir).c_str(), 0555), 0);
  EXPECT_EQ(db->SaveAndCloseFile(), -22);
  EXPECT_TRUE(log_.Has('E', std::string(", error ") + std::strerror(EACCES)));
  ExpectOldFileAlone();
}

TEST_F(SafeSaveTest, WriteProtectedFileStaysProtected) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "permission bits do not stop root";
  }
  auto db = EditOld();
  ASSERT_EQ(chmod(root_.Host(kPath0).c_str(), 0444), 0);
  EXPECT_EQ(db->SaveAndCloseFile(), -22);
  EXPECT_TRUE(log_.Has('E', std::string(", error ") + std::strerror(EACCES)));
  ExpectOldFileAlone();
}

// A save removes what a saver killed mid-save left of the same file, and
// nothing else: not the temporaries of a running process, not other files.
TEST_F(SafeSaveTest, RemovesTemporariesOfDeadSavers) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string dir = std::string(kDataDir) + "/";
  const std::string stale =
      std::string(kPath0) + "." + std::to_string(dead) + "-3.tmp";
  const std::string live = std::string(kPath0) + ".1-0.tmp";  // init runs
  const std::string other =
      dir + "other.xml." + std::to_string(dead) + "-0.tmp";
  const std::string odd = std::string(kPath0) + ".x-0.tmp";
  auto db = EditOld();
  for (const std::string& f : {stale, live, other, odd})
    root_.WriteFile(f, "x");
  ASSERT_EQ(db->SaveAndCloseFile(), 0);
  EXPECT_FALSE(root_.Exists(stale));
  EXPECT_TRUE(root_.Exists(live));
  EXPECT_TRUE(root_.Exists(other));
  EXPECT_TRUE(root_.Exists(odd));
}

}  // namespace
}  // namespace velk::test
