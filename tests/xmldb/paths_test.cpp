// The four candidate paths of each file type and panel name, and the choice
// of the persist directory.
#include <cstring>
#include <string>

#include "tests/xmldb/xmldb_fixture.h"

namespace velk::test {
namespace {

// What stands at /mnt/vendor/persist/display before the database is opened.
enum class Persist { kMissing, kDirectory, kFile };

// An int `type` lets the table hold 7, which is none of the three types that these tests name. The
// cast comes only at Open.
struct PathCase {
  int type;
  const char* panel;
  Persist persist;
  const char* paths[orv::kNumXmlFilePaths];
};

// gtest finds this through the type of its argument and uses it to describe the case in a failure.
// A null `panel` must not be streamed as a C string, hence the replacement.
void PrintTo(const PathCase& c, std::ostream* os) {
  *os << "type " << c.type << " panel " << (c.panel ? c.panel : "(null)")
      << " persist " << static_cast<int>(c.persist);
}

class PathTableTest : public XmlDbTest,
                      public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathTableTest, FillsTheFourPaths) {
  const PathCase& c = GetParam();
  // This has to come before Open, which already fills the paths. For kMissing nothing is made. A
  // plain file under the directory's name must not be taken for the directory: its row expects the
  // fallback paths.
  if (c.persist == Persist::kDirectory) {
    root_.MakeDir("/mnt/vendor/persist/display");
  } else if (c.persist == Persist::kFile) {
    root_.WriteFile("/mnt/vendor/persist/display", "not a directory");
  }
  auto db = Open(static_cast<orv::FileType>(c.type), c.panel);
  ASSERT_NE(db, nullptr);
  for (int i = 0; i < orv::kNumXmlFilePaths; ++i) {
    EXPECT_STREQ(db->file_paths_[i], c.paths[i]) << "path " << i;
  }
  // Opening only works out the paths; no document is held until a file is loaded.
  EXPECT_EQ(db->doc_, nullptr);
}

constexpr char kGeneric0[] = "/data/vendor/display/velk_calib_data.xml";
constexpr char kGeneric1[] = "/usr/data/display/velk_calib_data.xml";
constexpr char kGeneric2[] = "/oem/etc/velk_calib_data.xml";
constexpr char kGeneric3[] = "/vendor/etc/velk_calib_data.xml";
constexpr char kMnt[] = "/mnt/vendor/persist/display/velk_calib_data.xml";
constexpr char kMntP[] = "/mnt/vendor/persist/display/velk_calib_data_p.xml";
constexpr char kFallbackP[] = "/persist/display/velk_calib_data_p.xml";

// For type 1 all four entries are the same path, in /mnt/vendor/persist/display if that is a
// directory and in /persist/display otherwise.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathTableTest,
    ::testing::Values(
        PathCase{0,
                 nullptr,
                 Persist::kMissing,
                 {kGeneric0, kGeneric1, kGeneric2, kGeneric3}},
        PathCase{0,
                 "p",
                 Persist::kMissing,
                 {"/data/vendor/display/velk_calib_data_p.xml",
                  "/usr/data/display/velk_calib_data_p.xml",
                  "/oem/etc/velk_calib_data_p.xml",
                  "/vendor/etc/velk_calib_data_p.xml"}},
        // The user base name only comes with a panel name.
        PathCase{2,
                 "",
                 Persist::kMissing,
                 {kGeneric0, kGeneric1, kGeneric2, kGeneric3}},
        PathCase{2,
                 "p",
                 Persist::kMissing,
                 {"/data/vendor/display/disp_user_calib_data_p.xml",
                  "/usr/data/display/disp_user_calib_data_p.xml",
                  "/oem/etc/disp_user_calib_data_p.xml",
                  "/vendor/etc/disp_user_calib_data_p.xml"}},
        // Any other type is named like the user type with a panel name and
        // like the generic type without one.
        PathCase{7,
                 "p",
                 Persist::kMissing,
                 {"/data/vendor/display/disp_user_calib_data_p.xml",
                  "/usr/data/display/disp_user_calib_data_p.xml",
                  "/oem/etc/disp_user_calib_data_p.xml",
                  "/vendor/etc/disp_user_calib_data_p.xml"}},
        PathCase{7,
                 nullptr,
                 Persist::kMissing,
                 {kGeneric0, kGeneric1, kGeneric2, kGeneric3}},
        PathCase{1, nullptr, Persist::kDirectory, {kMnt, kMnt, kMnt, kMnt}},
        PathCase{1, "p", Persist::kDirectory, {kMntP, kMntP, kMntP, kMntP}},
        PathCase{1,
                 "p",
                 Persist::kMissing,
                 {kFallbackP, kFallbackP, kFallbackP, kFallbackP}},
        PathCase{1,
                 "p",
                 Persist::kFile,
                 {kFallbackP, kFallbackP, kFallbackP, kFallbackP}}));

class PathTest : public XmlDbTest {};

// A cut path would lose its ".xml" and be the file of every panel whose
// name shares the part that fits: a name whose paths do not all fit their
// 255 characters is refused, the longest that fits is taken whole.
TEST_F(PathTest, RefusesAPanelNameWhosePathWouldBeCut) {
  // The same limit holds for all three types. The 28 characters of "/mnt/vendor/persist/display/",
  // the 21 of "disp_user_calib_data_", these 202 and the 4 of ".xml" add up to 255. A type with
  // shorter paths gets no longer name: the generic path 0 has 243 characters here, yet one more is
  // refused.
  const std::string longest(202, 'x');
  for (orv::FileType type :
       {orv::kFileTypeGeneric, orv::kFileTypeFactory, orv::kFileTypeUser}) {
    auto db = Open(type, longest.c_str());
    ASSERT_NE(db, nullptr);
    for (const char* path : db->file_paths_) {
      const std::string p(path);
      // The last 206 characters must be the whole name and ".xml", which a cut path could not end
      // in.
      EXPECT_EQ(p.substr(p.size() - longest.size() - 4), longest + ".xml");
    }
    // Empties the log, so that the message found below can only come from the refused name.
    log_.Clear();
    EXPECT_EQ(Open(type, (longest + "x").c_str()), nullptr);
    EXPECT_TRUE(log_.Has('E', "XmlDatabase::Init: Invalid panel name"));
  }
}

TEST_F(PathTest, RefusesAPanelNameWithASlash) {
  // The name becomes part of a file name, so a slash would move the path to another directory,
  // further down with "a/b" or upwards with "../../etc/x".
  for (const char* panel : {"../../etc/x", "a/b", "/"}) {
    log_.Clear();
    EXPECT_EQ(Open(orv::kFileTypeUser, panel), nullptr) << panel;
    EXPECT_TRUE(log_.Has('E', "XmlDatabase::Init: Invalid panel name"))
        << panel;
  }
}

TEST_F(PathTest, LogsThePathsOnlyWithTheInfoBit) {
  auto db = Open(orv::kFileTypeFactory, "p");
  EXPECT_TRUE(
      log_.Has('I', "XmlDatabase::Init: Obtaining file path for the type:1"));
  // No persist directory was made, so the factory type falls back to the same path in all four
  // places.
  EXPECT_TRUE(log_.Has(
      'I', std::string("XmlDatabase::SetXmlFilePath: XML file path: data:(") +
               kFallbackP + "), system(" + kFallbackP + "), vendor(" +
               kFallbackP + "), le_data (" + kFallbackP + ")"));

  CaptureDebugHandler quiet(0);
  // Init runs after `quiet` is set up, so its messages would arrive there. With no bit set, not
  // one line may.
  db.reset(orv::XmlDatabase::Init(orv::kFileTypeGeneric, nullptr));
  EXPECT_TRUE(quiet.lines().empty());
}

}  // namespace
}  // namespace velk::test
