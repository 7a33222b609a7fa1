// velkcal, run as a program over a copy of the example device tree and over
// broken files written here: golden outputs, the checker's findings and
// their lines, user edits seen through dump, usage errors and bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_root.h"
#include "tests/tools/velkcal_runner.h"

namespace {

namespace fs = std::filesystem;
using velk::test::RunResult;

const char kGeneric[] = "/vendor/etc/velk_calib_data_demo.xml";
const char kFactory[] = "/mnt/vendor/persist/display/velk_calib_data_demo.xml";
const char kUser[] = "/data/vendor/display/disp_user_calib_data_demo.xml";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  return lines;
}

// The lines of `text` that start with `prefix`.
std::vector<std::string> LinesStarting(const std::string& text,
                                       const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& l : Lines(text)) {
    if (l.compare(0, prefix.size(), prefix) == 0) found.push_back(l);
  }
  return found;
}

RunResult Velkcal(const std::vector<std::string>& args) {
  return velk::test::RunProgram(VELKCAL_PATH, args);
}

// A copy of the example device tree as the filesystem root.
class VelkcalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(VELK_EXAMPLE_DIR, root_.dir(), fs::copy_options::recursive);
  }

  // velkcal with --root set to the copy.
  RunResult Run(std::vector<std::string> args) const {
    args.push_back("--root");
    args.push_back(root_.dir());
    return Velkcal(args);
  }

  std::string Host(const std::string& device_path) const {
    return root_.Host(device_path);
  }

  velk::test::TempRoot root_;
};

// --- golden outputs ------------------------------------------------------

struct GoldenCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class GoldenTest : public VelkcalTest,
                   public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenTest, OutputMatches) {
  const GoldenCase& c = GetParam();
  RunResult r = Run(c.args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string golden =
      std::string(VELKCAL_GOLDEN_DIR) + "/" + c.name + ".txt";
  if (std::getenv("VELKCAL_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden, std::ios::binary) << r.out;
  }
  EXPECT_EQ(r.out, ReadAll(golden)) << "golden file " << golden;
}

const GoldenCase kGoldenCases[] = {
    {"modes", {"modes", "--panel", "demo"}},
    {"modes_combine", {"modes", "--panel", "demo", "--combine"}},
    {"explain", {"explain", "--panel", "demo"}},
    {"explain_combine_json",
     {"explain", "--panel", "demo", "--combine", "--json"}},
    {"dump_generic", {"dump", kGeneric}},
    {"dump_user_json", {"dump", "--json", kUser}},
    {"user_list", {"user", "list", "--panel", "demo"}},
    {"check", {"check", kGeneric, kFactory, kUser}},
};

INSTANTIATE_TEST_SUITE_P(Example, GoldenTest, ::testing::ValuesIn(kGoldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           return std::string(info.param.name);
                         });

// The checked-in tree is what the generator writes today.
TEST(ExampleTree, IsWhatTheGeneratorWrites) {
  velk::test::TempRoot out;
  RunResult r = velk::test::RunProgram(VELK_MAKE_EXAMPLE_PATH, {out.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* file : {kGeneric, kFactory, kUser}) {
    EXPECT_EQ(ReadAll(out.Host(file)),
              ReadAll(std::string(VELK_EXAMPLE_DIR) + file))
        << file << " differs: run velk-make-example examples/device";
  }
}

TEST_F(VelkcalTest, ModesJsonListsEveryColourModeWithItsAssets) {
  RunResult r = Run({"modes", "--panel", "demo", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  const nlohmann::json& modes = doc.at("modes");
  ASSERT_EQ(modes.size(), 5u);
  for (const nlohmann::json& m : modes) {
    EXPECT_EQ(m.at("hardware_assets").size(), 7u);
    EXPECT_EQ(m.at("software_assets").at(0).at("name"), "PostBlendDE");
  }
  EXPECT_TRUE(modes[3].at("color_mode").at("hdr").get<bool>());
  EXPECT_EQ(modes[3].at("software_assets").at(1).at("name"),
            "PostBlendHdrBlob");
}

TEST_F(VelkcalTest, VerboseShowsTheLibraryLogOnStandardError) {
  RunResult quiet = Run({"modes", "--panel", "demo"});
  RunResult verbose = Run({"modes", "--panel", "demo", "--verbose"});
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(verbose.out, quiet.out);
  EXPECT_NE(verbose.err.find("I/ORV: VelkModeParser::GetVelkKezInterface():"),
            std::string::npos);
  EXPECT_NE(verbose.err.find("I/display: XmlDatabase::LoadFile: File "
                             "(/vendor/etc/velk_calib_data_demo.xml) loaded."),
            std::string::npos)
      << verbose.err.substr(0, 2000);
}

// --- check: one fault each, on its line ------------------------------------

// A small, clean calibration file; each case changes some of its lines.
const std::vector<std::string> kBaseDocument = {
    R"(<?xml version="1.0" ?>)",
    R"(<Calib_Data>)",
    R"(  <Disp_Modes NumModes="1" DefaultMode="1">)",
    R"(    <Mode ModeID="1" DisplayID="0" IsDefaultMode="1" IsAppMode="0" Name="One" NumOfFeatures="1" DynamicRange="sdr" ColorGamut="srgb" PictureQuality="standard" RenderIntent="0" IsMerge="1">)",
    R"(      <Feature FeatureType="2" Disable="false" DataSize="4">01020304</Feature>)",
    R"(      <Luts NumLuts="1">)",
    R"(        <Lut Type="0" NumPackets="1">000102030405060708090A0B0C0D0E0F</Lut>)",
    R"(      </Luts>)",
    R"(    </Mode>)",
    R"(  </Disp_Modes>)",
    R"(  <Luts NumLuts="1">)",
    R"(    <Lut Type="0" NumPackets="1">000102030405060708090A0B0C0D0E0F</Lut>)",
    R"(  </Luts>)",
    R"(</Calib_Data>)",
};

// Replaces line `line` (1-based) of the base document, for each edit; the
// replacement may hold several lines.
std::string Document(const std::vector<std::pair<int, std::string>>& edits) {
  std::vector<std::string> lines = kBaseDocument;
  for (const auto& e : edits)
    lines[static_cast<size_t>(e.first - 1)] = e.second;
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

std::string ModeLine(const std::string& id, const std::string& extra) {
  return R"(    <Mode ModeID=")" + id +
         R"(" DisplayID="0" IsDefaultMode="1" IsAppMode="0" Name="One" )" +
         extra + ">";
}

struct CheckCase {
  const char* name;
  const char* file;  // device path: its name and directory give the kind
  std::vector<std::pair<int, std::string>> edits;
  bool error;
  int line;
  const char* needle;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

const char kPlain[] = "/vendor/etc/velk_calib_data_t.xml";
const char kPersist[] = "/mnt/vendor/persist/display/velk_calib_data_t.xml";
const char kAppFile[] = "/data/vendor/display/disp_user_calib_data_t.xml";
const char kModeRest[] =
    R"(NumOfFeatures="1" DynamicRange="sdr" ColorGamut="srgb" PictureQuality="standard" RenderIntent="0" IsMerge="1")";

const CheckCase kCheckCases[] = {
    {"NotWellFormed",
     kPlain,
     {{5, R"(      <Feature FeatureType=2 DataSize="4">01020304</Feature>)"}},
     true,
     5,
     "not well-formed XML"},
    {"EmptyFile", kPlain, {}, true, 1, "not well-formed XML"},
    {"NumModesSmaller",
     kPlain,
     {{3, R"(  <Disp_Modes NumModes="0" DefaultMode="1">)"}},
     true,
     3,
     "smaller than the number of \"Mode\" elements (1)"},
    {"NumModesAbove999",
     kPlain,
     {{3, R"(  <Disp_Modes NumModes="1000" DefaultMode="1">)"}},
     true,
     3,
     "\"NumModes\" 1000 is above 999"},
    {"NumOfFeatures30",
     kPlain,
     {{4, ModeLine("1", R"(NumOfFeatures="30" IsMerge="1")")}},
     true,
     4,
     "\"NumOfFeatures\" 30 is above 29"},
    {"NumOfFeaturesAbsent",
     kPlain,
     {{4, ModeLine("1", R"(IsMerge="1")")}},
     true,
     4,
     "without \"NumOfFeatures\""},
    {"FeatureType30",
     kPlain,
     {{5,
       R"(      <Feature FeatureType="30" Disable="false" DataSize="4">01020304</Feature>)"}},
     true,
     5,
     "\"FeatureType\" 30 is above 29"},
    {"DataSizeAbove",
     kPlain,
     {{5,
       R"(      <Feature FeatureType="2" Disable="false" DataSize="122024">01020304</Feature>)"}},
     true,
     5,
     "\"DataSize\" 122024 is above 122023"},
    {"HexLength",
     kPlain,
     {{5,
       R"(      <Feature FeatureType="2" Disable="false" DataSize="3">01020304</Feature>)"}},
     true,
     5,
     "8 characters, 3 bytes need exactly 6 hex digits"},
    {"HexDigit",
     kPlain,
     {{5,
       R"(      <Feature FeatureType="2" Disable="false" DataSize="4">0102G304</Feature>)"}},
     true,
     5,
     "character 5 (0x47) is not a hex digit"},
    {"NumLuts0",
     kPlain,
     {{6, R"(      <Luts NumLuts="0">)"}},
     true,
     6,
     "\"NumLuts\" 0 is outside 1 to 999"},
    {"NumLuts1000",
     kPlain,
     {{11, R"(  <Luts NumLuts="1000">)"}},
     true,
     11,
     "\"NumLuts\" 1000 is outside 1 to 999"},
    {"MoreLutsThanNumLuts",
     kPlain,
     {{7,
       R"(        <Lut Type="1"/>)"
       "\n"
       R"(        <Lut Type="0" NumPackets="1">000102030405060708090A0B0C0D0E0F</Lut>)"}},
     true,
     8,
     "more \"Lut\" elements than \"NumLuts\" 1"},
    {"NumPacketsAbove",
     kPlain,
     {{12, R"(    <Lut Type="0" NumPackets="122024">00</Lut>)"}},
     true,
     12,
     "\"NumPackets\" 122024 is above 122023"},
    {"PacketTextLength",
     kPlain,
     {{12,
       R"(    <Lut Type="0" NumPackets="2">000102030405060708090A0B0C0D0E0F</Lut>)"}},
     true,
     12,
     "32 characters, 32 bytes need exactly 64 hex digits"},
    {"DuplicateModeIds",
     kPlain,
     {{3, R"(  <Disp_Modes NumModes="2" DefaultMode="1">)"},
      {9,
       "    </Mode>\n"
       R"(    <Mode ModeID="1" Name="Two" NumOfFeatures="0"/>)"}},
     true,
     10,
     "duplicate mode id 1 (first at line 4)"},
    {"FactoryIdOutOfRange",
     kPersist,
     {{4, ModeLine("999", kModeRest)}},
     true,
     4,
     "factory mode id 999 is outside 1000 to 1999"},
    {"DuplicateUserNames",
     kAppFile,
     {{3, R"(  <Disp_Modes NumModes="2" DefaultMode="2000">)"},
      {4, ModeLine("2000", kModeRest)},
      {9,
       "    </Mode>\n"
       R"(    <Mode ModeID="2001" Name="One" NumOfFeatures="0"/>)"}},
     false,
     10,
     "duplicate mode name \"One\" (first at line 4)"},
    {"UpperCaseHdr",
     kPlain,
     {{4, ModeLine("1", R"(NumOfFeatures="1" DynamicRange="HDR")")}},
     false,
     4,
     "\"DynamicRange\" \"HDR\" is not \"hdr\" or \"sdr\": the writer drops it"},
    {"UnknownGamutWord",
     kPlain,
     {{4, ModeLine("1", R"(NumOfFeatures="1" ColorGamut="bt2020")")}},
     false,
     4,
     "\"ColorGamut\" \"bt2020\" is not"},
    {"FlagWord",
     kPlain,
     {{4, ModeLine("1", R"(NumOfFeatures="1" IsMerge="true")")}},
     false,
     4,
     "\"IsMerge\" \"true\" reads as false"},
};

class CheckTest : public VelkcalTest,
                  public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckTest, ReportsTheFaultOnItsLine) {
  const CheckCase& c = GetParam();
  const std::string content =
      std::string(c.name) == "EmptyFile" ? "" : Document(c.edits);
  root_.WriteFile(c.file, content);
  RunResult r = Run({"check", c.file});
  EXPECT_EQ(r.status, c.error ? 1 : 0) << r.out << r.err;
  const std::string prefix = std::string(c.file) + ":" +
                             std::to_string(c.line) + ": " +
                             (c.error ? "error: " : "warning: ");
  bool found = false;
  for (const std::string& l : LinesStarting(r.out, prefix)) {
    found = found || l.find(c.needle) != std::string::npos;
  }
  EXPECT_TRUE(found) << "no \"" << prefix << "..." << c.needle << "\" in\n"
                     << r.out;
}

INSTANTIATE_TEST_SUITE_P(OneFault, CheckTest, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(VelkcalTest, CheckFindsNothingInTheBaseDocument) {
  root_.WriteFile(kPlain, Document({}));
  RunResult r = Run({"check", kPlain});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kPlain) + ": ok (generic file)\n");
}

// --- user edits, seen through dump -------------------------------------------

// The feature lines of one mode in `dump`'s text: what must survive a copy.
std::vector<std::string> FeatureLines(const RunResult& dump) {
  std::vector<std::string> lines = LinesStarting(dump.out, "  feature");
  for (const std::string& l : LinesStarting(dump.out, "             ")) {
    lines.push_back(l);
  }
  return lines;
}

TEST_F(VelkcalTest, SavedModeCarriesTheSourceFeatures) {
  RunResult save = Run({"user", "save", "--panel", "demo", "--mode", "1",
                        "--name", "My sRGB", "--default"});
  ASSERT_EQ(save.status, 0) << save.err;
  EXPECT_EQ(save.out, std::string("saved \"My sRGB\" as app mode 2001 in ") +
                          kUser + "\n");
  RunResult copy = Run({"dump", kUser, "--mode", "2001"});
  RunResult source = Run({"dump", kGeneric, "--mode", "1"});
  ASSERT_EQ(copy.status, 0) << copy.err;
  EXPECT_NE(copy.out.find("mode 2001 \"My sRGB\"\n  display 0, default, "
                          "app mode, merge, 8 features declared"),
            std::string::npos)
      << copy.out;
  EXPECT_EQ(FeatureLines(copy), FeatureLines(source));
  RunResult all = Run({"dump", kUser});
  EXPECT_NE(all.out.find("user file, 2 modes, default mode 2001"),
            std::string::npos)
      << all.out;
}

TEST_F(VelkcalTest, JsonDescriptionRoundTripsThroughSave) {
  RunResult json =
      Run({"dump", "--json", "--payloads", "--mode", "3", kGeneric});
  ASSERT_EQ(json.status, 0) << json.err;
  const std::string description = root_.dir() + "/hdr.json";
  std::ofstream(description) << json.out;
  RunResult save =
      Velkcal({"user", "save", "--root", root_.dir(), "--panel", "demo",
               "--description", description, "--name", "HDR"});
  ASSERT_EQ(save.status, 0) << save.err;
  RunResult copy = Run({"dump", kUser, "--mode", "2001"});
  RunResult source = Run({"dump", kGeneric, "--mode", "3"});
  EXPECT_EQ(FeatureLines(copy), FeatureLines(source));
  EXPECT_EQ(LinesStarting(copy.out, "  dynamic range"),
            LinesStarting(source.out, "  dynamic range"));
}

TEST_F(VelkcalTest, RenameRemoveAndDefaultChangeTheUserFile) {
  ASSERT_EQ(Run({"user", "save", "--panel", "demo", "--mode", "1000", "--name",
                 "Factory copy"})
                .status,
            0);
  RunResult rename =
      Run({"user", "rename", "--panel", "demo", "2001", "Tuned"});
  EXPECT_EQ(rename.status, 0) << rename.err;
  RunResult make_default = Run({"user", "default", "--panel", "demo", "2001"});
  EXPECT_EQ(make_default.status, 0) << make_default.err;
  RunResult remove = Run({"user", "remove", "--panel", "demo", "2000"});
  EXPECT_EQ(remove.status, 0) << remove.err;
  RunResult dump = Run({"dump", kUser});
  EXPECT_NE(dump.out.find("user file, 1 mode, default mode 2001\n\nmode 2001 "
                          "\"Tuned\""),
            std::string::npos)
      << dump.out;
  EXPECT_EQ(Run({"user", "default", "--panel", "demo"}).out,
            std::string(kUser) + ": default mode 2001\n");
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

const RefusedCase kRefusedCases[] = {
    {"SameName",
     {"user", "save", "--panel", "demo", "--mode", "1", "--name",
      "My warm sRGB"},
     "Mode name (My warm sRGB) already exists"},
    {"RemoveFactoryId",
     {"user", "remove", "--panel", "demo", "1500"},
     "Cannot modify factory mode (1500)."},
    {"RenameMissing",
     {"user", "rename", "--panel", "demo", "2009", "x"},
     "Mode(2009) doesn't exist"},
    {"NoSuchSourceMode",
     {"user", "save", "--panel", "demo", "--mode", "77", "--name", "x"},
     "no mode 77"},
};

class RefusedTest : public VelkcalTest,
                    public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, ExitsOneWithTheReasonAndLeavesTheFile) {
  const std::string before = root_.ReadFile(kUser);
  RunResult r = Run(GetParam().args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(velk::test::LineCount(r.err), 1) << r.err;
  EXPECT_NE(r.err.find(GetParam().reason), std::string::npos) << r.err;
  EXPECT_EQ(root_.ReadFile(kUser), before);
}

INSTANTIATE_TEST_SUITE_P(User, RefusedTest, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(VelkcalTest, SaveCreatesAMissingUserFile) {
  fs::remove(Host(kUser));
  RunResult save = Run({"user", "save", "--panel", "demo", "--mode", "2",
                        "--name", "Cinema copy"});
  ASSERT_EQ(save.status, 0) << save.err;
  RunResult list = Run({"user", "list", "--panel", "demo"});
  EXPECT_EQ(list.out, std::string("user file ") + kUser +
                          ": 1 app mode, no default mode\n"
                          "  mode 2000 \"Cinema copy\": sdr, dcip3, vivid, "
                          "render intent 1\n");
}

// --- explain and plot over small files written here -----------------------

std::string HexWords(std::vector<uint32_t> words, size_t bytes) {
  std::string hex;
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < bytes; ++i) {
    uint32_t w = i / 4 < words.size() ? words[i / 4] : 0;
    uint8_t b = static_cast<uint8_t>(w >> (8 * (i % 4)));
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::string ModeXml(int id, const char* name, const char* attrs,
                    const std::string& features, int num_features) {
  return "    <Mode ModeID=\"" + std::to_string(id) + "\" Name=\"" + name +
         "\" NumOfFeatures=\"" + std::to_string(num_features) + "\" " + attrs +
         ">\n" + features + "    </Mode>\n";
}

std::string CalibrationXml(const std::vector<std::string>& modes) {
  std::string xml =
      "<?xml version=\"1.0\" ?>\n<Calib_Data>\n  <Disp_Modes "
      "NumModes=\"" +
      std::to_string(modes.size()) + "\" DefaultMode=\"0\">\n";
  for (const std::string& m : modes) xml += m;
  return xml + "  </Disp_Modes>\n</Calib_Data>\n";
}

// An inverse-gamma table whose entry count (300) is above the table length.
std::string OversizedIgc() {
  return "      <Feature FeatureType=\"7\" Disable=\"false\" "
         "DataSize=\"12300\">" +
         HexWords({0, 300}, 12300) + "</Feature>\n";
}

TEST_F(VelkcalTest, ExplainNamesTheIntentZeroBlockerAndTheConverterError) {
  root_.WriteFile(
      "/vendor/etc/velk_calib_data_t.xml",
      CalibrationXml(
          {ModeXml(0, "Natural",
                   "ColorGamut=\"native\" PictureQuality=\"standard\"", "", 0),
           ModeXml(1, "Wide", "ColorGamut=\"dcip3\"", "", 0),
           ModeXml(2, "Broken",
                   "ColorGamut=\"srgb\" PictureQuality=\"standard\" "
                   "RenderIntent=\"0\"",
                   OversizedIgc(), 1)}));
  RunResult r = Run({"explain", "--panel", "t"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  mode 1 \"Wide\"\n    dropped: intent 0, like colour "
                       "mode 0 (generic mode 0 \"Natural\"): gamut 12, "
                       "gamma 1, intent 0"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  mode 2 \"Broken\"\n    failed to convert: "
                       "VelkModeParser::SetGlobalIgcAsset: entries of IGC : "
                       "act 300, exp 257"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("factory file none"), std::string::npos);
  RunResult modes = Run({"modes", "--panel", "t"});
  EXPECT_EQ(modes.status, 0) << modes.err;
  EXPECT_EQ(modes.out.rfind("panel \"t\": 1 colour mode, merging off\n", 0), 0u)
      << modes.out;
}

// The number of points of each polyline of a class in an SVG text.
std::vector<size_t> PolylinePoints(const std::string& svg,
                                   const std::string& role) {
  std::vector<size_t> points;
  const std::string start = "<polyline class=\"" + role + "\"";
  for (size_t at = svg.find(start); at != std::string::npos;
       at = svg.find(start, at + 1)) {
    size_t end = svg.find("\"/>", at);
    std::string line = svg.substr(at, end - at);
    points.push_back(
        static_cast<size_t>(std::count(line.begin(), line.end(), ',')));
  }
  return points;
}

TEST_F(VelkcalTest, PlotDrawsThreeChannelsOfEachTable) {
  const std::string svg = root_.dir() + "/cinema.svg";
  RunResult r = Velkcal({"plot", "--root", root_.dir(), "--panel", "demo",
                         "--mode", "2", "-o", svg});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = ReadAll(svg);
  // Inverse gamma, gamma, and the composite over the inverse gamma's
  // entries.
  EXPECT_EQ(
      PolylinePoints(text, "channel"),
      (std::vector<size_t>{257, 257, 257, 1024, 1024, 1024, 257, 257, 257}));
  EXPECT_EQ(PolylinePoints(text, "reference").size(), 3u);
  for (const char* label :
       {">4095<", ">1023<", ">R (c0), exponent 2.19<",
        ">G (c1), exponent "
        "2.20<",
        ">B (c2), exponent 0.46<", ">reference: identity<", ">entry<", ">256<",
        ">input (0 to 1)<", ">0.50<", "generic mode 2 &quot;Cinema&quot;"}) {
    EXPECT_NE(text.find(label), std::string::npos) << label;
  }
  RunResult to_stdout =
      Run({"plot", "--panel", "demo", "--mode", "2", "-o", "-"});
  EXPECT_EQ(to_stdout.out, text);
}

// A gamma-table feature of three channels of the given entries.
std::string TableFeature(int type, bool disable,
                         const std::vector<uint32_t>& entries) {
  std::vector<uint32_t> words(3 + 3 * 1024, 0);
  words[1] = static_cast<uint32_t>(entries.size());
  for (size_t c = 0; c < 3; ++c) {
    for (size_t i = 0; i < entries.size(); ++i) {
      words[3 + c * 1024 + i] = entries[i];
    }
  }
  return "      <Feature FeatureType=\"" + std::to_string(type) +
         "\" Disable=\"" + (disable ? "true" : "false") +
         "\" DataSize=\"12300\">" + HexWords(words, 12300) + "</Feature>\n";
}

TEST_F(VelkcalTest, PlotSaysWhatATableCannotShow) {
  root_.WriteFile(
      "/vendor/etc/velk_calib_data_t.xml",
      CalibrationXml({ModeXml(0, "Odd", "",
                              TableFeature(7, true, {0, 1024, 4095}) +
                                  TableFeature(8, false, {}),
                              2),
                      ModeXml(1, "Half", "",
                              TableFeature(7, false, {0, 2048, 4095}) +
                                  TableFeature(8, false, {0, 1023}),
                              2)}));
  RunResult r = Run({"plot", "--panel", "t", "--mode", "0", "-o", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* said :
       {">inverse gamma, feature 7, disabled<",
        ">disabled: the hardware does not apply it<",
        // one legend line for three identical channels, all three drawn
        ">R, G, B (c0 to c2) identical, exponent 2.00<",
        ">the table has no entries<", ">needs both tables<"}) {
    EXPECT_NE(r.out.find(said), std::string::npos) << said;
  }
  EXPECT_EQ(PolylinePoints(r.out, "channel"), (std::vector<size_t>{3, 3, 3}));
  // No tick of an empty chart is broken.
  for (const char* broken : {"nan", "inf", ">-0<"}) {
    EXPECT_EQ(r.out.find(broken), std::string::npos) << broken;
  }

  RunResult diff = Run({"plot", "--panel", "t", "--mode", "1", "--against", "0",
                        "--difference", "--gamma", "2.2", "-o", "-"});
  ASSERT_EQ(diff.status, 0) << diff.err;
  for (const char* said :
       {">t: generic mode 1 &quot;Half&quot; minus generic mode 0 "
        "&quot;Odd&quot;<",
        ">inverse gamma, feature 7, difference<",
        ">R, G, B (c0 to c2) identical: largest +1024 at entry 1<",
        ">generic mode 0 &quot;Odd&quot;: the table has no entries<",
        ">generic mode 0 &quot;Odd&quot;: needs both tables<",
        ">reference: power law, exponent 1/2.2<", ">-1024<", ">1024<"}) {
    EXPECT_NE(diff.out.find(said), std::string::npos) << said;
  }
}

TEST_F(VelkcalTest, PlotRefusesAModeWithoutTables) {
  root_.WriteFile("/vendor/etc/velk_calib_data_t.xml",
                  CalibrationXml({ModeXml(0, "Bare", "", "", 0)}));
  RunResult r = Run({"plot", "--panel", "t", "--mode", "0", "-o", "-"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("mode 0 has no inverse-gamma or gamma table"),
            std::string::npos)
      << r.err;
}

// --- usage errors ----------------------------------------------------------

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* needle;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

const UsageCase kUsageCases[] = {
    {"NoCommand", {}, "no command given"},
    {"UnknownCommand", {"frobnicate"}, "unknown command frobnicate"},
    {"UnknownOption", {"modes", "--bogus"}, "unknown option --bogus"},
    {"OptionWithoutValue", {"modes", "--root"}, "--root needs a value"},
    {"FlagWithValue", {"modes", "--json=1"}, "--json takes no value"},
    {"CheckWithoutFile", {"check"}, "missing argument"},
    {"DumpTwoFiles", {"dump", "a.xml", "b.xml"}, "unexpected argument b.xml"},
    {"CheckBadType", {"check", "--type", "odd", "a.xml"}, "--type must be"},
    {"PlotWithoutMode", {"plot", "-o", "x.svg"}, "--mode needs a mode id"},
    {"PlotWithoutOutput", {"plot", "--mode", "1"}, "-o FILE.svg is needed"},
    {"PlotDifferenceAlone",
     {"plot", "--mode", "1", "--difference", "-o", "-"},
     "--difference needs --against ID or a second --root"},
    {"PlotBadGamma",
     {"plot", "--mode", "1", "--gamma", "two", "-o", "-"},
     "--gamma needs a positive exponent"},
    {"PlotThreeRoots",
     {"plot", "--mode", "1", "--root", "/", "--root", "/", "--root", "/", "-o",
      "-"},
     "--root is given once, or twice"},
    {"RootTwiceElsewhere",
     {"modes", "--root", "/", "--root", "/"},
     "option --root given twice"},
    {"UserAlone", {"user"}, "missing sub-command"},
    {"UserUnknown", {"user", "edit"}, "unknown sub-command edit"},
    {"UserWithoutPanel", {"user", "list"}, "--panel NAME is needed"},
    {"SaveWithoutSource",
     {"user", "save", "--panel", "p", "--name", "x"},
     "either --mode ID or --json FILE"},
    {"SaveWithoutName",
     {"user", "save", "--panel", "p", "--mode", "1"},
     "--name NAME is needed"},
    {"RemoveNotAnId",
     {"user", "remove", "--panel", "p", "12abc"},
     "12abc is not a mode id"},
    {"RenameLongName",
     {"user", "rename", "--panel", "p", "2000", std::string(256, 'n')},
     "a name has 1 to 255 characters"},
};

class UsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, ExitsTwoWithTheReason) {
  RunResult r = Velkcal(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(GetParam().needle), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, UsageTest,
                         ::testing::ValuesIn(kUsageCases),
                         [](const ::testing::TestParamInfo<UsageCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Help, EveryCommandDescribesItself) {
  RunResult overview = Velkcal({"--help"});
  ASSERT_EQ(overview.status, 0);
  for (const char* command :
       {"modes", "explain", "check", "dump", "plot", "user list", "user save",
        "user rename", "user remove", "user default"}) {
    EXPECT_NE(overview.out.find(std::string("  ") + command + " "),
              std::string::npos)
        << command;
    std::vector<std::string> args;
    std::stringstream words(command);
    for (std::string w; words >> w;) args.push_back(w);
    args.push_back("--help");
    RunResult r = Velkcal(args);
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.out.rfind(std::string("usage: velkcal ") + command, 0), 0u)
        << r.out;
  }
}

// --- a bad file for every command --------------------------------------------

struct BadFileCase {
  const char* name;
  const char* broken;  // the device file replaced by broken XML
  std::vector<std::string> args;
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

const BadFileCase kBadFileCases[] = {
    {"Modes", kGeneric, {"modes", "--panel", "demo"}},
    {"Explain", kFactory, {"explain", "--panel", "demo"}},
    {"Plot", kGeneric, {"plot", "--panel", "demo", "--mode", "1", "-o", "-"}},
    {"Dump", kGeneric, {"dump", kGeneric}},
    {"SaveFromGeneric",
     kGeneric,
     {"user", "save", "--panel", "demo", "--mode", "1", "--name", "x"}},
    {"UserList", kUser, {"user", "list", "--panel", "demo"}},
    {"UserSave",
     kUser,
     {"user", "save", "--panel", "demo", "--mode", "1", "--name", "x"}},
    {"UserRename", kUser, {"user", "rename", "--panel", "demo", "2000", "x"}},
    {"UserRemove", kUser, {"user", "remove", "--panel", "demo", "2000"}},
    {"UserDefault", kUser, {"user", "default", "--panel", "demo", "2000"}},
    {"UserShowDefault", kUser, {"user", "default", "--panel", "demo"}},
    {"PlotFromUser",
     kUser,
     {"plot", "--panel", "demo", "--from", "user", "--mode", "2000", "-o",
      "-"}},
};

class BadFileTest : public VelkcalTest,
                    public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFileTest, OneLineNamingTheFileAndExitOne) {
  const BadFileCase& c = GetParam();
  const std::string broken = "<Calib_Data>\n  <Disp_Modes NumModes=\"1\">\n";
  root_.WriteFile(c.broken, broken);
  RunResult r = Run(c.args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(velk::test::LineCount(r.err), 1) << r.err;
  EXPECT_EQ(r.err.rfind(std::string("velkcal: ") + c.broken + ": ", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("not well-formed XML"), std::string::npos) << r.err;
  EXPECT_EQ(root_.ReadFile(c.broken), broken) << "the file was changed";
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, BadFileTest,
                         ::testing::ValuesIn(kBadFileCases),
                         [](const ::testing::TestParamInfo<BadFileCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(VelkcalTest, CheckReportsABrokenFileAsAFinding) {
  root_.WriteFile(kGeneric, "<Calib_Data>\n");
  RunResult r = Run({"check", kGeneric});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LinesStarting(r.out, std::string(kGeneric) + ":1: error: not "
                                                         "well-formed XML")
                .size(),
            1u)
      << r.out;
}

TEST_F(VelkcalTest, ModesQuotesTheDatabaseWhenItRejectsAMode) {
  root_.WriteFile("/vendor/etc/velk_calib_data_t.xml",
                  CalibrationXml({ModeXml(0, "Bad", "", "", 30)}));
  RunResult r = Run({"modes", "--panel", "t"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "velkcal: /vendor/etc/velk_calib_data_t.xml: XmlDatabase::ReadModes: "
      "Invalid num of features: 30 in mode:0 (line 4: \"NumOfFeatures\" "
      "30 is above 29: the mode is rejected, and no mode of the file is "
      "read)\n");
}

TEST_F(VelkcalTest, MissingFilesAndRootsAreFindings) {
  RunResult none = Run({"modes", "--panel", "nosuch"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("panel \"nosuch\": no generic or factory calibration "
                          "file"),
            std::string::npos)
      << none.err;
  RunResult root = Velkcal({"explain", "--root", root_.dir() + "/absent"});
  EXPECT_EQ(root.status, 1);
  EXPECT_NE(root.err.find("absent: not a directory (--root)"),
            std::string::npos)
      << root.err;
  RunResult dump = Run({"dump", "/vendor/etc/none.xml"});
  EXPECT_EQ(dump.status, 1);
  EXPECT_EQ(dump.err,
            "velkcal: /vendor/etc/none.xml: cannot read: No such "
            "file or directory\n");
  RunResult json = Run({"user", "save", "--panel", "demo", "--description",
                        root_.dir() + "/vendor", "--name", "x"});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.err.find("cannot read: is a directory"), std::string::npos)
      << json.err;
}

TEST_F(VelkcalTest, SaveRefusesAMalformedDescription) {
  struct {
    const char* json;
    const char* reason;
  } cases[] = {
      {"{\"name\": ", "not JSON: line 1: unexpected end of text"},
      {"[1, 2]", "line 1: a mode description is an object"},
      {"{\"features\": [{\"type\": 30}]}",
       "\"type\" must be an integer from 0 to 29"},
      {"{\"features\": [{\"type\": 2, \"data_size\": 4}]}",
       "feature 2 has no \"data\""},
      {"{\"features\": [{\"type\": 2, \"data\": \"0G\"}]}",
       "\"data\" must be a string of hex digit pairs"},
      {"{\"num_features\": 30}",
       "\"num_features\" must be an integer from 0 to 29"},
      {"{\"modes\": []}", "\"modes\" must hold exactly one mode"},
      {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]"
       "]",
       "nested too deeply"},
  };
  const std::string before = root_.ReadFile(kUser);
  const std::string file = root_.dir() + "/mode.json";
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::trunc) << c.json;
    RunResult r = Run({"user", "save", "--panel", "demo", "--description", file,
                       "--name", "x"});
    EXPECT_EQ(r.status, 1) << c.json;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  EXPECT_EQ(root_.ReadFile(kUser), before);
}

}  // namespace
