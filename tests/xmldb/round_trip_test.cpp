// Modes with every attribute, features and LUT sets written with AddModes
// and saved read back equal, field by field, through a second database.
#include <cstring>
#include <memory>
#include <string>

#include "tests/xmldb/xmldb_fixture.h"

namespace velk::test {
namespace {

// The seed makes the modes differ, so that a mix-up between them shows. Seed 1 alone is the
// default mode, with id 2001, and seed 0 alone is merged. The function returns void because the
// ASSERT macros leave it with a plain return.
void FillMode(orv::DispMode* mode, int seed) {
  orv::ModeInfo& info = mode->mode_info;
  info.mode_id = 2000 + seed;
  info.display_id = seed - 1;
  info.is_default_mode = seed == 1;
  // The name holds characters that XML must escape in an attribute, so it comes back equal only if
  // writing and reading treat references alike.
  std::snprintf(info.name, sizeof info.name, "mode <%d> & \"quoted\"", seed);
  std::strcpy(info.dynamic_range, seed == 0 ? "hdr" : "sdr");
  std::strcpy(info.color_gamut, seed == 0 ? "display_p3" : "srgb");
  std::strcpy(info.picture_quality, "vivid");
  info.render_intent = seed + 4;
  info.is_merge = seed == 0;
  mode->num_features = 29;
  mode->user_feature.white_point = -7 * (seed + 1);
  mode->user_feature.e_value = 10u + seed;
  // Fits an unsigned 32-bit value but not a signed one, so a signed conversion on either side
  // would show.
  mode->user_feature.b_value = 4000000000u;
  mode->user_feature.r_value = 0;
  // Covers the first and last slots and two between; the others stay null and must read back null.
  // Slot 29 has an empty payload and slot 8 alone is disabled. For seed 0 the sizes are 17, 68,
  // 153 and 0.
  for (int t : {0, 3, 8, 29}) {
    const int size = t == 29 ? 0 : 17 * (t + 1) + seed;
    orv::DispFeature* f = orv::DispFeature::Init(t, size, t == 8);
    // The cast keeps the low 8 bits: in slot 0 with seed 0, byte 9 is 279 - 256 = 23. Type and
    // seed shift the pattern, so swapped payloads differ.
    for (int i = 0; i < size; ++i) f->raw_data[i] = uint8_t(i * 31 + t + seed);
    mode->features[t] = f;
  }
  ASSERT_EQ(mode->AllocateLuts(), 0);
  // AllocateLuts has to come first, as it provides the set that this call goes through.
  ASSERT_EQ(mode->luts->AddLut(orv::kLutTypePcc, 3 + seed), 0);
  auto* bytes = reinterpret_cast<uint8_t*>(mode->luts->luts[0]->lut->packets);
  for (int i = 0; i < (3 + seed) * 16; ++i) bytes[i] = uint8_t(255 - i - seed);
}

void ExpectSameFeatures(const orv::DispMode& want, const orv::DispMode& got) {
  for (int t = 0; t < orv::kNumFeatureSlots; ++t) {
    const orv::DispFeature* w = want.features[t];
    const orv::DispFeature* g = got.features[t];
    // Stops here when just one side is null, so that past the next line both pointers can be used.
    ASSERT_EQ(w == nullptr, g == nullptr) << "slot " << t;
    if (w == nullptr) continue;
    EXPECT_EQ(g->feature_type, w->feature_type);
    EXPECT_EQ(g->disable, w->disable) << "slot " << t;
    ASSERT_EQ(g->data_size, w->data_size) << "slot " << t;
    // An empty payload may have no buffer, and memcmp must not get a null pointer even for length
    // 0.
    if (w->data_size > 0) {
      EXPECT_EQ(std::memcmp(g->raw_data, w->raw_data, w->data_size), 0);
    }
  }
}

// is_app_mode is left out because FillMode does not set it; the caller checks it on the modes that
// were read.
void ExpectSameInfo(const orv::ModeInfo& want, const orv::ModeInfo& got) {
  EXPECT_EQ(got.mode_id, want.mode_id);
  EXPECT_EQ(got.display_id, want.display_id);
  EXPECT_EQ(got.is_default_mode, want.is_default_mode);
  EXPECT_STREQ(got.name, want.name);
  EXPECT_STREQ(got.dynamic_range, want.dynamic_range);
  EXPECT_STREQ(got.color_gamut, want.color_gamut);
  EXPECT_STREQ(got.picture_quality, want.picture_quality);
  EXPECT_EQ(got.render_intent, want.render_intent);
  EXPECT_EQ(got.is_merge, want.is_merge);
}

void ExpectSameLut(const orv::PccLut& want, const orv::PccLut& got) {
  // The sizes must agree before the bytes are compared, since the length below is taken from want
  // alone.
  ASSERT_EQ(got.num_packets, want.num_packets);
  EXPECT_EQ(std::memcmp(got.packets, want.packets,
                        size_t(want.num_packets) * orv::kPccPacketSize),
            0);
}

class RoundTripTest : public XmlDbTest {};

// The database writes its files itself, in pieces; what it writes is
// TinyXML-2's indented form of the document, byte for byte: texts with and
// without references, CDATA, mixed content, whitespace, the other nodes.
TEST_F(RoundTripTest, SavedBytesAreTinyXml2sIndentedForm) {
  const std::string original =
      "<?xml version=\"1.0\" ?>\n<!-- calibration -->\n"
      "<Calib_Data v=\"a&amp;b &quot;q&quot;\">"
      "<Disp_Modes NumModes=\"1\"><Mode ModeID=\"3\" Name=\"x &lt;y&gt;\">"
      "<Feature FeatureType=\"3\">0AFF00</Feature>"
      "<Feature FeatureType=\"4\">a &lt; b &amp; c &gt; d</Feature>"
      "<Feature FeatureType=\"5\"></Feature><Feature/>"
      "<Note><![CDATA[<raw> & ]]></Note>"
      "<Mixed>head<b>in</b>tail &amp; more<c/>\n  spaced  </Mixed>"
      "</Mode></Disp_Modes>" +
      std::string(70000, 'F') +  // a text longer than a piece
      "</Calib_Data>\n<!-- after -->";
  root_.WriteFile(kPath0, original);

  // The expected text is built by the library from the same input. Parsing resolves the references
  // and printing escapes them again, so the result is not simply the original text.
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  ASSERT_EQ(doc.Parse(original.c_str()), tinyxml2::XML_SUCCESS);
  tinyxml2::XMLPrinter printer(nullptr, /*compact=*/false);
  doc.Print(&printer);

  // Nothing is changed between opening and saving, so any difference in the bytes comes from
  // loading or writing.
  auto db = Open();
  ASSERT_EQ(db->EditFile(), 0);
  ASSERT_EQ(db->SaveAndCloseFile(), 0);
  EXPECT_EQ(root_.ReadFile(kPath0), printer.CStr());
}

TEST_F(RoundTripTest, ModesFeaturesAndLutsReadBackWhole) {
  root_.MakeDir(kDataDir);
  constexpr int kModes = 3;
  // The default id 2001 is the id FillMode gives seed 1, which keeps the list and the mode's own
  // default flag in agreement.
  orv::DispModes written(orv::kModeTypeApp, 2001, kModes,
                         new orv::DispMode[kModes]);
  written.owns_modes = true;
  for (int i = 0; i < kModes; ++i) FillMode(&written.modes[i], i);
  written.color_temp_lut = orv::PccLut::Init(5);
  // 80 bytes in steps of 7 that wrap after i = 36 (252), so 37 gives 3. This table is expected
  // back from the top-level set, not from a mode.
  for (int i = 0; i < 5 * 16; ++i) {
    reinterpret_cast<uint8_t*>(written.color_temp_lut->packets)[i] =
        uint8_t(i * 7);
  }
  {
    // The writing database is gone before the second one opens, so all that is compared below has
    // come through the file.
    auto db = Open(orv::kFileTypeUser);
    ASSERT_EQ(db->EditFile(), 0);
    ASSERT_EQ(db->AddModes(&written), 0);
    ASSERT_EQ(db->SaveAndCloseFile(), 0);
  }

  auto db = Open(orv::kFileTypeUser);
  ASSERT_EQ(db->LoadFile(), 0);
  std::unique_ptr<orv::DispModes> read(db->ReadModes());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->type, orv::kModeTypeApp);
  EXPECT_EQ(read->default_mode_id, 2001);
  ASSERT_EQ(read->num_modes, kModes);
  int default_id = 0;
  ASSERT_EQ(db->GetDefaultModeId(&default_id), 0);
  EXPECT_EQ(default_id, 2001);

  for (int i = 0; i < kModes; ++i) {
    const orv::DispMode& want = written.modes[i];
    SCOPED_TRACE(i);
    const orv::DispMode& all = read->modes[i];
    ExpectSameInfo(want.mode_info, all.mode_info);
    EXPECT_TRUE(all.mode_info.is_app_mode);
    EXPECT_EQ(all.num_features, want.num_features);
    ExpectSameFeatures(want, all);

    // Each call replaces the mode the database holds, so the pointer is used only within this
    // turn.
    orv::DispMode* one = db->GetMode(want.mode_info.mode_id);
    ASSERT_NE(one, nullptr);
    ExpectSameInfo(want.mode_info, one->mode_info);
    EXPECT_EQ(one->num_features, want.num_features);
    // Compared for GetMode alone, because ReadModes leaves user_feature at its defaults.
    EXPECT_EQ(std::memcmp(&one->user_feature, &want.user_feature,
                          sizeof want.user_feature),
              0);
    ExpectSameFeatures(want, *one);
    ASSERT_NE(one->luts, nullptr);
    ASSERT_NE(one->luts->luts[0], nullptr);
    ExpectSameLut(*want.luts->luts[0]->lut, *one->luts->luts[0]->lut);
  }

  orv::DispLuts* top = db->GetLuts();
  ASSERT_NE(top, nullptr);
  ASSERT_NE(top->luts[0], nullptr);
  ExpectSameLut(*written.color_temp_lut, *top->luts[0]->lut);
  EXPECT_TRUE(log_.Texts('E').empty());

  std::unique_ptr<orv::ModeInfoList> infos(db->EnumerateModes());
  ASSERT_NE(infos, nullptr);
  for (int i = 0; i < kModes; ++i) {
    ExpectSameInfo(written.modes[i].mode_info, infos->modes[i]);
  }
}

TEST_F(RoundTripTest, RenamedModeReadsBackItsFirst255Characters) {
  root_.MakeDir(kDataDir);
  std::string name(300, 'q');
  {
    auto db = Open();
    ASSERT_EQ(db->EditFile(), 0);
    orv::DispMode mode;
    // The constructor's 30 would be refused when the mode is read back.
    mode.num_features = 0;
    mode.mode_info.mode_id = 3;
    ASSERT_EQ(db->AddMode(&mode), 0);
    ASSERT_EQ(db->RenameMode(3, name.data()), 0);
    ASSERT_EQ(db->SaveAndCloseFile(), 0);
  }
  auto db = Open();
  ASSERT_EQ(db->LoadFile(), 0);
  orv::DispMode* mode = db->GetMode(3);
  ASSERT_NE(mode, nullptr);
  // The test fixes the length that comes back, not whether renaming or reading cuts the name.
  EXPECT_EQ(std::string(mode->mode_info.name), name.substr(0, 255));
}

}  // namespace
}  // namespace velk::test
