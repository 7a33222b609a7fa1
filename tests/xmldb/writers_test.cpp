// The writers' changes to the document, inspected through TinyXML-2.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/xmldb/xmldb_fixture.h"

namespace velk::test {
namespace {

using tinyxml2::XMLElement;

// A mode record with no features and a countable num_features.
std::unique_ptr<orv::DispMode> MakeMode(int id, bool is_default = false) {
  // The caller keeps ownership: the tests hand AddMode a bare pointer and the record is released
  // with the unique_ptr.
  auto mode = std::make_unique<orv::DispMode>();
  mode->num_features = 0;
  mode->mode_info.mode_id = id;
  mode->mode_info.is_default_mode = is_default;
  return mode;
}

// The names come in document order, so comparing the result with a list checks the order as well
// as the set of attributes.
std::vector<std::string> AttributeNames(const XMLElement* e) {
  std::vector<std::string> names;
  for (auto* a = e->FirstAttribute(); a != nullptr; a = a->Next())
    names.push_back(a->Name());
  return names;
}

// Counts direct children only; an element of that name deeper down is not seen.
int CountChildren(const XMLElement* e, const char* name) {
  int n = 0;
  for (auto* c = e->FirstChildElement(name); c; c = c->NextSiblingElement(name))
    ++n;
  return n;
}

class WritersTest : public XmlDbTest {
 protected:
  // Opens a database already in edit state, with `body` as the content below the root element, so
  // a writer can be called on it at once.
  std::unique_ptr<orv::XmlDatabase> Edit(
      const std::string& body, orv::FileType type = orv::kFileTypeGeneric) {
    return WithBody(body, type, /*edit=*/true);
  }
  // Null while the document has no mode list. The element belongs to the document, so a pointer
  // kept across a call that deletes the list would dangle; look it up again after such a call.
  static XMLElement* ModeList(orv::XmlDatabase& db) {
    return db.root_node_->FirstChildElement("Disp_Modes");
  }
};

// A list created by AddMode already counts the new mode. Its DefaultMode is -1 unless the mode is
// a default one; IntAttribute gives 0 for a missing attribute, so -1 shows that the value was
// really written.
TEST_F(WritersTest, AddModeCreatesTheModeList) {
  for (bool is_default : {false, true}) {
    auto db = Edit("");
    ASSERT_EQ(db->AddMode(MakeMode(6, is_default).get()), 0);
    XMLElement* list = ModeList(*db);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(AttributeNames(list),
              (std::vector<std::string>{"NumModes", "DefaultMode"}));
    EXPECT_STREQ(list->Attribute("NumModes"), "1");
    EXPECT_EQ(list->IntAttribute("DefaultMode"), is_default ? 6 : -1);
  }
  EXPECT_TRUE(
      log_.Has('I', "XmlDatabase::AddMode: Mode (6) added succesfully."));
}

// NumModes goes up only if its text has fewer than 10 characters and does not read as a huge
// unsigned value. Leading zeros count as characters: nine characters "000000004" become "5", while
// the ten of "0000000004" stay as they are. Text that is no number counts as 0, so "abc" becomes
// "1".
TEST_F(WritersTest, AddModeCountsNumModesUpWhileItIsAPlainCount) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"4", "5"},
      {"abc", "1"},
      {"999999999", "1000000000"},
      {"2147483647", "2147483647"},  // 10 characters
      {"-1", "-1"},                  // unsigned: a huge value
      {"000000004", "5"},
      {"0000000004", "0000000004"},
  };
  for (const Case& c : cases) {
    auto db = Edit(std::string("<Disp_Modes NumModes=\"") + c.before +
                   "\" DefaultMode=\"3\"/>");
    ASSERT_EQ(db->AddMode(MakeMode(8).get()), 0) << c.before;
    EXPECT_STREQ(ModeList(*db)->Attribute("NumModes"), c.after) << c.before;
    // The mode is appended even where the count was left alone, so NumModes and the number of Mode
    // elements may differ.
    EXPECT_EQ(CountChildren(ModeList(*db), "Mode"), 1) << c.before;
    EXPECT_EQ(ModeList(*db)->IntAttribute("DefaultMode"), 3);
  }
  // A default mode replaces the DefaultMode of an existing list, here 3 by 8; the modes in the
  // loop above are not default and leave the 3.
  auto db = Edit("<Disp_Modes NumModes=\"1\" DefaultMode=\"3\"/>");
  ASSERT_EQ(db->AddMode(MakeMode(8, /*is_default=*/true).get()), 0);
  EXPECT_EQ(ModeList(*db)->IntAttribute("DefaultMode"), 8);
}

// The refusal has to come before any change: although the mode is a default one, no element is
// appended and DefaultMode keeps its 3.
TEST_F(WritersTest, AddModeRefusesAModeListWithoutNumModes) {
  auto db = Edit("<Disp_Modes DefaultMode=\"3\"/>");
  EXPECT_EQ(db->AddMode(MakeMode(8, true).get()), -22);
  EXPECT_TRUE(log_.Has('E', "XmlDatabase::AddMode: Invalid NumModes"));
  EXPECT_EQ(ModeList(*db)->FirstChild(), nullptr);
  EXPECT_EQ(ModeList(*db)->IntAttribute("DefaultMode"), 3);
}

TEST_F(WritersTest, AddModeWritesTheAttributesInOrder) {
  struct Case {
    const char* dynamic_range;
    const char* color_gamut;
    const char* picture_quality;
    int render_intent;
    std::vector<std::string> optional;  // between RValue and IsMerge
  };
  // Each optional attribute has its own condition. DynamicRange appears for "hdr" and "sdr" but
  // not for "HDR" or an empty text; ColorGamut is left out for "bt2020"; PictureQuality needs only
  // a text that is not empty. RenderIntent needs both a value of 0 or more and a picture quality:
  // the third case has intent 2 but no quality, so it is not written.
  const Case cases[] = {
      {"hdr",
       "display_p3",
       "vivid",
       0,
       {"DynamicRange", "ColorGamut", "PictureQuality", "RenderIntent"}},
      {"sdr", "bt2020", "standard", -1, {"DynamicRange", "PictureQuality"}},
      {"HDR", "srgb", "", 2, {"ColorGamut"}},
      {"",
       "native",
       "x",
       300,
       {"ColorGamut", "PictureQuality", "RenderIntent"}},
      {"", "dcip3", "", -1, {"ColorGamut"}},
  };
  for (const Case& c : cases) {
    auto db = Edit("");
    auto mode = MakeMode(3);
    // strcpy checks no length, so the strings of a new case must fit the record's arrays with
    // their terminating nul.
    std::strcpy(mode->mode_info.dynamic_range, c.dynamic_range);
    std::strcpy(mode->mode_info.color_gamut, c.color_gamut);
    std::strcpy(mode->mode_info.picture_quality, c.picture_quality);
    mode->mode_info.render_intent = c.render_intent;
    ASSERT_EQ(db->AddMode(mode.get()), 0);
    std::vector<std::string> expected = {
        "ModeID",        "DisplayID",  "IsDefaultMode", "IsAppMode", "Name",
        "NumOfFeatures", "WhitePoint", "EValue",        "BValue",    "RValue"};
    expected.insert(expected.end(), c.optional.begin(), c.optional.end());
    expected.push_back("IsMerge");
    XMLElement* e = ModeList(*db)->FirstChildElement("Mode");
    EXPECT_EQ(AttributeNames(e), expected) << c.dynamic_range << c.color_gamut;
    // IntAttribute returns 0 for a missing attribute, so an intent of 0 proves nothing by itself;
    // the comparison of names above shows that the attribute is there.
    if (c.render_intent >= 0 && c.picture_quality[0] != '\0') {
      EXPECT_EQ(e->IntAttribute("RenderIntent"), c.render_intent);
    }
  }
}

// The same record gives IsAppMode "1" in the user file and "0" in the factory file, so the value
// comes from the type the database was opened with, not from the mode. No file is written first,
// and EditFile must still succeed.
TEST_F(WritersTest, AddModeMarksAppModesOfTheUserFile) {
  for (orv::FileType type : {orv::kFileTypeUser, orv::kFileTypeFactory}) {
    root_.MakeDir("/persist/display");
    root_.MakeDir(kDataDir);
    auto db = Open(type);
    ASSERT_EQ(db->EditFile(), 0);
    ASSERT_EQ(db->AddMode(MakeMode(1).get()), 0);
    EXPECT_STREQ(
        ModeList(*db)->FirstChildElement("Mode")->Attribute("IsAppMode"),
        type == orv::kFileTypeUser ? "1" : "0");
  }
}

TEST_F(WritersTest, AddModeWritesFeatures) {
  auto db = Edit("");
  auto mode = MakeMode(1);
  uint8_t bytes[] = {1, 2, 3, 4};
  // The slots are filled out of a row on purpose: the elements must follow in slot order, and the
  // empty slots between them are logged and skipped without failing the call. MakeMode set
  // num_features to 0, yet the features are expected in the file.
  mode->features[5] = new orv::DispFeature(true, 5, 4, bytes);
  mode->features[9] = new orv::DispFeature(false, 9, 0, nullptr);
  // The record's own type is written, not the slot number.
  mode->features[12] = new orv::DispFeature(false, 40, 2, bytes);
  ASSERT_EQ(mode->AllocateLuts(), 0);
  ASSERT_EQ(db->AddMode(mode.get()), 0);
  XMLElement* f = ModeList(*db)->FirstChildElement("Mode")->FirstChildElement();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(AttributeNames(f),
            (std::vector<std::string>{"FeatureType", "Disable", "DataSize"}));
  EXPECT_STREQ(f->Attribute("Disable"), "true");
  // Each byte becomes two hex digits, so 1, 2, 3, 4 give "01020304"; the feature in slot 12 has
  // size 2 and takes only the first two bytes of the same array.
  EXPECT_STREQ(f->GetText(), "01020304");
  f = f->NextSiblingElement();
  EXPECT_STREQ(f->Attribute("FeatureType"), "9");
  EXPECT_STREQ(f->Attribute("Disable"), "false");
  // A feature of size 0 still gets its element and attributes, but no text node.
  EXPECT_EQ(f->FirstChild(), nullptr);
  f = f->NextSiblingElement();
  EXPECT_STREQ(f->Attribute("FeatureType"), "40");
  EXPECT_STREQ(f->GetText(), "0102");
  f = f->NextSiblingElement();
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->Name(), "Luts") << "the mode's LUT set comes last";
  EXPECT_EQ(f->NextSiblingElement(), nullptr);
  EXPECT_TRUE(log_.Has('I', "feature type (0) not part of the mode"));
  EXPECT_TRUE(log_.Has('I', "No valid data in the feature."));
}

TEST_F(WritersTest, AddModeRefusesAnOversizedPayload) {
  // The bound itself is still accepted and one byte more is refused, so the comparison in the
  // writer must let equality through.
  for (uint32_t size : {orv::kMaxPayloadSize, orv::kMaxPayloadSize + 1}) {
    auto db = Edit("<Disp_Modes NumModes=\"0\" DefaultMode=\"-1\"/>");
    auto mode = MakeMode(1);
    std::vector<uint8_t> payload(size, 0xAB);
    mode->features[3] = new orv::DispFeature(false, 3, size, payload.data());
    const bool ok = size <= orv::kMaxPayloadSize;
    EXPECT_EQ(db->AddMode(mode.get()), ok ? 0 : -22) << size;
    // Counted and appended before the failure.
    EXPECT_STREQ(ModeList(*db)->Attribute("NumModes"), "1");
    XMLElement* f =
        ModeList(*db)->FirstChildElement("Mode")->FirstChildElement("Feature");
    // After the refusal the Feature element exists without text, which means that a failed AddMode
    // leaves a partly written mode in the document.
    EXPECT_EQ(f->GetText() != nullptr, ok);
    if (ok) {
      // Two hex digits for each payload byte.
      EXPECT_EQ(std::strlen(f->GetText()), 2u * size);
    }
  }
  EXPECT_TRUE(
      log_.Has('E',
               "XmlDatabase::AddMode: Size of feature payload is unexpectedly "
               "big: 122024"));
}

// Nothing of the old content survives, neither the unrelated element nor the old count: NumModes
// is 3, not 7 + 3.
TEST_F(WritersTest, AddModesRewritesEverythingUnderTheRoot) {
  auto db = Edit(
      "<Other/><Luts NumLuts=\"1\"/><Disp_Modes NumModes=\"7\" "
      "DefaultMode=\"1\"><Mode ModeID=\"1\"/></Disp_Modes>");
  orv::DispModes modes(orv::kModeTypeFactory, 4, 3, new orv::DispMode[3]);
  modes.owns_modes = true;
  int ids[] = {10, 11, 12};
  for (int i = 0; i < 3; ++i) {
    modes.modes[i].num_features = 0;
    modes.modes[i].mode_info.mode_id = ids[i];
    // Modes 10 and 12 are marked default and 11 is not. Each default mode overwrites DefaultMode
    // as it is added, so 12 remains; the 4 given to the constructor does not reach the attribute.
    modes.modes[i].mode_info.is_default_mode = i != 1;
  }
  ASSERT_EQ(db->AddModes(&modes), 0);
  XMLElement* root = db->root_node_;
  EXPECT_STREQ(root->FirstChildElement()->Name(), "Disp_Modes");
  EXPECT_EQ(root->FirstChildElement()->NextSiblingElement(), nullptr)
      << "no LUT set without a colour-temperature LUT";
  EXPECT_STREQ(ModeList(*db)->Attribute("NumModes"), "3");
  EXPECT_EQ(ModeList(*db)->IntAttribute("DefaultMode"), 12) << "last default";
  EXPECT_EQ(CountChildren(ModeList(*db), "Mode"), 3);
}

TEST_F(WritersTest, AddModesWritesTheColourTemperatureLut) {
  auto db = Edit("");
  // No modes at all, with a null array: the LUT has to be written even so.
  orv::DispModes modes(orv::kModeTypeFactory, -1, 0, nullptr);
  modes.color_temp_lut = orv::PccLut::Init(2);
  orv::PccLut* lut = modes.color_temp_lut;
  // Marks the last byte of the two packets, which take 32 bytes together. Byte 31 lands at
  // characters 62 and 63 of the text, so 62 zeros before "7E" show that the whole LUT is written
  // in byte order.
  reinterpret_cast<uint8_t*>(lut->packets)[31] = 0x7E;
  ASSERT_EQ(db->AddModes(&modes), 0);
  XMLElement* set = db->root_node_->FirstChildElement("Luts");
  ASSERT_NE(set, nullptr);
  EXPECT_STREQ(set->Attribute("NumLuts"), "1");
  XMLElement* e = set->FirstChildElement("Lut");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->NextSiblingElement(), nullptr);
  EXPECT_STREQ(e->Attribute("Type"), "0");
  EXPECT_STREQ(e->Attribute("NumPackets"), "2");
  EXPECT_EQ(std::string(e->GetText()), std::string(62, '0') + "7E");
  EXPECT_EQ(modes.color_temp_lut, lut) << "the list keeps its LUT";
}

// The second AddLut of the same type takes the place of the first, so both NumLuts and the number
// of Lut elements stay at 1.
TEST_F(WritersTest, AddLutReplacesTheLutOfItsType) {
  auto db = Edit("");
  orv::DispLuts luts(5);
  ASSERT_EQ(luts.AddLut(orv::kLutTypePcc, 1), 0);
  ASSERT_EQ(db->AddLut<orv::PccLut>(luts.luts[0]), 0);
  ASSERT_EQ(db->AddLut<orv::PccLut>(luts.luts[0]), 0);
  XMLElement* set = db->root_node_->FirstChildElement("Luts");
  EXPECT_STREQ(set->Attribute("NumLuts"), "1");
  EXPECT_EQ(CountChildren(set, "Lut"), 1);
  EXPECT_TRUE(
      log_.Has('I', "XmlDatabase::AddLut: LUT (0) is added into the file"));

  // A slot record without a LUT gets "Type" alone.
  orv::DispLut<orv::PccLut> empty;
  // Replaces the full LUT once more. The set element itself has to stay in place, since `set` is
  // still used after this call.
  ASSERT_EQ(db->AddLut<orv::PccLut>(&empty), 0);
  EXPECT_EQ(AttributeNames(set->FirstChildElement("Lut")),
            std::vector<std::string>{"Type"});
  EXPECT_TRUE(log_.Has('I', "No data packet in the LUT (0)."));
}

// A null LUT has no type to report, so the message carries -1. The set is created and counted
// before the LUT is looked at, which leaves NumLuts at "1" with the call failed.
TEST_F(WritersTest, NullLutIsRefused) {
  auto db = Edit("");
  EXPECT_EQ(db->AddLut<orv::PccLut>(nullptr), -22);
  EXPECT_TRUE(log_.Has('E', "XmlDatabase::AddLutInNode: Invalid input."));
  EXPECT_TRUE(log_.Has('E', "XmlDatabase::AddLut: Failed to add LUT (-1)."));
  EXPECT_STREQ(db->root_node_->FirstChildElement("Luts")->Attribute("NumLuts"),
               "1")
      << "counted up before the failure";
  // The other argument is checked as well: a null node is refused even with a valid LUT record.
  orv::DispLut<orv::PccLut> lut;
  EXPECT_EQ(db->AddLutInNode<orv::PccLut>(nullptr, &lut), -22);
}

TEST_F(WritersTest, AddLutsReplacesTheTopLevelSet) {
  auto db = Edit("<Luts NumLuts=\"3\"><Lut Type=\"0\"/></Luts><Other/>");
  std::unique_ptr<orv::DispLuts> luts(orv::DispLuts::Init());
  ASSERT_EQ(luts->AddLut(orv::kLutTypePcc, 1), 0);
  // Fills a slot that AddLuts does not write. It must be logged and passed over while the call
  // still returns 0.
  luts->luts[2] = new orv::DispLut<orv::PccLut>();  // named only
  ASSERT_EQ(db->AddLuts(luts.get()), 0);
  EXPECT_EQ(CountChildren(db->root_node_, "Luts"), 1);
  XMLElement* set = db->root_node_->FirstChildElement("Luts");
  // NumLuts is 5 although only one Lut element is written, so a reader of the file cannot take it
  // for the number of children.
  EXPECT_STREQ(set->Attribute("NumLuts"), "5");
  EXPECT_EQ(CountChildren(set, "Lut"), 1);
  EXPECT_STREQ(set->FirstChildElement("Lut")->Attribute("NumPackets"), "1");
  EXPECT_TRUE(log_.Has(
      'I', "XmlDatabase::AddLuts: Lut (2) exisitng, but not supported."));
  // The record set releases only slot 0.
  delete luts->luts[2];
  // Cleared because `luts` still owns the set and is destroyed after this; the slot must not keep
  // a dangling pointer.
  luts->luts[2] = nullptr;
}

// The id is not checked against the list: 7 is stored although the new list holds no mode.
TEST_F(WritersTest, SetDefaultModeCreatesTheModeList) {
  auto db = Edit("");
  ASSERT_EQ(db->SetDefaultMode(7), 0);
  EXPECT_STREQ(ModeList(*db)->Attribute("NumModes"), "0");
  EXPECT_STREQ(ModeList(*db)->Attribute("DefaultMode"), "7");
}

TEST_F(WritersTest, RemoveMode) {
  struct Case {
    const char* num_modes;  // attribute text, or null for none
    const char* after;
  };
  // The count goes down by one but not below 0, and an attribute that is absent is not created.
  const Case cases[] = {{"3", "2"}, {"0", "0"}, {nullptr, nullptr}};
  for (const Case& c : cases) {
    const std::string num =
        c.num_modes ? std::string(" NumModes=\"") + c.num_modes + "\"" : "";
    auto db = Edit("<Disp_Modes" + num +
                   " DefaultMode=\"5\"><Other ModeID=\"4\"/><Mode "
                   "ModeID=\"5\"><Feature/></Mode><Mode/></Disp_Modes>");
    // The log is shared by all passes of the loop, so without this a message from an earlier pass
    // could satisfy the check.
    log_.Clear();
    ASSERT_EQ(db->RemoveMode(5), 0);
    EXPECT_TRUE(log_.Has(
        'I', "XmlDatabase::RemoveMode: Mode(5) is successfully removed"));
    XMLElement* list = ModeList(*db);
    // The Mode that remains is the one without a ModeID, which matches none of the ids asked for
    // here, 9 included.
    EXPECT_EQ(CountChildren(list, "Mode"), 1);
    EXPECT_EQ(list->Attribute("NumModes") == nullptr, c.after == nullptr);
    if (c.after) {
      EXPECT_STREQ(list->Attribute("NumModes"), c.after);
    }
    EXPECT_STREQ(list->Attribute("DefaultMode"), "5") << "left as it was";
    // Any element with the id is a match, not only "Mode".
    ASSERT_EQ(db->RemoveMode(4), 0);
    EXPECT_EQ(list->FirstChildElement("Other"), nullptr);
    EXPECT_EQ(db->RemoveMode(9), -22);
    EXPECT_TRUE(log_.Has(
        'E',
        "XmlDatabase::RemoveMode: Failed to remove mode. Mode(9) doesn't "
        "exist."));
  }
  // With no mode list the result is the same -22, but the message differs from that for an unknown
  // id.
  auto db = Edit("");
  EXPECT_EQ(db->RemoveMode(1), -22);
  EXPECT_TRUE(
      log_.Has('E', "Failed to remove mode. No modes exists in the file."));
}

TEST_F(WritersTest, RenameMode) {
  auto db = Edit(
      "<Disp_Modes NumModes=\"2\"><Other/><Mode Name=\"a\"/><Mode "
      "ModeID=\"5\" Name=\"b\"/></Disp_Modes>");
  // Long enough to show that the name is not shortened on its way into the attribute.
  std::string name(300, 'r');
  ASSERT_EQ(db->RenameMode(5, name.data()), 0);
  XMLElement* first = ModeList(*db)->FirstChildElement("Mode");
  EXPECT_EQ(std::string(first->Attribute("Name")), name) << "written whole";
  // The Mode that took the new name is the one without a ModeID, which stands first; the one with
  // ModeID 5 keeps "b". The Other element in front is passed over.
  EXPECT_STREQ(first->NextSiblingElement("Mode")->Attribute("Name"), "b");

  // The new database is opened before the assignment destroys the old one, and `first` dangles
  // from here on.
  db = Edit("<Disp_Modes NumModes=\"1\"><Mode ModeID=\"4\"/></Disp_Modes>");
  EXPECT_EQ(db->RenameMode(5, name.data()), -22);
  EXPECT_TRUE(log_.Has('E',
                       "XmlDatabase::RenameMode: Failed to rename mode. "
                       "Mode(5) doesn't exist."));
  db = Edit("");
  EXPECT_EQ(db->RenameMode(5, name.data()), -22);
  EXPECT_TRUE(
      log_.Has('E', "Failed to rename mode. No modes exists in the file."));
}

// Only the mode list goes; the LUT set beside it stays. A second call finds no list and returns
// -22, yet logs this at level I, unlike RemoveMode and RenameMode, which use E.
TEST_F(WritersTest, ClearModes) {
  auto db = Edit(
      "<Luts NumLuts=\"1\"/><Disp_Modes NumModes=\"1\"><Mode/>"
      "</Disp_Modes>");
  ASSERT_EQ(db->ClearModes(), 0);
  EXPECT_EQ(ModeList(*db), nullptr);
  EXPECT_NE(db->root_node_->FirstChildElement("Luts"), nullptr);
  EXPECT_EQ(db->ClearModes(), -22);
  EXPECT_TRUE(
      log_.Has('I', "XmlDatabase::ClearModes: No modes exist in the file."));
}

}  // namespace
}  // namespace velk::test
