// The storage interface: the factories, and the slots each storage refuses.
#include "storage/disp_db_interface.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "storage/velk_host_xml_storage.h"
#include "storage/velk_mobile_xml_storage.h"
#include "tests/storage/storage_test_util.h"
#include "xmldb/xml_database.h"

namespace velk::test::storage {
namespace {

using orv::DispDBInterface;

// One row of a refusal table. The name labels a failure, and the predicate returns true when the
// slot gave its refusing answer. It takes the interface pointer, so calls go through the base type
// and one loop can serve both storages.
struct RefusalCase {
  const char* name;
  std::function<bool(DispDBInterface*)> refused;
};

// Each entry calls one refusing slot through the interface and says whether
// it gave the refusing answer. The records passed in must stay unread.
const RefusalCase kHostRefusals[] = {
    {"Reserved1", [](DispDBInterface* s) { return s->Reserved1() == -22; }},
    {"SaveMode",
     [](DispDBInterface* s) {
       // A real record and a null pointer must get the same -22, which shows that the answer does
       // not depend on the argument.
       orv::DispMode mode;
       return s->SaveMode(&mode) == -22 && s->SaveMode(nullptr) == -22;
     }},
    {"Reserved2", [](DispDBInterface* s) { return s->Reserved2() == nullptr; }},
    {"RemoveMode",
     [](DispDBInterface* s) { return s->RemoveMode(2000) == -22; }},
    {"SetDefaultMode",
     [](DispDBInterface* s) { return s->SetDefaultMode(1) == -22; }},
};

// The mobile storage refuses saving a whole set of modes, where the host table refuses saving a
// single one; Reserved1 and Reserved2 are refused by both.
const RefusalCase kMobileRefusals[] = {
    {"Reserved1", [](DispDBInterface* s) { return s->Reserved1() == -22; }},
    {"SaveModes",
     [](DispDBInterface* s) {
       orv::DispModes modes(orv::kModeTypeApp);
       return s->SaveModes(&modes) == -22 && s->SaveModes(nullptr) == -22;
     }},
    {"Reserved2", [](DispDBInterface* s) { return s->Reserved2() == nullptr; }},
    {"CacheModes then GetCachedModes",
     [](DispDBInterface* s) {
       // The result of CacheModes is not examined here, so its lack of effect is seen through the
       // next call: there must still be nothing to fetch.
       s->CacheModes();
       return s->GetCachedModes() == nullptr;
     }},
};

// Both storages run through the same helper. A test writes the file, creates the storage, clears
// the log and then passes in its own refusal table.
class SlotTableTest : public StorageTest {
 protected:
  // Runs the refusals over a storage whose file exists, and checks that
  // none of them logged, loaded, or touched the file layer.
  void ExpectRefusals(DispDBInterface* storage, orv::XmlDatabase* db,
                      const RefusalCase* cases, size_t count,
                      const std::string& path) {
    // The snapshots are taken before the recorder exists, and its count is checked before the file
    // is read again, so the helper's own reads stay out of the measured span.
    const std::string before = root_.ReadFile(path);
    const std::string dir_before = root_.ListDir(kDataDir);
    FsRecorder recorder;
    for (size_t i = 0; i < count; ++i) {
      // The trace adds the row's name to a failure, which would otherwise show only the shared
      // loop line.
      SCOPED_TRACE(cases[i].name);
      EXPECT_TRUE(cases[i].refused(storage));
    }
    EXPECT_EQ(recorder.calls(), 0);
    // A null document means that neither the factory nor a refused call has parsed the file.
    EXPECT_EQ(db->doc_, nullptr);
    EXPECT_TRUE(log_.lines().empty());
    EXPECT_EQ(root_.ReadFile(path), before);
    EXPECT_EQ(root_.ListDir(kDataDir), dir_before);
  }
};

TEST_F(SlotTableTest, HostRefusesUserSlotsWithoutTouchingTheFile) {
  // The file has to exist with known content, or the before and after comparison would have
  // nothing to protect.
  root_.WriteFile(kGenericPath, CalibXml({{1, "a"}}, 1));
  std::unique_ptr<orv::VelkHostXmlStorage> host(
      orv::VelkHostXmlStorage::Init(kPanel, false));
  ASSERT_NE(host, nullptr);
  // The factory logs its success, so without this the helper's check for an empty log would fail.
  log_.Clear();
  ExpectRefusals(host.get(), host->db_, kHostRefusals, std::size(kHostRefusals),
                 kGenericPath);
}

TEST_F(SlotTableTest, MobileRefusesHostSlotsWithoutTouchingTheFile) {
  root_.WriteFile(kUserPath, CalibXml({{2000, "a"}}, 2000));
  std::unique_ptr<orv::VelkMobileXmlStorage> user(
      orv::VelkMobileXmlStorage::Init(kPanel));
  ASSERT_NE(user, nullptr);
  log_.Clear();
  ExpectRefusals(user.get(), user->db_, kMobileRefusals,
                 std::size(kMobileRefusals), kUserPath);
}

// CacheModes is not called first, so null here means that nothing has been cached. This is why
// GetCachedModes is not a row in the host refusals.
TEST_F(SlotTableTest, HostWithoutCacheHandsOverNothing) {
  std::unique_ptr<orv::VelkHostXmlStorage> host(
      orv::VelkHostXmlStorage::Init(kPanel, false));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->GetCachedModes(), nullptr);
}

// The factory binds the storage to the file type, and through it to the
// file that the storage reads.
TEST_F(SlotTableTest, HostFactoryChoosesTheFileByTheFlag) {
  struct Case {
    bool factory;
    orv::FileType type;
    const char* path;
  };
  const Case cases[] = {
      {false, orv::kFileTypeGeneric, kGenericPath},
      {true, orv::kFileTypeFactory, kFactoryPath},
  };
  // Both files are present with different ids, so reading the wrong one gives a wrong list instead
  // of an empty one.
  root_.WriteFile(kGenericPath, CalibXml({{1, "generic"}}));
  root_.WriteFile(kFactoryPath, CalibXml({{1000, "factory"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<orv::VelkHostXmlStorage> host(
        orv::VelkHostXmlStorage::Init(kPanel, c.factory));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->db_->file_type_, c.type);
    EXPECT_STREQ(host->db_->file_paths_[0], c.path);
    // The caller owns the returned list, hence the unique_ptr.
    std::unique_ptr<orv::ModeInfoList> list(host->EnumerateModes());
    ASSERT_NE(list, nullptr);
    // With the flag false the list must be exactly {1}, from the generic file; with true it must
    // be {1000}, from the factory file.
    EXPECT_EQ(Ids(list.get()), std::vector<int>{c.factory ? 1000 : 1});
  }
}

// No file is written beforehand, so both factories must succeed without one. The host also accepts
// a null panel name and logs it as (null).
TEST_F(SlotTableTest, FactoriesCreateNoFileAndLogTheirSuccess) {
  std::unique_ptr<orv::VelkHostXmlStorage> host(
      orv::VelkHostXmlStorage::Init(nullptr, false));
  std::unique_ptr<orv::VelkMobileXmlStorage> user(
      orv::VelkMobileXmlStorage::Init(kPanel));
  ASSERT_NE(host, nullptr);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->db_->file_type_, orv::kFileTypeUser);
  EXPECT_STREQ(user->db_->file_paths_[0], kUserPath);
  // An empty root after both calls shows that creating a storage leaves no file or directory
  // behind.
  EXPECT_EQ(root_.ListDir("/"), "");
  EXPECT_TRUE(log_.Has('I',
                       "VelkXmlStorage::Init: Host: Object successfully "
                       "created. panel_name:(null)"));
  EXPECT_TRUE(log_.Has(
      'I', "VelkXmlStorage::Init: Mobile: Object successfully created."));
}

// A panel name the database refuses yields no storage, with the storage's
// own error.
TEST_F(SlotTableTest, FactoriesReturnNullWithoutDatabase) {
  // Both names contain a slash. The host's error repeats the panel name, while the mobile one
  // leaves it out, so the two messages are matched separately.
  EXPECT_EQ(orv::VelkHostXmlStorage::Init("../x", true), nullptr);
  EXPECT_TRUE(log_.Has(
      'E',
      "VelkXmlStorage::Init: Host: Unable to XmlDatabase db. panel_name:../x"));
  EXPECT_EQ(orv::VelkMobileXmlStorage::Init("a/b"), nullptr);
  EXPECT_TRUE(
      log_.Has('E', "VelkXmlStorage::Init: Mobile: Unable to XmlDatabase db."));
}

}  // namespace
}  // namespace velk::test::storage
