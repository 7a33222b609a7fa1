// The user storage: saving app modes, the id and name rules, removing,
// renaming, the default mode, and what failures leave behind.
#include "storage/velk_mobile_xml_storage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tests/storage/storage_test_util.h"
#include "xmldb/xml_database.h"

namespace velk::test::storage {
namespace {

using orv::DispMode;
using orv::ModeInfoList;
using orv::VelkMobileXmlStorage;

// Drives a VelkMobileXmlStorage against a user calibration file under a temporary root and checks
// return codes, log texts and the file left behind. A test puts the file in a chosen state, calls
// the storage held in user_, then reads the file back, often through a second storage so that a
// document cached by the first cannot hide what was written. Two parameterized suites cover saves
// and edits from tables of cases. The other tests cover id and name lookups, early refusals,
// unloadable files and failed writes. The file has to be set up before the storage call under
// test.
const std::string kTwoApps = CalibXml({{2000, "a"}, {2001, "b"}}, 2001);

// root_ and log_ come from the base fixture. A derived class's members are destroyed before its
// base, so user_ goes away while the state behind root_ and log_ still exists.
class MobileStorageTest : public StorageTest {
 protected:
  // Init returns a raw pointer that user_ takes over. The fatal assertion matters because the
  // tests call through user_ without a check; when it fails in SetUp, the test body does not run.
  void SetUp() override {
    user_.reset(VelkMobileXmlStorage::Init(kPanel));
    ASSERT_NE(user_, nullptr);
  }

  void WriteUser(const std::string& xml) { root_.WriteFile(kUserPath, xml); }
  std::string User() const { return root_.ReadFile(kUserPath); }

  // The modes of the user file as "id:name ...", read by a storage of its
  // own so that nothing this test's storage keeps loaded gets in the way.
  std::string FileModes() const {
    // Both the reader and the list from EnumerateModes belong to the caller, hence the two
    // unique_ptrs.
    std::unique_ptr<VelkMobileXmlStorage> reader(
        VelkMobileXmlStorage::Init(kPanel));
    std::unique_ptr<ModeInfoList> list(reader->EnumerateModes());
    std::string out;
    // A null list skips the loop, so the result is an empty string both for a file that cannot be
    // listed and for one that lists no modes. For kTwoApps the result is "2000:a 2001:b", in list
    // order.
    for (int i = 0; list != nullptr && i < list->num_modes; ++i) {
      if (!out.empty()) out += ' ';
      out += std::to_string(list->modes[i].mode_id) + ":" + list->modes[i].name;
    }
    return out;
  }

  // Asks a fresh storage for the same reason as FileModes: the answer has to come from the file,
  // not from an edit still loaded in user_.
  int FileDefault() const {
    std::unique_ptr<VelkMobileXmlStorage> reader(
        VelkMobileXmlStorage::Init(kPanel));
    return reader->GetDefaultModeId();
  }

  // Whether a line of `level` is exactly `text`.
  bool Logged(char level, const std::string& text) const {
    // Compares whole lines, so a changed word or id in a message fails the test. Other lines of
    // the same level may be present; tests that need exactly one message compare the full vector
    // instead.
    const std::vector<std::string> texts = log_.Texts(level);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  std::unique_ptr<VelkMobileXmlStorage> user_;
};

// One row for SaveMode. An id of -1 asks for a new mode, 2000 and above overwrites that mode, and
// the rows with 0 and 1500 are refused as factory ids. The file is a pointer so that null can mean
// a missing file, which differs from an empty one. The message must not be null, since Logged
// turns it into a std::string.
struct SaveCase {
  const char* name;
  const std::string* file;  // initial content, or null for no file
  int id;                   // id of the mode given to SaveMode
  const char* mode_name;
  int rc;
  int id_after;  // the caller's mode_id after the call
  char level;    // level and exact text of a message the path writes
  const char* message;
  const char* after;  // the file's modes afterwards; null: file unchanged
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of SaveCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class MobileSaveModeTest : public MobileStorageTest,
                           public ::testing::WithParamInterface<SaveCase> {};

TEST_P(MobileSaveModeTest, FollowsItsPath) {
  const SaveCase& c = GetParam();
  // The directory is made even for cases without a file, because SaveMode can create the file but
  // fails when its directory is missing.
  root_.MakeDir(kDataDir);
  if (c.file != nullptr) WriteUser(*c.file);
  const std::string before = User();
  DispMode mode;
  SetUpMode(&mode, c.id, c.mode_name);
  AddFeature(&mode, 2, 4);

  EXPECT_EQ(user_->SaveMode(&mode), c.rc);
  // The id is an output too: a successful new save replaces -1 with the chosen id, while the
  // refusals in this table leave the caller's value as it was.
  EXPECT_EQ(mode.mode_info.mode_id, c.id_after);
  EXPECT_TRUE(Logged(c.level, c.message)) << c.message;
  if (c.after == nullptr) {
    // An unchanged file also means that a missing one stays missing: FactoryIdMissingFile starts
    // with no file and must end with none.
    EXPECT_EQ(root_.Exists(kUserPath), c.file != nullptr);
    EXPECT_EQ(User(), before);
  } else {
    EXPECT_EQ(FileModes(), c.after);
  }
}

const std::string kOneApp = CalibXml({{2000, "a"}}, 2000);
// The hole at 2001 makes the next free id differ from both the first id, 2000, and the one after
// the last, 2003.
const std::string kGap = CalibXml({{2000, "a"}, {2002, "c"}});
const std::string kWith2005 = CalibXml({{2000, "a"}, {2005, "old"}});
// Modes that cannot be listed: more "Mode" elements than "NumModes".
const std::string kUnlistable = [] {
  std::string xml = CalibXml({{2000, "a"}, {2001, "mine"}});
  // The text replaced is 12 characters long, NumModes="2" with its quotes. If CalibXml wrote the
  // attribute differently, find would return npos and replace would throw, so the string cannot
  // silently stay listable.
  xml.replace(xml.find("NumModes=\"2\""), 12, "NumModes=\"1\"");
  return xml;
}();
// As many modes as a file can list.
const std::string kMostModes = [] {
  std::vector<ModeSpec> modes;
  // The ids run from 2000 to 2998 without a gap and the names from "0" to "998", so "mine" is not
  // taken and the refusal comes from the count alone.
  for (int i = 0; i < 999; ++i) modes.push_back({2000 + i, std::to_string(i)});
  return CalibXml(modes);
}();
const std::string kNotXml = "not xml <";

// The new mode is appended: with 2000 and 2002 in the file it gets id 2001 but is listed last. An
// overwrite removes the old mode and adds the new one, so overwriting an absent id fails at the
// removal. An empty string for the modes afterwards, as in OverwriteIntoMissingFile, takes the
// FileModes branch and says nothing about whether a file exists. Content that does not load is set
// aside under another name, and numbering starts again at 2000.
INSTANTIATE_TEST_SUITE_P(
    Paths, MobileSaveModeTest,
    ::testing::Values(
        SaveCase{"NewIntoMissingFile", nullptr, -1, "mine", 0, 2000, 'I',
                 "VelkXmlStorage::SaveMode: Mobile: No modes exisitng in the "
                 "file. Using start idx: 2000",
                 "2000:mine"},
        SaveCase{"NewTakesTheFreeId", &kGap, -1, "mine", 0, 2001, 'I',
                 "VelkXmlStorage::SaveMode: Mobile: Saving mode with mode_id: "
                 "2001",
                 "2000:a 2002:c 2001:mine"},
        SaveCase{"NewWithTakenName", &kOneApp, -1, "a", -22, -1, 'E',
                 "VelkXmlStorage::SaveMode: Mobile: Mode name (a) already "
                 "exists. Cannot add new mode with same name",
                 nullptr},
        SaveCase{"FactoryId", &kOneApp, 1500, "f", -22, 1500, 'E',
                 "VelkXmlStorage::SaveMode: Mobile: Cannot modify factory "
                 "mode (1500)",
                 nullptr},
        SaveCase{"FactoryIdMissingFile", nullptr, 0, "f", -22, 0, 'E',
                 "VelkXmlStorage::SaveMode: Mobile: Cannot modify factory "
                 "mode (0)",
                 nullptr},
        SaveCase{"OverwriteOfAbsentId", &kOneApp, 2005, "x", -22, 2005, 'E',
                 "VelkXmlStorage::SaveMode: Mobile: Failed to remove the mode "
                 "(2005) for overwrite",
                 nullptr},
        SaveCase{"OverwriteOfPresentId", &kWith2005, 2005, "new", 0, 2005, 'I',
                 "VelkXmlStorage::SaveMode: Mobile: Mode with id (2005) "
                 "exist. Modify it.",
                 "2000:a 2005:new"},
        SaveCase{"OverwriteIntoMissingFile", nullptr, 2005, "x", -22, 2005, 'E',
                 "VelkXmlStorage::SaveMode: Mobile: Failed to enumerat modes "
                 "list. No modes existing.",
                 ""},
        // Without the list neither a free id nor a free name can be found.
        SaveCase{"NewIntoUnlistableFile", &kUnlistable, -1, "mine", -22, -1,
                 'E',
                 "VelkXmlStorage::SaveMode: Mobile: Modes of the file cannot "
                 "be listed. Cannot add new mode.",
                 nullptr},
        SaveCase{"NewIntoFileOfMostModes", &kMostModes, -1, "mine", -22, -1,
                 'E',
                 "VelkXmlStorage::SaveMode: Mobile: File holds 999 modes, the "
                 "most it can list. Cannot add new mode.",
                 nullptr},
        SaveCase{"NewIntoFileThatDoesNotLoad", &kNotXml, -1, "mine", 0, 2000,
                 'W',
                 "XmlDatabase::SaveAndCloseFile: File "
                 "(/data/vendor/display/disp_user_calib_data_p.xml) did not "
                 "load; it is kept as "
                 "/data/vendor/display/"
                 "disp_user_calib_data_p.xml.unreadable-1",
                 "2000:mine"}),
    [](const auto& info) { return std::string(info.param.name); });

// A record the readers would refuse is refused before the file is opened:
// with it in the file, no mode of the file could be read.
TEST_F(MobileStorageTest, SaveRefusesAModeTheReadersWouldRefuse) {
  // With the directory in place a save could create the file, so its absence at the end is due to
  // the refusal and not to a missing folder.
  root_.MakeDir(kDataDir);
  struct Case {
    const char* what;
    std::function<void(DispMode*)> spoil;
    const char* error;
  };
  // Both cases go one past the limit of 29. The messages name mode -1 because the check comes
  // before a new id is chosen.
  const Case cases[] = {
      {"default num_features", [](DispMode* m) { m->num_features = 30; },
       "VelkXmlStorage::SaveMode: Mobile: Mode (-1) not saved: its "
       "num_features 30 is above 29."},
      {"feature type 30",
       [](DispMode* m) { m->features[2]->feature_type = 30; },
       "VelkXmlStorage::SaveMode: Mobile: Mode (-1) not saved: its "
       "feature_type 30 is above 29."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new mode for each case keeps the damage of one from reaching the next. The feature in slot
    // 2 has to exist, since the second case writes through that pointer.
    DispMode mode;
    SetUpMode(&mode, -1, "mine");
    AddFeature(&mode, 2, 4);
    c.spoil(&mode);
    EXPECT_EQ(user_->SaveMode(&mode), -22);
    EXPECT_TRUE(Logged('E', c.error));
    EXPECT_FALSE(root_.Exists(kUserPath)) << "the file is not even created";
  }
}

TEST_F(MobileStorageTest, SavedModeReadsBackAsAnAppMode) {
  root_.MakeDir(kDataDir);
  DispMode mode;
  SetUpMode(&mode, -1, "mine");
  // The flag travels with the save: the file is new, and GetDefaultModeId has to return 2000
  // afterwards without a call to SetDefaultMode.
  mode.mode_info.is_default_mode = true;
  AddFeature(&mode, 14, 9);
  ASSERT_EQ(user_->SaveMode(&mode), 0);
  EXPECT_TRUE(Logged('I',
                     "VelkXmlStorage::SaveMode: Mobile: Mode (2000) saved "
                     "successfully into the file."));

  DispMode* back = user_->GetMode(2000);
  ASSERT_NE(back, nullptr);
  // GetMode hands out the database's own mode_, not a copy for the caller. That is why the result
  // is kept in a plain pointer here and must not be deleted, unlike the list from EnumerateModes.
  EXPECT_EQ(back, user_->db_->mode_);
  EXPECT_TRUE(back->mode_info.is_app_mode);
  EXPECT_STREQ(back->mode_info.name, "mine");
  ASSERT_NE(back->features[14], nullptr);
  EXPECT_EQ(0, std::memcmp(back->features[14]->raw_data,
                           mode.features[14]->raw_data, 9));
  EXPECT_EQ(user_->GetDefaultModeId(), 2000);
}

TEST(MobileIdRules, GetNextAppModeId) {
  struct Case {
    std::vector<int> ids;
    int next;
  };
  // The results fit one rule: sort the ids, compare the one at position i with 2000 + i, and
  // return 2000 + i at the first id that is larger, or 2000 plus the count if none is. For 2003,
  // 2000, 2001 the third sorted id, 2003, exceeds 2002, so 2002 is next. For 5 and 2000 neither is
  // larger than its slot, so the answer is 2002 although 2001 is free.
  const Case cases[] = {
      {{2000, 2001, 2003}, 2002}, {{2001}, 2000},
      {{5, 2000}, 2002},          {{}, 2000},
      {{2003, 2000, 2001}, 2002}, {{2000, 2000}, 2002},
      {{-7, 1999}, 2002},
  };
  velk::test::TempRoot root;
  velk::test::CaptureDebugHandler log(0);
  std::unique_ptr<VelkMobileXmlStorage> user(
      VelkMobileXmlStorage::Init(kPanel));
  for (const Case& c : cases) {
    // The row without ids passes a real list of zero modes and expects 2000, whereas a null list
    // gives -22. The two must not be treated alike.
    std::unique_ptr<ModeInfoList> list(
        ModeInfoList::Init(orv::kModeTypeApp, int(c.ids.size()), true, -1));
    for (size_t i = 0; i < c.ids.size(); ++i) list->modes[i].mode_id = c.ids[i];
    EXPECT_EQ(user->GetNextAppModeId(list.get()), c.next)
        << ::testing::PrintToString(c.ids);
  }
  EXPECT_EQ(user->GetNextAppModeId(nullptr), -22);

  // A negative count gives the array-length error on every compiler and
  // under the sanitizers, never an abort or another allocation error.
  std::unique_ptr<ModeInfoList> broken(
      ModeInfoList::Init(orv::kModeTypeApp, 1, true, -1));
  // The count is changed only after Init, so the list is built with a valid size and just
  // GetNextAppModeId sees the negative one.
  broken->num_modes = -3;
  EXPECT_THROW(user->GetNextAppModeId(broken.get()), std::bad_array_new_length);
}

TEST(MobileIdRules, NameAndIdLookups) {
  velk::test::TempRoot root;
  velk::test::CaptureDebugHandler log(0);
  std::unique_ptr<VelkMobileXmlStorage> user(
      VelkMobileXmlStorage::Init(kPanel));
  std::unique_ptr<ModeInfoList> list(
      ModeInfoList::Init(orv::kModeTypeApp, 2, true, -1));
  list->modes[0].mode_id = 2000;
  std::strcpy(list->modes[0].name, "warm");
  list->modes[1].mode_id = 2004;
  std::strcpy(list->modes[1].name, "cool");
  // "warmer" starts with the stored name "warm", so a comparison of only the stored name's length
  // would wrongly report a match.
  char cool[] = "cool", warmer[] = "warmer";

  EXPECT_TRUE(user->ModeNameExists(cool, list.get()));
  EXPECT_FALSE(user->ModeNameExists(warmer, list.get()));
  EXPECT_TRUE(user->ModeIdExists(2004, list.get()));
  EXPECT_FALSE(user->ModeIdExists(2001, list.get()));
  EXPECT_FALSE(user->ModeNameExists(nullptr, list.get()));
  EXPECT_FALSE(user->ModeNameExists(cool, nullptr));
  EXPECT_FALSE(user->ModeIdExists(2000, nullptr));
  // Exactly three errors, one for each call with a null argument. The lookups that simply find
  // nothing must not log an error.
  EXPECT_EQ(log.Texts('E').size(), 3u);
  EXPECT_TRUE(
      log.Has('E', "VelkXmlStorage::ModeIdExists: Mobile: Invalid input."));
}

struct RefusalCase {
  const char* name;
  std::function<int(VelkMobileXmlStorage*)> op;
  const char* message;
};

// Refusals that need no file: made before the file is opened, they neither
// load nor write anything.
TEST_F(MobileStorageTest, RefusalsTouchNoFile) {
  // Static storage lets the captureless lambdas below name the mode and the string directly.
  static DispMode factory_mode;
  factory_mode.mode_info.mode_id = 1500;
  static char name[] = "z";
  const RefusalCase cases[] = {
      {"SaveModeNull", [](auto* s) { return s->SaveMode(nullptr); },
       "VelkXmlStorage::SaveMode: Mobile: input mode struct is NULL"},
      {"SaveModeFactory", [](auto* s) { return s->SaveMode(&factory_mode); },
       "VelkXmlStorage::SaveMode: Mobile: Cannot modify factory mode (1500)"},
      {"Remove1999", [](auto* s) { return s->RemoveMode(1999); },
       "VelkXmlStorage::RemoveMode: Mobile: Cannot modify factory mode "
       "(1999)."},
      {"RenameMinus3", [](auto* s) { return s->RenameMode(-3, name); },
       "VelkXmlStorage::RenameMode: Mobile: Cannot modify factory mode (-3)."},
      {"RenameToNull", [](auto* s) { return s->RenameMode(2000, nullptr); },
       "VelkXmlStorage::RenameMode: Mobile: Invalid input."},
  };
  // A loadable file is present on purpose: otherwise an untouched doc_ could just mean that there
  // was nothing to load.
  WriteUser(kTwoApps);
  const std::string before = User();
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    // Created anew for each case after the file is written, so the setup's own file calls are not
    // counted and zero calls speaks for the refusal alone.
    FsRecorder recorder;
    EXPECT_EQ(c.op(user_.get()), -22);
    EXPECT_EQ(recorder.calls(), 0);
    EXPECT_EQ(user_->db_->doc_, nullptr);
    // Comparing the whole vector also proves that the refusal logs one error and nothing further
    // at that level.
    EXPECT_EQ(log_.Texts('E'), std::vector<std::string>{c.message});
  }
  EXPECT_EQ(User(), before);
  EXPECT_EQ(root_.ListDir(kDataDir), "disp_user_calib_data_p.xml");
}

// One row for an edit of kTwoApps, whose default is 2001. The default is checked in each case,
// also where the edit fails, so an edit that disturbs it by accident is caught.
struct EditCase {
  const char* name;
  std::function<int(VelkMobileXmlStorage*)> op;
  int rc;
  char level;
  const char* message;
  const char* after;  // the file's modes afterwards; null: file unchanged
  int default_after;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class MobileEditTest : public MobileStorageTest,
                       public ::testing::WithParamInterface<EditCase> {};

TEST_P(MobileEditTest, ChangesTheFileOrNothing) {
  const EditCase& c = GetParam();
  WriteUser(kTwoApps);
  const std::string before = User();
  EXPECT_EQ(c.op(user_.get()), c.rc);
  EXPECT_TRUE(Logged(c.level, c.message)) << c.message;
  if (c.after == nullptr) {
    EXPECT_EQ(User(), before);
  } else {
    EXPECT_EQ(FileModes(), c.after);
  }
  EXPECT_EQ(FileDefault(), c.default_after);
}

// At namespace scope the lambdas in the table can use these without a capture, and the arrays live
// as long as the stored std::function objects need them.
char kNameZ[] = "z";
char kNameB[] = "b";

// Only SaveMode of a new mode checks for a taken name; a rename to "b" succeeds and leaves two
// modes with that name. SetDefaultMode does not look the id up: 5 is stored although the file has
// no such mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, MobileEditTest,
    ::testing::Values(
        // The default entry keeps naming the removed mode.
        EditCase{"RemovePresent", [](auto* s) { return s->RemoveMode(2001); },
                 0, 'I',
                 "VelkXmlStorage::RemoveMode: Mobile: mode(2001) removed",
                 "2000:a", 2001},
        EditCase{"RemoveAbsent", [](auto* s) { return s->RemoveMode(2005); },
                 -22, 'E',
                 "VelkXmlStorage::RemoveMode: Mobile: failed to remove mode "
                 "(2005).",
                 nullptr, 2001},
        EditCase{"Rename", [](auto* s) { return s->RenameMode(2000, kNameZ); },
                 0, 'I',
                 "VelkXmlStorage::RenameMode: Mobile: mode(2000) renamed to z",
                 "2000:z 2001:b", 2001},
        EditCase{"RenameToTakenName",
                 [](auto* s) { return s->RenameMode(2000, kNameB); }, 0, 'I',
                 "VelkXmlStorage::RenameMode: Mobile: mode(2000) renamed to b",
                 "2000:b 2001:b", 2001},
        EditCase{"RenameAbsent",
                 [](auto* s) { return s->RenameMode(2009, kNameZ); }, -22, 'E',
                 "VelkXmlStorage::RenameMode: Mobile: failed to rename mode "
                 "(2009).",
                 nullptr, 2001},
        EditCase{"SetDefaultToAnyId",
                 [](auto* s) { return s->SetDefaultMode(5); }, 0, 'I',
                 "VelkXmlStorage::SetDefaultMode: Mobile: mode(5) is set as "
                 "default.",
                 "2000:a 2001:b", 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MobileStorageTest, ReadsOfTheFile) {
  WriteUser(kTwoApps);
  DispMode* mode = user_->GetMode(2000);
  ASSERT_NE(mode, nullptr);
  EXPECT_STREQ(mode->mode_info.name, "a");
  // An id that is absent is an ordinary answer here: null with an 'I' message, not an error.
  EXPECT_EQ(user_->GetMode(2003), nullptr);
  EXPECT_TRUE(Logged('I',
                     "VelkXmlStorage::GetMode: Mobile: mode (2003) could not "
                     "be obtained from file."));

  DispMode* by_default = user_->GetDefaultMode();
  ASSERT_NE(by_default, nullptr);
  EXPECT_EQ(by_default->mode_info.mode_id, 2001);
  EXPECT_EQ(user_->GetDefaultModeId(), 2001);
  std::unique_ptr<ModeInfoList> list(user_->EnumerateModes());
  EXPECT_EQ(Ids(list.get()), (std::vector<int>{2000, 2001}));
}

TEST_F(MobileStorageTest, MissingDefaultReadsAsMinus22) {
  // CalibXml gets no default id here. The -22 from the failed lookup is then used as the mode id,
  // which is why it shows up in GetDefaultMode's message.
  WriteUser(CalibXml({{2000, "a"}}));
  EXPECT_EQ(user_->GetDefaultModeId(), -22);
  EXPECT_EQ(user_->GetDefaultMode(), nullptr);
  EXPECT_TRUE(Logged(
      'I',
      "VelkXmlStorage::GetDefaultMode: Mobile: Failed to obtain mode (-22)"));
}

// A missing file and a file that is not XML read alike: nothing is found,
// nothing is written.
TEST_F(MobileStorageTest, ReadsOfUnloadableFileFail) {
  // The cast is needed because a braced list must have one element type, and nullptr next to a
  // string literal would not deduce. The missing file has to come first: its turn checks that the
  // directory does not exist, and WriteUser creates it in the second.
  for (const char* content : {static_cast<const char*>(nullptr), "<<>"}) {
    SCOPED_TRACE(content == nullptr ? "missing" : content);
    if (content != nullptr) WriteUser(content);
    log_.Clear();
    EXPECT_EQ(user_->GetMode(2000), nullptr);
    EXPECT_EQ(user_->GetDefaultMode(), nullptr);
    EXPECT_EQ(user_->EnumerateModes(), nullptr);
    // The two failures differ: -1 means the file could not be loaded, -22 that it loaded but holds
    // no default.
    EXPECT_EQ(user_->GetDefaultModeId(), -1);
    EXPECT_TRUE(
        Logged('E', "VelkXmlStorage::GetMode: Mobile: Failed to open file."));
    EXPECT_TRUE(Logged(
        'E', "VelkXmlStorage::GetDefaultMode: Mobile: Failed to open file."));
    EXPECT_TRUE(Logged(
        'E', "VelkXmlStorage::EnumerateModes: Mobile: Failed to open file."));
    EXPECT_TRUE(Logged(
        'I', "VelkXmlStorage::GetDefaultModeId: Mobile: Failed to open file."));
    if (content == nullptr) {
      EXPECT_FALSE(root_.Exists(kDataDir));
    } else {
      EXPECT_EQ(User(), content);
    }
  }
}

// An overwrite whose AddMode fails has already removed the old mode from the
// edited document: the file keeps it, but the reads see the edit until the
// next change opens the file afresh.
TEST_F(MobileStorageTest, FailedEditStaysLoadedUntilTheNextEdit) {
  WriteUser(kWith2005);
  const std::string before = User();
  DispMode mode;
  SetUpMode(&mode, 2005, "new");
  // The oversized payload makes AddMode fail partway, after the old 2005 is gone and the new entry
  // has been listed.
  AddFeature(&mode, 3, kTooBigPayload);
  EXPECT_EQ(user_->SaveMode(&mode), -22);
  EXPECT_TRUE(Logged('E',
                     "VelkXmlStorage::SaveMode: Mobile: Failed to add mode "
                     "(2005) into the file."));
  EXPECT_EQ(User(), before);

  std::unique_ptr<ModeInfoList> edited(user_->EnumerateModes());
  ASSERT_NE(edited, nullptr);
  // Fatal, because modes[1] is read next. The half-added mode is listed under its new name, yet
  // GetMode cannot read it, so the list alone does not prove that a mode is complete.
  ASSERT_EQ(edited->num_modes, 2);
  EXPECT_STREQ(edited->modes[1].name, "new");
  EXPECT_EQ(user_->GetMode(2005), nullptr);

  // The id is absent, so this edit changes nothing; it is called only for the reload, after which
  // "old" is visible again.
  EXPECT_EQ(user_->RemoveMode(2999), -22);  // opens the file afresh
  DispMode* old = user_->GetMode(2005);
  ASSERT_NE(old, nullptr);
  EXPECT_STREQ(old->mode_info.name, "old");
}

// A directory that is missing or cannot be written into stops every change
// when the file has to be created; nothing is created.
TEST_F(MobileStorageTest, ChangesNeedingANewFileFailInAMissingDirectory) {
  DispMode mode;
  SetUpMode(&mode, -1, "mine");
  EXPECT_EQ(user_->SaveMode(&mode), -22);
  // The id is chosen only after the file is open, so a failed open leaves -1 and the caller can
  // try again with the same mode.
  EXPECT_EQ(mode.mode_info.mode_id, -1);
  // 2000 passes the factory id check, so the failure comes from opening the file and not from an
  // early refusal.
  EXPECT_EQ(user_->RemoveMode(2000), -22);
  EXPECT_EQ(user_->SetDefaultMode(2000), -22);
  EXPECT_TRUE(Logged(
      'E',
      "VelkXmlStorage::SaveMode: Mobile: Failed to open file for editing."));
  EXPECT_TRUE(Logged(
      'E', "VelkXmlStorage::RemoveMode: Mobile: Failed to open file to edit."));
  EXPECT_TRUE(Logged(
      'E',
      "VelkXmlStorage::SetDefaultMode: Mobile: Failed to open file to edit."));
  EXPECT_FALSE(root_.Exists(kDataDir));
}

TEST_F(MobileStorageTest, NewFileInReadOnlyDirectoryFails) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  root_.MakeDir(kDataDir);
  // Only the write bit is removed. Reading and searching still work, which the directory listing
  // at the end relies on.
  std::filesystem::permissions(root_.Host(kDataDir),
                               std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  DispMode mode;
  SetUpMode(&mode, -1, "mine");
  EXPECT_EQ(user_->SaveMode(&mode), -22);
  EXPECT_TRUE(Logged(
      'E',
      "VelkXmlStorage::SaveMode: Mobile: Failed to open file for editing."));
  EXPECT_EQ(root_.ListDir(kDataDir), "");
}

// A save that fails at its last step leaves the old file and no stray file;
// SaveMode has already given the caller's mode its new id.
TEST_F(MobileStorageTest, FailedSaveLeavesTheFileAsItWas) {
  WriteUser(kTwoApps);
  const std::string before = User();
  DispMode mode;
  SetUpMode(&mode, -1, "mine");
  char name[] = "z";
  {
    // Renames fail only while this object lives, so the scope covers the four changes and ends
    // before the checks.
    FailRenames fail;
    EXPECT_EQ(user_->SaveMode(&mode), -22);
    EXPECT_EQ(user_->RemoveMode(2000), -22);
    // Mode 2000 was removed from the loaded document by the failed call before. That this rename
    // gets as far as saving, rather than reporting a missing mode, shows that each edit starts
    // from the file again.
    EXPECT_EQ(user_->RenameMode(2000, name), -22);
    EXPECT_EQ(user_->SetDefaultMode(2000), -22);
  }
  // kTwoApps holds 2000 and 2001, so the new id is 2002. A caller that retries with this mode
  // would now ask for an overwrite of 2002, which is not in the file; it has to set the id back to
  // -1 first.
  EXPECT_EQ(mode.mode_info.mode_id, 2002);
  for (const char* op :
       {"SaveMode", "RemoveMode", "RenameMode", "SetDefaultMode"}) {
    EXPECT_TRUE(Logged('E', std::string("VelkXmlStorage::") + op +
                                ": Mobile: Failed to save file."))
        << op;
  }
  EXPECT_EQ(User(), before);
  EXPECT_EQ(root_.ListDir(kDataDir), "disp_user_calib_data_p.xml");
}

TEST_F(MobileStorageTest, SaveIntoReadOnlyDirectoryAndFileFails) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  WriteUser(kTwoApps);
  const std::string before = User();
  // Neither may be written (the folder alone refusing is enough: see the
  // save fault tests, which save as another user).
  for (const std::string& path :
       {std::string(kDataDir), std::string(kUserPath)}) {
    // Taking write permission from the folder first does not block the second change, since
    // changing a file's mode needs ownership of the file and search permission on the folder. The
    // file stays readable, so RemoveMode gets past opening it and fails at the save.
    std::filesystem::permissions(root_.Host(path),
                                 std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
  }
  EXPECT_EQ(user_->RemoveMode(2000), -22);
  EXPECT_TRUE(
      Logged('E', "VelkXmlStorage::RemoveMode: Mobile: Failed to save file."));
  EXPECT_EQ(User(), before);
}

}  // namespace
}  // namespace velk::test::storage
