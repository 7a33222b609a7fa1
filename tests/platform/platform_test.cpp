// The host stand-ins: log lines, the debug handler, the filesystem root and
// the fault hook.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/android_log.h"
#include "platform/debug_handler.h"
#include "platform/fs.h"
#include "platform/properties.h"
#include "tests/support/capture.h"
#include "tests/support/temp_root.h"

namespace {

TEST(AndroidLog, WritesOneLinePerMessageToStderr) {
  struct Case {
    int prio;
    const char* expected;
  } cases[] = {
      {ANDROID_LOG_VERBOSE, "V/ORV: x 1\n"},
      {ANDROID_LOG_DEBUG, "D/ORV: x 1\n"},
      {ANDROID_LOG_INFO, "I/ORV: x 1\n"},
      {ANDROID_LOG_WARN, "W/ORV: x 1\n"},
      {ANDROID_LOG_ERROR, "E/ORV: x 1\n"},
      {ANDROID_LOG_FATAL, "F/ORV: x 1\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    __android_log_print(c.prio, "ORV", "x %d", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
  }
}

// The sink gets priority and tag as separate fields and the text already formatted, without the
// letter, tag prefix and newline that standard error shows.
TEST(AndroidLog, SinkReceivesFormattedMessage) {
  velk::test::CaptureAndroidLog capture;
  __android_log_print(ANDROID_LOG_ERROR, "ORV", "%s::%s():%d Invalid ops %d",
                      "VelkModeParser", "ProcessOps", 120, 2);
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].prio, ANDROID_LOG_ERROR);
  EXPECT_EQ(lines[0].tag, "ORV");
  EXPECT_EQ(lines[0].text, "VelkModeParser::ProcessOps():120 Invalid ops 2");
}

TEST(DebugHandler, DefaultHandlerWritesLettersToStderr) {
  display::DebugHandler* h = display::DebugHandler::debug_handler_;
  ASSERT_EQ(h, display::DebugHandler::DefaultHandler());
  testing::internal::CaptureStderr();
  h->Error("a %d", 1);
  h->Warning("b");
  h->Info("c");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "E/display: a 1\nW/display: b\nI/display: c\n");
}

// The inner block ends the capture's life, so the checks after it see the restored globals. The
// mask is compared with 0 and not with a saved value, so a mask left changed by an earlier test
// makes this one fail.
TEST(DebugHandler, CaptureInstallsAndRestores) {
  display::DebugHandler* before = display::DebugHandler::debug_handler_;
  {
    velk::test::CaptureDebugHandler capture(128);
    EXPECT_EQ(display::DebugHandler::log_mask_, 128u);
    display::DebugHandler::debug_handler_->Error("x%s", "y");
    display::DebugHandler::debug_handler_->Info("i");
    EXPECT_TRUE(capture.Has('E', "xy"));
    EXPECT_TRUE(capture.Has('I', "i"));
  }
  EXPECT_EQ(display::DebugHandler::debug_handler_, before);
  EXPECT_EQ(display::DebugHandler::log_mask_, 0u);
}

TEST(Properties, SetGetAndDefaults) {
  char value[PROPERTY_VALUE_MAX];
  EXPECT_EQ(property_get("test.unset", value, nullptr), 0);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(property_get("test.unset", value, "dflt"), 4);
  EXPECT_STREQ(value, "dflt");

  ASSERT_EQ(property_set("test.key", "17"), 0);
  EXPECT_EQ(property_get("test.key", value, nullptr), 2);
  EXPECT_STREQ(value, "17");

  std::string longer(200, 'v');
  ASSERT_EQ(property_set("test.key", longer.c_str()), 0);
  // The 200 characters are cut to leave one byte of the buffer for the terminator, and the
  // returned length is that of the cut copy, not 200.
  EXPECT_EQ(property_get("test.key", value, nullptr), PROPERTY_VALUE_MAX - 1);

  ASSERT_EQ(property_set("test.key", nullptr), 0);
  EXPECT_EQ(property_get("test.key", value, nullptr), 0);
  EXPECT_EQ(property_set("", "x"), -1);
}

TEST(Fs, HostPathJoinsRootAndDevicePath) {
  velk::platform::SetSysroot("/tmp/root");
  EXPECT_EQ(velk::platform::HostPath("/data/vendor/display/a.xml"),
            "/tmp/root/data/vendor/display/a.xml");
  // Exactly one slash separates root and path: a trailing one on the root is not doubled, and a
  // relative path gets one added. A root of / leaves /etc/x as it is.
  velk::platform::SetSysroot("/tmp/root/");
  EXPECT_EQ(velk::platform::HostPath("/etc/x"), "/tmp/root/etc/x");
  EXPECT_EQ(velk::platform::HostPath("rel/x"), "/tmp/root/rel/x");
  velk::platform::SetSysroot("/");
  EXPECT_EQ(velk::platform::HostPath("/etc/x"), "/etc/x");
  velk::platform::SetSysroot("");
}

TEST(Fs, DefaultRootComesFromEnvironment) {
  ::setenv("VELK_SYSROOT", "/srv/tree", 1);
  EXPECT_EQ(velk::platform::HostPath("/vendor/etc/f"),
            "/srv/tree/vendor/etc/f");
  ::unsetenv("VELK_SYSROOT");
  // The variable is looked up again by this call, so unsetting it takes effect without SetSysroot.
  EXPECT_EQ(velk::platform::HostPath("/vendor/etc/f"), "/vendor/etc/f");
}

TEST(Fs, CallsResolveUnderTheRoot) {
  velk::test::TempRoot root;
  root.WriteFile("/vendor/etc/f.xml", "abc");
  struct stat st;
  EXPECT_EQ(velk::platform::Stat("/vendor/etc/f.xml", &st), 0);
  EXPECT_EQ(st.st_size, 3);

  int fd = velk::platform::Open("/vendor/etc/g.xml", O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(velk::platform::Write(fd, "xy", 2), 2);
  EXPECT_EQ(velk::platform::Fsync(fd), 0);
  EXPECT_EQ(velk::platform::Close(fd), 0);
  EXPECT_EQ(velk::platform::Rename("/vendor/etc/g.xml", "/vendor/etc/h.xml"),
            0);
  EXPECT_EQ(root.ReadFile("/vendor/etc/h.xml"), "xy");
  EXPECT_EQ(velk::platform::Unlink("/vendor/etc/h.xml"), 0);
  EXPECT_FALSE(root.Exists("/vendor/etc/h.xml"));

  FILE* f = velk::platform::Fopen("/vendor/etc/f.xml", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// Opening for reading never waits, even for a FIFO without a writer, and
// leaves nothing open in programs the process starts.
TEST(Fs, OpenForReadingDoesNotWait) {
  velk::test::TempRoot root;
  root.WriteFile("/vendor/etc/f.xml", "abc");
  int fd = velk::platform::OpenForReading("/vendor/etc/f.xml");
  ASSERT_GE(fd, 0);
  char text[4] = {};
  EXPECT_EQ(::read(fd, text, sizeof(text)), 3);
  EXPECT_STREQ(text, "abc");
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);

  // A plain read-only open of a FIFO waits for a writer. None exists here, so a blocking open
  // would hang the test and not fail it.
  ASSERT_EQ(::mkfifo(root.Host("/vendor/etc/fifo").c_str(), 0600), 0);
  fd = velk::platform::OpenForReading("/vendor/etc/fifo");
  ASSERT_GE(fd, 0);
  ::close(fd);

  // The hook returns the errno to fail with, or 0 to let the call through.
  velk::platform::SetFaultHook([](velk::platform::FsOp op, const std::string&) {
    return op == velk::platform::FsOp::kOpen ? EACCES : 0;
  });
  errno = 0;
  EXPECT_EQ(velk::platform::OpenForReading("/vendor/etc/f.xml"), -1);
  EXPECT_EQ(errno, EACCES);
  velk::platform::SetFaultHook({});
}

TEST(Fs, FaultHookFailsChosenCalls) {
  velk::test::TempRoot root;
  root.WriteFile("/d/f", "old");
  velk::platform::SetFaultHook([](velk::platform::FsOp op, const std::string&) {
    return op == velk::platform::FsOp::kRename ? ENOSPC : 0;
  });
  // Written with the hook in place: only renames fail, so the new file exists and the later rename
  // has something to move.
  root.WriteFile("/d/g", "new");
  errno = 0;
  EXPECT_EQ(velk::platform::Rename("/d/g", "/d/f"), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(root.ReadFile("/d/f"), "old");  // the failed call did nothing
  // No ASSERT stands between installing and removing the hook, because one would return early and
  // leave it active for later tests.
  velk::platform::SetFaultHook({});
  EXPECT_EQ(velk::platform::Rename("/d/g", "/d/f"), 0);
  EXPECT_EQ(root.ReadFile("/d/f"), "new");
}

}  // namespace
