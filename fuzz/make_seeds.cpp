// Writes the seed corpora of the fuzz targets.
//
//   velk-fuzz-seeds DIR
//
// DIR/xml: calibration files for the readers and the writer round trip:
//   files of the example panel's kind, built by the generator and written by
//   the library's own writer (payloads cut short, so that the fuzzer works on
//   small inputs), and small hand-made files at the edges of the format:
//   limits, odd numbers, odd hex, long numeric character references, deep
//   nesting, and markup the parser reads but XML does not allow (an end tag
//   with attributes, "<!DOCTYPE", white space after '<', '<' in a value).
// DIR/service: a generic and a factory file in one input, split at the
//   service target's marker.
// DIR/init: like DIR/service, for the target comparing Init's two
//   readers: the panel as written, and the panel with each of the
//   constructs that only the parser reads, or that a reader of the text
//   must follow as the parser does (CR LF, quotes, comments, references,
//   CDATA, white space, markup inside a feature).
// DIR/hex: byte strings and hex texts for the codec.
// DIR/long: files of about a MiB, each a mode whose text, attribute value or
//   content is one markup fragment repeated ("&#", "<a", "=\"", "<!--",
//   "]]>", nodes of a few bytes, empty features of the largest size, a
//   name), for the run that looks for inputs that cost time or memory out
//   of proportion to their size.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "examples/generator/calibration_generator.h"
#include "fuzz/fuzz_support.h"
#include "platform/fs.h"
#include "xmldb/xml_database.h"

namespace {

namespace fs = std::filesystem;
using velk::examples::ModeSpec;

// Binary mode keeps line ends as given, and the string is written by its length, so seeds may hold
// '\0' bytes. A file of the same name is replaced.
void Put(const fs::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary);
  out << content;
}

// Stream buffer iterators copy each byte, white space included. A file that cannot be opened gives
// an empty string.
std::string Get(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Leaves the payload sizes at the defaults of ModeSpec; Generated shortens the payloads later
// through CutPayloads.
ModeSpec Describe(int id, const char* name, const char* range,
                  const char* gamut, const char* quality, int intent) {
  ModeSpec s;
  s.mode_id = id;
  s.name = name;
  s.dynamic_range = range;
  s.color_gamut = gamut;
  s.picture_quality = quality;
  s.render_intent = intent;
  return s;
}

// Cuts every payload to at most `keep` bytes (the buffers stay as they are).
void CutPayloads(orv::DispModes* modes, uint32_t keep) {
  // A feature slot may be null. Only data_size is lowered: with keep at 24, a payload of 100 bytes
  // becomes 24 and one of 8 stays at 8.
  for (int i = 0; i < modes->num_modes; ++i) {
    for (orv::DispFeature* f : modes->modes[i].features) {
      if (f != nullptr && f->data_size > keep) f->data_size = keep;
    }
  }
}

// A generated file: written by the library under a scratch root, then read.
std::string Generated(orv::FileType type, orv::ModeType mode_type,
                      const std::vector<ModeSpec>& wanted, uint32_t seed,
                      bool with_luts) {
  // The modes are built in memory, cut, given LUTs if asked, written through WriteCalibration and
  // read back as text. The seed therefore has the exact form the library writes.
  auto modes = velk::examples::BuildModes(wanted, mode_type, seed);
  CutPayloads(modes.get(), 24);
  if (with_luts) {
    modes->color_temp_lut = orv::PccLut::Init(3);
    for (int p = 0; p < 3; ++p) {
      for (int w = 0; w < 4; ++w) {
        // Gives each word its own value, packet number in the top byte and word index at the
        // bottom: p = 1, w = 2 gives 0x02000002. A swapped or lost word would show.
        modes->color_temp_lut->packets[p].words[w] = 0x01000000u * (p + 1) + w;
      }
    }
    // AllocateLuts has to come before luts is used. This also needs at least one mode in `wanted`.
    modes->modes[0].AllocateLuts();
    modes->modes[0].luts->AddLut(orv::kLutTypePcc, 2);
  }
  // Opened here to learn the device path for this file type; the writing itself goes through
  // WriteCalibration. The unique_ptr owns the object that Init returns.
  std::unique_ptr<orv::XmlDatabase> db(orv::XmlDatabase::Init(type, nullptr));
  std::string device_path = db->file_paths_[0];
  fs::path host = velk::platform::HostPath(device_path.c_str());
  fs::create_directories(host.parent_path());
  // The generic type is generated twice in one run, at the same path, so the earlier file goes
  // first. Removing a file that does not exist is not an error.
  fs::remove(host);
  if (velk::examples::WriteCalibration(type, nullptr, modes.get()) != 0) {
    std::fprintf(stderr, "velk-fuzz-seeds: cannot write %s\n", host.c_str());
    std::exit(1);
  }
  return Get(host);
}

// Needs n of zero or more, because the product is passed to reserve as an unsigned size.
// Repeat("00", 64) gives 128 characters, the hex of 64 bytes.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A file holding one mode list with `modes` inside; `lists` goes after it.
std::string File(const std::string& modes_attrs, const std::string& modes,
                 const std::string& rest = "") {
  // Attributes and bodies are pasted in without escaping, here and in the helpers below, so that a
  // seed can carry broken markup. `rest` lands beside Disp_Modes, still inside Calib_Data.
  return "<?xml version=\"1.0\" ?>\n<Calib_Data>\n<Disp_Modes " + modes_attrs +
         ">\n" + modes + "</Disp_Modes>\n" + rest + "</Calib_Data>\n";
}

std::string Mode(const std::string& attrs, const std::string& body = "") {
  return "<Mode " + attrs + ">" + body + "</Mode>\n";
}

// The size is text, not a number, and is not checked against the payload. Seeds use this to state
// sizes that are out of range or disagree with the text: "short_hex" claims 64 bytes and supplies
// three characters.
std::string Feature(const std::string& type, const std::string& size,
                    const std::string& text, const char* disable = "false") {
  return "<Feature FeatureType=\"" + type + "\" Disable=\"" + disable +
         "\" DataSize=\"" + size + "\">" + text + "</Feature>";
}

// NumLuts is likewise free of the body: "luts_1000" announces 1000 and holds one Lut.
std::string Luts(const std::string& num, const std::string& body) {
  return "<Luts NumLuts=\"" + num + "\">" + body + "</Luts>\n";
}

// A packet is 16 bytes, or 32 hex digits, when the text matches its count: "one_mode" has 2
// packets and 4 times 16 digits, which is 64.
std::string Lut(const std::string& type, const std::string& packets,
                const std::string& text) {
  return "<Lut Type=\"" + type + "\" NumPackets=\"" + packets + "\">" + text +
         "</Lut>";
}

// States two features. The body is supplied by the caller, so the count holds only where two are
// passed, as in `ok` below; the markup seeds pass one.
const char kOneMode[] =
    "ModeID=\"1\" DisplayID=\"0\" IsDefaultMode=\"1\" IsAppMode=\"0\" "
    "Name=\"sRGB\" NumOfFeatures=\"2\" WhitePoint=\"-3\" EValue=\"255\" "
    "BValue=\"100\" RValue=\"100\" DynamicRange=\"sdr\" ColorGamut=\"srgb\" "
    "PictureQuality=\"standard\" RenderIntent=\"0\" IsMerge=\"1\"";

std::vector<std::pair<std::string, std::string>> HandMade() {
  const std::string pcc = Feature("2", "4", "0A0B0C0D");
  const std::string ok =
      Mode(kOneMode, pcc + Feature("8", "2", "ff00", "true"));
  std::vector<std::pair<std::string, std::string>> v = {
      {"empty_root", "<Calib_Data/>"},
      {"only_declaration", "<?xml version=\"1.0\" ?>\n<!-- no root -->\n"},
      {"one_mode",
       File("NumModes=\"1\" DefaultMode=\"1\"", ok,
            Luts("1", Lut("0", "2", Repeat("0123456789ABCDEF", 4))))},
      {"num_modes_negative", File("NumModes=\"-1\" DefaultMode=\"-1\"", ok)},
      {"num_modes_huge", File("NumModes=\"2147483647\"", ok)},
      {"num_modes_unsigned", File("NumModes=\"4294967295\"", ok)},
      {"num_modes_text", File("NumModes=\"abc\"", ok)},
      {"num_modes_more", File("NumModes=\"3\" DefaultMode=\"2\"", ok + ok)},
      {"num_modes_fewer", File("NumModes=\"1\"", ok + ok + ok)},
      {"num_features_30", File("NumModes=\"1\"", Mode("ModeID=\"4\"", pcc))},
      {"num_features_minus",
       File("NumModes=\"1\"", Mode("ModeID=\"4\" NumOfFeatures=\"-1\"", pcc))},
      {"data_size_max",
       File("NumModes=\"1\"", Mode("ModeID=\"5\" NumOfFeatures=\"1\"",
                                   Feature("3", "122023", "00112233")))},
      {"data_size_over",
       File("NumModes=\"1\"", Mode("ModeID=\"5\" NumOfFeatures=\"1\"",
                                   Feature("3", "122024", "00")))},
      {"data_size_all_ones",
       File("NumModes=\"1\"", Mode("ModeID=\"5\" NumOfFeatures=\"1\"",
                                   Feature("3", "4294967295", "00")))},
      {"feature_type_30",
       File("NumModes=\"1\"", Mode("ModeID=\"5\" NumOfFeatures=\"1\"",
                                   Feature("30", "1", "00")))},
      {"feature_twice",
       File("NumModes=\"1\"",
            Mode("ModeID=\"6\" NumOfFeatures=\"2\"",
                 Feature("7", "2", "0102") + Feature("7", "3", "030405")))},
      {"odd_hex",
       File("NumModes=\"1\"", Mode("ModeID=\"7\" NumOfFeatures=\"1\"",
                                   Feature("14", "8", "zZ!~ \n\tgG-.")))},
      {"short_hex",
       File("NumModes=\"1\"", Mode("ModeID=\"7\" NumOfFeatures=\"1\"",
                                   Feature("14", "64", "abc")))},
      {"cdata_hex",
       File("NumModes=\"1\"", Mode("ModeID=\"7\" NumOfFeatures=\"1\"",
                                   Feature("14", "2", "<![CDATA[A0B1]]>")))},
      {"disable_words",
       File("NumModes=\"1\"",
            Mode("ModeID=\"8\" NumOfFeatures=\"3\" IsMerge=\"true\"",
                 Feature("2", "0", "", "1") + Feature("3", "0", "", "yes") +
                     Feature("4", "0", "", "TRUE")))},
      {"luts_limits",
       File("NumModes=\"0\"", "",
            Luts("2", Lut("0", "4", Repeat("00", 64)) + Lut("1", "1", "") +
                          Lut("0", "1", "")))},
      {"luts_zero", File("NumModes=\"0\"", "", Luts("0", Lut("0", "1", "")))},
      {"luts_1000",
       File("NumModes=\"0\"", "", Luts("1000", Lut("0", "1", "")))},
      {"lut_packets_huge",
       File("NumModes=\"0\"", "", Luts("1", Lut("0", "4294967295", "00")))},
      {"lut_packets_max",
       File("NumModes=\"0\"", "", Luts("1", Lut("0", "122023", "FF")))},
      {"mode_luts",
       File("NumModes=\"1\"",
            Mode("ModeID=\"3\" NumOfFeatures=\"0\"",
                 Luts("1", Lut("0", "1", "00112233445566778899AABBCCDDEEFF"))),
            "")},
      {"name_long",
       File("NumModes=\"1\"", Mode("ModeID=\"9\" NumOfFeatures=\"0\" Name=\"" +
                                   Repeat("n", 300) + "\""))},
      {"name_entities",
       File("NumModes=\"1\"", Mode("ModeID=\"9\" NumOfFeatures=\"0\" "
                                   "Name=\"&lt;&amp;&gt;&quot;&apos;"
                                   "&#65;&#x42;&#13;&#10;\""))},
      {"no_mode_id",
       File("NumModes=\"2\"",
            Mode("NumOfFeatures=\"0\" Name=\"first\"") +
                Mode("ModeID=\"5\" NumOfFeatures=\"0\"  Name=\"five\""))},
      {"other_root", "<Other><Disp_Modes NumModes=\"1\">" +
                         Mode("ModeID=\"1\" NumOfFeatures=\"0\"") +
                         "</Disp_Modes><Disp_Modes NumModes=\"9\"/></Other>"},
  };
  // Numeric character references far longer than any code point needs, in
  // an attribute and in a payload text, decimal and hexadecimal, with and
  // without their closing semicolon.
  const std::string dec = Repeat("9", 5000);
  const std::string hex = Repeat("F", 5000);
  v.push_back(
      {"charref_dec_attr",
       File("NumModes=\"1\"",
            Mode("ModeID=\"1\" NumOfFeatures=\"0\" Name=\"&#" + dec + ";\""))});
  v.push_back({"charref_hex_attr",
               File("NumModes=\"1\"",
                    Mode("ModeID=\"1\" NumOfFeatures=\"0\" Name=\"&#x" + hex +
                         ";\""))});
  v.push_back(
      {"charref_zeros",
       File("NumModes=\"1\"",
            Mode("ModeID=\"1\" NumOfFeatures=\"0\" Name=\"&#" +
                 Repeat("0", 4000) + "65;&#x100000041;&#4294967361;\""))});
  v.push_back({"charref_text",
               File("NumModes=\"1\"",
                    Mode("ModeID=\"1\" NumOfFeatures=\"1\"",
                         Feature("2", "4", "&#x" + hex + ";&#" + dec + ";")))});
  v.push_back(
      {"charref_unclosed",
       File("NumModes=\"1\"",
            Mode("ModeID=\"1\" NumOfFeatures=\"1\" Name=\"&#x" + hex + "\"",
                 Feature("2", "4", "&#" + dec)))});
  // Markup at the edges of what the loader accepts, each after a valid
  // mode: the parser would read all of it, XML only some.
  const std::string mode = Mode(kOneMode, pcc);
  const std::pair<const char*, std::string> markup[] = {
      {"end_tag_attributes", "<w></w a='><!--'>" + mode + "-->"},
      {"end_tag_empty", "<w></w/>"},
      {"end_tag_stray", "</x>"},
      {"less_than_in_value", "<w a='<b/>'/>"},
      {"doctype", "<!DOCTYPE w [<!ENTITY e 'x>'>]>"},
      {"space_after_lt", "< w/>< /w>"},
      {"vertical_tab", "<w\va='1'/>"},
      {"attributes_touching", "<w a='1'b='2'/>"},
      {"attribute_twice", "<w a='1' a='2'/>"},
      {"comment_dashes", "<!-- a -- b --><!-- c --->"},
      {"instruction_inside", "<?pi x?>"},
      {"end_tag_other", "<w></v>"},
      {"lenient_text", "a & b \xff\xfe &#; &#x; &#abc; ]]> &#x1x41; &#xg&#65;"},
  };
  for (const auto& [name, text] : markup) {
    v.push_back(
        {std::string("markup_") + name, File("NumModes=\"1\"", mode + text)});
  }
  v.push_back({"markup_prolog",
               "\xef\xbb\xbf<?xml version=\"1.0\" ?>\n<!-- c -->\n"
               "<Calib_Data\n\tv = 'x'\r\n><Disp_Modes NumModes=\"1\">" +
                   mode + "</Disp_Modes ></Calib_Data>\n<!---->\n"});
  std::string attributes = "ModeID=\"2\"";
  for (int i = 0; i < 70; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
  v.push_back(
      {"markup_many_attributes", File("NumModes=\"1\"", Mode(attributes))});
  // Nesting just within the parser's own bound (it counts the document as
  // a level), closed; and two names with one 64-bit FNV-1a hash, an end tag
  // of one closing the other.
  v.push_back({"nesting_at_parser_bound", "<Calib_Data>" + Repeat("<a>", 97) +
                                              Repeat("</a>", 97) +
                                              "</Calib_Data>"});
  v.push_back({"names_of_one_hash",
               "<Calib_Data><Disp_Modes><CiEvClyzFFevi></FBDiewgnsnswh>"
               "</Disp_Modes></Calib_Data>"});
  // Deep nesting inside a mode, never closed.
  v.push_back({"deep_nesting",
               "<Calib_Data><Disp_Modes NumModes=\"1\"><Mode ModeID=\"1\">" +
                   Repeat("<m>", 10000)});
  return v;
}

// The long files: each fragment repeated to about `size` bytes where it
// costs the parser or a reader most.
std::vector<std::pair<std::string, std::string>> Long(size_t size) {
  const auto times = [size](const std::string& fragment) {
    return Repeat(fragment, static_cast<int>(size / fragment.size()));
  };
  const auto in_text = [](const std::string& text) {
    return File("NumModes=\"1\"", Mode("ModeID=\"1\" NumOfFeatures=\"1\"",
                                       Feature("2", "4", text)));
  };
  const auto in_name = [](const std::string& text) {
    return File("NumModes=\"1\"",
                Mode("ModeID=\"1\" NumOfFeatures=\"0\" Name=\"" + text + "\""));
  };
  std::string features;
  for (int t = 0; t < 29; ++t) {
    features += "<Feature FeatureType=\"" + std::to_string(t) +
                "\" DataSize=\"122023\"/>";
  }
  std::string modes;
  int count = 0;
  while (modes.size() < size && count < 999) {
    modes +=
        Mode("ModeID=\"" + std::to_string(count++) + "\" NumOfFeatures=\"29\"",
             features);
  }
  return {
      {"charref_text", in_text(times("&#"))},
      {"charref_name", in_name(times("&#"))},
      {"charref_digits_text", in_text(times("&#1"))},
      {"lt_name", File("NumModes=\"1\"", times("<a"))},
      {"eq_quote_value", in_name(times("=\""))},
      {"comment_open", File("NumModes=\"1\"", "<!--" + times("<!--"))},
      {"comments", File("NumModes=\"1\"", times("<!---->"))},
      {"cdata_end_text", in_text(times("]]>"))},
      {"elements_and_text", File("NumModes=\"1\"", times("<a/>x"))},
      {"instructions", times("<?a?>") + File("NumModes=\"0\"", "")},
      {"open_elements", File("NumModes=\"1\"", times("<a>"))},
      {"long_name", File("NumModes=\"1\"",
                         "<" + times("n") + ">" + "</" + times("n") + ">")},
      {"empty_features",
       File("NumModes=\"" + std::to_string(count) + "\"", modes)},
  };
}

// `text` with every `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from,
                       const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// `text` with the first `from` replaced by `to`.
std::string ReplaceFirst(std::string text, const std::string& from,
                         const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::vector<std::pair<std::string, std::string>> InitVariants(
    const std::string& file) {
  const std::string payload = "DataSize=\"";
  std::vector<std::pair<std::string, std::string>> v = {
      {"as_written", file},
      {"crlf", ReplaceAll(file, "\n", "\r\n")},
      {"cr", ReplaceAll(file, "\n", "\r")},
      {"single_quotes", ReplaceAll(file, "\"", "'")},
      {"tabs", ReplaceAll(file, " ", "\t")},
      {"comment_in_mode",
       ReplaceAll(file, "<Feature ", "<!-- a comment --><Feature ")},
      {"comment_in_feature", ReplaceFirst(file, "\">0", "\"><!--c-->0")},
      {"cdata_payload", ReplaceFirst(file, "\">0", "\"><![CDATA[0")},
      {"entity_payload", ReplaceFirst(file, "\">0", "\">&#x30;&amp;0")},
      {"entity_name",
       ReplaceFirst(file, "Name=\"", "Name=\"&lt;&#65;&unknown;")},
      {"crlf_payload", ReplaceFirst(file, "\">0", "\">\r\n0\n\r0\r")},
      {"blank_payload", ReplaceFirst(file, "\">0", "\">  \t")},
      {"element_in_feature", ReplaceFirst(file, "\">0", "\"><x/>0")},
      {"disable_words",
       ReplaceAll(file, "Disable=\"false\"", "Disable=\" 1\"")},
      {"hex_size", ReplaceFirst(file, payload, payload + "0x")},
      {"bom", "\xEF\xBB\xBF" + file},
      {"nul_after_root", file + std::string("\0<x>", 4)},
      {"second_list",
       ReplaceFirst(file, "</Disp_Modes>",
                    "</Disp_Modes><Disp_Modes NumModes=\"1\"/>")},
  };
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velk-fuzz-seeds DIR\n");
    return 2;
  }
  fs::path dir = fs::absolute(argv[1]);
  fs::path scratch = dir / "scratch";
  fs::create_directories(dir / "xml");
  fs::create_directories(dir / "hex");
  fs::create_directories(dir / "service");
  fs::create_directories(dir / "long");
  fs::create_directories(dir / "init");
  fs::create_directories(scratch);
  velk::platform::SetSysroot(scratch.string());

  std::vector<ModeSpec> generic = {
      Describe(0, "Natural", "sdr", "native", "standard", -1),
      Describe(1, "sRGB", "sdr", "srgb", "standard", 0),
      Describe(3, "HDR Cinema", "hdr", "dcip3", "vivid", 1),
      Describe(4, "Game", "sdr", "display_p3", "enhanced", 3),
  };
  generic[0].is_default = true;
  generic[2].hdr_blob = true;
  generic[3].game_blob = true;
  generic[3].is_merge = false;
  std::vector<ModeSpec> factory = {
      Describe(1000, "Factory sRGB", "sdr", "srgb", "standard", 0),
      Describe(1001, "Factory DCI-P3", "HDR", "bt2020", "", 1),
  };
  for (ModeSpec& s : factory) {
    s.hardware_features = false;
    s.merge_feature = true;
  }
  std::vector<ModeSpec> user = {
      Describe(2000, "My warm sRGB", "sdr", "srgb", "", 4)};
  user[0].is_default = true;

  const std::string generic_file = Generated(
      orv::kFileTypeGeneric, orv::kModeTypeFactory, generic, 1, false);
  const std::string factory_file = Generated(
      orv::kFileTypeFactory, orv::kModeTypeFactory, factory, 2, false);
  Put(dir / "xml" / "gen_generic", generic_file);
  Put(dir / "xml" / "gen_generic_luts",
      Generated(orv::kFileTypeGeneric, orv::kModeTypeFactory, generic, 4,
                true));
  Put(dir / "xml" / "gen_factory", factory_file);
  Put(dir / "xml" / "gen_user",
      Generated(orv::kFileTypeUser, orv::kModeTypeApp, user, 3, true));
  for (const auto& [name, content] : HandMade())
    Put(dir / "xml" / name, content);

  // The service and init-readers targets split their input at the marker
  // into the generic and the factory file.
  const std::string marker = velk::fuzz::kFactoryMarker;
  Put(dir / "service" / "panel", generic_file + marker + factory_file);
  Put(dir / "service" / "generic_only", generic_file);
  Put(dir / "service" / "factory_only", marker + factory_file);
  Put(dir / "service" / "factory_twice", factory_file + marker + factory_file);

  for (const auto& [name, content] : Long(size_t{1} << 20))
    Put(dir / "long" / name, content);
  for (const auto& [name, content] : InitVariants(generic_file))
    Put(dir / "init" / name, content + marker + factory_file);

  Put(dir / "hex" / "bytes", std::string("\x00\x0a\xff\x7f\x80\x01", 6));
  Put(dir / "hex" / "upper", "0AFF00DEADBEEF");
  Put(dir / "hex" / "lower", "0aff00deadbeef");
  Put(dir / "hex" / "odd", "zZ!~ \n\tgG-.:;@[`{");
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  Put(dir / "hex" / "all_bytes", all);

  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
