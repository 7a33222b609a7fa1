// Symbolic links under a root, as the file layer follows them: the way a
// process chrooted to the root would, with a ".." above the root refused,
// a bound on the links followed, and no way out of the root for a link
// put in place while a call runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = velk::platform;

// A tree under <dir>/tree (the root) with a file beside it, outside.
class LinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = base_.dir() + "/tree";
    outside_ = base_.dir() + "/outside";
    std::filesystem::create_directories(tree_ + "/d");
    std::filesystem::create_directories(outside_);
    Write(tree_ + "/d/f.xml", "in");
    Write(outside_ + "/f.xml", "out");
    fs::SetSysroot(tree_);
  }
  void TearDown() override { fs::SetFaultHook(nullptr); }

  static void Write(const std::string& host_path, const std::string& text) {
    FILE* f = std::fopen(host_path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << host_path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  void Link(const std::string& target, const std::string& device_path) {
    ASSERT_EQ(::symlink(target.c_str(), (tree_ + device_path).c_str()), 0)
        << device_path;
  }
  // What reading the device path through the layer gives, or "errno N".
  static std::string Read(const char* device_path) {
    const int fd = fs::OpenForReading(device_path);
    if (fd < 0) return "errno " + std::to_string(errno);
    char text[16] = {};
    const ssize_t n = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    return n < 0 ? "read failed" : std::string(text);
  }

  // Runs `swap` at the first call of the layer, after that call resolved
  // its path and before it acts (where the hook runs); the flag says it
  // ran. A failing swap fails the call.
  const bool& SwapOnFirstCall(std::function<int()> swap) {
    swapped_ = false;
    fs::SetFaultHook([this, swap](fs::FsOp, const std::string&) {
      if (swapped_) return 0;
      swapped_ = true;
      return swap() == 0 ? 0 : EIO;
    });
    return swapped_;
  }

  velk::test::TempRoot base_;
  bool swapped_ = false;
  std::string tree_;
  std::string outside_;
};

TEST_F(LinksTest, FollowsLinksAsAChrootWould) {
  Link("/d/f.xml", "/d/absolute");
  Link("../d/./f.xml", "/d/relative");
  Link("/d", "/e");
  Link("../../../d/f.xml", "/d/climbs_out");  // "..": /, then above it
  Link("missing/x", "/d/dangling_dir");
  Link("f.xml", "/d/c0");
  for (int i = 1; i <= 40; ++i) {
    Link("c" + std::to_string(i - 1), "/d/c" + std::to_string(i));
  }
  Link("loop_b", "/d/loop_a");
  Link("loop_a", "/d/loop_b");
  // Links a host tool would make: absolute host paths, meaningless on the
  // device.
  Link(outside_ + "/f.xml", "/d/host_file");
  Link(outside_, "/host_dir");

  const struct {
    const char* path;
    const char* resolved;  // or null when refused
    int err;
    const char* problem;  // part of ResolutionProblem
  } cases[] = {
      {"/d/f.xml", "/d/f.xml", 0, ""},
      {"/d/absolute", "/d/f.xml", 0, ""},
      {"/d/relative", "/d/f.xml", 0, ""},
      {"/e/f.xml", "/d/f.xml", 0, ""},
      {"/e/absolute", "/d/f.xml", 0, ""},
      {"/e/../d/f.xml", "/d/f.xml", 0, ""},
      {"/d/new.xml", "/d/new.xml", 0, ""},  // where it would be created
      {"/d/c39", "/d/f.xml", 0, ""},        // 40 links
      {"/d/c40", nullptr, ELOOP, "more than 40 symbolic links"},
      {"/d/loop_a", nullptr, ELOOP, "more than 40 symbolic links"},
      {"/d/climbs_out", nullptr, EXDEV,
       "the link /d/climbs_out -> ../../../d/f.xml leads out of the "
       "root "},
      {"/../d/f.xml", nullptr, EXDEV, "/../d/f.xml leads out of the root "},
      {"/d/dangling_dir", nullptr, ENOENT, "/d/missing under the root "},
      {"/d/host_file", nullptr, ENOENT,
       "(reached through the link /d/host_file"},
      {"/host_dir/f.xml", nullptr, ENOENT,
       "(reached through the link /host_dir"},
      {"/d/f.xml/x", nullptr, ENOTDIR, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string resolved;
    const int err = fs::ResolvePath(c.path, &resolved);
    EXPECT_EQ(err, c.err);
    if (c.resolved != nullptr) {
      EXPECT_EQ(resolved, c.resolved);
    }
    const std::string problem = fs::ResolutionProblem(c.path);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    if (c.err != 0 && c.err != ENOTDIR) {
      EXPECT_NE(problem, "");
    }
    // Every call resolves the same way: a read finds the tree's file or
    // nothing, never the one outside.
    const bool made =
        c.resolved != nullptr && std::string(c.resolved) == "/d/f.xml";
    const int missing = c.err != 0 ? c.err : ENOENT;
    EXPECT_EQ(Read(c.path), made ? "in" : "errno " + std::to_string(missing));
    struct stat st;
    EXPECT_EQ(fs::Stat(c.path, &st) == 0 ? 0 : errno, made ? 0 : missing);
  }
}

// The calls that act on a link itself do so; the others act on the target,
// under the root, and creating through a dangling link makes the target.
TEST_F(LinksTest, CallsOnALinkActOnTheLinkOrOnItsTargetUnderTheRoot) {
  Link("/d/made.xml", "/d/to_new");
  const int fd = fs::Open("/d/to_new", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  fs::Close(fd);
  EXPECT_TRUE(std::filesystem::exists(tree_ + "/d/made.xml"));

  // O_EXCL does not follow the link at the last name, as the kernel's.
  errno = 0;
  EXPECT_EQ(fs::Open("/d/to_new", O_WRONLY | O_CREAT | O_EXCL, 0644), -1);
  EXPECT_EQ(errno, EEXIST);

  struct stat st;
  ASSERT_EQ(fs::Lstat("/d/to_new", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  char text[64] = {};
  EXPECT_EQ(fs::ReadLink("/d/to_new", text, sizeof(text)), 11);
  EXPECT_STREQ(text, "/d/made.xml");

  // A rename over a link replaces the link; an unlink removes the link.
  Link("/d/f.xml", "/d/other");
  ASSERT_EQ(fs::Rename("/d/other", "/d/to_new"), 0);
  ASSERT_EQ(fs::Lstat("/d/to_new", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read("/d/to_new"), "in");
  ASSERT_EQ(fs::Unlink("/d/to_new"), 0);
  EXPECT_TRUE(std::filesystem::exists(tree_ + "/d/f.xml"));
  EXPECT_TRUE(std::filesystem::exists(tree_ + "/d/made.xml"));

  // A hard link of a link is a link, as link(2) makes it.
  Link("/d/f.xml", "/d/soft");
  ASSERT_EQ(fs::Link("/d/soft", "/d/hard"), 0);
  ASSERT_EQ(fs::Lstat("/d/hard", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  std::vector<std::string> names;
  Link("/d", "/e");
  EXPECT_EQ(fs::ListDirectory("/e", &names), 0);
  EXPECT_NE(std::find(names.begin(), names.end(), "f.xml"), names.end());
}

// A link put at the last name after the call resolved its path is not
// followed out of the root: the call resolves again, under the root.
TEST_F(LinksTest, ALinkSwappedInWhileACallRunsStaysUnderTheRoot) {
  const std::string file = tree_ + "/d/f.xml";
  const bool& swapped = SwapOnFirstCall([&] {
    std::remove(file.c_str());
    return ::symlink((outside_ + "/f.xml").c_str(), file.c_str());
  });
  EXPECT_EQ(Read("/d/f.xml"), "errno " + std::to_string(ENOENT));
  EXPECT_TRUE(swapped);
}

// A directory swapped for a link to one outside after the call reached it:
// the call acts inside the directory it holds, not outside.
TEST_F(LinksTest, ADirectorySwappedWhileACallRunsIsNotLeft) {
  const std::string dir = tree_ + "/d";
  const bool& swapped = SwapOnFirstCall([&] {
    std::filesystem::rename(dir, tree_ + "/moved");
    return ::symlink(outside_.c_str(), dir.c_str());
  });
  const int fd = fs::Open("/d/f.xml", O_WRONLY | O_TRUNC | O_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fs::Write(fd, "new", 3), 3);
  fs::Close(fd);
  EXPECT_TRUE(swapped);
  fs::SetFaultHook(nullptr);
  FILE* f = std::fopen((outside_ + "/f.xml").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char text[8] = {};
  std::fread(text, 1, sizeof(text) - 1, f);
  std::fclose(f);
  EXPECT_STREQ(text, "out");
  EXPECT_EQ(Read("/moved/f.xml"), "new");
}

// Under the real root a ".." at the top stays there, as in the kernel.
TEST_F(LinksTest, UnderTheRealRootDotDotStaysAtTheTop) {
  fs::SetSysroot("/");
  std::string resolved;
  EXPECT_EQ(
      fs::ResolvePath((tree_ + "/../../../../../../../..").c_str(), &resolved),
      0);
  EXPECT_EQ(resolved, "/");
  EXPECT_EQ(fs::ResolvePath((tree_ + "/d/../d/f.xml").c_str(), &resolved), 0);
  EXPECT_EQ(resolved, std::filesystem::canonical(tree_).string() + "/d/f.xml");
}

}  // namespace
