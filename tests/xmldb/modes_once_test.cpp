// Init's read of a file, ReadModesOnce, through the streaming reader and
// through the document reader (LoadFile, then ReadModes): for every case of
// the table the two give the same result, the same records byte for byte
// and the same messages. Each case also says which reader the streaming
// one is expected to leave the file to, so that the table shows which
// constructs it follows itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "records/disp_mode.h"
#include "tests/support/capture.h"
#include "tests/support/temp_root.h"
#include "xmldb/load_bounds.h"
#include "xmldb/streaming_mode_reader.h"
#include "xmldb/xml_database.h"

namespace velk::test {
namespace {

// The first and the last of the four paths that Init gives the generic type without a panel name,
// which is how ReadThrough opens the database. If they drifted from it, no file would be found,
// both readers would fail alike, and the comparison of a streamed case would still pass.
constexpr char kPath0[] = "/data/vendor/display/velk_calib_data.xml";
constexpr char kPath3[] = "/vendor/etc/velk_calib_data.xml";

// Which reader reads the file in the end.
enum class Expect { kStreamed, kHandedOver };

struct Case {
  const char* name;
  std::string file;  // at path 0
  Expect path;
  // Empty means that no file is written there, whereas an empty `file` is still written, as a file
  // of no bytes. Both are std::string because some rows hold a zero byte, at which a C string
  // would end.
  std::string path3 = "";  // at path 3 when not empty
};

// Two upper-case digits per byte without separators: the bytes 0A and FF give "0AFF". With a size
// of 0 the loop never touches `data`, so it may be null then.
std::string Hex(const uint8_t* data, size_t size) {
  std::string out;
  char buf[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(buf, sizeof(buf), "%02X", data[i]);
    out += buf;
  }
  return out;
}

// Every field of the list, as text.
std::string Dump(const orv::DispModes* modes) {
  // A null list gets a text of its own, so that it differs from a list without modes, which prints
  // "modes 0".
  if (modes == nullptr) return "no list\n";
  std::string out = "type " + std::to_string(modes->type) + " default " +
                    std::to_string(modes->default_mode_id) + " modes " +
                    std::to_string(modes->num_modes) + "\n";
  for (int i = 0; i < modes->num_modes; ++i) {
    const orv::DispMode& m = modes->modes[i];
    const orv::ModeInfo& info = m.mode_info;
    // The two flags stand side by side without a blank. The user feature is dumped as raw bytes,
    // so all of them have to agree between the readers, any padding included, while of `luts` only
    // the presence is compared.
    out += "mode " + std::to_string(info.mode_id) + " [" + info.name + "] " +
           std::to_string(info.is_default_mode) +
           std::to_string(info.is_app_mode) + " display " +
           std::to_string(info.display_id) + " [" + info.dynamic_range + "] [" +
           info.color_gamut + "] [" + info.picture_quality + "] intent " +
           std::to_string(info.render_intent) + " merge " +
           std::to_string(info.is_merge) + " features " +
           std::to_string(m.num_features) + " user " +
           Hex(reinterpret_cast<const uint8_t*>(&m.user_feature),
               sizeof(m.user_feature)) +
           " luts " + std::to_string(m.luts != nullptr) + "\n";
    for (const orv::DispFeature* f : m.features) {
      if (f == nullptr) continue;
      // The size is printed even when there is no payload. Passing 0 to Hex for a null `raw_data`
      // keeps it from reading through the pointer, and the missing digits tell a null payload from
      // a zero-filled one.
      out += "  feature " + std::to_string(f->feature_type) + " disable " +
             std::to_string(f->disable) + " size " +
             std::to_string(f->data_size) + " " +
             Hex(f->raw_data, f->raw_data != nullptr ? f->data_size : 0) + "\n";
    }
  }
  return out;
}

class ModesOnceTest : public ::testing::TestWithParam<Case> {
 protected:
  // The reader and the piece size are set outside the fixture and outlive it, so they are put back
  // here, which happens even after a failed check. Otherwise the 4093-byte pieces of one test
  // would carry over into the next.
  ~ModesOnceTest() override {
    orv::SetModesOnceReader(orv::ModesOnceReader::kStreaming);
    orv::SetModesOncePieceBytes(0);
  }

  // The result, records and messages of ReadModesOnce through `reader`.
  std::string ReadThrough(orv::ModesOnceReader reader) {
    // Only the reader is set here, so a piece size that the caller set before stays in force for
    // this read.
    orv::SetModesOnceReader(reader);
    // Set up before Init, so that the messages of Init are compared too.
    CaptureDebugHandler log(128);
    // Each read gets a new database, so that nothing one reader loaded can serve the other.
    std::unique_ptr<orv::XmlDatabase> db(
        orv::XmlDatabase::Init(orv::kFileTypeGeneric, nullptr));
    // Starts as null, so a read that fails without setting it prints as no list.
    orv::DispModes* modes = nullptr;
    const int rc = orv::ReadModesOnce(db.get(), &modes);
    std::unique_ptr<orv::DispModes> owned(modes);
    std::string out = "rc " + std::to_string(rc) + "\n" + Dump(modes);
    // Messages are added in the order they came, each with its level, so a changed order fails the
    // comparison as well as changed words.
    for (const CaptureDebugHandler::Line& line : log.lines())
      out += std::string(1, line.level) + " " + line.text + "\n";
    return out;
  }

  TempRoot root_;
};

TEST_P(ModesOnceTest, BothReadersGiveTheSameModesAndMessages) {
  const Case& c = GetParam();
  root_.WriteFile(kPath0, c.file);
  if (!c.path3.empty()) root_.WriteFile(kPath3, c.path3);
  // The document reader's text is the reference. It is taken before the first count, so that only
  // the streaming read lies between `before` and `after`.
  const std::string document = ReadThrough(orv::ModesOnceReader::kDocument);
  const orv::ModesOnceCounts before = orv::GetModesOnceCounts();
  const std::string streaming = ReadThrough(orv::ModesOnceReader::kStreaming);
  const orv::ModesOnceCounts after = orv::GetModesOnceCounts();
  EXPECT_EQ(document, streaming);
  // A read that tries two files still counts one hand-over: in handed_over_at_path3 the "<" at
  // path 0 is refused, and only the file at path 3 is handed over. The difference is checked
  // because the count runs on from case to case.
  EXPECT_EQ(after.handed_over - before.handed_over,
            c.path == Expect::kHandedOver ? 1 : 0);
}

// Wherever the pieces are cut, the streaming reader reads what the document
// reader reads (which reader takes a file may then change: a walk that
// gives up within a part now sees it before the tokenizer).
TEST_P(ModesOnceTest, PiecesCutAnywhereReadTheSame) {
  const Case& c = GetParam();
  root_.WriteFile(kPath0, c.file);
  if (!c.path3.empty()) root_.WriteFile(kPath3, c.path3);
  const std::string document = ReadThrough(orv::ModesOnceReader::kDocument);
  // Pieces of 1 byte part every "\r" from its "\n" and cut inside every tag. Pieces of 4093 bytes
  // leave the short files whole and cut only the longer ones.
  for (const size_t bytes : {1, 2, 7, 64, 4093}) {
    orv::SetModesOncePieceBytes(bytes);
    EXPECT_EQ(document, ReadThrough(orv::ModesOnceReader::kStreaming))
        << "pieces of " << bytes << " bytes";
  }
}

// A file of one mode list holding `modes`, with a declaration and a
// comment before the root.
std::string File(const std::string& modes, int num_modes = 1) {
  // Many rows patch this text through Replace, which does nothing when it finds no match, so a
  // change here, even of a blank or a quote, can quietly turn such a row into the unpatched file.
  // `num_modes` is independent of `modes`, so that a row can declare more or fewer than it holds.
  return "<?xml version=\"1.0\" ?>\n<!-- calibration -->\n<Calib_Data>\n"
         "  <Disp_Modes NumModes=\"" +
         std::to_string(num_modes) + "\" DefaultMode=\"0\">\n" + modes +
         "  </Disp_Modes>\n</Calib_Data>\n";
}

// A mode with the given features.
std::string Mode(const std::string& features, const std::string& attrs = "") {
  // Declares three features however many are given. Some rows search for that attribute text or
  // for "sRGB", so the spelling matters.
  return "    <Mode ModeID=\"7\" Name=\"sRGB\" NumOfFeatures=\"3\" "
         "DynamicRange=\"sdr\" ColorGamut=\"srgb\" PictureQuality=\"q\" "
         "RenderIntent=\"2\" IsMerge=\"0\"" +
         attrs + ">\n" + features + "    </Mode>\n";
}

// A feature of type 2 and `size` bytes with the text (or content) `text`.
std::string Feature(const std::string& text, int size = 4,
                    const std::string& attrs = "") {
  // The size is not derived from the text: Feature("ABC", 8) declares 8 bytes over three digits.
  // The default of 4 fits the eight digits of "0A1B2C3D" in the plain file.
  return "      <Feature FeatureType=\"2\" Disable=\"false\" DataSize=\"" +
         std::to_string(size) + "\"" + attrs + ">" + text + "</Feature>\n";
}

// Here the size follows the text at two digits a byte, so "0405" declares 2. The type differs from
// that of Feature, so that the two can stand in one mode without replacing each other.
std::string Type3(const std::string& text) {
  return "<Feature FeatureType=\"3\" DataSize=\"" +
         std::to_string(text.size() / 2) + "\">" + text + "</Feature>";
}

// The caller chooses the type, so that several values of "Disable" can stand in one mode without
// replacing one another.
std::string Disabled(const std::string& value, int type) {
  return "      <Feature FeatureType=\"" + std::to_string(type) +
         "\" Disable=\"" + value + "\" DataSize=\"1\">FF</Feature>\n";
}

// The levels come on top of the root, the list and the mode around them: 84 levels inside a mode
// reach a depth of 87, and 99 a depth of 102.
std::string Nested(int levels, const std::string& inner) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += "<n>";
    close += "</n>";
  }
  return open + inner + close;
}

std::string Replace(std::string text, const std::string& from,
                    const std::string& to) {
  // The search goes on behind the inserted text. Some rows insert text that holds the match
  // itself, such as "\r\n" for "\n", and searching from `at` again would never end. For the same
  // reason `from` must not be empty.
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::vector<Case> Cases() {
  const std::string plain = File(Mode(Feature("0A1B2C3D")));
  // 450 features of 122023 bytes declare 54,910,350 bytes in 19,800 characters. They need no text,
  // because the declared size is what counts toward the bound.
  std::string many_large;
  for (int i = 0; i < 450; ++i)
    many_large += "<Feature FeatureType=\"3\" DataSize=\"122023\"/>";
  // Each of a type replaces the one before: one payload of it is held.
  std::string repeated_large;
  // 12,202,300 bytes declared in 4,400 characters. The rows that use this expect a hand-over,
  // except where the file is refused within its first piece.
  for (int i = 0; i < 100; ++i)
    repeated_large += "<Feature FeatureType=\"3\" DataSize=\"122023\"/>";
  std::string bare_features;
  for (int i = 0; i < 2000; ++i) bare_features += "<Feature/>";
  std::string all_disable_words;
  // Numbers with blanks, signs, letters and hex digits, words in several spellings, and the empty
  // string. The table states no expected value for them: the two readers only have to agree.
  const char* words[] = {"2",    " 1",    "1abc",  "0x1",   "true", "True",
                         "TRUE", "false", "False", "FALSE", "yes",  "",
                         "0",    "-0",    "0x0",   "tRUE"};
  // Each word goes to a type of its own, 0 to 15, so that no feature replaces another. The 16 has
  // to match the length of `words`.
  for (int i = 0; i < 16; ++i) all_disable_words += Disabled(words[i], i);
  // The records of the declared modes count with the payloads: at the
  // bound, one record past it, and payloads that only their mode's record
  // takes past it.
  const int fit =
      static_cast<int>(orv::kMaxReadPayloadBytes / sizeof(orv::DispMode));
  // Modes without features, so that the records alone fill the bound. The rows use this text as it
  // is and with one mode more, each with a matching NumModes.
  std::string empty_modes;
  for (int i = 0; i < fit; ++i) empty_modes += "<Mode NumOfFeatures=\"0\"/>";
  std::string large_but_record;
  // With the mode's record added, these payloads come to the bound plus 1, while on their own they
  // stay below it.
  unsigned long long left =
      orv::kMaxReadPayloadBytes - sizeof(orv::DispMode) + 1;
  // Splits the total into features of at most 122023 bytes, the last with the remainder: 300000
  // would give 122023, 122023 and 55954. `left` is unsigned, and the minimum in the step keeps it
  // from wrapping below 0.
  for (; left > 0; left -= std::min<unsigned long long>(left, 122023)) {
    large_but_record +=
        "<Feature FeatureType=\"3\" DataSize=\"" +
        std::to_string(std::min<unsigned long long>(left, 122023)) + "\"/>";
  }
  // Where the file at path 0 does not load, the one at path 3 holds another payload, such as 03,
  // so that the dump shows which file was read. Strings with a zero byte are built with their
  // length, and the literal in nul_in_text is split there because "\00" would be read as a single
  // octal escape.
  return {
      // What the writer and the generator produce, and usual variations.
      {"plain", plain, Expect::kStreamed},
      {"crlf_file", Replace(plain, "\n", "\r\n"), Expect::kStreamed},
      {"single_quotes", Replace(plain, "\"", "'"), Expect::kStreamed},
      {"tabs_between_attributes", Replace(plain, " ", "\t"), Expect::kStreamed},
      {"spaces_around_equals", Replace(plain, "=", " = "), Expect::kStreamed},
      {"attribute_order",
       File("<Mode Name=\"x\" IsMerge=\"1\" ModeID=\"3\" NumOfFeatures=\"1\">"
            "<Feature DataSize=\"2\" FeatureType=\"5\">ABCD</Feature>"
            "</Mode>"),
       Expect::kStreamed},
      {"comments_in_mode",
       File(Mode("<!-- a -->" + Feature("0A0B") + "<!-- b -->")),
       Expect::kStreamed},
      {"bom", "\xEF\xBB\xBF" + plain, Expect::kStreamed},
      {"no_declaration",
       "<Calib_Data><Disp_Modes NumModes=\"1\">" + Mode(Feature("12")) +
           "</Disp_Modes></Calib_Data>",
       Expect::kStreamed},
      // The payload text as GetText gives it.
      {"element_before_text", File(Mode(Feature("<x/>0A0B"))),
       Expect::kHandedOver},
      {"white_space_only", File(Mode(Feature(" \t\n  "))), Expect::kStreamed},
      {"empty_text", File(Mode(Feature(""))), Expect::kStreamed},
      {"empty_element",
       File(Mode("<Feature FeatureType=\"2\" DataSize=\"3\"/>")),
       Expect::kStreamed},
      {"comment_before_text", File(Mode(Feature("<!--c-->0A0B"))),
       Expect::kHandedOver},
      {"comment_after_text", File(Mode(Feature("0A<!--c-->0B"))),
       Expect::kHandedOver},
      {"element_after_text", File(Mode(Feature("0A<x/>0B"))),
       Expect::kHandedOver},
      {"cdata", File(Mode(Feature("<![CDATA[0A0B]]>"))), Expect::kHandedOver},
      {"blanks_kept", File(Mode(Feature(" 0A 0B "))), Expect::kStreamed},
      {"text_shorter_odd", File(Mode(Feature("ABC", 8))), Expect::kStreamed},
      {"text_longer", File(Mode(Feature(std::string(300, '7'), 4))),
       Expect::kStreamed},
      {"long_text_in_blocks",
       File(Mode(Feature(std::string(1001, 'e') + "\n", 700))),
       Expect::kStreamed},
      {"not_hex", File(Mode(Feature("zZ!~-.:;@[`{gG"))), Expect::kStreamed},
      {"high_bytes", File(Mode(Feature("\xC3\xA9\xFF\x80"))),
       Expect::kStreamed},
      // References.
      {"named_entities", File(Mode(Feature("&lt;&gt;&amp;&quot;&apos;"))),
       Expect::kHandedOver},
      {"numeric_references", File(Mode(Feature("&#65;&#x42;"))),
       Expect::kHandedOver},
      // Refused by the tokenizer, which both readers run.
      {"upper_case_x_reference", File(Mode(Feature("&#X43;"))),
       Expect::kStreamed, File(Mode(Feature("03")))},
      {"unknown_entity_and_bare_amp", File(Mode(Feature("&foo; & 1"))),
       Expect::kHandedOver},
      {"reference_in_name",
       File(Replace(Mode(Feature("00")), "sRGB", "s&amp;RGB")),
       Expect::kHandedOver},
      {"reference_in_unread_attribute",
       File(Mode(Feature("00"), " Note=\"a&amp;b\"")), Expect::kStreamed},
      {"reference_in_unread_text",
       Replace(File(Mode(Feature("01"))), "<Calib_Data>",
               "<Calib_Data><Other>&lt;&#65;</Other>"),
       Expect::kStreamed},
      // Line ends.
      {"line_ends_in_text", File(Mode(Feature("1\r\n2\r3\n\r4\r\r5\n\n6", 8))),
       Expect::kStreamed},
      // Searched again after each line end, across parts and pieces.
      {"line_ends_throughout_a_long_payload",
       File(Mode(
           Feature(Replace(std::string(20000, '.'), ".", "\r\n0A"), 30000))),
       Expect::kStreamed},
      {"line_ends_in_name",
       File(Replace(Mode(Feature("00")), "sRGB", "a\r\nb\rc\n\rd\te")),
       Expect::kStreamed},
      // Numbers and words.
      {"hex_data_size",
       File(Mode(
           Replace(Feature("0A0B", 9), "DataSize=\"9\"", "DataSize=\"0x2\""))),
       Expect::kStreamed},
      {"number_forms",
       File("<Mode ModeID=\" +12abc\" DisplayID=\"4294967298\" "
            "RenderIntent=\"99999999999999999999\" IsDefaultMode=\"-3\" "
            "NumOfFeatures=\"\t2\"/>"),
       Expect::kStreamed},
      {"disable_words", File(Mode(all_disable_words)), Expect::kStreamed},
      {"long_name",
       File(Replace(Mode(Feature("00")), "sRGB", std::string(300, 'n'))),
       Expect::kStreamed},
      {"overlong_read_value",
       File(Replace(Mode(Feature("00")), "sRGB", std::string(600, 'n'))),
       Expect::kHandedOver},
      // Structure.
      {"any_root_name", Replace(plain, "Calib_Data", "Whatever"),
       Expect::kStreamed},
      {"root_named_like_the_list",
       Replace(Replace(plain, "<Calib_Data>", "<Disp_Modes NumModes=\"5\">"),
               "</Calib_Data>", "</Disp_Modes>"),
       Expect::kStreamed},
      {"second_mode_list",
       Replace(File(Mode(Feature("01"))), "</Calib_Data>",
               "<Disp_Modes NumModes=\"1\">" + Mode(Feature("02")) +
                   "</Disp_Modes></Calib_Data>"),
       Expect::kStreamed},
      {"list_deeper",
       Replace(
           Replace(File(Mode(Feature("01"))), "<Disp_Modes", "<g><Disp_Modes"),
           "</Disp_Modes>", "</Disp_Modes></g>"),
       Expect::kStreamed},
      {"modes_beyond_count", File(Mode(Feature("01")) + Mode(Feature("02")), 1),
       Expect::kStreamed},
      {"count_beyond_modes", File(Mode(Feature("01")), 4), Expect::kStreamed},
      {"count_far_beyond_modes", File(Mode(Feature("01")), 1001),
       Expect::kStreamed},
      {"count_negative", File(Mode(Feature("01")), -1), Expect::kStreamed},
      {"no_mode_list", "<Calib_Data><Luts NumLuts=\"1\"/></Calib_Data>",
       Expect::kStreamed},
      {"feature_not_a_child",
       File(Mode("<g>" + Feature("01") + "</g>" + Feature("02"))),
       Expect::kStreamed},
      {"mode_not_a_child", File("<g>" + Mode(Feature("01")) + "</g>"),
       Expect::kStreamed},
      {"second_feature_replaces", File(Mode(Feature("01") + Feature("0203"))),
       Expect::kStreamed},
      {"repeats_of_a_type_interleaved",
       File(Mode(Type3("01") + Feature("0203") + repeated_large +
                 Type3("0405") + Feature("06"))),
       Expect::kHandedOver},
      // Payloads declared beyond what the text holds are left to the
      // document reader, which holds none of them for a file it refuses.
      {"declared_beyond_text_then_cut_short",
       Replace(File(Mode(repeated_large)), "</Calib_Data>\n",
               "<!--" + std::string(70000, 'c') + "-->"),
       Expect::kHandedOver, File(Mode(Feature("03")))},
      // A file refused within its first piece is refused before the walk
      // holds anything, as the document reader refuses it before parsing.
      {"declared_beyond_text_refused_in_first_piece",
       Replace(File(Mode(repeated_large)), "</Calib_Data>\n",
               "<!--" + std::string(20000, 'c') + "-->"),
       Expect::kStreamed, File(Mode(Feature("03")))},
      {"many_features_then_a_failing_one",
       File(Mode(Type3("01") + bare_features + Type3("02") + Feature("0304") +
                 Feature("05", 122024) + Feature("06"))),
       Expect::kStreamed},
      {"size_out_of_bound", File(Mode(Feature("01") + Feature("02", 122024))),
       Expect::kStreamed},
      {"type_out_of_bound",
       File(Mode(Feature("01")) + Replace(Mode(Feature("02")),
                                          "FeatureType=\"2\"",
                                          "FeatureType=\"30\""),
            2),
       Expect::kStreamed},
      {"too_many_features",
       File(Mode(Feature("01")) + Replace(Mode(Feature("02")),
                                          "NumOfFeatures=\"3\"",
                                          "NumOfFeatures=\"30\""),
            2),
       Expect::kStreamed},
      {"default_feature_count",
       File(Replace(Mode(Feature("02")), "NumOfFeatures=\"3\"", "")),
       Expect::kStreamed},
      {"payload_bound", File(Mode(many_large)), Expect::kHandedOver},
      {"mode_records_at_bound", File(empty_modes, fit), Expect::kHandedOver},
      {"mode_records_past_bound",
       File(empty_modes + "<Mode NumOfFeatures=\"0\"/>", fit + 1),
       Expect::kHandedOver},
      {"payload_past_bound_with_its_record", File(Mode(large_but_record)),
       Expect::kHandedOver},
      {"nesting_90", File(Mode(Feature("01") + Nested(84, ""))),
       Expect::kStreamed},
      {"nesting_near_parser_bound", File(Mode(Feature("01") + Nested(90, ""))),
       Expect::kHandedOver},
      {"nesting_beyond_parser_bound",
       File(Mode(Feature("01") + Nested(99, ""))), Expect::kHandedOver,
       File(Mode(Feature("02")))},
      {"nul_after_root", plain + std::string("\0<x>", 4), Expect::kHandedOver},
      {"nul_in_text",
       File(Mode(Feature(std::string("0A\0"
                                     "0B",
                                     5)))),
       Expect::kStreamed, File(Mode(Feature("03")))},
      // Files that do not load, and the next candidate path.
      {"malformed_then_path3", File(Mode(Feature("01"))) + "<",
       Expect::kStreamed, File(Mode(Feature("03")))},
      {"refused_then_path3", Replace(plain, "<Mode", "<Mode x='<'"),
       Expect::kStreamed, File(Mode(Feature("03")))},
      {"handed_over_at_path3", "<", Expect::kHandedOver,
       File(Mode(Feature("<![CDATA[04]]>")))},
      {"empty_file", "", Expect::kStreamed},
      {"no_element", "<?xml version=\"1.0\"?><!-- nothing -->",
       Expect::kStreamed, File(Mode(Feature("03")))},
      {"declaration_after_root", plain + "<?xml?>", Expect::kStreamed},
      {"text_at_top", "text " + plain, Expect::kStreamed},
      {"two_top_elements", plain + "<Calib_Data/>", Expect::kStreamed},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, ModesOnceTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // gtest makes this part of the test's name, so the names in the table
                           // must be unique and hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velk::test
