// EnumerateModes, ReadModes, GetMode, GetDefaultModeId and GetLuts over
// documents written by the tests, at the limits of the file format.
#include <memory>
#include <string>
#include <vector>

#include "tests/xmldb/xmldb_fixture.h"

namespace velk::test {
namespace {

using ModesPtr = std::unique_ptr<orv::DispModes>;
using InfosPtr = std::unique_ptr<orv::ModeInfoList>;

// An empty num_modes leaves the attribute out altogether, which is how a test gets a file with no
// declared count. The count is text and is never compared with the elements in modes, so a test
// can make the two disagree or pass a number no list could hold.
std::string List(const std::string& num_modes, const std::string& modes) {
  return "<Disp_Modes" +
         (num_modes.empty() ? "" : " NumModes=\"" + num_modes + "\"") +
         " DefaultMode=\"-1\">" + modes + "</Disp_Modes>";
}

// NumOfFeatures is written as 0 because a mode without it reads as 30, which the readers refuse.
// Since XML allows an attribute only once per element, attrs must not name ModeID or
// NumOfFeatures; a test that needs other values there writes its element by hand.
std::string Mode(int id, const std::string& attrs = "",
                 const std::string& children = "") {
  return "<Mode ModeID=\"" + std::to_string(id) + "\" NumOfFeatures=\"0\" " +
         attrs + ">" + children + "</Mode>";
}

class ReadersTest : public XmlDbTest {};

TEST_F(ReadersTest, DeclaredCountAgainstModeElements) {
  {
    // The result is as long as the declared count, not the number of elements. Entry 2 has no
    // element and keeps the constructor's values: id 0, render intent -1, merge on.
    auto db = WithBody(List("3", Mode(1) + Mode(2)));
    InfosPtr infos(db->EnumerateModes());
    ASSERT_NE(infos, nullptr);
    ASSERT_EQ(infos->num_modes, 3);
    EXPECT_EQ(infos->modes[1].mode_id, 2);
    EXPECT_EQ(infos->modes[2].mode_id, 0);
    EXPECT_EQ(infos->modes[2].render_intent, -1);
    EXPECT_TRUE(infos->modes[2].is_merge);
    ModesPtr modes(db->ReadModes());
    ASSERT_NE(modes, nullptr);
    ASSERT_EQ(modes->num_modes, 3);
    EXPECT_EQ(modes->modes[2].num_features, 30u) << "default-constructed";
  }
  {
    // One element too many splits the readers: the summary reader gives up the whole list, while
    // ReadModes fills its two entries and ignores the third element.
    auto db = WithBody(List("2", Mode(1) + Mode(2) + Mode(3)));
    EXPECT_EQ(InfosPtr(db->EnumerateModes()), nullptr);
    EXPECT_TRUE(log_.Has('E',
                         "XmlDatabase::EnumerateModes: Failed to enumerate "
                         "modes - More modes than the expected (2)"));
    ModesPtr modes(db->ReadModes());
    ASSERT_NE(modes, nullptr);
    ASSERT_EQ(modes->num_modes, 2);
    EXPECT_EQ(modes->modes[1].mode_info.mode_id, 2);
  }
  {
    // A missing count reads as 0 in ReadModes, which succeeds with an empty list although a mode
    // is present. Callers must therefore tell null from empty.
    auto db = WithBody(List("", Mode(1)));
    EXPECT_EQ(InfosPtr(db->EnumerateModes()), nullptr);
    ModesPtr modes(db->ReadModes());
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->num_modes, 0);
  }
}

TEST_F(ReadersTest, BoundsOfNumModes) {
  struct Case {
    const char* num_modes;
    int mode_elements;
    bool enumerate_ok;
    // What counts here is the gap between the declared count and the elements. 1000 with 1 element
    // leaves 999 and passes; 1001 with 1 and 2000 with 1000 both leave 1000 and fail.
    bool read_ok;
    // Part of an error text that one of the two readers logs, or null when both succeed. Where
    // read_ok is true, it can only be the summary reader's.
    const char* error;
  };
  // ReadModes takes every count the file's modes fill, and up to 999
  // default modes beyond them; the summary reader stops at 999.
  const Case cases[] = {
      {"999", 1, true, true, nullptr},
      {"1000", 1, false, true, "Unexpedetly high number of modes:1000"},
      {"1000", 1000, false, true, "Unexpedetly high number of modes:1000"},
      {"1001", 1001, false, true, "Unexpedetly high number of modes:1001"},
      {"1001", 1, false, false, "Invalid number of modes: 1001"},
      {"2000", 1000, false, false, "Invalid number of modes: 2000"},
      {"-1", 1, false, false, "Could not intantiate mode info list."},
      {"2147483647", 1, false, false, "Invalid number of modes: 2147483647"},
  };
  for (const Case& c : cases) {
    std::string modes;
    for (int i = 0; i < c.mode_elements; ++i) modes += Mode(i);
    // Two rows expect the same text, so without clearing, the second could pass on the message of
    // the first.
    log_.Clear();
    auto db = WithBody(List(c.num_modes, modes));
    EXPECT_EQ(InfosPtr(db->EnumerateModes()) != nullptr, c.enumerate_ok)
        << c.num_modes;
    ModesPtr read(db->ReadModes());
    EXPECT_EQ(read != nullptr, c.read_ok) << c.num_modes;
    if (c.error != nullptr) {
      EXPECT_TRUE(log_.Has('E', c.error)) << c.num_modes;
    }
  }
  log_.Clear();
  // A negative count is refused even with no mode in the list, and ReadModes reports it under its
  // own name.
  auto db = WithBody(List("-1", ""));
  EXPECT_EQ(ModesPtr(db->ReadModes()), nullptr);
  EXPECT_TRUE(
      log_.Has('E', "XmlDatabase::ReadModes: Invalid number of modes: -1"));
}

TEST_F(ReadersTest, AttributeEncodings) {
  struct Case {
    const char* attrs;
    // Read as a leading decimal number: blanks and a plus sign before it are skipped, text after
    // it is ignored, and no digits at all give 0. 4294967297 is 2^32 + 1, hence 1.
    int display_id;
    // The text is taken as a number and tested for non-zero, so "2" and "-1" are true but "true",
    // having no digits, is false. Without the attribute the default of true stays, as in the
    // fourth row.
    bool is_merge;
    // Follows the same numeric rule as is_merge, but a missing attribute gives false.
    bool is_default;
  };
  const Case cases[] = {
      {"DisplayID=\" 7\" IsMerge=\"true\" IsDefaultMode=\"2\"", 7, false, true},
      {"DisplayID=\"+3x\" IsMerge=\"2\" IsDefaultMode=\"0\"", 3, true, false},
      {"DisplayID=\"abc\" IsMerge=\"-1\" IsDefaultMode=\"yes\"", 0, true,
       false},
      {"DisplayID=\"4294967297\"", 1, true, false},  // low 32 bits
      {"DisplayID=\"-2\" IsMerge=\"0\"", -2, false, false},
  };
  for (const Case& c : cases) {
    auto db = WithBody(List("1", Mode(1, c.attrs)));
    ModesPtr modes(db->ReadModes());
    ASSERT_NE(modes, nullptr) << c.attrs;
    const orv::ModeInfo& info = modes->modes[0].mode_info;
    EXPECT_EQ(info.display_id, c.display_id) << c.attrs;
    EXPECT_EQ(info.is_merge, c.is_merge) << c.attrs;
    EXPECT_EQ(info.is_default_mode, c.is_default) << c.attrs;
  }
}

TEST_F(ReadersTest, NumOfFeaturesLimit) {
  struct Case {
    // The whole element, since Mode() already writes a NumOfFeatures of its own. Each row uses id
    // 6 so that GetMode(6) finds it.
    const char* mode;
    bool ok;
  };
  const Case cases[] = {
      {"<Mode ModeID=\"6\" NumOfFeatures=\"29\"/>", true},
      {"<Mode ModeID=\"6\" NumOfFeatures=\"30\"/>", false},
      {"<Mode ModeID=\"6\" NumOfFeatures=\"-1\"/>", false},
      {"<Mode ModeID=\"6\"/>", false},  // the default of 30
  };
  for (const Case& c : cases) {
    log_.Clear();
    auto db = WithBody(List("1", c.mode));
    EXPECT_EQ(ModesPtr(db->ReadModes()) != nullptr, c.ok) << c.mode;
    EXPECT_EQ(db->GetMode(6) != nullptr, c.ok) << c.mode;
    // Compared with !c.ok rather than tested for presence, so an accepted row must also stay
    // silent.
    EXPECT_EQ(log_.Has('E', "Invalid num of features: "), !c.ok) << c.mode;
  }
  // The log is cleared in each turn, so this message comes from the last row and shows that a
  // missing attribute is reported as 30.
  EXPECT_TRUE(log_.Has(
      'E', "XmlDatabase::GetMode: Invalid num of features: 30 in mode:6"));
}

TEST_F(ReadersTest, FeatureLimitsAndPayloads) {
  struct Case {
    const char* feature;
    bool ok;
    // Also the index of the slot in features where the payload is looked up; unused in refused
    // rows. 29 is the highest type accepted.
    unsigned type;
    // The text is hexadecimal and is fitted to DataSize: a short one is filled up with zeros, a
    // long one is cut, and an odd last digit becomes the high half of its byte. "ABC" with size 3
    // thus gives AB C0 00.
    std::vector<unsigned char> head;  // first bytes of the payload
  };
  const Case cases[] = {
      {"<Feature FeatureType=\"29\" DataSize=\"122023\">0aFF</Feature>",
       true,
       29,
       {0x0A, 0xFF, 0x00}},
      {"<Feature FeatureType=\"2\" DataSize=\"122024\">00</Feature>",
       false,
       0,
       {}},
      {"<Feature FeatureType=\"30\" DataSize=\"1\">00</Feature>", false, 0, {}},
      {"<Feature FeatureType=\"3\" DataSize=\"4\"/>", true, 3, {0, 0, 0, 0}},
      {"<Feature FeatureType=\"3\" DataSize=\"4\">010203040506</Feature>",
       true,
       3,
       {1, 2, 3, 4}},
      {"<Feature FeatureType=\"3\" DataSize=\"3\">ABC</Feature>",
       true,
       3,
       {0xAB, 0xC0, 0x00}},
      // The later feature of a type takes the slot.
      {"<Feature FeatureType=\"3\" DataSize=\"1\">11</Feature>"
       "<Feature FeatureType=\"3\" DataSize=\"2\">2233</Feature>",
       true,
       3,
       {0x22, 0x33}},
  };
  for (const Case& c : cases) {
    log_.Clear();
    auto db = WithBody(List("1", Mode(1, "", c.feature)));
    ModesPtr modes(db->ReadModes());
    // The database keeps this mode in mode_, so the pointer is borrowed and must not go into a
    // ModesPtr, unlike the list from ReadModes.
    orv::DispMode* one = db->GetMode(1);
    EXPECT_EQ(modes != nullptr, c.ok) << c.feature;
    EXPECT_EQ(one != nullptr, c.ok) << c.feature;
    if (!c.ok) {
      EXPECT_TRUE(log_.Has('E', "Invalid size or type. size:")) << c.feature;
      continue;
    }
    // Both readers must decode the feature alike, so the same checks run on the list's mode and on
    // the held one.
    for (orv::DispMode* mode : {&modes->modes[0], one}) {
      const orv::DispFeature* f = mode->features[c.type];
      ASSERT_NE(f, nullptr) << c.feature;
      // Must stop the test on failure, because the vector below copies head.size() bytes from
      // raw_data without a bound of its own.
      ASSERT_GE(f->data_size, c.head.size());
      EXPECT_EQ(
          std::vector<unsigned char>(f->raw_data, f->raw_data + c.head.size()),
          c.head)
          << c.feature;
    }
  }
  EXPECT_TRUE(log_.Has(
      'I', "XmlDatabase::ReadModes: Mode(1): feature(3) is successfully read"));
}

// Here "true" counts as true and "yes" as false, in contrast to IsMerge and IsDefaultMode, where
// "true" is read as a number and gives false. Moving Disable to the numeric rule would break slot
// 2.
TEST_F(ReadersTest, DisableUsesTheLibraryBoolean) {
  auto db =
      WithBody(List("1", Mode(1, "",
                              "<Feature FeatureType=\"1\" Disable=\"1\"/>"
                              "<Feature FeatureType=\"2\" Disable=\"true\"/>"
                              "<Feature FeatureType=\"3\" Disable=\"yes\"/>"
                              "<Feature FeatureType=\"4\"/>")));
  ModesPtr modes(db->ReadModes());
  ASSERT_NE(modes, nullptr);
  orv::DispFeature* const* f = modes->modes[0].features;
  EXPECT_TRUE(f[1]->disable);
  EXPECT_TRUE(f[2]->disable);
  EXPECT_FALSE(f[3]->disable);
  EXPECT_FALSE(f[4]->disable);
  // A feature without DataSize still gets an object in its slot, with an empty payload.
  EXPECT_EQ(f[4]->data_size, 0u);
}

// The readers differ on purpose-made input: the summary reader marks the modes of a user file as
// app modes whatever the attribute says, while ReadModes follows IsAppMode="0".
TEST_F(ReadersTest, AppModeFlagOfTheUserFile) {
  auto db =
      WithBody(List("1", Mode(2001, "IsAppMode=\"0\"")), orv::kFileTypeUser);
  InfosPtr infos(db->EnumerateModes());
  ASSERT_NE(infos, nullptr);
  EXPECT_EQ(infos->type, orv::kModeTypeApp);
  EXPECT_TRUE(infos->modes[0].is_app_mode);
  ModesPtr modes(db->ReadModes());
  ASSERT_NE(modes, nullptr);
  EXPECT_FALSE(modes->modes[0].mode_info.is_app_mode);
}

// ReadModes gives the unnumbered mode id 0. GetMode(5) returns id 5 with the name "anon", so the
// unnumbered element that comes first supplies the content, not the later one marked 5.
TEST_F(ReadersTest, ModeWithoutModeId) {
  auto db = WithBody(List("2", "<Mode NumOfFeatures=\"0\" Name=\"anon\"/>" +
                                   Mode(5, "Name=\"five\"")));
  ModesPtr modes(db->ReadModes());
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->modes[0].mode_info.mode_id, 0);
  orv::DispMode* mode = db->GetMode(5);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->mode_info.mode_id, 5);
  EXPECT_STREQ(mode->mode_info.name, "anon");
}

TEST_F(ReadersTest, GetModeKeepsOrReplacesTheHeldMode) {
  // The second mode's payload size is one above the limit of 122023, so GetMode(2) finds its
  // element but fails while reading it.
  auto db = WithBody(List(
      "1",
      Mode(1, "WhitePoint=\"-3\"") +
          Mode(2, "", "<Feature FeatureType=\"1\" DataSize=\"122024\"/>")));
  orv::DispMode* first = db->GetMode(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->user_feature.white_point, -3);
  EXPECT_TRUE(log_.Has('I',
                       "XmlDatabase::GetMode: Mode (1) is retrieved from "
                       "the file."));
  // "NumModes" 1: ReadModes stops before the faulty second mode.
  ModesPtr modes(db->ReadModes());
  ASSERT_NE(modes, nullptr);
  // ReadModes does not fill user_feature: the file says -3, yet the entry shows the default 0, and
  // 255 for e_value. Only GetMode delivers these values.
  EXPECT_EQ(modes->modes[0].user_feature.white_point, 0);
  EXPECT_EQ(modes->modes[0].user_feature.e_value, 255u);

  // A failed read leaves the held mode valid.
  EXPECT_EQ(db->GetMode(2), nullptr);
  EXPECT_EQ(db->mode_, first);
  // Reading through first is valid only because mode_ still points to it. After the next lookup it
  // is no longer the held mode, and the test does not touch it again.
  EXPECT_EQ(first->user_feature.white_point, -3);

  // Finding nothing replaces it by null.
  EXPECT_EQ(db->GetMode(77), nullptr);
  EXPECT_EQ(db->mode_, nullptr);
  EXPECT_TRUE(log_.Has(
      'I', "XmlDatabase::GetMode: Mode (77) doesn't exist in the file."));
}

TEST_F(ReadersTest, EmptyRoot) {
  auto db = WithBody("");
  EXPECT_EQ(InfosPtr(db->EnumerateModes()), nullptr);
  EXPECT_TRUE(log_.Has('I',
                       "XmlDatabase::EnumerateModes: Failed to enumerate "
                       "modes. No modes exist in the file."));
  EXPECT_EQ(ModesPtr(db->ReadModes()), nullptr);
  EXPECT_EQ(db->GetMode(0), nullptr);
  EXPECT_TRUE(log_.Has('I', "XmlDatabase::GetMode: No mode exists."));
  int id = 0;
  // The result is 0 although there is no default mode; the absence shows only in the -22 written
  // to id.
  EXPECT_EQ(db->GetDefaultModeId(&id), 0);
  EXPECT_EQ(id, -22);
  orv::DispLuts* luts = db->GetLuts();
  ASSERT_NE(luts, nullptr);
  EXPECT_EQ(luts->num_luts, 5);
  for (orv::DispLut<orv::PccLut>* slot : luts->luts) EXPECT_EQ(slot, nullptr);
  // Missing content is reported as information, so no reader may have logged an error up to here.
  EXPECT_TRUE(log_.Texts('E').empty());
  EXPECT_NE(db->GetLuts(), nullptr);  // the first set is released
}

TEST_F(ReadersTest, DefaultModeId) {
  auto db = WithBody("<Disp_Modes NumModes=\"0\" DefaultMode=\"12\"/>");
  int id = 0;
  EXPECT_EQ(db->GetDefaultModeId(&id), 0);
  EXPECT_EQ(id, 12);
  // The list exists this time and only its attribute is missing, which gives the same answer as an
  // empty root.
  db = WithBody("<Disp_Modes NumModes=\"0\"/>");
  EXPECT_EQ(db->GetDefaultModeId(&id), 0);
  EXPECT_EQ(id, -22);
}

// Of 300 characters the first 255 survive, still terminated, since the std::string comparisons
// read up to the nul. An overlong text is cut, not refused, by both readers.
TEST_F(ReadersTest, TextFieldsKeep255Characters) {
  const std::string name(300, 'n');
  auto db = WithBody(
      List("1", Mode(1, "Name=\"" + name + "\" ColorGamut=\"" + name + "\"")));
  ModesPtr modes(db->ReadModes());
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(std::string(modes->modes[0].mode_info.name), name.substr(0, 255));
  InfosPtr infos(db->EnumerateModes());
  EXPECT_EQ(std::string(infos->modes[0].color_gamut), name.substr(0, 255));
}

struct LutCase {
  const char* luts;
  // False does not mean an empty slot: a PCC table read before the error stays in the set.
  bool ok;              // GetLutsFromNode's result
  int packets;          // packets of slot 0, -1 for an empty slot
  unsigned char first;  // its first byte; all others are zero
  const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of LutCase.
// It makes a failure show the XML instead of raw bytes.
void PrintTo(const LutCase& c, std::ostream* os) { *os << c.luts; }

class LutReaderTest : public XmlDbTest,
                      public ::testing::WithParamInterface<LutCase> {};

TEST_P(LutReaderTest, ReadsTheTopLevelSet) {
  const LutCase& c = GetParam();
  auto db = WithBody(c.luts);
  tinyxml2::XMLElement* node = db->root_node_->FirstChildElement("Luts");
  orv::DispLuts luts(5);
  EXPECT_EQ(db->GetLutsFromNode(node, &luts), c.ok ? 0 : -22);
  if (c.error != nullptr) {
    EXPECT_TRUE(log_.Has('E', c.error));
  }

  orv::DispLuts* top = db->GetLuts();  // the same content, result ignored
  ASSERT_NE(top, nullptr);
  // GetLuts returns its set even where GetLutsFromNode fails, so both must hold the same tables in
  // every row.
  for (orv::DispLuts* set : {&luts, top}) {
    orv::DispLut<orv::PccLut>* slot = set->luts[0];
    if (c.packets < 0) {
      EXPECT_EQ(slot, nullptr);
      continue;
    }
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->type, orv::kLutTypePcc);
    EXPECT_TRUE(slot->owns_lut);
    ASSERT_EQ(slot->lut->num_packets, c.packets);
    const unsigned char* bytes =
        reinterpret_cast<const unsigned char*>(slot->lut->packets);
    // A packet is 16 bytes. Three packets with the text A5 are 48 bytes: A5 first, then 47 zeros.
    for (int i = 0; i < c.packets * 16; ++i) {
      ASSERT_EQ(bytes[i], i == 0 ? c.first : 0) << i;
    }
  }
}

// A skipped element still counts towards NumLuts. In the row with three elements and a count of 2,
// the Type 1 element uses up the second place, so the third is the surplus one and slot 0 keeps
// the 4 packets of the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, LutReaderTest,
    ::testing::Values(
        LutCase{"<Luts NumLuts=\"0\"/>", false, -1, 0,
                "XmlDatabase::GetLutsFromNode: Invalid num of luts: 0"},
        LutCase{"<Luts/>", false, -1, 0, "Invalid num of luts: 0"},
        LutCase{"<Luts NumLuts=\"1000\"/>", false, -1, 0,
                "Invalid num of luts: 1000"},
        LutCase{"<Luts NumLuts=\"999\"/>", true, -1, 0, nullptr},
        LutCase{"<Luts NumLuts=\"2\"><Lut Type=\"0\" NumPackets=\"4\">A5</Lut>"
                "<Lut Type=\"1\"/><Lut Type=\"0\" NumPackets=\"1\"/></Luts>",
                false, 4, 0xA5, "More LUTs than expected num: 2"},
        // Another type, or no "NumPackets": skipped.
        LutCase{"<Luts NumLuts=\"2\"><Lut Type=\"1\" NumPackets=\"1\">FF</Lut>"
                "<Lut Type=\"0\">FF</Lut></Luts>",
                true, -1, 0, nullptr},
        LutCase{"<Luts NumLuts=\"1\"><Lut Type=\"0\" NumPackets=\"2\"/></Luts>",
                true, 2, 0, nullptr},
        LutCase{"<Luts NumLuts=\"1\"><Lut Type=\"0\" NumPackets=\"122024\"/>"
                "</Luts>",
                false, -1, 0,
                "Unexpectedly high number of PCC LUT packets: 122024"},
        // A second PCC LUT replaces the first.
        LutCase{"<Luts NumLuts=\"2\"><Lut Type=\"0\" NumPackets=\"9\"/>"
                "<Lut Type=\"0\" NumPackets=\"3\">A5</Lut></Luts>",
                true, 3, 0xA5, nullptr}));

}  // namespace
}  // namespace velk::test
