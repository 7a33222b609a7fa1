// The share of the files Init reads that its streaming reader takes to the
// end itself, rather than leaving them to the document reader: all of the
// example panel's and of the benchmark's (the generator writes the files
// of every size alike; the two smaller sizes are read here).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "examples/generator/calibration_generator.h"
#include "service/velk_kez_interface.h"
#include "tests/support/temp_root.h"
#include "xmldb/streaming_mode_reader.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// The files Init over `panel` streamed and handed over.
orv::ModesOnceCounts InitCounts(const char* panel) {
  const orv::ModesOnceCounts before = orv::GetModesOnceCounts();
  std::unique_ptr<VelkKezInterface> service(GetVelkKezInterface(2, 0));
  EXPECT_EQ(service->Init(panel), 0);
  const orv::ModesOnceCounts after = orv::GetModesOnceCounts();
  return {after.streamed - before.streamed,
          after.handed_over - before.handed_over};
}

TEST(InitStreamShareTest, TheExamplePanelIsStreamedWhole) {
  test::TempRoot root;
  fs::copy(VELK_EXAMPLE_DIR, root.dir(), fs::copy_options::recursive);
  const orv::ModesOnceCounts counts = InitCounts("demo");
  EXPECT_EQ(counts.streamed, 2);
  EXPECT_EQ(counts.handed_over, 0);
}

TEST(InitStreamShareTest, TheBenchmarkFilesAreStreamedWhole) {
  for (const int modes : {4, 16}) {
    test::TempRoot root;
    root.MakeDir("/data/vendor/display");
    root.MakeDir("/mnt/vendor/persist/display");
    for (const bool factory : {false, true}) {
      // The benchmark's own seeds.
      const uint32_t seed = (factory ? 0x5eed1000u : 0x5eed0001u) + modes;
      std::unique_ptr<orv::DispModes> list =
          examples::BuildModes(examples::BenchmarkSpecs(modes, factory),
                               orv::kModeTypeFactory, seed);
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(examples::WriteCalibration(
                    factory ? orv::kFileTypeFactory : orv::kFileTypeGeneric,
                    "bench", list.get()),
                0);
    }
    const orv::ModesOnceCounts counts = InitCounts("bench");
    EXPECT_EQ(counts.streamed, 2) << modes << " modes";
    EXPECT_EQ(counts.handed_over, 0) << modes << " modes";
  }
}

}  // namespace
}  // namespace velk
