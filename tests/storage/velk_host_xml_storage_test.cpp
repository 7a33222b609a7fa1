// The host storage: cache states, cache-first answers, whole-file and LUT
// rewrites, and what failures leave behind.
#include "storage/velk_host_xml_storage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/storage/storage_test_util.h"
#include "xmldb/xml_database.h"

namespace velk::test::storage {
namespace {

using orv::DispLuts;
using orv::DispMode;
using orv::DispModes;
using orv::ModeInfoList;
using orv::VelkHostXmlStorage;

class HostStorageTest : public StorageTest {
 protected:
  void SetUp() override {
    host_.reset(VelkHostXmlStorage::Init(kPanel, false));
    ASSERT_NE(host_, nullptr);
  }

  void WriteGeneric(const std::string& xml) {
    root_.WriteFile(kGenericPath, xml);
  }
  std::string Generic() const { return root_.ReadFile(kGenericPath); }
  void RemoveGeneric() const {
    std::filesystem::remove(root_.Host(kGenericPath));
  }

  // Drops the document the database keeps loaded, so that the next read
  // loads the file again, by a save that changes no mode.
  void DropLoadedDocument() {
    std::unique_ptr<DispLuts> luts(DispLuts::Init());
    ASSERT_EQ(host_->SaveLuts(luts.get()), 0);
  }

  std::unique_ptr<VelkHostXmlStorage> host_;
};

TEST_F(HostStorageTest, CacheModesFillsTheCacheAndReplacesIt) {
  WriteGeneric(CalibXml({{1, "a"}, {2, "b"}}, 2));
  host_->CacheModes();
  DispModes* first = host_->mode_cache_;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(host_->owns_mode_cache_);
  EXPECT_EQ(first->num_modes, 2);
  EXPECT_EQ(first->default_mode_id, 2);
  EXPECT_STREQ(first->modes[1].mode_info.name, "b");

  // A second read replaces the cache; the storage frees the one it owned
  // (the leak checker of the sanitizer build watches this).
  host_->CacheModes();
  ASSERT_NE(host_->mode_cache_, nullptr);
  EXPECT_TRUE(host_->owns_mode_cache_);
  EXPECT_EQ(host_->mode_cache_->num_modes, 2);
}

TEST_F(HostStorageTest, CacheModesOverMissingFileLeavesNoCache) {
  host_->CacheModes();
  EXPECT_EQ(host_->mode_cache_, nullptr);
  EXPECT_EQ(host_->GetCachedModes(), nullptr);
  EXPECT_TRUE(
      log_.Has('I', "VelkXmlStorage::CacheModes: Host: Failed to open file."));
  EXPECT_FALSE(root_.Exists(kGenericPath));
}

// A failed load keeps the cache; a failed read of the modes drops it (and
// frees it, being still owned).
TEST_F(HostStorageTest, LaterCacheModesFailuresKeepOrDropTheCache) {
  WriteGeneric(CalibXml({{1, "a"}}));
  host_->CacheModes();
  DispModes* cache = host_->mode_cache_;
  ASSERT_NE(cache, nullptr);

  DropLoadedDocument();
  RemoveGeneric();
  host_->CacheModes();
  EXPECT_EQ(host_->mode_cache_, cache);

  WriteGeneric("<Calib_Data/>");
  host_->CacheModes();
  EXPECT_EQ(host_->mode_cache_, nullptr);
  EXPECT_TRUE(log_.Has(
      'I',
      "VelkXmlStorage::CacheModes: Host: Failed to retrieve modes from file."));
}

// After the hand-over the list is the caller's: neither a new CacheModes nor
// the storage's destruction frees it.
TEST_F(HostStorageTest, HandedOverCacheOutlivesTheStorage) {
  WriteGeneric(CalibXml({{1, "a"}, {2, "b"}}, 1));
  host_->CacheModes();
  std::unique_ptr<DispModes> mine(host_->GetCachedModes());
  ASSERT_NE(mine, nullptr);
  EXPECT_FALSE(host_->owns_mode_cache_);
  EXPECT_EQ(host_->GetMode(2), &mine->modes[1]);

  host_->CacheModes();
  EXPECT_NE(host_->mode_cache_, mine.get());
  EXPECT_TRUE(host_->owns_mode_cache_);
  host_.reset();

  ASSERT_EQ(mine->num_modes, 2);
  EXPECT_STREQ(mine->modes[1].mode_info.name, "b");
  ASSERT_NE(mine->modes[1].features[2], nullptr);
  EXPECT_EQ(mine->modes[1].features[2]->raw_data[3], 0x0D);
}

TEST_F(HostStorageTest, GetModeWithoutCacheReadsTheFile) {
  WriteGeneric(CalibXml({{1, "a"}, {2, "b"}}));
  DispMode* mode = host_->GetMode(2);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode, host_->db_->mode_);
  EXPECT_STREQ(mode->mode_info.name, "b");
  EXPECT_TRUE(log_.Has(
      'I', "VelkXmlStorage::GetModeFromCache: Mode cache is not present."));
  EXPECT_TRUE(log_.Has('I',
                       "VelkXmlStorage::GetModeFromCache: Host: mode_id(2) not "
                       "detected in cache"));
  EXPECT_TRUE(log_.Has(
      'I', "VelkXmlStorage::GetMode: Host: Mode (2) retrieved from the file."));
}

// The cache is a snapshot: ids in it are answered from it without a file,
// other ids from the file as it is now.
TEST_F(HostStorageTest, GetModeAnswersFromTheCacheFirst) {
  WriteGeneric(CalibXml({{1, "a"}, {2, "b"}}));
  host_->CacheModes();
  std::unique_ptr<DispModes> saved = MakeModes({{1, "renamed"}, {7, "new"}}, 7);
  ASSERT_EQ(host_->SaveModes(saved.get()), 0);
  EXPECT_STREQ(host_->mode_cache_->modes[0].mode_info.name, "a");

  DispMode* cached = host_->GetMode(1);
  EXPECT_EQ(cached, &host_->mode_cache_->modes[0]);
  EXPECT_TRUE(log_.Has(
      'I',
      "VelkXmlStorage::GetMode: Host: Mode (1) retrieved from the cache."));
  DispMode* from_file = host_->GetMode(7);
  ASSERT_NE(from_file, nullptr);
  EXPECT_EQ(from_file, host_->db_->mode_);
  EXPECT_STREQ(from_file->mode_info.name, "new");
  EXPECT_EQ(host_->GetMode(9), nullptr);
  EXPECT_TRUE(log_.Has(
      'I',
      "VelkXmlStorage::GetMode: Host: Failed to retrieve mode(9) from file."));

  // A cache hit needs no file at all.
  DropLoadedDocument();
  RemoveGeneric();
  EXPECT_EQ(host_->GetMode(2), &host_->mode_cache_->modes[1]);
  log_.Clear();
  EXPECT_EQ(host_->GetMode(7), nullptr);
  EXPECT_TRUE(
      log_.Has('E', "VelkXmlStorage::GetMode: Host: Failed to open file."));
}

struct DefaultIdCase {
  const char* name;
  const char* file;  // content, or null for no file
  bool cache;        // CacheModes first
  int expected;
  const char* message;  // information message expected
};

void PrintTo(const DefaultIdCase& c, std::ostream* os) { *os << c.name; }

class HostDefaultIdTest : public HostStorageTest,
                          public ::testing::WithParamInterface<DefaultIdCase> {
};

// The file is rewritten with default 4 after the optional CacheModes, so
// the answer shows whether it came from the cache or from the file.
TEST_P(HostDefaultIdTest, AnswersFromCacheUnlessItSaysMinusOne) {
  const DefaultIdCase& c = GetParam();
  if (c.file != nullptr) WriteGeneric(c.file);
  if (c.cache) {
    host_->CacheModes();
    ASSERT_NE(host_->mode_cache_, nullptr);
    std::unique_ptr<DispModes> saved = MakeModes({{4, "d"}}, 4);
    ASSERT_EQ(host_->SaveModes(saved.get()), 0);
  }
  EXPECT_EQ(host_->GetDefaultModeId(), c.expected);
  EXPECT_TRUE(log_.Has('I', c.message)) << c.message;
}

const std::string kDefaultMinus5 = CalibXml({{1, "a"}}, -5);
const std::string kDefaultMinus1 = CalibXml({{1, "a"}}, -1);
const std::string kNoDefault = CalibXml({{1, "a"}});

INSTANTIATE_TEST_SUITE_P(
    Cases, HostDefaultIdTest,
    ::testing::Values(
        DefaultIdCase{"CacheMinus5", kDefaultMinus5.c_str(), true, -5,
                      "GetDefaultModeId: Host: Default mode id (-5) retrieved "
                      "from cache"},
        DefaultIdCase{"CacheMinus1GoesToFile", kDefaultMinus1.c_str(), true, 4,
                      "GetDefaultModeId: Host: Default mode id (4) retrieved "
                      "from file"},
        DefaultIdCase{"NoCacheNoDefault", kNoDefault.c_str(), false, -22,
                      "GetDefaultModeId: Host: Default mode id (-22) retrieved "
                      "from file"},
        DefaultIdCase{"NoCacheNoFile", nullptr, false, -1,
                      "GetDefaultModeId: Host: Failed to open file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostStorageTest, GetDefaultModeReadsTheFileNotTheCache) {
  WriteGeneric(CalibXml({{1, "a"}, {2, "b"}}, 2));
  host_->CacheModes();
  DispMode* mode = host_->GetDefaultMode();
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode, host_->db_->mode_);
  EXPECT_EQ(mode->mode_info.mode_id, 2);

  DropLoadedDocument();
  WriteGeneric(CalibXml({{1, "a"}}, 9));
  EXPECT_EQ(host_->GetDefaultMode(), nullptr);
  EXPECT_TRUE(log_.Has('I',
                       "VelkXmlStorage::GetDefaultMode: Host: Failed to obtain "
                       "default mode (9)"));
}

// Every mode, feature payload and the colour-temperature LUT come back as
// they were saved; the list stays the caller's.
TEST_F(HostStorageTest, SaveModesRoundTrip) {
  WriteGeneric(CalibXml({{1, "old"}}));
  std::unique_ptr<DispModes> saved = MakeModes({{3, "x"}, {5, "y"}}, 5);
  AddFeature(&saved->modes[1], 8, 33);
  saved->color_temp_lut = orv::PccLut::Init(2);
  saved->color_temp_lut->packets[1].words[3] = 0xA1B2C3D4u;
  ASSERT_EQ(host_->SaveModes(saved.get()), 0);
  EXPECT_TRUE(log_.Has(
      'I', "VelkXmlStorage::SaveModes: Host: Modes saved successfully."));
  ASSERT_NE(saved->color_temp_lut, nullptr);

  std::unique_ptr<VelkHostXmlStorage> reader(
      VelkHostXmlStorage::Init(kPanel, false));
  reader->CacheModes();
  std::unique_ptr<DispModes> back(reader->GetCachedModes());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->num_modes, 2);
  EXPECT_EQ(back->default_mode_id, 5);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const DispMode& want = saved->modes[i];
    const DispMode& got = back->modes[i];
    EXPECT_EQ(got.mode_info.mode_id, want.mode_info.mode_id);
    EXPECT_STREQ(got.mode_info.name, want.mode_info.name);
    for (int t = 0; t < orv::kNumFeatureSlots; ++t) {
      ASSERT_EQ(got.features[t] == nullptr, want.features[t] == nullptr) << t;
      if (want.features[t] == nullptr) continue;
      ASSERT_EQ(got.features[t]->data_size, want.features[t]->data_size);
      EXPECT_EQ(
          0, std::memcmp(got.features[t]->raw_data, want.features[t]->raw_data,
                         want.features[t]->data_size));
    }
  }
  DispLuts* luts = reader->GetLuts();
  ASSERT_NE(luts, nullptr);
  ASSERT_NE(luts->luts[0], nullptr);
  ASSERT_EQ(luts->luts[0]->lut->num_packets, 2);
  EXPECT_EQ(
      0, std::memcmp(luts->luts[0]->lut->packets,
                     saved->color_temp_lut->packets, 2 * orv::kPccPacketSize));
}

// SaveLuts replaces only the top-level LUT set; the modes stay.
TEST_F(HostStorageTest, SaveLutsRoundTrip) {
  WriteGeneric(CalibXml({{1, "a"}, {2, "b"}}, 1));
  std::unique_ptr<DispLuts> saved(DispLuts::Init());
  ASSERT_EQ(saved->AddLut(orv::kLutTypePcc, 3), 0);
  saved->luts[0]->lut->packets[2].words[0] = 0x01020304u;
  ASSERT_EQ(host_->SaveLuts(saved.get()), 0);
  EXPECT_TRUE(log_.Has(
      'I', "VelkXmlStorage::SaveLuts: Host: LUTs are stored into the file."));

  std::unique_ptr<VelkHostXmlStorage> reader(
      VelkHostXmlStorage::Init(kPanel, false));
  DispLuts* luts = reader->GetLuts();
  ASSERT_NE(luts, nullptr);
  EXPECT_EQ(luts, reader->db_->top_luts_);
  ASSERT_NE(luts->luts[0], nullptr);
  ASSERT_EQ(luts->luts[0]->lut->num_packets, 3);
  EXPECT_EQ(
      0, std::memcmp(luts->luts[0]->lut->packets, saved->luts[0]->lut->packets,
                     3 * orv::kPccPacketSize));
  std::unique_ptr<ModeInfoList> list(reader->EnumerateModes());
  EXPECT_EQ(Ids(list.get()), (std::vector<int>{1, 2}));
}

// A failed AddModes writes nothing, but its half-made document stays loaded
// and answers the reads until the next edit opens the file afresh.
TEST_F(HostStorageTest, FailedEditStaysLoadedUntilTheNextEdit) {
  WriteGeneric(CalibXml({{1, "a"}, {2, "b"}}));
  const std::string before = Generic();
  std::unique_ptr<DispModes> bad = MakeModes({{5, "x"}, {6, "y"}}, -1);
  AddFeature(&bad->modes[1], 3, kTooBigPayload);
  EXPECT_EQ(host_->SaveModes(bad.get()), -22);
  EXPECT_TRUE(log_.Has('E',
                       "VelkXmlStorage::SaveModes: Host: Failed to add the "
                       "given list of modes to file."));
  EXPECT_EQ(Generic(), before);

  std::unique_ptr<ModeInfoList> edited(host_->EnumerateModes());
  EXPECT_EQ(Ids(edited.get()), (std::vector<int>{5, 6}));
  EXPECT_EQ(host_->GetMode(1), nullptr);

  DropLoadedDocument();
  std::unique_ptr<ModeInfoList> reloaded(host_->EnumerateModes());
  EXPECT_EQ(Ids(reloaded.get()), (std::vector<int>{1, 2}));
}

TEST_F(HostStorageTest, NullRecordsAreRefusedWithoutTouchingTheFile) {
  WriteGeneric(CalibXml({{1, "a"}}));
  const std::string before = Generic();
  FsRecorder recorder;
  EXPECT_EQ(host_->SaveModes(nullptr), -22);
  EXPECT_EQ(host_->SaveLuts(nullptr), -22);
  EXPECT_EQ(recorder.calls(), 0);
  EXPECT_EQ(host_->db_->doc_, nullptr);
  EXPECT_EQ(Generic(), before);
  EXPECT_TRUE(log_.Has(
      'E', "VelkXmlStorage::SaveModes: Host: input modes struct is null"));
  EXPECT_TRUE(
      log_.Has('E', "VelkXmlStorage::SaveLuts: Host: input luts is null"));
}

// A missing directory cannot be written into; none is created.
TEST_F(HostStorageTest, EditsIntoMissingDirectoryFail) {
  std::unique_ptr<DispModes> modes = MakeModes({{1, "a"}}, 1);
  std::unique_ptr<DispLuts> luts(DispLuts::Init());
  EXPECT_EQ(host_->SaveModes(modes.get()), -22);
  EXPECT_EQ(host_->SaveLuts(luts.get()), -22);
  EXPECT_TRUE(log_.Has(
      'E', "VelkXmlStorage::SaveModes: Host: Failed to open file for Edit."));
  EXPECT_TRUE(log_.Has(
      'E', "VelkXmlStorage::SaveLuts: Host: Failed to open file for Edit."));
  EXPECT_FALSE(root_.Exists(kDataDir));
}

// A save that fails at its last step leaves the old file and no stray file.
TEST_F(HostStorageTest, FailedSaveLeavesTheFileAsItWas) {
  WriteGeneric(CalibXml({{1, "a"}}));
  const std::string before = Generic();
  std::unique_ptr<DispModes> modes = MakeModes({{1, "b"}}, 1);
  std::unique_ptr<DispLuts> luts(DispLuts::Init());
  {
    FailRenames fail;
    EXPECT_EQ(host_->SaveModes(modes.get()), -22);
    EXPECT_EQ(host_->SaveLuts(luts.get()), -22);
  }
  EXPECT_TRUE(
      log_.Has('E', "VelkXmlStorage::SaveModes: Host: Failed to save file."));
  EXPECT_TRUE(
      log_.Has('E', "VelkXmlStorage::SaveLuts: Host: Failed to save file."));
  EXPECT_EQ(Generic(), before);
  EXPECT_EQ(root_.ListDir(kDataDir), "velk_calib_data_p.xml");
}

// Generic ids 0 to 999 allow 1000 modes: a file of them is read back whole.
TEST_F(HostStorageTest, SavedThousandModesReadBack) {
  root_.MakeDir(kDataDir);
  std::vector<ModeSpec> specs;
  for (int i = 0; i < 1000; ++i) specs.push_back({i, std::to_string(i)});
  std::unique_ptr<DispModes> modes = MakeModes(specs, 0);
  ASSERT_EQ(host_->SaveModes(modes.get()), 0);
  std::unique_ptr<VelkHostXmlStorage> reader(
      VelkHostXmlStorage::Init(kPanel, false));
  reader->CacheModes();
  ASSERT_NE(reader->mode_cache_, nullptr);
  EXPECT_EQ(reader->mode_cache_->num_modes, 1000);
  EXPECT_EQ(reader->mode_cache_->modes[999].mode_info.mode_id, 999);
}

// A record the readers would refuse is refused before the file is opened:
// with it in the file, the panel would have no modes at all.
TEST_F(HostStorageTest, SaveRefusesAModeTheReadersWouldRefuse) {
  WriteGeneric(CalibXml({{1, "a"}}));
  const std::string before = Generic();
  for (int spoil = 0; spoil < 2; ++spoil) {
    std::unique_ptr<DispModes> modes = MakeModes({{1, "b"}, {2, "c"}}, 1);
    if (spoil == 0) {
      modes->modes[1].num_features = 30;  // the record's default
    } else {
      modes->modes[1].features[2]->feature_type = 31;
    }
    FsRecorder calls;
    EXPECT_EQ(host_->SaveModes(modes.get()), -22);
    EXPECT_EQ(calls.calls(), 0) << "the file is not opened";
    EXPECT_TRUE(log_.Has('E', spoil == 0
                                  ? "VelkXmlStorage::SaveModes: Host: Mode (2) "
                                    "not saved: its num_features 30 is above "
                                    "29."
                                  : "VelkXmlStorage::SaveModes: Host: Mode (2) "
                                    "not saved: its feature_type 31 is above "
                                    "29."));
    EXPECT_EQ(Generic(), before);
  }
}

TEST_F(HostStorageTest, SaveIntoReadOnlyDirectoryAndFileFails) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  WriteGeneric(CalibXml({{1, "a"}}));
  const std::string before = Generic();
  // Neither may be written (the folder alone refusing is enough: see the
  // save fault tests, which save as another user).
  for (const std::string& path :
       {std::string(kDataDir), std::string(kGenericPath)}) {
    std::filesystem::permissions(root_.Host(path),
                                 std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
  }
  std::unique_ptr<DispModes> modes = MakeModes({{1, "b"}}, 1);
  EXPECT_EQ(host_->SaveModes(modes.get()), -22);
  EXPECT_TRUE(
      log_.Has('E', "VelkXmlStorage::SaveModes: Host: Failed to save file."));
  EXPECT_EQ(Generic(), before);
}

// A missing file and a file that is not XML read alike: nothing is found,
// nothing is written.
TEST_F(HostStorageTest, ReadsOfUnloadableFileFail) {
  for (const char* content : {static_cast<const char*>(nullptr), "not xml <"}) {
    SCOPED_TRACE(content == nullptr ? "missing" : content);
    if (content != nullptr) WriteGeneric(content);
    log_.Clear();
    host_->CacheModes();
    EXPECT_EQ(host_->mode_cache_, nullptr);
    EXPECT_EQ(host_->GetMode(1), nullptr);
    EXPECT_EQ(host_->GetDefaultModeId(), -1);
    EXPECT_EQ(host_->GetDefaultMode(), nullptr);
    EXPECT_EQ(host_->EnumerateModes(), nullptr);
    EXPECT_EQ(host_->GetLuts(), nullptr);
    EXPECT_TRUE(
        log_.Has('E', "VelkXmlStorage::GetMode: Host: Failed to open file."));
    EXPECT_TRUE(log_.Has(
        'E', "VelkXmlStorage::GetDefaultMode: Host: Failed to open file."));
    EXPECT_TRUE(
        log_.Has('E', "VelkXmlStorage::GetLuts: Host: Failed to open file."));
    EXPECT_TRUE(log_.Has(
        'I', "VelkXmlStorage::EnumerateModes: Host: Failed to open file."));
    if (content == nullptr) {
      EXPECT_FALSE(root_.Exists(kDataDir));
    } else {
      EXPECT_EQ(Generic(), content);
      EXPECT_EQ(root_.ListDir(kDataDir), "velk_calib_data_p.xml");
    }
  }
}

// Information messages follow bit 7 of the mask; errors are always written.
TEST_F(HostStorageTest, InformationNeedsTheMaskBit) {
  velk::test::CaptureDebugHandler quiet(0);
  EXPECT_EQ(host_->GetMode(1), nullptr);
  EXPECT_TRUE(quiet.Texts('I').empty());
  EXPECT_EQ(quiet.Texts('E'),
            std::vector<std::string>{
                "VelkXmlStorage::GetMode: Host: Failed to open file."});
}

}  // namespace
}  // namespace velk::test::storage
