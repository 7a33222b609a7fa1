// Every writing operation of both storages against faults of the file layer
// (each call of the save failed in turn), a missing directory, a read-only
// directory and a full disk: after each fault the file is the old one or the
// new one, whole; a failed operation returns -22 with its error; no
// temporary file is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "records/disp_luts.h"
#include "storage/velk_host_xml_storage.h"
#include "storage/velk_mobile_xml_storage.h"
#include "tests/robustness/robustness_util.h"
#include "tests/support/capture.h"
#include "tests/support/child_process.h"
#include "tests/support/escaping_links.h"
#include "tests/support/temp_root.h"
#include "xmldb/xml_database.h"

namespace {

using velk::platform::FsOp;

constexpr char kPanel[] = "p";
constexpr char kDir[] = "/data/vendor/display";
constexpr char kHostFile[] = "/data/vendor/display/velk_calib_data_p.xml";
constexpr char kUserFile[] = "/data/vendor/display/disp_user_calib_data_p.xml";

// The errno a failing call reports: what a full disk, a dying disk or a
// refused permission would give.
int ErrnoFor(FsOp op) {
  switch (op) {
    case FsOp::kOpen:
      return EACCES;
    case FsOp::kWrite:
      return ENOSPC;
    case FsOp::kUnlink:
      return EBUSY;
    default:
      return EIO;
  }
}

std::unique_ptr<orv::DispLuts> LutsWith(int packets, uint8_t salt) {
  std::unique_ptr<orv::DispLuts> luts(orv::DispLuts::Init());
  luts->AddLut(orv::kLutTypePcc, packets);
  auto* bytes = reinterpret_cast<uint8_t*>(luts->luts[0]->lut->packets);
  for (int i = 0; i < packets * orv::kPccPacketSize; ++i) {
    bytes[i] = static_cast<uint8_t>(i + salt);
  }
  return luts;
}

int SetUpHostFile() { return velk::test::WriteHostFile(kPanel); }
int SetUpUserFile() { return velk::test::WriteUserFile(kPanel); }

struct SaveCase {
  const char* name;
  const char* file;
  std::function<int()> set_up;  // writes the old file
  std::function<int()> run;     // the operation, on a new storage
  // The storage's errors, one of which a failed operation must give.
  std::vector<std::string> errors;

  friend void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }
};

// Whether `log` holds one of the errors of `c`.
bool NamesOneOfItsErrors(const velk::test::CaptureDebugHandler& log,
                         const SaveCase& c) {
  for (const std::string& e : c.errors) {
    if (log.Has('E', e)) return true;
  }
  return false;
}

const std::vector<std::string> kHostErrors = {
    "Host: Failed to open file for Edit.", "Host: Failed to save file."};
const std::vector<std::string> kUserSaveErrors = {
    "Mobile: Failed to open file for editing.", "Mobile: Failed to save file."};
const std::vector<std::string> kUserEditErrors = {
    "Mobile: Failed to open file to edit.", "Mobile: Failed to save file."};

std::vector<SaveCase> Cases() {
  return {
      {"HostSaveModes", kHostFile, SetUpHostFile,
       [] {
         auto modes = velk::test::MakeModes(orv::kModeTypeFactory, 10, 4, 3000,
                                            9, "new");
         return velk::test::HostStorage(kPanel)->SaveModes(modes.get());
       },
       kHostErrors},
      {"HostSaveLuts", kHostFile, SetUpHostFile,
       [] {
         auto luts = LutsWith(64, 7);
         return velk::test::HostStorage(kPanel)->SaveLuts(luts.get());
       },
       kHostErrors},
      {"UserSaveNewMode", kUserFile, SetUpUserFile,
       [] {
         auto mode = velk::test::MakeMode(-1, "brand new", 2500, 5);
         return velk::test::UserStorage(kPanel)->SaveMode(mode.get());
       },
       kUserSaveErrors},
      {"UserOverwriteMode", kUserFile, SetUpUserFile,
       [] {
         auto mode = velk::test::MakeMode(2001, "overwritten", 2500, 6);
         return velk::test::UserStorage(kPanel)->SaveMode(mode.get());
       },
       kUserSaveErrors},
      {"UserRemoveMode", kUserFile, SetUpUserFile,
       [] { return velk::test::UserStorage(kPanel)->RemoveMode(2000); },
       kUserEditErrors},
      {"UserRenameMode", kUserFile, SetUpUserFile,
       [] {
         char name[] = "renamed";
         return velk::test::UserStorage(kPanel)->RenameMode(2001, name);
       },
       kUserEditErrors},
      {"UserSetDefaultMode", kUserFile, SetUpUserFile,
       [] { return velk::test::UserStorage(kPanel)->SetDefaultMode(2001); },
       kUserEditErrors},
  };
}

bool Loadable(const char* file) {
  orv::FileType type = std::strcmp(file, kUserFile) == 0
                           ? orv::kFileTypeUser
                           : orv::kFileTypeGeneric;
  std::unique_ptr<orv::XmlDatabase> db(orv::XmlDatabase::Init(type, kPanel));
  if (db->LoadFile() != 0) return false;
  std::unique_ptr<orv::DispModes> modes(db->ReadModes());
  return modes != nullptr && db->GetLuts() != nullptr;
}

std::string Basename(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

class SaveFaultTest : public ::testing::TestWithParam<SaveCase> {
 protected:
  void SetUp() override {
    root_.MakeDir(kDir);
    ASSERT_EQ(GetParam().set_up(), 0);
    old_ = root_.ReadFile(GetParam().file);
    ASSERT_TRUE(Loadable(GetParam().file));
  }
  void TearDown() override { velk::platform::SetFaultHook(nullptr); }

  // Puts the old file back, byte for byte, and nothing else in the folder.
  void Restore() {
    root_.WriteFile(GetParam().file, old_);
    ASSERT_EQ(root_.ListDir(kDir), Basename(GetParam().file));
  }

  // A failed operation: -22 and one of its errors, the old file (or, once
  // the new one is in place, that one), nothing else in the folder.
  void ExpectRefused(int rc, const velk::test::CaptureDebugHandler& log,
                     const std::string& what, const std::string* fresh) {
    EXPECT_EQ(rc, -22) << what;
    EXPECT_TRUE(NamesOneOfItsErrors(log, GetParam()))
        << what << ": none of the storage's errors";
    const std::string now = root_.ReadFile(GetParam().file);
    EXPECT_TRUE(now == old_ || (fresh != nullptr && now == *fresh))
        << what << ": the file is neither the old one nor the new one";
    EXPECT_EQ(root_.ListDir(kDir), Basename(GetParam().file))
        << what << ": something is left in the folder";
  }

  velk::test::TempRoot root_;
  std::string old_;
};

TEST_P(SaveFaultTest, EveryFailingCallOfTheSaveLeavesTheOldFile) {
  // The calls of one undisturbed run, and the file it writes.
  std::vector<FsOp> calls;
  velk::platform::SetFaultHook([&](FsOp op, const std::string&) {
    calls.push_back(op);
    return 0;
  });
  ASSERT_EQ(GetParam().run(), 0);
  velk::platform::SetFaultHook(nullptr);
  const std::string fresh = root_.ReadFile(GetParam().file);
  ASSERT_NE(fresh, old_);
  ASSERT_TRUE(Loadable(GetParam().file));
  ASSERT_EQ(root_.ListDir(kDir), Basename(GetParam().file));
  RecordProperty("fault_points", static_cast<int>(calls.size()));
  // A save that is safe against these faults writes a new file, makes it
  // durable and puts it in place in one step.
  for (FsOp op :
       {FsOp::kOpen, FsOp::kWrite, FsOp::kFsync, FsOp::kClose, FsOp::kRename}) {
    EXPECT_NE(std::find(calls.begin(), calls.end(), op), calls.end())
        << "the save makes no " << velk::test::FsOpName(op)
        << " call through the file layer";
  }

  // The calls that write the new file: from the open before the first write
  // to the rename that puts the file in place.
  const size_t first_write =
      std::find(calls.begin(), calls.end(), FsOp::kWrite) - calls.begin();
  size_t write_from = first_write;
  while (write_from > 0 && calls[write_from] != FsOp::kOpen) --write_from;
  const size_t put_in_place =
      calls.size() - 1 -
      (std::find(calls.rbegin(), calls.rend(), FsOp::kRename) - calls.rbegin());

  for (size_t k = 0; k < calls.size(); ++k) {
    Restore();
    velk::test::CaptureDebugHandler log;
    size_t seen = 0;
    velk::platform::SetFaultHook([&](FsOp op, const std::string&) {
      return seen++ == k ? ErrnoFor(op) : 0;
    });
    int rc = GetParam().run();
    velk::platform::SetFaultHook(nullptr);
    const std::string what = std::string("failing call ") + std::to_string(k) +
                             " (" + velk::test::FsOpName(calls[k]) + ")";
    const bool writing = k >= write_from && k <= put_in_place;
    // A fault outside the writing of the new file (a look-up, a probe, a
    // clean-up), or in giving the new file the old one's owner (done where
    // the process may), may leave the save intact; then the new file is in
    // place.
    if (rc == 0 && (!writing || calls[k] == FsOp::kChown)) {
      EXPECT_TRUE(root_.ReadFile(GetParam().file) == fresh) << what;
      EXPECT_EQ(root_.ListDir(kDir), Basename(GetParam().file)) << what;
      continue;
    }
    // A fault after the new file is in place (syncing the folder) is
    // reported, and the new file stays.
    ExpectRefused(rc, log, what, k > put_in_place ? &fresh : nullptr);
  }
}

TEST_P(SaveFaultTest, MissingDirectory) {
  std::filesystem::remove_all(root_.Host(kDir));
  velk::test::CaptureDebugHandler log;
  EXPECT_EQ(GetParam().run(), -22);
  EXPECT_TRUE(log.Has('E', GetParam().errors.front()));
  EXPECT_FALSE(root_.Exists(kDir));
}

// A file behind a device-style absolute link ("/data/...", inside the
// tree): every operation reads and writes the link's target under the
// root, as the same operation on the plain file would, keeps its permission
// bits, and leaves the link a link.
TEST_P(SaveFaultTest, ThroughAnAbsoluteLink) {
  ASSERT_EQ(GetParam().run(), 0);
  const std::string fresh = root_.ReadFile(GetParam().file);
  const std::string real = std::string(kDir) + "/real.xml";
  root_.WriteFile(real, old_);
  ASSERT_EQ(::chmod(root_.Host(real).c_str(), 0640), 0);
  const std::string link = root_.Host(GetParam().file);
  ASSERT_EQ(::unlink(link.c_str()), 0);
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);

  ASSERT_EQ(GetParam().run(), 0);
  EXPECT_EQ(root_.ReadFile(real), fresh);
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(root_.Host(real).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  const std::string name = Basename(GetParam().file);
  EXPECT_EQ(root_.ListDir(kDir),
            name < "real.xml" ? name + " real.xml" : "real.xml " + name);
}

// Links that lead out of the tree: a relative one climbing above the root
// (refused, naming the link), and an absolute directory link written for
// the host (taken under the root, where it leads nowhere). Nothing is
// created outside the tree, and the operation fails with its error.
TEST_P(SaveFaultTest, LinksLeadingOutOfTheTree) {
  velk::platform::SetSysroot(root_.dir() + "/tree");
  for (const velk::test::EscapingLink& c :
       velk::test::LinksOutOfTree(root_.dir(), GetParam().file)) {
    ASSERT_EQ(velk::test::PlaceLink(root_.dir(), c), "") << c.name;
    velk::test::CaptureDebugHandler log;
    EXPECT_EQ(GetParam().run(), -22) << c.name;
    EXPECT_TRUE(NamesOneOfItsErrors(log, GetParam()))
        << c.name << ": none of the storage's errors";
    EXPECT_TRUE(log.Has('E', c.cause))
        << c.name << ": no error naming " << c.cause;
    EXPECT_TRUE(std::filesystem::is_empty(root_.dir() + "/outside")) << c.name;
  }
  velk::platform::SetSysroot(root_.dir());
}

// Lets another user reach the directories of the temporary root, and
// gives the file (not its folder) to the user the saves run as.
void GiveFileToSaver(const velk::test::TempRoot& root, const char* file) {
  ASSERT_EQ(::chmod(root.dir().c_str(), 0755), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(root.Host(file).c_str(), velk::test::kOtherUser,
                      velk::test::kOtherGroup),
              0);
  }
}

// The checks of a failed operation in a child, where the test's own
// expectations do not reach: "" when all hold.
std::string RefusedInChild(int rc, const velk::test::CaptureDebugHandler& log,
                           const std::string& old, const SaveCase& c,
                           const velk::test::TempRoot& root,
                           const std::string& listing, const char* cause) {
  std::string failures;
  if (rc != -22) failures += "result " + std::to_string(rc) + "; ";
  if (!NamesOneOfItsErrors(log, c))
    failures += "none of the storage's errors; ";
  if (!log.Has('E', cause)) failures += "no error naming the cause; ";
  if (root.ReadFile(c.file) != old) failures += "old file changed; ";
  if (root.ListDir(kDir) != listing) {
    failures += "folder holds: " + root.ListDir(kDir);
  }
  return failures;
}

// A folder that takes no new file fails the save, also when the file may be
// written: a write in place would not be atomic. The saver owns the file
// but not the folder (root, whom permission bits do not stop, saves as
// another user).
TEST_P(SaveFaultTest, DirectoryRefusingNewFiles) {
  GiveFileToSaver(root_, GetParam().file);
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(root_.Host(kDir).c_str(), 0555), 0);
  }
  velk::test::ChildResult child = velk::test::RunInChild([&]() -> std::string {
    const std::string dropped = velk::test::DropRoot();
    if (!dropped.empty()) return dropped;
    velk::test::CaptureDebugHandler log;
    const int rc = GetParam().run();
    return RefusedInChild(rc, log, old_, GetParam(), root_,
                          Basename(GetParam().file),
                          "the directory /data/vendor/display is not writable "
                          "by this process");
  });
  ::chmod(root_.Host(kDir).c_str(), 0755);
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.text, "");
  EXPECT_EQ(root_.ReadFile(GetParam().file), old_);
}

// A real full disk: a small tmpfs over the folder, in a mount namespace of
// a child process, filled up after the old file is written. With
// `dir_refuses`, the saver owns the file but not the folder, where a write
// in place would once have run out of space half way.
void RunOnFullDisk(const velk::test::TempRoot& root, const SaveCase& c,
                   bool dir_refuses) {
  const std::string dir = root.Host(kDir);
  velk::test::ChildResult child = velk::test::RunInChild([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) {
      return "skip";
    }
    if (c.set_up() != 0) return "cannot write the old file";
    const std::string old = root.ReadFile(c.file);
    const std::string filler = dir + "/filler";
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
    std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    const char* cause = "no space left for a new copy of ";
    if (dir_refuses) {
      if (::chmod(root.dir().c_str(), 0755) != 0 ||
          ::chown(root.Host(c.file).c_str(), velk::test::kOtherUser,
                  velk::test::kOtherGroup) != 0) {
        return "cannot give the file away";
      }
      const std::string dropped = velk::test::DropRoot();
      if (!dropped.empty()) return dropped;
      cause = "is not writable by this process";
    }
    velk::test::CaptureDebugHandler log;
    int rc = c.run();
    std::string file = Basename(c.file);
    return RefusedInChild(rc, log, old, c, root,
                          file < "filler" ? file + " filler" : "filler " + file,
                          cause);
  });
  if (child.text == "skip") GTEST_SKIP() << "cannot mount a tmpfs here";
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.text, "");
}

TEST_P(SaveFaultTest, FullDisk) { RunOnFullDisk(root_, GetParam(), false); }

TEST_P(SaveFaultTest, FullDiskInADirectoryRefusingNewFiles) {
  RunOnFullDisk(root_, GetParam(), true);
}

// A save into a file that did not exist, failing after its edit created
// the file empty: the empty file goes again, so that the shipped file of a
// later path (here the vendor one) is still what every read finds.
TEST(CreatedFileTest, FailedSaveRemovesTheEmptyFileItsEditCreated) {
  velk::test::TempRoot root;
  root.MakeDir(kDir);
  root.MakeDir("/vendor/etc");
  ASSERT_EQ(velk::test::WriteHostFile(kPanel), 0);
  const std::string shipped = "/vendor/etc/velk_calib_data_p.xml";
  std::filesystem::rename(root.Host(kHostFile), root.Host(shipped));
  const std::string old = root.ReadFile(shipped);

  // Every write after the first file is in place (the empty one) fails.
  int renames = 0;
  velk::platform::SetFaultHook([&](FsOp op, const std::string&) {
    if (op == FsOp::kRename) ++renames;
    return op == FsOp::kWrite && renames > 0 ? ENOSPC : 0;
  });
  auto modes = velk::test::MakeModes(orv::kModeTypeFactory, 0, 2, 100, 7);
  EXPECT_EQ(velk::test::HostStorage(kPanel)->SaveModes(modes.get()), -22);
  velk::platform::SetFaultHook(nullptr);
  ASSERT_EQ(renames, 1) << "the edit did not create the file first";

  EXPECT_FALSE(root.Exists(kHostFile));
  EXPECT_EQ(root.ListDir(kDir), "");
  EXPECT_EQ(root.ReadFile(shipped), old);
  std::unique_ptr<orv::XmlDatabase> db(
      orv::XmlDatabase::Init(orv::kFileTypeGeneric, kPanel));
  ASSERT_EQ(db->LoadFile(), 0);
  std::unique_ptr<orv::DispModes> read(db->ReadModes());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->num_modes, 3);
}

INSTANTIATE_TEST_SUITE_P(Storages, SaveFaultTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
