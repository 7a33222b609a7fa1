// A process killed in the middle of a save: a child saves two mode lists in
// turn, over and over, and is killed with SIGKILL at a random moment; after
// each kill the file must be one of the two saves, byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>

#include "storage/velk_host_xml_storage.h"
#include "tests/robustness/robustness_util.h"
#include "tests/support/capture.h"
#include "tests/support/temp_root.h"
#include "xmldb/xml_database.h"

namespace {

constexpr char kPanel[] = "p";
constexpr char kFile[] = "/data/vendor/display/velk_calib_data_p.xml";
constexpr int kKills = 200;

int Save(orv::DispModes* modes) {
  std::unique_ptr<orv::VelkHostXmlStorage> storage(
      orv::VelkHostXmlStorage::Init(kPanel, false));
  return storage->SaveModes(modes);
}

void SleepMicros(long us) {
  struct timespec ts = {us / 1000000, (us % 1000000) * 1000};
  ::nanosleep(&ts, nullptr);
}

TEST(KillDuringSaveTest, FileIsAlwaysOneWholeSave) {
  velk::test::TempRoot root;
  root.MakeDir("/data/vendor/display");
  velk::test::CaptureDebugHandler quiet;
  // Two lists of different sizes, so that a cut file can match neither.
  auto a = velk::test::MakeModes(orv::kModeTypeFactory, 0, 6, 20000, 1, "a");
  auto b = velk::test::MakeModes(orv::kModeTypeFactory, 0, 9, 15000, 2, "b");

  ASSERT_EQ(Save(b.get()), 0);
  const std::string saved_b = root.ReadFile(kFile);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Save(a.get()), 0);
  const long save_us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  const std::string saved_a = root.ReadFile(kFile);
  ASSERT_NE(saved_a, saved_b);

  // Kill moments spread over two saves, so that they fall in every part of
  // one: parsing the old file, building the new one, writing, renaming.
  std::mt19937 rng(20240607);
  std::uniform_int_distribution<long> delay(0, 2 * save_us + 1000);
  int cut = 0;
  for (int i = 0; i < kKills; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int n = 0;; ++n) Save(n % 2 == 0 ? b.get() : a.get());
    }
    SleepMicros(delay(rng));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string now = root.ReadFile(kFile);
    if (now != saved_a && now != saved_b) ++cut;
  }
  EXPECT_EQ(cut, 0) << "of " << kKills
                    << " kills left a file that is neither save";

  std::unique_ptr<orv::XmlDatabase> db(
      orv::XmlDatabase::Init(orv::kFileTypeGeneric, kPanel));
  ASSERT_EQ(db->LoadFile(), 0);
  std::unique_ptr<orv::DispModes> modes(db->ReadModes());
  ASSERT_NE(modes, nullptr);
  EXPECT_TRUE(modes->num_modes == 6 || modes->num_modes == 9);

  // The next save removes the temporaries the killed savers left behind.
  ASSERT_EQ(Save(a.get()), 0);
  EXPECT_EQ(root.ListDir("/data/vendor/display"),
            std::string(kFile).substr(std::string(kFile).rfind('/') + 1));
}

}  // namespace
