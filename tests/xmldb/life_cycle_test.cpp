// LoadFile, EditFile, SaveAndCloseFile and CloseFile, and the loaded-state
// requirement of every reader and writer.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "tests/support/colliding_names.h"
#include "tests/xmldb/xmldb_fixture.h"

namespace velk::test {
namespace {

// Drives an XmlDatabase through load, edit, save and close over files in a temporary root, and
// checks the return codes, the captured log, the files on disk and sometimes doc_ itself. LoadFile
// goes through the candidate paths in order and takes the first that parses, while EditFile works
// on path 0 alone. A document stays in memory until a save closes it or an edit starts again from
// disk, so many checks compare what the database still answers with what the file holds. The
// readers and writers at the end need such a document first.
constexpr char kOneMode[] =
    "<Calib_Data><Disp_Modes NumModes=\"1\" DefaultMode=\"-1\">"
    "<Mode ModeID=\"4\" NumOfFeatures=\"0\"/></Disp_Modes></Calib_Data>";

class LifeCycleTest : public XmlDbTest {};

// Only path 3 holds a file, so success here means that the missing earlier paths were passed over.
TEST_F(LifeCycleTest, LoadsPath3AloneAndKeepsTheLoadedDocument) {
  root_.WriteFile(kPath3, kOneMode);
  auto db = Open();
  ASSERT_EQ(db->LoadFile(), 0);
  EXPECT_TRUE(
      log_.Has('I',
               "XmlDatabase::LoadFile: File (/vendor/etc/velk_calib_data.xml) "
               "loaded."));
  EXPECT_TRUE(
      log_.Has('I', "XmlDatabase::LoadFile: File loaded successfully."));
  // Kept to compare addresses: the same pointer after the second load shows that the document was
  // not rebuilt.
  tinyxml2::XMLDocument* doc = db->doc_;

  // A second load reads nothing: the file may even be gone.
  std::remove(root_.Host(kPath3).c_str());
  // Without this, the path message of the first load would still be in the log and the check for
  // its absence would fail.
  log_.Clear();
  ASSERT_EQ(db->LoadFile(), 0);
  EXPECT_EQ(db->doc_, doc);
  // The trailing dot matters: it matches the per-path message "File (...) loaded." but not "File
  // loaded successfully.", so this rules out a file being read, not a success message.
  EXPECT_FALSE(log_.Has('I', "loaded."));
  std::unique_ptr<orv::DispModes> modes(db->ReadModes());
  ASSERT_NE(modes, nullptr);
  // The file is gone by now, so mode 4 can come only from the document in memory.
  EXPECT_EQ(modes->modes[0].mode_info.mode_id, 4);
}

TEST_F(LifeCycleTest, PassesOverFilesThatDoNotLoad) {
  struct Case {
    const char* name;
    std::function<void(const TempRoot&)> make_path0;
  };
  // Three ways for path 0 to exist and still not load: mismatched tags, no bytes at all, and a
  // directory in place of a file. In each, the search has to go on to path 1 instead of giving up.
  const Case cases[] = {
      {"malformed",
       [](const TempRoot& r) { r.WriteFile(kPath0, "<a><b></a>"); }},
      {"empty", [](const TempRoot& r) { r.WriteFile(kPath0, ""); }},
      {"directory", [](const TempRoot& r) { r.MakeDir(kPath0); }},
  };
  for (const Case& c : cases) {
    // A fresh root per case keeps the path 0 of one case, a file or a directory, from being in the
    // way of the next.
    TempRoot root;
    c.make_path0(root);
    root.WriteFile(kPath1, kOneMode);
    auto db = Open();
    EXPECT_EQ(db->LoadFile(), 0) << c.name;
    EXPECT_TRUE(log_.Has('I', std::string("File (") + kPath1 + ") loaded."))
        << c.name;
  }
}

TEST_F(LifeCycleTest, FailsWhenNoPathLoads) {
  auto db = Open();
  EXPECT_EQ(db->LoadFile(), -22);
  EXPECT_EQ(db->doc_, nullptr);
  EXPECT_TRUE(log_.Has('I', "XmlDatabase::LoadFile: Couldn't load file."));
  // Finding no file is reported at info level; an error line here would be a change of behaviour.
  EXPECT_TRUE(log_.Texts('E').empty());
}

TEST_F(LifeCycleTest, RefusesADocumentWithoutAnElement) {
  root_.WriteFile(kPath0, "<?xml version=\"1.0\" ?><!-- nothing -->");
  root_.WriteFile(kPath1, kOneMode);  // not tried: path 0 did load
  auto db = Open();
  // The search ends at the first file that parses, and the root element is looked for after that.
  // A missing root therefore fails the load, even with a good file at path 1.
  EXPECT_EQ(db->LoadFile(), -22);
  EXPECT_EQ(db->doc_, nullptr);
  EXPECT_TRUE(log_.Has('E',
                       "XmlDatabase::LoadFile: Could not open the root node in "
                       "display calibration file: \"Calib_Data\""));
}

TEST_F(LifeCycleTest, EditFileCreatesPath0AndIgnoresTheOtherPaths) {
  // EditFile creates the file but not its directory, so the directory has to be there first.
  root_.MakeDir(kDataDir);
  root_.WriteFile(kPath3, kOneMode);
  auto db = Open();
  ASSERT_EQ(db->EditFile(), 0);
  EXPECT_TRUE(log_.Has(
      'I', "XmlDatabase::EditFile: File doesn't exist. Creating new."));
  EXPECT_TRUE(
      log_.Has('I', std::string("XmlDatabase::EditFile: File loaded for "
                                "editing successfully: ") +
                        kPath0));
  EXPECT_STREQ(db->root_node_->Name(), "Calib_Data");
  EXPECT_EQ(db->root_node_->FirstChild(), nullptr);
  // The new root has no Disp_Modes element, and ReadModes answers that with null, not with an
  // empty list. The unique_ptr frees the result should one come back.
  EXPECT_EQ(std::unique_ptr<orv::DispModes>(db->ReadModes()), nullptr);

  // No save has been made yet: EditFile itself writes the new file, in the order declaration,
  // comment, root element.
  const std::string text = root_.ReadFile(kPath0);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" ?>", 0), 0u) << text;
  auto saved = Parse(kPath0);
  ASSERT_NE(saved->FirstChild()->NextSibling(), nullptr);
  EXPECT_NE(saved->FirstChild()->NextSibling()->ToComment(), nullptr);
  EXPECT_STREQ(saved->RootElement()->Name(), "Calib_Data");

  // From now on path 0 is found first.
  auto again = Open();
  // Path 3 still holds a loadable file, so the path 0 message shows which of the two wins.
  ASSERT_EQ(again->LoadFile(), 0);
  EXPECT_TRUE(log_.Has('I', std::string("File (") + kPath0 + ") loaded."));
}

// An edit must never wipe a calibration file that fails to load, nor be
// locked out by it: it starts from a new document, and the save keeps the
// old file beside the new one. Only a missing or empty path 0 is created
// anew at once.
TEST_F(LifeCycleTest, EditOverAPath0FileThatDoesNotLoadKeepsItAside) {
  const std::string kept = std::string(kPath0) + ".unreadable-1";
  const char* contents[] = {
      "<Calib_Data><Disp_Modes NumModes=\"1\">",  // cut short
      "not xml <",
      "<!-- no element -->",  // loads, then has no root
  };
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    root_.WriteFile(kPath0, content);
    log_.Clear();
    {
      // An edit given up changes nothing.
      auto db = Open();
      ASSERT_EQ(db->EditFile(), 0);
      EXPECT_TRUE(log_.Has('I', std::string("File (") + kPath0 +
                                    ") does not load: editing a new "
                                    "document; a save keeps the file beside "
                                    "it."));
      // Gives the abandoned edit a change to lose when db goes out of scope without a save.
      EXPECT_EQ(db->SetDefaultMode(4), 0);
      EXPECT_FALSE(log_.Has('I', "Creating new."));
    }
    EXPECT_EQ(root_.ReadFile(kPath0), content) << "the file is left alone";
    // A single name in the listing shows that the old file is set aside by the save, not by
    // EditFile.
    EXPECT_EQ(root_.ListDir(kDataDir), "velk_calib_data.xml");

    auto db = Open();
    ASSERT_EQ(db->EditFile(), 0);
    ASSERT_EQ(db->SetDefaultMode(4), 0);
    ASSERT_EQ(db->SaveAndCloseFile(), 0);
    EXPECT_EQ(root_.ReadFile(kept), content) << "the old file is kept whole";
    EXPECT_TRUE(log_.Has('W', std::string("XmlDatabase::SaveAndCloseFile: "
                                          "File (") +
                                  kPath0 + ") did not load; it is kept as " +
                                  kept));
    // The save dropped the document, so this load reads the new file from disk and the default
    // mode 4 has made the round trip.
    ASSERT_EQ(db->LoadFile(), 0);
    int id = 0;
    EXPECT_EQ(db->GetDefaultModeId(&id), 0);
    EXPECT_EQ(id, 4);
    // The new file loads: the next save keeps nothing more.
    ASSERT_EQ(db->EditFile(), 0);
    ASSERT_EQ(db->SaveAndCloseFile(), 0);
    EXPECT_EQ(root_.ListDir(kDataDir),
              "velk_calib_data.xml velk_calib_data.xml.unreadable-1");
    // Frees the suffix -1 for the next content; otherwise its old file would be kept as -2 and the
    // checks on the name would fail.
    std::remove(root_.Host(kept).c_str());
  }

  // A name already taken is never reused, and a failed save keeps nothing.
  root_.WriteFile(kPath0, "not xml <");
  // Occupies the suffix -1, so the save that succeeds below has to move on to -2.
  root_.WriteFile(kept, "older");
  auto db = Open();
  ASSERT_EQ(db->EditFile(), 0);
  // Fails renames alone and lets other file operations through, so the save gets as far as putting
  // files in place. Afterwards path 0 is unchanged and the listing shows neither a -2 file nor a
  // leftover temporary one.
  velk::platform::SetFaultHook([](velk::platform::FsOp op, const std::string&) {
    return op == velk::platform::FsOp::kRename ? EIO : 0;
  });
  EXPECT_EQ(db->SaveAndCloseFile(), -22);
  // The hook is set through a free function, not on db, so it has to be cleared before the next
  // save, which would fail as well.
  velk::platform::SetFaultHook(nullptr);
  EXPECT_EQ(root_.ReadFile(kPath0), "not xml <");
  EXPECT_EQ(root_.ListDir(kDataDir),
            "velk_calib_data.xml velk_calib_data.xml.unreadable-1");
  ASSERT_EQ(db->EditFile(), 0);
  ASSERT_EQ(db->SaveAndCloseFile(), 0);
  EXPECT_EQ(root_.ReadFile(kept), "older");
  EXPECT_EQ(root_.ReadFile(std::string(kPath0) + ".unreadable-2"), "not xml <");

  // An empty file holds nothing to keep: it is created anew at once.
  root_.WriteFile(kPath0, "");
  ASSERT_EQ(db->EditFile(), 0);
  // The empty root element is on disk straight after EditFile, with no save in between.
  EXPECT_NE(root_.ReadFile(kPath0).find("<Calib_Data/>"), std::string::npos);
}

// An end tag whose name only shares its element's hash does not close it:
// the parser refuses the file, so both edits keep it aside and neither
// replaces it, the one that never parses the root's content included.
TEST_F(LifeCycleTest, EditsKeepAsideAFileWhoseEndTagOnlySharesAHash) {
  // The element opens with one name and closes with another of equal hash, so a parser comparing
  // hashes alone would accept it.
  const std::string content = std::string("<Calib_Data><Disp_Modes><") +
                              kCollidingName1 + "></" + kCollidingName2 +
                              "></Disp_Modes></Calib_Data>";
  const std::string kept = std::string(kPath0) + ".unreadable-1";
  for (const bool replace_content : {false, true}) {
    SCOPED_TRACE(replace_content ? "EditFileToReplaceContent" : "EditFile");
    root_.WriteFile(kPath0, content);
    log_.Clear();
    auto db = Open();
    ASSERT_EQ(replace_content ? db->EditFileToReplaceContent() : db->EditFile(),
              0);
    EXPECT_TRUE(log_.Has('I', std::string("File (") + kPath0 +
                                  ") does not load: editing a new "
                                  "document; a save keeps the file beside "
                                  "it."));
    ASSERT_EQ(db->SaveAndCloseFile(), 0);
    EXPECT_EQ(root_.ReadFile(kept), content);
    EXPECT_EQ(root_.ListDir(kDataDir),
              "velk_calib_data.xml velk_calib_data.xml.unreadable-1");
    // Lets the second pass find the suffix -1 free again.
    std::remove(root_.Host(kept).c_str());
  }
}

// What is at path 0 but not a regular file is not replaced.
TEST_F(LifeCycleTest, EditFileFailsOnADirectoryAtPath0) {
  root_.MakeDir(kPath0);
  auto db = Open();
  EXPECT_EQ(db->EditFile(), -22);
  EXPECT_EQ(db->doc_, nullptr);
  EXPECT_TRUE(log_.Has(
      'E',
      std::string("XmlDatabase::EditFile: Failed to load file: ") + kPath0));
  EXPECT_TRUE(root_.Exists(kPath0));
}

TEST_F(LifeCycleTest, EditFileFailsWithoutTheDirectory) {
  auto db = Open();
  EXPECT_EQ(db->EditFile(), -22);
  EXPECT_EQ(db->doc_, nullptr);
  EXPECT_TRUE(log_.Has(
      'E',
      std::string("XmlDatabase::EditFile: Failed to save file: ") + kPath0));
  EXPECT_FALSE(root_.Exists(kDataDir)) << "directories are not created";
}

TEST_F(LifeCycleTest, SaveNeedsALoadedDocument) {
  root_.MakeDir(kDataDir);
  auto db = Open();
  // The directory exists, so the failure comes from the absent document and not from the disk.
  EXPECT_EQ(db->SaveAndCloseFile(), -22);
  EXPECT_TRUE(log_.Has(
      'E', "XmlDatabase::SaveAndCloseFile: No file is currently loaded."));
  ASSERT_EQ(db->EditFile(), 0);
  EXPECT_EQ(db->SaveAndCloseFile(), 0);
  EXPECT_TRUE(
      log_.Has('I', std::string("XmlDatabase::SaveAndCloseFile: File saved "
                                "and closed successfully: ") +
                        kPath0));
  EXPECT_EQ(db->doc_, nullptr);
  // The first save closed the document, so a second one in a row fails like a save before any
  // load.
  EXPECT_EQ(db->SaveAndCloseFile(), -22);
}

TEST_F(LifeCycleTest, CloseFileKeepsEditsAndEditFileDropsThem) {
  auto db = WithBody("<Disp_Modes NumModes=\"0\" DefaultMode=\"-1\"/>",
                     orv::kFileTypeGeneric,
                     /*edit=*/true);
  const std::string before = root_.ReadFile(kPath0);
  // With num_features at 0 the mode needs no feature data, and its ID alone identifies it below.
  orv::DispMode mode;
  mode.num_features = 0;
  mode.mode_info.mode_id = 9;
  ASSERT_EQ(db->AddMode(&mode), 0);
  db->CloseFile();
  // CloseFile left the edited document in place, so this load keeps it and mode 9 is still there,
  // although the file on disk is unchanged.
  ASSERT_EQ(db->LoadFile(), 0);
  std::unique_ptr<orv::DispModes> modes(db->ReadModes());
  ASSERT_NE(modes, nullptr);
  ASSERT_EQ(modes->num_modes, 1);
  EXPECT_EQ(modes->modes[0].mode_info.mode_id, 9);
  EXPECT_EQ(root_.ReadFile(kPath0), before) << "nothing written";

  // Unlike LoadFile, EditFile reads path 0 again even with a document in memory, so the unsaved
  // mode 9 is gone and the count is back to 0.
  ASSERT_EQ(db->EditFile(), 0);
  modes.reset(db->ReadModes());
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->num_modes, 0);
}

TEST_F(LifeCycleTest, EveryOperationNeedsALoadedDocument) {
  auto db = Open();
  orv::DispMode mode;
  orv::DispModes modes(orv::kModeTypeFactory);
  orv::DispLuts luts(5);
  orv::DispLut<orv::PccLut> lut;
  char name[] = "n";
  // A marker value: a failing GetDefaultModeId must leave its output untouched, so 123 has to
  // survive the call.
  int id = 123;
  struct Case {
    const char* op;
    // Returns true when the operation fails in its own way: null from those that return an object,
    // -22 from those that return a status.
    std::function<bool()> fails;
  };
  const std::vector<Case> cases = {
      {"EnumerateModes", [&] { return db->EnumerateModes() == nullptr; }},
      {"ReadModes", [&] { return db->ReadModes() == nullptr; }},
      {"GetMode", [&] { return db->GetMode(1) == nullptr; }},
      {"GetDefaultModeId",
       [&] { return db->GetDefaultModeId(&id) == -22 && id == 123; }},
      {"GetLuts", [&] { return db->GetLuts() == nullptr; }},
      {"AddMode", [&] { return db->AddMode(&mode) == -22; }},
      {"AddModes", [&] { return db->AddModes(&modes) == -22; }},
      {"AddLuts", [&] { return db->AddLuts(&luts) == -22; }},
      {"AddLut", [&] { return db->AddLut<orv::PccLut>(&lut) == -22; }},
      {"SetDefaultMode", [&] { return db->SetDefaultMode(1) == -22; }},
      {"RemoveMode", [&] { return db->RemoveMode(1) == -22; }},
      {"RenameMode", [&] { return db->RenameMode(1, name) == -22; }},
      {"ClearModes", [&] { return db->ClearModes() == -22; }},
  };
  for (const Case& c : cases) {
    log_.Clear();
    EXPECT_TRUE(c.fails()) << c.op;
    // The op string has to equal the method's name, since it is part of the expected log line. The
    // colon after it keeps AddLut from matching a line of AddLuts.
    EXPECT_TRUE(log_.Has('E', std::string("XmlDatabase::") + c.op +
                                  ": No file is currently loaded: root_node:"))
        << c.op;
  }
}

}  // namespace
}  // namespace velk::test
