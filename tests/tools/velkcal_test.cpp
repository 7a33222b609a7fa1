// velkcal, run as a program over a copy of the example device tree and over
// broken files written here: golden outputs, the checker's findings and
// their lines, user edits seen through dump, usage errors and bad files.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/properties.h"
#include "service/velk_kez_interface.h"
#include "tests/support/child_process.h"
#include "tests/support/escaping_links.h"
#include "tests/support/temp_root.h"
#include "tests/tools/example_tree.h"
#include "tests/tools/velkcal_json.h"
#include "tests/tools/velkcal_runner.h"

namespace {

namespace fs = std::filesystem;
using velk::test::RunResult;

// Runs velkcal as a child process over a copy of the example tree or over small calibration files
// built here, and compares exit status, output, messages and the files left behind with what is
// expected. Tables of cases feed the parameterised suites, and a shared fixture supplies the tree
// and the way to run the tool over it. JSON output goes through the schema check, and listings are
// compared with those of the service loaded into this process. Work that needs private mounts or
// gives up root happens in child processes, so that the test process keeps its own identity and
// mounts.
const char kGeneric[] = "/vendor/etc/velk_calib_data_demo.xml";
const char kFactory[] = "/mnt/vendor/persist/display/velk_calib_data_demo.xml";
const char kUser[] = "/data/vendor/display/disp_user_calib_data_demo.xml";

// Reads the bytes as they are, with no translation of line ends. A file that cannot be opened
// gives an empty string, so a missing golden file shows up as a difference from output that is not
// empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The newlines are dropped and a closing newline adds no empty line: "a\nb\n" gives two lines.
// Empty lines in the middle are kept.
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
    // Comparing from position 0 works for a line shorter than the prefix too: it simply compares
    // unequal.
    if (l.compare(0, prefix.size(), prefix) == 0) found.push_back(l);
  }
  return found;
}

// Passes the arguments on exactly as given. A test that wants the tree this way names it with
// --root itself; usage and help tests need no tree at all.
RunResult Velkcal(const std::vector<std::string>& args) {
  return velk::test::RunProgram(VELKCAL_PATH, args);
}

using velk::test::Schemas;
using velk::test::ValidJson;

// The colour modes the service itself lists over the current root, in the
// fields velkcal prints.
nlohmann::json ServiceModes(const std::string& panel) {
  // Merging off, as in velkcal's runs (they get no property file).
  property_set("vendor.display.velk.mode_combine", "0");
  // Starts as an array and not as null, so that a service that cannot be created, started or asked
  // gives []. That is also what VelkcalModes builds from an empty listing, so the two compare
  // equal when nothing can be listed.
  nlohmann::json modes = nlohmann::json::array();
  std::unique_ptr<velk::VelkKezInterface> service(GetVelkKezInterface(2, 0));
  if (!service || service->Init(panel) != 0) return modes;
  velk::ColorModeList list;
  velk::VelkKezPayload request;
  request.prop = velk::kModesList;
  // The length is the size of the list object itself, whatever number of modes it comes to hold.
  // The service fills the local list through the payload pointer, and the modes are copied out of
  // it below.
  request.len = sizeof(list);
  request.payload = &list;
  if (service->GetProperty(&request) != 0) return modes;
  for (const velk::ColorMode& m : list.modes) {
    modes.push_back({{"gamut", m.gamut},
                     {"gamma", m.gamma},
                     {"intent", m.intent},
                     {"intent_name", m.intent_name},
                     {"asset_names", m.asset_names}});
  }
  return modes;
}

// Reduces velkcal's listing to the fields ServiceModes builds. The two are compared as whole JSON
// values, so a new member of "color_mode" has to be added to ServiceModes or to the erased keys
// here, or the comparison fails.
nlohmann::json VelkcalModes(const nlohmann::json& doc) {
  nlohmann::json modes = nlohmann::json::array();
  for (const auto& m : doc["modes"]) {
    // A copy, so that erasing keys leaves the document whole for the failure message, which prints
    // all of it.
    nlohmann::json c = m["color_mode"];
    // What the service's own colour mode does not hold.
    for (const char* key : {"hdr", "gamut_words", "gamma_words"}) c.erase(key);
    modes.push_back(c);
  }
  return modes;
}

// A copy of the example device tree as the filesystem root.
class VelkcalTest : public velk::test::ExampleTree {
 protected:
  // velkcal's `modes --json` over the tree lists exactly the colour modes
  // that the service of this process lists over it (both without merging).
  void ExpectModesAsTheService(const std::string& panel) const {
    // JSON arrays compare element by element, so the order of the colour modes is checked along
    // with their content. The service reads through the platform root of this process, which
    // therefore has to be the same tree the child is given.
    const std::vector<std::string> args = {"modes", "--panel", panel, "--json"};
    nlohmann::json doc = ValidJson(args, Run(args).out);
    EXPECT_EQ(VelkcalModes(doc), ServiceModes(panel)) << doc.dump(2);
  }
};

// --- golden outputs ------------------------------------------------------

struct GoldenCase {
  // Serves as the test's name and as the stem of its golden file, so it must be unique and hold
  // only letters, digits and underscores, as GoogleTest asks of parameter names.
  const char* name;
  std::vector<std::string> args;
};

// GoogleTest finds this by the argument's type and uses it to describe the parameter. Without it
// the case would be printed as raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// Joins the tree of the fixture with a parameter, so each golden case runs over its own fresh
// fixture.
class GoldenTest : public VelkcalTest,
                   public ::testing::WithParamInterface<GoldenCase> {};

// Runs the command, expects success with nothing on standard error, checks JSON output against its
// schema and then compares standard output byte for byte with the golden file.
TEST_P(GoldenTest, OutputMatches) {
  const GoldenCase& c = GetParam();
  RunResult r = Run(c.args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The command line itself says whether the output is JSON, so a case needs no separate flag for
  // it.
  if (std::find(c.args.begin(), c.args.end(), "--json") != c.args.end()) {
    ValidJson(c.args, r.out);
  }
  const std::string golden =
      std::string(VELKCAL_GOLDEN_DIR) + "/" + c.name + ".txt";
  // With the variable set, even to an empty value, the golden file is rewritten before it is
  // compared, so the comparison below then passes. The status, the empty standard error and the
  // schema are still checked. The temporary stream closes at the end of its statement, so the file
  // is complete when it is read back.
  if (std::getenv("VELKCAL_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden, std::ios::binary) << r.out;
  }
  EXPECT_EQ(r.out, ReadAll(golden)) << "golden file " << golden;
}

// A new case needs a golden file of the same name, which a run with VELKCAL_UPDATE_GOLDEN set
// writes. The commands chosen only read the tree, so the expected text depends on the example
// files alone.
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
    {"check_panel", {"check", "--panel", "demo"}},
    {"check_panel_json", {"check", "--panel", "demo", "--json"}},
    {"explain_mode",
     {"explain", "--panel", "demo", "--combine", "--mode", "1"}},
};

// The test names come from the cases, which lets a single one be picked with a filter such as
// Example/GoldenTest.OutputMatches/modes.
INSTANTIATE_TEST_SUITE_P(Example, GoldenTest, ::testing::ValuesIn(kGoldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           return std::string(info.param.name);
                         });

// The checked-in tree is what the generator writes today.
TEST(ExampleTree, IsWhatTheGeneratorWrites) {
  // The generator writes into an empty root of its own, and the result is compared file by file
  // with the checked-in tree.
  velk::test::TempRoot out;
  RunResult r = velk::test::RunProgram(VELK_MAKE_EXAMPLE_PATH, {out.dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The device path is used twice: mapped into the temporary root, and appended to the example
  // directory. A file the generator stopped writing reads as empty and so differs from a
  // checked-in file that has content.
  for (const char* file : {kGeneric, kFactory, kUser}) {
    EXPECT_EQ(ReadAll(out.Host(file)),
              ReadAll(std::string(VELK_EXAMPLE_DIR) + file))
        << file << " differs: run velk-make-example examples/device";
  }
}

TEST_F(VelkcalTest, ModesJsonListsEveryColourModeWithItsAssets) {
  RunResult r = Run({"modes", "--panel", "demo", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json doc = ValidJson({"modes"}, r.out);
  const nlohmann::json& modes = doc.at("modes");
  // The panel has six generic and two factory modes. Three of these eight are dropped when merging
  // is off, which leaves five.
  ASSERT_EQ(modes.size(), 5u);
  for (const nlohmann::json& m : modes) {
    EXPECT_EQ(m.at("hardware_assets").size(), 7u);
    EXPECT_EQ(m.at("software_assets").at(0).at("name"), "PostBlendDE");
  }
  // Index 3 is the HDR mode of the listing. It carries a second software asset, the HDR blob,
  // after the one that all five modes start with.
  EXPECT_TRUE(modes[3].at("color_mode").at("hdr").get<bool>());
  EXPECT_EQ(modes[3].at("software_assets").at(1).at("name"),
            "PostBlendHdrBlob");
}

TEST_F(VelkcalTest, VerboseShowsTheLibraryLogOnStandardError) {
  // The quiet run is the reference: verbose output must leave standard output byte for byte the
  // same, so that a script reading it is not disturbed, and the log goes to standard error alone.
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

// Whether check's output holds "FILE:LINE: error|warning: ...NEEDLE...".
::testing::AssertionResult HasFinding(const std::string& out,
                                      const std::string& file, int line,
                                      bool error, const std::string& needle) {
  const std::string prefix = file + ":" + std::to_string(line) + ": " +
                             (error ? "error: " : "warning: ");
  for (const std::string& l : LinesStarting(out, prefix)) {
    if (l.find(needle) != std::string::npos) {
      return ::testing::AssertionSuccess();
    }
  }
  // Carries the whole output of the tool, since the usual failure is a finding that is there with
  // another line number or wording.
  return ::testing::AssertionFailure()
         << "no \"" << prefix << "..." << needle << "\" in\n"
         << out;
}

// One clean document with a few lines changed, and the one finding that must come of it.
struct CheckCase {
  const char* name;
  const char* file;  // device path: its name and directory give the kind
  // Pairs of a line of the base document, counted from 1, and the text that replaces it. Empty
  // means the unchanged document, except for the case named EmptyFile.
  std::vector<std::pair<int, std::string>> edits;
  // Decides both the word expected in the finding and the exit status: 1 for an error, 0 for a
  // warning.
  bool error;
  // The line in the edited document, after any lines an edit has added.
  int line;
  const char* needle;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// The same content is judged as a generic, factory or user file depending on which of these three
// paths it is written to. That is why the factory id range is tested at kPersist and duplicate
// user names at kAppFile.
const char kPlain[] = "/vendor/etc/velk_calib_data_t.xml";
const char kPersist[] = "/mnt/vendor/persist/display/velk_calib_data_t.xml";
const char kAppFile[] = "/data/vendor/display/disp_user_calib_data_t.xml";
// The attributes of the base document's mode after its name, so that a case can change the id and
// leave the rest as it was.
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
    {"NumModesBeyondTheElements",
     kPlain,
     {{3, R"(  <Disp_Modes NumModes="1001" DefaultMode="1">)"}},
     true,
     3,
     "more than 999 above the number of \"Mode\" elements (1)"},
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

// Runs over the example tree, but the files it writes belong to a panel "t" of their own, so the
// demo files do not mix with the case.
class CheckTest : public VelkcalTest,
                  public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckTest, ReportsTheFaultOnItsLine) {
  const CheckCase& c = GetParam();
  // An empty list of edits would give the clean base document, so the empty file is recognised by
  // the name of its case. Renaming that case would turn it into a test of the clean document.
  const std::string content =
      std::string(c.name) == "EmptyFile" ? "" : Document(c.edits);
  root_.WriteFile(c.file, content);
  RunResult r = Run({"check", c.file});
  // Warnings on a single file leave the status at 0; an error makes it 1. Both streams are printed
  // on failure, because a refusal to run at all would show on standard error.
  EXPECT_EQ(r.status, c.error ? 1 : 0) << r.out << r.err;
  EXPECT_TRUE(HasFinding(r.out, c.file, c.line, c.error, c.needle));
}

INSTANTIATE_TEST_SUITE_P(OneFault, CheckTest, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                           return std::string(info.param.name);
                         });

// --- hostile files: check and dump stay bounded and say why ---------------

std::string Repeated(const std::string& piece, size_t times) {
  std::string s;
  // The pieces are joined without a separator, so the length is exactly `times` times that of the
  // piece: 2^20 copies of "&#" make 2 MiB of text.
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

// `modes` modes (without ids when `ids` is false) of 30 features of the
// largest size without text, listed as `num_modes`.
std::string EmptyFeatureModes(int modes, int num_modes, bool ids) {
  // Thirty features, types 0 to 29, each declaring the largest size and carrying no text: a few
  // dozen bytes of XML apiece that declare 30 x 122023 = 3,660,690 payload bytes for one mode.
  std::string features;
  for (int t = 0; t < 30; ++t)
    features += "<Feature FeatureType=\"" + std::to_string(t) +
                "\" DataSize=\"122023\"/>";
  // Three lines stand before the first mode, with the "Disp_Modes" element on the third. A finding
  // about all the modes together is reported there.
  std::string text =
      "<?xml version=\"1.0\" ?>\n<Calib_Data>\n"
      "<Disp_Modes NumModes=\"" +
      std::to_string(num_modes) + "\" DefaultMode=\"1\">\n";
  for (int i = 1; i <= modes; ++i) {
    // "NumOfFeatures" stays at 1 although 30 features follow, so the declared payloads and not the
    // feature count are what the file is refused for.
    text += "<Mode " +
            (ids ? "ModeID=\"" + std::to_string(i) + "\" " : std::string()) +
            "Name=\"m\" NumOfFeatures=\"1\">" + features + "</Mode>\n";
  }
  return text + "</Disp_Modes>\n</Calib_Data>\n";
}

// A file made to cost far more to read than its size suggests, or to read back as something else
// than it says, with the reason that check and dump must give.
struct HostileCase {
  const char* name;
  std::string content;
  int line;           // of check's error, 0 for none
  // Null when the case expects nothing of check; its output and status are then not looked at.
  const char* check;  // in check's error
  const char* dump;   // in dump's error, null when dump reads the file
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// The three texts are shared by check and dump, so that both are held to the same wording for the
// same fault.
const char kNotEnded[] = "\"&#\" not followed by digits and \";\"";
const char kNotAllowed[] =
    "numeric character reference to a character XML does not allow";
const char kNoDigits[] = "numeric character reference without digits";

// Worked sizes: 2000 modes declare 2000 x 3,660,690 payload bytes, and 1384 bytes of record for
// each mode make it 7,324,148,000. The empty modes sit just over the bound: 36,367 x 1384 =
// 50,331,928 is above 50,331,648, while one mode fewer, 50,330,544, is below it. For the single
// large mode read again and again, fourteen readings are 51,249,660 bytes and pass the bound.
const HostileCase kHostileCases[] = {
    // "&#" without ';': the parser searched to the end of the text at each.
    {"ReferencesWithoutTheirEndInAPayload",
     Document({{5, R"(      <Feature FeatureType="2" DataSize="4">)" +
                       Repeated("&#", size_t{1} << 20) + "</Feature>"}}),
     5, kNotEnded, kNotEnded},
    {"ReferencesWithoutTheirEndInAName",
     Document(
         {{4, R"(    <Mode ModeID="1" Name=")" +
                  Repeated("&#", size_t{1} << 19) + "\" " + kModeRest + ">"}}),
     4, kNotEnded, kNotEnded},
    // 2.8 MB declaring 7 GB of zero-filled payloads.
    {"EmptyFeaturesOfTheLargestSize", EmptyFeatureModes(2000, 2000, true), 3,
     "the modes' records and features declare 7324148000 payload bytes in "
     "all, above the 50331648 bytes one read allocates",
     "above the 50331648 payload bytes one read allocates"},
    // 36,367 modes of 7 bytes each, 1.4 KB of mode record each.
    {"ManyEmptyModes",
     "<Calib_Data>\n<Disp_Modes NumModes=\"36367\">" +
         Repeated("<Mode/>", 36367) + "</Disp_Modes>\n</Calib_Data>\n",
     2,
     "the modes' records and features declare 50331928 payload bytes in "
     "all, above the 50331648 bytes one read allocates",
     "above the 50331648 payload bytes one read allocates"},
    // 999 default modes and one element without an id, which every mode
    // read alone finds.
    {"EveryModeReadsTheSameLargeOne", EmptyFeatureModes(1, 1000, false), 0,
     nullptr, "the modes hold more than 50331648 payload bytes in all"},
    {"ReferenceToANulInAName",
     Document({{4, R"(    <Mode ModeID="1" Name="Warm&#0;Hidden" )" +
                       std::string(kModeRest) + ">"}}),
     4, "\"&#0;\": numeric character reference to a character XML",
     kNotAllowed},
    {"ReferenceWithoutDigitsInAPayload",
     Document(
         {{5,
           R"(      <Feature FeatureType="2" DataSize="4">&#;01020304</Feature>)"}}),
     5, "\"&#;\": numeric character reference without digits", kNoDigits},
    {"HexReferenceWithoutDigitsInALut",
     Document({{7, R"(        <Lut Type="0" NumPackets="1">&#x;</Lut>)"}}), 7,
     "\"&#x;\": numeric character reference without digits", kNoDigits},
    {"ReferenceToASurrogateInASingleQuotedValue",
     Document({{12, R"(    <Lut Type='0&#xD800;' NumPackets="1"/>)"}}), 12,
     "\"&#xD800;\": numeric character reference to a character XML",
     kNotAllowed},
    // The parser would write another byte in place of a '&' after a
    // reference.
    {"BareAmpersandAfterAReference",
     Document({{4, R"(    <Mode ModeID="1" Name="R&amp;D & co" )" +
                       std::string(kModeRest) + ">"}}),
     4,
     "a bare \"&\" (write \"&amp;\") after a reference or a two-character "
     "line end in the same text: the library refuses the file",
     "bare '&' that the parser would read as another byte"},
};

// Separate from CheckTest because the content is written whole and a second command, dump, must
// refuse the file as well.
class HostileFileTest : public VelkcalTest,
                        public ::testing::WithParamInterface<HostileCase> {};

// Both commands run on the same file. check has to place the reason on a line, while dump may only
// fail with the reason in its message.
TEST_P(HostileFileTest, CheckAndDumpSayWhyTheLibraryRefusesIt) {
  const HostileCase& c = GetParam();
  root_.WriteFile(kPlain, c.content);
  RunResult check = Run({"check", kPlain});
  // A null expectation skips check, as in the case where only reading the modes one after another
  // passes the bound.
  if (c.check != nullptr) {
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_TRUE(HasFinding(check.out, kPlain, c.line, true, c.check));
  }
  RunResult dump = Run({"dump", kPlain});
  if (c.dump != nullptr) {
    EXPECT_EQ(dump.status, 1);
    // On failure just the start of the message is printed, as these files can be megabytes long.
    EXPECT_NE(dump.err.find(c.dump), std::string::npos)
        << dump.err.substr(0, 2000);
  } else {
    // A case without an expected dump error asks for the opposite: the file must be read.
    EXPECT_EQ(dump.status, 0) << dump.err.substr(0, 2000);
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileFileTest,
                         ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return std::string(info.param.name);
                         });

// The counterpart of the one-fault cases: the unedited document gives exactly one "ok" line, so
// what those cases report comes from their edits.
TEST_F(VelkcalTest, CheckFindsNothingInTheBaseDocument) {
  root_.WriteFile(kPlain, Document({}));
  RunResult r = Run({"check", kPlain});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kPlain) + ": ok (generic file)\n");
}

// --- user edits, seen through dump -------------------------------------------

// The feature lines of one mode in `dump`'s text: what must survive a copy.
std::vector<std::string> FeatureLines(const RunResult& dump) {
  // Feature lines are collected first and their deeper indented continuation lines after them, so
  // the result is not in the order of the dump. Both sides of a comparison are gathered the same
  // way, so equal lists still mean equal features.
  std::vector<std::string> lines = LinesStarting(dump.out, "  feature");
  for (const std::string& l : LinesStarting(dump.out, "             ")) {
    lines.push_back(l);
  }
  return lines;
}

// Saves a generic mode as the user's own and compares the two dumps. The user file already holds
// mode 2000, so the new mode gets 2001, and --default moves the default to it.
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
  // Only the feature lines are compared, since id, name and flags are meant to differ between the
  // copy and its source.
  EXPECT_EQ(FeatureLines(copy), FeatureLines(source));
  // Without --mode the dump starts with the file's own line, which shows that the old mode is
  // still there next to the new one.
  RunResult all = Run({"dump", kUser});
  EXPECT_NE(all.out.find("user file, 2 modes, default mode 2001"),
            std::string::npos)
      << all.out;
}

// What dump prints as JSON must be accepted back by save as a description and give the same mode.
TEST_F(VelkcalTest, JsonDescriptionRoundTripsThroughSave) {
  // Both options are needed: a description holds exactly one mode, which --mode 3 picks, and a
  // feature whose size is not zero is refused without its data, which --payloads adds.
  RunResult json =
      Run({"dump", "--json", "--payloads", "--mode", "3", kGeneric});
  ASSERT_EQ(json.status, 0) << json.err;
  ValidJson({"dump"}, json.out);
  const std::string description = root_.dir() + "/hdr.json";
  // The temporary stream is flushed and closed at the end of this statement, before the child
  // opens the file.
  std::ofstream(description) << json.out;
  RunResult save =
      Velkcal({"user", "save", "--root", root_.dir(), "--panel", "demo",
               "--description", description, "--name", "HDR"});
  ASSERT_EQ(save.status, 0) << save.err;
  RunResult copy = Run({"dump", kUser, "--mode", "2001"});
  RunResult source = Run({"dump", kGeneric, "--mode", "3"});
  EXPECT_EQ(FeatureLines(copy), FeatureLines(source));
  // The dynamic range is not among the feature lines, so it is compared on its own. Mode 3 is the
  // HDR mode, where losing it would matter.
  EXPECT_EQ(LinesStarting(copy.out, "  dynamic range"),
            LinesStarting(source.out, "  dynamic range"));
}

TEST_F(VelkcalTest, RenameRemoveAndDefaultChangeTheUserFile) {
  // The steps build on each other: the copy of factory mode 1000 becomes 2001, is renamed and made
  // the default, and then the old mode 2000 is removed. With the default moved first, the removal
  // does not leave the file without a default mode.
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
  // The blank line and the mode that follows are part of the expected text, which shows that the
  // renamed mode is the first one after the header.
  EXPECT_NE(dump.out.find("user file, 1 mode, default mode 2001\n\nmode 2001 "
                          "\"Tuned\""),
            std::string::npos)
      << dump.out;
  // Without an id the command changes nothing and prints the current default.
  EXPECT_EQ(Run({"user", "default", "--panel", "demo"}).out,
            std::string(kUser) + ": default mode 2001\n");
}

// An edit that is well formed as a command line but that the library or the tool must turn down.
struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  // A part of the one line expected on standard error.
  const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Id 1500 lies in the factory range 1000 to 1999, so the refusal speaks of a factory mode although
// the panel has only 1000 and 1001. Id 2009 lies in the user range but is absent, which gives the
// other message.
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
  // The bytes before the run are the reference: a refused edit must not rewrite the file, not even
  // with the same modes in another layout.
  const std::string before = root_.ReadFile(kUser);
  RunResult r = Run(GetParam().args);
  EXPECT_EQ(r.status, 1);
  // One line means that the reason is given once and that no library log runs beside it.
  EXPECT_EQ(velk::test::LineCount(r.err), 1) << r.err;
  EXPECT_NE(r.err.find(GetParam().reason), std::string::npos) << r.err;
  EXPECT_EQ(root_.ReadFile(kUser), before);
}

INSTANTIATE_TEST_SUITE_P(User, RefusedTest, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

// What stands at the user file's path but is no file, a FIFO or a socket,
// is said to be so by every user command (a socket does not even open:
// its errno value, "No such device or address", named the wrong cause).
TEST_F(VelkcalTest, UserCommandsSayAFifoOrSocketIsNoRegularFile) {
  // The path on the host, since the test replaces the file itself with calls that know nothing of
  // the device tree.
  const std::string file = Host(kUser);
  for (const char* kind : {"fifo", "socket"}) {
    SCOPED_TRACE(kind);
    // Clears what stands there: the example's file on the first pass, the FIFO on the second.
    // Neither mkfifo nor bind would replace it.
    fs::remove(file);
    if (std::string(kind) == "fifo") {
      // Opening a FIFO to read normally blocks until something opens it to write, and nothing here
      // does, so a command that opened it plainly would hang instead of failing.
      ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    } else {
      const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(s, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      // The address holds the path in a short fixed array. Strictly smaller leaves room for the
      // terminating zero, which the copy below includes.
      ASSERT_LT(file.size(), sizeof(addr.sun_path));
      std::memcpy(addr.sun_path, file.c_str(), file.size() + 1);
      // Binding creates the socket's node in the directory. The node stays after the descriptor is
      // closed, which is the state the commands must recognise.
      ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
      ::close(s);
    }
    // One command that reads and one that would write. The loop copies the arguments, so the lists
    // stay as they are for the second kind of node.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"user", "list", "--panel", "demo"},
          {"user", "save", "--panel", "demo", "--mode", "1", "--name", "x"}}) {
      RunResult r = Run(args);
      EXPECT_EQ(r.status, 1);
      // A search from the end limited to position 0 finds the text only at the very start, so the
      // comparison with 0 means "starts with".
      EXPECT_EQ(
          r.err.rfind(std::string("velkcal: ") + kUser + ": not a regular file",
                      0),
          0u)
          << r.err;
    }
  }
}

// A dry run says when the real run could not write the user file: a
// read-only file in a directory its user may write, and a writable file in
// a directory its user may not write (the save writes its new file there),
// as a user other than root (whom permission bits do not stop). The real run
// fails the same way.
TEST_F(VelkcalTest, DryRunSaysWhenTheRealSaveCouldNotBeWritten) {
  // Gives a reason when another user could not start the built program; the test is then skipped,
  // because its failures would say nothing about permissions.
  const std::string cannot = velk::test::WhyOtherUserCannotRun(VELKCAL_PATH);
  if (!cannot.empty()) GTEST_SKIP() << cannot;
  constexpr int kUserId = 1000;
  const std::string file = Host(kUser);
  const std::string dir = std::filesystem::path(file).parent_path().string();
  const std::string dir_device =
      std::filesystem::path(kUser).parent_path().string();
  // As root the tool runs under another user id. Otherwise it runs as the caller, who owns the
  // tree and is stopped by the same bits.
  const bool root = ::geteuid() == 0;
  // Another user must reach the tree.
  if (root) {
    ASSERT_EQ(::chmod(root_.dir().c_str(), 0755), 0);
  }
  // The two obstacles are kept apart. With the read-only file, the directory belongs to the user
  // and is writable. A rename over the file would succeed there, since it needs rights on the
  // directory only, so the refusal has to come from looking at the file's own bits. With the
  // read-only directory, the file is open to all and the new file beside it cannot be created.
  const struct {
    const char* name;
    int dir_owner;  // when run as root
    mode_t dir_mode;
    mode_t file_mode;
    std::string obstacle;
  } cases[] = {
      {"read-only file", kUserId, 0755, 0444,
       std::string("the file ") + kUser + " is not writable by this user"},
      {"read-only directory", 0, 0555, 0666,
       "the directory " + dir_device +
           " is not writable by this user (a save writes a new file there "
           "and renames it over the old one)"},
  };
  const std::string before = root_.ReadFile(kUser);
  // Takes the arguments by value, since --root is added to them here, and chooses the identity for
  // real and dry runs alike.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"--root", root_.dir()});
    return root ? velk::test::RunProgramAs(kUserId, kUserId, VELKCAL_PATH, args)
                : velk::test::RunProgram(VELKCAL_PATH, args);
  };
  const std::vector<std::vector<std::string>> changes = {
      {"user", "rename", "--panel", "demo", "2000", "Warm"},
      {"user", "save", "--panel", "demo", "--mode", "1", "--name", "Copy"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (root) {
      // Owner 1000 lets the user write the directory through mode 0755; owner 0 shuts the user out
      // of it with 0555. Without root there is no owner to change, and the bits alone decide.
      ASSERT_EQ(::chown(dir.c_str(), c.dir_owner, c.dir_owner), 0);
    }
    ASSERT_EQ(::chmod(dir.c_str(), c.dir_mode), 0);
    // The file's owner is left alone: 0444 and 0666 give the same rights to owner and others, so
    // it does not matter who owns it.
    ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
    for (std::vector<std::string> args : changes) {
      SCOPED_TRACE(args[1]);
      RunResult real = run(args);
      // 125 is the status of a child that could not take the identity. It would otherwise look
      // like a failure of the tool.
      ASSERT_NE(real.status, 125) << "cannot run as user " << kUserId;
      EXPECT_EQ(real.status, 1) << real.err;
      // The same command again with one more option, over a file that the failed real run has left
      // as it was.
      args.push_back("--dry-run");
      RunResult dry = run(args);
      EXPECT_EQ(dry.status, 1) << dry.out;
      EXPECT_EQ(dry.out, "");
      // The whole message is compared. It names the file by its device path and the same obstacle
      // for both kinds of edit.
      EXPECT_EQ(dry.err, std::string("velkcal: ") + kUser +
                             ": the real run would fail: " + c.obstacle +
                             "; nothing written\n");
    }
    // Checked after both edits and their dry runs, so the next obstacle starts from the same
    // content.
    EXPECT_EQ(root_.ReadFile(kUser), before);
  }
  // Gives the directory its write permission back, without which a user other than root could not
  // remove the files in it when the tree is cleaned up.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
}

// A dry run that cannot save its scratch copy (a TMPDIR with room for the
// copy but not for the save) says so, rather than passing the library's
// words on as if the tree were full.
TEST_F(VelkcalTest, DryRunSaysWhenItsScratchDirectoryIsFull) {
  // Lies inside the temporary tree, so the mount point is removed with it.
  const std::string scratch = root_.dir() + "/scratch";
  ASSERT_TRUE(fs::create_directory(scratch));
  // The mounts are made in a child, which reports by the text it returns: "skip", a list of
  // failures, or nothing when all went well.
  velk::test::ChildResult child = velk::test::RunInChild([&]() {
    // The order matters: first a mount namespace of the child's own, then all mounts made private
    // in it, and only then the small tmpfs. Without the second step the new mount could spread to
    // the namespace the tests run in.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", scratch.c_str(), "tmpfs", 0, "size=256k") != 0) {
      return std::string("skip");
    }
    ::setenv("TMPDIR", scratch.c_str(), 1);
    // The child's TMPDIR is inherited by the tool, which puts its scratch copy there. The 256 KiB
    // have room for that copy but not for the second one that the save writes beside it.
    RunResult r = Run({"user", "save", "--panel", "demo", "--mode", "1",
                       "--name", "x", "--dry-run"});
    std::string failures;
    if (r.status != 1) failures += "status " + std::to_string(r.status);
    // The scratch directory ends in characters that differ from run to run, so the text is matched
    // up to "velkcal-".
    if (r.err.find(": the dry run could not save its copy in the scratch "
                   "directory " +
                   scratch + "/velkcal-") == std::string::npos) {
      failures += "; " + r.err;
    }
    return failures;
  });
  // Skipping has to happen here: within the child it would end only the child's part of the test.
  if (child.text == "skip") GTEST_SKIP() << "cannot mount a tmpfs here";
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.text, "");
}

// Runs of the tool that change the user file at the same time each load
// it, change it and save it whole: each must see the others' changes, or
// all but the last would say "saved" of a mode the file no longer holds.
TEST_F(VelkcalTest, ChangesAtTheSameTimeKeepEachOthersModes) {
  // Eight processes change the same file at once. The threads exist only because running the tool
  // blocks its caller until the child ends.
  constexpr int kRuns = 8;
  // Sized before the threads start, so that each one writes to its own element and the vector does
  // not move under them.
  std::vector<RunResult> results(kRuns);
  std::vector<std::thread> runs;
  for (int i = 0; i < kRuns; ++i) {
    runs.emplace_back([this, i, &results] {
      // The sources repeat as 0, 1, 2, 0 and so on, while the names differ, so no run is refused
      // for a name that is already taken.
      results[static_cast<size_t>(i)] =
          Run({"user", "save", "--panel", "demo", "--mode",
               std::to_string(i % 3), "--name", "Copy " + std::to_string(i)});
    });
  }
  // All threads must be joined before the results are read and before they and the fixture go out
  // of scope.
  for (std::thread& t : runs) t.join();
  for (const RunResult& r : results) EXPECT_EQ(r.status, 0) << r.err;
  RunResult list = Run({"user", "list", "--panel", "demo"});
  // Nine modes: the eight copies and the mode 2000 that the file held at the start. A run that
  // saved over another's change would make the count smaller.
  EXPECT_NE(list.out.find(": " + std::to_string(kRuns + 1) + " app modes"),
            std::string::npos)
      << list.out;
  // The ids depend on which run came first, so the modes are looked for by name.
  for (int i = 0; i < kRuns; ++i) {
    EXPECT_NE(list.out.find("\"Copy " + std::to_string(i) + "\""),
              std::string::npos)
        << list.out;
  }
}

TEST_F(VelkcalTest, SaveCreatesAMissingUserFile) {
  // With the file gone, the save has to create it. The first id of the user range, 2000, is then
  // free, and without --default the new file names no default mode.
  fs::remove(Host(kUser));
  RunResult save = Run({"user", "save", "--panel", "demo", "--mode", "2",
                        "--name", "Cinema copy"});
  ASSERT_EQ(save.status, 0) << save.err;
  RunResult list = Run({"user", "list", "--panel", "demo"});
  EXPECT_EQ(list.out, std::string("user file ") + kUser +
                          ": 1 app mode, no default mode\n"
                          "  mode 2000 \"Cinema copy\": sdr, dcip3, vivid, "
                          "render intent 1 → intent 2 \"vivid\"\n");
}

// --- explain and plot over small files written here -----------------------

std::string HexWords(std::vector<uint32_t> words, size_t bytes) {
  // Writes the words as little-endian bytes in hex, exactly `bytes` of them. Missing words read as
  // zero and surplus ones are cut off. HexWords({0, 300}, 12300) starts with 00000000 and then
  // 2C010000, since 300 is 0x12C, and the rest is zeros.
  std::string hex;
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < bytes; ++i) {
    uint32_t w = i / 4 < words.size() ? words[i / 4] : 0;
    // Byte i belongs to word i / 4, and the shift by 0, 8, 16 or 24 bits takes its lowest byte
    // first.
    uint8_t b = static_cast<uint8_t>(w >> (8 * (i % 4)));
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// The opening tag, the features and the closing tag stand on lines of their own, so a mode without
// features takes two lines. The feature count is passed apart from the features, so a case may
// declare 30 and hold none. Texts go in unescaped, which the cases with a bare "&" rely on.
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
  // The payload has its full size of 12300 bytes, 3 + 3 x 1024 words of 4 bytes, so the count in
  // its second word is the one thing wrong with it.
  return "      <Feature FeatureType=\"7\" Disable=\"false\" "
         "DataSize=\"12300\">" +
         HexWords({0, 300}, 12300) + "</Feature>\n";
}

// The modes over the bound on the asset records of one Init fail in the
// replay with the service's own reason, the first and the later ones alike.
TEST_F(VelkcalTest, ExplainGivesTheRecordBoundAsTheReasonOfEveryModeOverIt) {
  // The modes must reach the conversion one by one, so no two may have the same key: each has its
  // own render intent from 300 up, and values above 255 are taken over as they are.
  std::vector<std::string> modes;
  const int kModes = 1100;
  for (int i = 0; i < kModes; ++i) {
    const std::string attrs =
        "PictureQuality=\"q\" RenderIntent=\"" + std::to_string(300 + i) + "\"";
    modes.push_back(
        ModeXml(i, ("m" + std::to_string(i)).c_str(), attrs.c_str(),
                "      <Feature FeatureType=\"3\" DataSize=\"0\"/>\n", 1));
  }
  root_.WriteFile("/vendor/etc/velk_calib_data_t.xml", CalibrationXml(modes));
  RunResult r = Run({"explain", "--panel", "t"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string reason =
      "failed to convert, not listed: "
      "VelkModeParser::CreateColorModeFromVelkMode: Refused mode id ";
  // Finds the first refusal wherever it falls. The exact number of modes that fit under the bound
  // is not fixed by this test.
  const size_t first = r.out.find(reason);
  ASSERT_NE(first, std::string::npos) << r.out.substr(0, 4000);
  // Ties the reason to mode 1099, the last one: modes long after the bound was reached must still
  // get their own reason rather than silence.
  const std::string last = "  mode " + std::to_string(kModes - 1) + " \"m" +
                           std::to_string(kModes - 1) + "\"\n    " + reason;
  EXPECT_NE(r.out.find(last), std::string::npos)
      << r.out.substr(r.out.size() - 2000);
  // The tool's listing must stop at the same modes as the service's, which it replays.
  ExpectModesAsTheService("t");
}

// The replay merges no more modes than the service does: a generic list
// above the modes of one id range is not merged, and velkcal says so.
TEST_F(VelkcalTest, ExplainSaysWhenTheListsAreTooLongToMerge) {
  const std::string attrs =
      "ColorGamut=\"srgb\" PictureQuality=\"standard\" IsMerge=\"1\"";
  std::vector<std::string> generic;
  // 1001 modes with the ids -1 to 999: one more than the 1000 of a kind that are merged.
  for (int i = 0; i < 1001; ++i) {
    generic.push_back(ModeXml(i - 1, "g", attrs.c_str(), "", 0));
  }
  root_.WriteFile("/vendor/etc/velk_calib_data_t.xml", CalibrationXml(generic));
  std::string features;
  // The factory mode carries the four features that merging asks for, all enabled, and the same
  // gamut word as the generic modes. The length of the list is then what stands in the way.
  for (int t : {3, 4, 7, 8}) {
    features += "      <Feature FeatureType=\"" + std::to_string(t) +
                "\" Disable=\"false\" DataSize=\"0\"/>\n";
  }
  root_.WriteFile(
      "/mnt/vendor/persist/display/velk_calib_data_t.xml",
      CalibrationXml({ModeXml(1000, "f", attrs.c_str(), features, 4)}));
  RunResult r = Run({"explain", "--panel", "t", "--combine"});
  EXPECT_EQ(r.status, 1) << r.err;  // a warning is a finding
  EXPECT_NE(r.err.find("the service merges no mode: 1001 generic modes with "
                       "1 factory modes, above the 1000 modes of each kind "
                       "that are merged"),
            std::string::npos)
      << r.err;
  // The warning alone would not show that the replay itself refrained, so the text is also
  // searched for a merge.
  EXPECT_EQ(r.out.find("merged with"), std::string::npos)
      << r.out.substr(0, 2000);
}

// Every code has its words beside it: the gamut words that give a gamut or
// gamma code, and the render intent the colour mode's intent comes from,
// by each of the conversion's rules.
TEST_F(VelkcalTest, CodesAreShownWithTheirWords) {
  // The three modes take one intent rule each. "native" with "standard" gives 0 in spite of
  // RenderIntent 3; RenderIntent 1 gives 1 + 1 = 2; RenderIntent 300 is above 255 and stays 300.
  // Their gamut words also give three different codes: 1, 12 and 0.
  root_.WriteFile(
      "/vendor/etc/velk_calib_data_t.xml",
      CalibrationXml(
          {ModeXml(0, "Native",
                   "ColorGamut=\"native\" PictureQuality=\"standard\" "
                   "RenderIntent=\"3\"",
                   "", 0),
           ModeXml(1, "Cinema",
                   "ColorGamut=\"dcip3\" PictureQuality=\"vivid\" "
                   "RenderIntent=\"1\"",
                   "", 0),
           ModeXml(2, "Wide",
                   "ColorGamut=\"bt2020\" PictureQuality=\"x\" "
                   "RenderIntent=\"300\"",
                   "", 0)}));
  RunResult dump = Run({"dump", "/vendor/etc/velk_calib_data_t.xml"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  // Each line holds the word from the file, the code made of it and, where the plain "+ 1" does
  // not apply, the rule in brackets.
  for (const char* line :
       {"colour gamut \"native\" (gamut 1, gamma 1), picture quality "
        "\"standard\", render intent 3 → intent 0 \"standard\" (0 for "
        "\"native\" with \"standard\")\n",
        "colour gamut \"dcip3\" (gamut 12, gamma 1), picture quality "
        "\"vivid\", render intent 1 → intent 2 \"vivid\"\n",
        "colour gamut \"bt2020\" (gamut 0, gamma 0), picture quality \"x\", "
        "render intent 300 → intent 300 \"x\" (RenderIntent as it is, above "
        "255)\n"}) {
    EXPECT_NE(dump.out.find(line), std::string::npos) << line << dump.out;
  }
  RunResult modes = Run({"modes", "--panel", "t"});
  ASSERT_EQ(modes.status, 0) << modes.err;
  // A code can come from more than one word, so the listing names all the words that give it:
  // gamut 1 from "native" or "srgb", gamma 1 from "dcip3" as well.
  for (const char* line :
       {"colour mode 0: gamut 1 (native or srgb), gamma 1 (native, srgb or "
        "dcip3), intent 0 \"standard\", SDR\n",
        "colour mode 1: gamut 12 (dcip3), gamma 1 (native, srgb or dcip3), "
        "intent 2 \"vivid\", SDR\n",
        "  render intent 1 → intent 2 \"vivid\"\n",
        "colour mode 2: gamut 0 (another gamut word), gamma 0 (another gamut "
        "word), intent 300 \"x\", SDR\n"}) {
    EXPECT_NE(modes.out.find(line), std::string::npos) << line << modes.out;
  }
  const std::vector<std::string> args = {"modes", "--panel", "t", "--json"};
  nlohmann::json doc = ValidJson(args, Run(args).out);
  // The JSON carries the words of the code and not the word of this mode, which is why "srgb"
  // appears beside a mode declared "native".
  EXPECT_EQ(doc["modes"][0]["color_mode"]["gamut_words"],
            nlohmann::json({"native", "srgb"}));
  EXPECT_EQ(doc["modes"][1]["source"]["render_intent"], 1);
  EXPECT_EQ(doc["modes"][1]["source"]["intent_rule"], "RenderIntent + 1");
  // Code 0 stands for whatever word the service does not know, so there is no list of words to
  // give and the array is empty.
  EXPECT_EQ(doc["modes"][2]["color_mode"]["gamut_words"],
            nlohmann::json::array());
}

TEST_F(VelkcalTest, ExplainNamesTheIntentZeroBlockerAndTheConverterError) {
  // Three modes, three fates. Mode 0 is listed with intent 0. Mode 1 names no picture quality or
  // render intent, so it gets intent 0 too and is dropped for that, although its gamut 12 differs
  // from the gamut 1 of mode 0. Mode 2 has a table that states 300 entries and fails to convert.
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
                       "mode 0 (generic mode 0 \"Natural\"): gamut 12 (dcip3), "
                       "gamma 1 (native, srgb or dcip3), intent 0"),
            std::string::npos)
      << r.out;
  // The reason is the converter's own message, with the stated count and the expected one, and not
  // a rewording by the tool.
  EXPECT_NE(
      r.out.find("  mode 2 \"Broken\"\n    failed to convert, not listed: "
                 "VelkModeParser::SetGlobalIgcAsset: entries of IGC : "
                 "act 300, exp 257"),
      std::string::npos)
      << r.out;
  // Panel "t" has only the generic file. That is reported as a fact and does not make the run
  // fail.
  EXPECT_NE(r.out.find("factory file none"), std::string::npos);
  RunResult modes = Run({"modes", "--panel", "t"});
  EXPECT_EQ(modes.status, 0) << modes.err;
  ExpectModesAsTheService("t");
  // One mode is left of the three: one dropped, one failed. Neither is a finding for this command,
  // so the status stays 0 and the header tells the count.
  EXPECT_EQ(modes.out.rfind("panel \"t\": 1 colour mode, merging off\n", 0), 0u)
      << modes.out;
}

// The number of points of each polyline of a class in an SVG text.
std::vector<size_t> PolylinePoints(const std::string& svg,
                                   const std::string& role) {
  // Counts the points by their commas: a point is written "x,y" and so has one. The text looked at
  // runs from the start of the tag to its closing quote, so another attribute holding a comma
  // would be counted as a point.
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

// Writes the charts to a file and to standard output, and checks the curves by their number of
// points and the texts by their labels.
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
  // One reference curve for each of the three charts, against three channels each.
  EXPECT_EQ(PolylinePoints(text, "reference").size(), 3u);
  // The texts are matched with the brackets of the tags around them, so ">256<" is a whole label
  // and not part of a longer number. The quotation marks of the mode's name arrive as entities,
  // because the heading is markup.
  for (const char* label :
       {">4095<", ">1023<", ">R (c0): gain 1.00, exponent 2.19<",
        ">G (c1): gain 1.00, exponent 2.20<",
        ">B (c2): gain 1.00, exponent 0.46<", ">reference: identity<",
        ">entry<", ">256<", ">input (0 to 1)<", ">0.50<",
        "generic mode 2 &quot;Cinema&quot;"}) {
    EXPECT_NE(text.find(label), std::string::npos) << label;
  }
  RunResult to_stdout =
      Run({"plot", "--panel", "demo", "--mode", "2", "-o", "-"});
  // The same bytes by either way out, so nothing in the drawing depends on the file name or on the
  // time of the run.
  EXPECT_EQ(to_stdout.out, text);
}

// A gamma-table feature of three channels of the given entries.
std::string TableFeature(int type, bool disable,
                         const std::vector<uint32_t>& entries) {
  // The payload is 3 + 3 x 1024 = 3075 words, which are the 12300 bytes declared below. Word 1
  // states the number of entries, and the channels start at words 3, 1027 and 2051 whatever that
  // number is. At most 1024 entries fit: more would run into the next channel, and for the last
  // one past the end of the vector.
  std::vector<uint32_t> words(3 + 3 * 1024, 0);
  words[1] = static_cast<uint32_t>(entries.size());
  // All three channels get the same entries, which is what lets the legend call them identical.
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
  // Mode 0 has a disabled inverse-gamma table and a gamma table without entries. Mode 1 has both
  // tables enabled and filled, so it can be drawn against mode 0 and every gap then comes from
  // mode 0.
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
  // The exponent 2.00 follows from the middle entry: 1024 of 4095 is about a quarter at an input
  // of one half, and a half squared is a quarter.
  for (const char* said :
       {">inverse gamma, feature 7, disabled<",
        ">disabled: the hardware does not apply it<",
        // one legend line for three identical channels, all three drawn
        ">R, G, B (c0 to c2) identical: exponent 2.00<",
        ">the table has no entries<", ">needs both tables<"}) {
    EXPECT_NE(r.out.find(said), std::string::npos) << said;
  }
  // Three polylines of three points come from the inverse-gamma chart. The two other charts have
  // nothing to draw but still appear with their reason.
  EXPECT_EQ(PolylinePoints(r.out, "channel"), (std::vector<size_t>{3, 3, 3}));
  // No tick of an empty chart is broken.
  for (const char* broken : {"nan", "inf", ">-0<"}) {
    EXPECT_EQ(r.out.find(broken), std::string::npos) << broken;
  }

  // Subtracts mode 0 from mode 1. At entry 1 that is 2048 - 1024 = +1024 in all three channels,
  // and the ends are equal.
  RunResult diff = Run({"plot", "--panel", "t", "--mode", "1", "--against", "0",
                        "--difference", "--gamma", "2.2", "-o", "-"});
  ASSERT_EQ(diff.status, 0) << diff.err;
  // The vertical scale reaches equally far both ways, from -1024 to 1024, although no difference
  // is negative. The reference for the gamma table is the inverse power, 1/2.2, of the exponent
  // asked for.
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

// SVG text neither wraps nor shrinks: a heading with a long name is cut to
// the charts' width at a character, so that its start, which says what is
// drawn, stays in view.
TEST_F(VelkcalTest, PlotCutsALongHeadingToTheCharts) {
  // 155 characters in 250 bytes: the readers keep 255 bytes.
  std::string name(60, 'x');
  // Characters of two bytes, so that a cut made by counting bytes could fall inside one. 60 + 95 x
  // 2 = 250 bytes stay below the 255 that are kept, so the reader does not shorten the name first.
  for (int i = 0; i < 95; ++i) name += "\xC3\xA9";  // U+00E9, two bytes
  root_.WriteFile("/vendor/etc/velk_calib_data_t.xml",
                  CalibrationXml({ModeXml(0, name.c_str(), "",
                                          TableFeature(7, false, {0, 4095}) +
                                              TableFeature(8, false, {0, 1023}),
                                          2)}));
  RunResult r = Run({"plot", "--panel", "t", "--mode", "0", "-o", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The font size is part of the searched text, which picks the main heading and also gives the 15
  // pixels used in the width check below.
  const std::string start = " font-size=\"15\">t: generic mode 0 &quot;";
  const size_t at = r.out.find(start);
  ASSERT_NE(at, std::string::npos) << r.out.substr(0, 600);
  const size_t from = at + start.size();
  // From the start of the name to the next tag. The closing quotation mark is absent when the name
  // has been cut.
  const std::string heading = r.out.substr(from, r.out.find('<', from) - from);
  // Cut within the name, after a whole character, and said so.
  ASSERT_GE(heading.size(), 5u);
  // The last three bytes are the one character U+2026, the ellipsis that says something was left
  // out.
  EXPECT_EQ(heading.substr(heading.size() - 3), "\xE2\x80\xA6");
  // The two bytes before it are a complete U+00E9, which shows that the cut did not split a
  // character.
  EXPECT_EQ(heading.substr(heading.size() - 5, 2), "\xC3\xA9");
  // At most 0.6 em a character across the 1500 pixels of the three charts.
  size_t characters = 0;
  // Counts characters, not bytes: in UTF-8 the bytes that continue a character have 10 as their
  // top bits and are left out.
  for (unsigned char c : heading) characters += (c & 0xC0) != 0x80;
  // 0.6 of 15 pixels is 9 for a character, so (1500 - 24) / 9 allows 164. The text before the
  // name, "t: generic mode 0 " and its quotation mark, takes 19 of them. That leaves 145 for the
  // name with its ellipsis, fewer than its 155 characters, so a cut is needed.
  EXPECT_LE(characters + 19, (1500 - 24) / 9u) << heading;
}

TEST_F(VelkcalTest, PlotRefusesAModeWithoutTables) {
  root_.WriteFile("/vendor/etc/velk_calib_data_t.xml",
                  CalibrationXml({ModeXml(0, "Bare", "", "", 0)}));
  // The output goes to standard output here, so an empty stream shows that no half-drawn SVG is
  // sent before the refusal.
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
  // A part of the message, in which the option or argument at fault is usually named.
  const char* needle;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// The files and panels named here are not created, as the command line must be refused before they
// matter. The long name has 256 characters, one above the limit.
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
     "either --mode ID or --description FILE"},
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

// Has no device tree: wrong usage is reported without one, and leaving it out spares a copy of the
// tree for each case.
class UsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, ExitsTwoWithTheReason) {
  // Status 2 marks a wrong command line, apart from the 1 used for findings and failures, and
  // nothing may reach standard output, where a script would read results.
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
  // The overview has to list the commands by name, and each listed command must explain itself
  // when asked. A new command is covered only once it is added to the list below.
  RunResult overview = Velkcal({"--help"});
  ASSERT_EQ(overview.status, 0);
  for (const char* command :
       {"modes", "explain", "check", "dump", "plot", "diff", "report",
        "curves export", "curves import", "user list", "user save",
        "user rename", "user remove", "user default"}) {
    // The two spaces before and the one after make this a match of the whole entry in the list and
    // not of a word in a sentence.
    EXPECT_NE(overview.out.find(std::string("  ") + command + " "),
              std::string::npos)
        << command;
    std::vector<std::string> args;
    // Splits a name such as "curves export" at the space, since the tool takes command and
    // sub-command as separate arguments.
    std::stringstream words(command);
    for (std::string w; words >> w;) args.push_back(w);
    args.push_back("--help");
    RunResult r = Velkcal(args);
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.out.rfind(std::string("usage: velkcal ") + command, 0), 0u)
        << r.out;
    // The example must be for the command itself, so its line is matched together with the heading
    // above it.
    EXPECT_NE(r.out.find("\nexample:\n  velkcal " + std::string(command)),
              std::string::npos)
        << r.out;
  }
}

// --- a bad file for every command --------------------------------------------

struct BadFileCase {
  const char* name;
  // A device path of the example tree, and also the path that the message must begin with.
  const char* broken;  // the device file replaced by broken XML
  std::vector<std::string> args;
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

// One case for each way a command comes to read the file: as an argument, as the source of a plot
// or a save, or as the user file to be edited. UserSave is the one to watch: its source mode is
// fine, and only the file it would write to is broken.
const BadFileCase kBadFileCases[] = {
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
  // Well formed as far as it goes, but it ends inside an element, like a file cut short during a
  // copy.
  const std::string broken = "<Calib_Data>\n  <Disp_Modes NumModes=\"1\">\n";
  root_.WriteFile(c.broken, broken);
  RunResult r = Run(c.args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(velk::test::LineCount(r.err), 1) << r.err;
  // The message starts with the file's device path, so with several files in play the reader knows
  // which one to mend.
  EXPECT_EQ(r.err.rfind(std::string("velkcal: ") + c.broken + ": ", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("not well-formed XML"), std::string::npos) << r.err;
  // An edit must not replace what it could not read: a fresh file written in its place would lose
  // the modes the broken text may still hold.
  EXPECT_EQ(root_.ReadFile(c.broken), broken) << "the file was changed";
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, BadFileTest,
                         ::testing::ValuesIn(kBadFileCases),
                         [](const ::testing::TestParamInfo<BadFileCase>& info) {
                           return std::string(info.param.name);
                         });

// For check, unlike the commands above, a broken file is a result. It is printed on standard
// output with its line, and standard error is not where to look for it.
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
  // The mode declares 30 features and holds none: the declared number alone gets it rejected.
  root_.WriteFile("/vendor/etc/velk_calib_data_t.xml",
                  CalibrationXml({ModeXml(0, "Bad", "", "", 30)}));
  RunResult r = Run({"modes", "--panel", "t"});
  EXPECT_EQ(r.status, 1);
  // The listing is still printed when it is empty. One rejected mode makes the service drop the
  // whole file, so no colour mode is left.
  EXPECT_EQ(r.out, "panel \"t\": 0 colour modes, merging off\n");
  // The complete message is fixed here: the library's own words first, and then in brackets the
  // line in the file and the consequence, which the library does not give.
  EXPECT_EQ(
      r.err,
      "velkcal: warning: /vendor/etc/velk_calib_data_t.xml: the service skips "
      "this file: XmlDatabase::ReadModes: Invalid num of features: 30 in "
      "mode:0 (line 4: \"NumOfFeatures\" 30 is above 29: the mode is "
      "rejected, and no mode of the file is read)\n");
  ExpectModesAsTheService("t");
}

TEST_F(VelkcalTest, MissingFilesAndRootsAreFindings) {
  // Four things that are not there or not what they should be: a panel, a root, a file, and a
  // description that is a directory. All of them are failures of the run with status 1, not wrong
  // usage.
  RunResult none = Run({"modes", "--panel", "nosuch"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("panel \"nosuch\": no generic or factory calibration "
                          "file"),
            std::string::npos)
      << none.err;
  // Gives a root of its own that does not exist, so it goes through Velkcal and not through the
  // fixture's Run.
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
  // A directory can be opened for reading on Linux and fails only when it is read, so the message
  // has to name that cause.
  RunResult json = Run({"user", "save", "--panel", "demo", "--description",
                        root_.dir() + "/vendor", "--name", "x"});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.err.find("cannot read: is a directory"), std::string::npos)
      << json.err;
}

TEST_F(VelkcalTest, SaveRefusesAMalformedDescription) {
  // JSON texts beside the part of the message each must give. Most messages start with the path of
  // the member at fault, such as /features/0/sise, so that a large description can be mended
  // without a search.
  struct {
    const char* json;
    const char* reason;
  } cases[] = {
      {"{\"name\": ", "not JSON: "},
      {"[1, 2]", "/: a mode description is an object"},
      {"{\"features\": [{\"type\": 30}]}",
       "\"type\" must be an integer from 0 to 29"},
      {"{\"features\": [{\"feature_type\": 30}]}",
       "\"feature_type\" must be an integer from 0 to 29"},
      {"{\"features\": [{\"feature_type\": 2, \"type\": 2}]}",
       "give \"feature_type\" or its old name \"type\", not both"},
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
      {"{\"color_gamut\": \"bt2020\"}",
       "/color_gamut: \"color_gamut\" \"bt2020\" is a word the writer drops"},
      {"{\"dynamic_range\": \"HDR\"}", "\"HDR\" is a word the writer drops"},
      {"{\"render_intent\": 2}",
       "/render_intent: the writer drops a render intent without a "
       "\"picture_quality\""},
      {"{\"colour_gamut\": \"srgb\"}", "/colour_gamut: unknown member"},
      {"{\"features\": [{\"type\": 2, \"data_size\": 1, \"sise\": 1, "
       "\"data\": \"00\"}]}",
       "/features/0/sise: unknown member"},
      {"{\"features\": [{\"type\": 2, \"data_size\": 2, \"crc32\": "
       "\"00000000\", \"data\": \"0102\"}]}",
       "/features/0/crc32: \"crc32\" \"00000000\" is not the checksum"},
  };
  // Held for all the cases together: a refusal that wrote something would leave the file different
  // at the end of the loop.
  const std::string before = root_.ReadFile(kUser);
  const std::string file = root_.dir() + "/mode.json";
  for (const auto& c : cases) {
    // One file serves all the cases. It is emptied at each opening, so nothing of a longer text
    // before stays behind, and closed before the child starts.
    std::ofstream(file, std::ios::trunc) << c.json;
    RunResult r = Run({"user", "save", "--panel", "demo", "--description", file,
                       "--name", "x"});
    EXPECT_EQ(r.status, 1) << c.json;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  EXPECT_EQ(root_.ReadFile(kUser), before);
}

// --- check: what the service makes of a file
// ----------------------------------

// The gamma-table payload (12300 bytes) stating `count` entries.
std::string TablePayload(uint32_t count) { return HexWords({0, count}, 12300); }

// The shorter form of the table feature: an enabled table of zeros that states `count` entries.
// Any count can be stated, as only word 1 changes and the payload keeps its size, which is how the
// counts just above the tables' lengths are made.
std::string TableFeature(int type, uint32_t count) {
  return "      <Feature FeatureType=\"" + std::to_string(type) +
         "\" Disable=\"false\" DataSize=\"12300\">" + TablePayload(count) +
         "</Feature>\n";
}

// The four merged features of a factory mode (3, 4, 7, 8), with `replace`
// standing for the one of type `type` (empty: left out).
std::string MergedFeatures(int type = -1, const std::string& replace = "") {
  // The default type -1 matches none of the four, so all are written. With a type and no text that
  // feature is missing; with a text, the text takes its place, which can be the same feature
  // disabled or one filed under another type.
  std::string text;
  for (int t : {3, 4, 7, 8}) {
    if (t == type) {
      text += replace;
    } else if (t == 7 || t == 8) {
      // Types 7 and 8 are the gamma tables and get a full payload with 16 entries stated. The
      // other two carry no data.
      text += TableFeature(t, 16);
    } else {
      text += "      <Feature FeatureType=\"" + std::to_string(t) +
              "\" Disable=\"false\" DataSize=\"0\"/>\n";
    }
  }
  return text;
}

// Like CheckCase, but with the whole file, since these findings depend on how modes stand to each
// other and not on one changed line.
struct ServiceCase {
  const char* name;
  const char* file;
  std::string content;
  bool error;
  // Follows from the layout that CalibrationXml and ModeXml write: 4 for the first mode, 5 for its
  // first feature.
  int line;
  const char* needle;
};

void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.name; }

// The attributes of an ordinary sRGB mode, for cases where the mode itself must give no cause for
// a finding.
const char kSrgb[] =
    "ColorGamut=\"srgb\" PictureQuality=\"standard\" "
    "RenderIntent=\"0\"";

// A native mode, and an sRGB mode whose gamut attribute is misspelt (so
// that the service takes it as native too).
std::string ColourGamutModes() {
  return CalibrationXml(
      {ModeXml(0, "Natural",
               "ColorGamut=\"native\" PictureQuality=\"standard\"", "", 0),
       ModeXml(1, "sRGB", "ColourGamut=\"srgb\" PictureQuality=\"standard\"",
               "", 0)});
}

std::string Repeat(const std::string& text, int times) {
  // Used for files that are large or deep by count alone: 300,000 empty elements, or 2000 opening
  // tags followed by as many closing ones.
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// A function and not a constant table, because the contents are put together by the builders
// above. Two cases may share one content, as the first two do, to ask for two findings of the same
// file.
std::vector<ServiceCase> ServiceCases() {
  return {
      {"MisspeltColorGamutCollides", kPlain, ColourGamutModes(), false, 6,
       "unknown attribute \"ColourGamut\" (did you mean \"ColorGamut\"?): "
       "the readers ignore it, so the mode has no colour gamut: the service "
       "takes it as \"native\""},
      {"MisspeltColorGamutIsNotListed", kPlain, ColourGamutModes(), false, 6,
       "the service does not list this mode: it has the same key as colour "
       "mode 0 (generic mode 0 \"Natural\")"},
      {"MisspeltFeatureType", kPlain,
       CalibrationXml(
           {ModeXml(0, "A", kSrgb,
                    "      <Feature FeatureTyp=\"2\" "
                    "Disable=\"false\" DataSize=\"1\">00</Feature>\n",
                    1)}),
       true, 5,
       "unknown attribute \"FeatureTyp\" (did you mean \"FeatureType\"?): "
       "the readers ignore it, so the feature is filed as type 0"},
      {"MisspeltDataSize", kPlain,
       CalibrationXml(
           {ModeXml(0, "A", kSrgb,
                    "      <Feature FeatureType=\"2\" "
                    "Disable=\"false\" DataSise=\"1\">00</Feature>\n",
                    1)}),
       true, 5,
       "unknown attribute \"DataSise\" (did you mean \"DataSize\"?): the "
       "readers ignore it, so the payload is 0 bytes"},
      {"MisspeltModeElement", kPlain,
       "<Calib_Data>\n  <Disp_Modes NumModes=\"0\">\n    <Mdoe ModeID=\"1\"/>\n"
       "  </Disp_Modes>\n</Calib_Data>\n",
       true, 3, "unknown element \"Mdoe\" (did you mean \"Mode\"?)"},
      {"DisplayP3IsGamutZero", kPlain,
       CalibrationXml({ModeXml(0, "Wide", "ColorGamut=\"display_p3\"", "", 0)}),
       false, 4,
       "\"ColorGamut\" \"display_p3\": the service knows only \"native\", "
       "\"srgb\" and \"dcip3\" (in lower case) and makes this mode gamut 0, "
       "gamma 0"},
      {"UpperCaseDcip3CollidesWithBt2020", kPlain,
       CalibrationXml({ModeXml(0, "A",
                               "ColorGamut=\"bt2020\" PictureQuality=\"x\" "
                               "RenderIntent=\"3\"",
                               "", 0),
                       ModeXml(1, "B",
                               "ColorGamut=\"DCIP3\" PictureQuality=\"x\" "
                               "RenderIntent=\"3\"",
                               "", 0)}),
       false, 6,
       "\"ColorGamut\" \"DCIP3\": the service knows only \"native\", \"srgb\" "
       "and \"dcip3\" (in lower case) and makes this mode gamut 0, gamma 0; "
       "it never merges with a mode of another gamut word, and it collides "
       "with colour mode 0 (generic mode 0 \"A\"), so it is not listed"},
      {"InverseGammaLongerThanTheTable", kPlain,
       CalibrationXml({ModeXml(0, "A", kSrgb, TableFeature(7, 258), 1)}), true,
       5,
       "inverse-gamma payload states 258 entries, more than the 257 of the "
       "service's table: the conversion fails and the mode is not listed"},
      {"GammaLongerThanTheTable", kPlain,
       CalibrationXml({ModeXml(0, "A", kSrgb, TableFeature(8, 1025), 1)}), true,
       5,
       "gamma payload states 1025 entries, more than the 1024 of the "
       "service's table"},
      {"FactoryMissesFeature4", kPersist,
       CalibrationXml({ModeXml(1000, "F", kSrgb, MergedFeatures(4), 3)}), true,
       4,
       "this factory mode never merges into a generic mode: a factory mode "
       "gives its calibration only when it carries features 3, 4, 7 and 8, "
       "all enabled; here feature 4 is missing"},
      {"FactoryFeatureUnderAnotherType", kPersist,
       CalibrationXml({ModeXml(1000, "F", kSrgb,
                               MergedFeatures(7, TableFeature(9, 16)), 4)}),
       true, 4,
       "here feature 7 is missing (the mode has a feature of type 9: filed "
       "under another type?)"},
      {"FactoryFeatureDisabled", kPersist,
       CalibrationXml(
           {ModeXml(1000, "F", kSrgb,
                    MergedFeatures(8,
                                   "      <Feature FeatureType=\"8\" "
                                   "Disable=\"true\" DataSize=\"0\"/>\n"),
                    4)}),
       true, 4, "here feature 8 is disabled"},
      {"FactoryHdr", kPersist,
       CalibrationXml(
           {ModeXml(1000, "F", "DynamicRange=\"hdr\" ColorGamut=\"srgb\"",
                    MergedFeatures(), 4)}),
       true, 4, "the factory mode is an HDR mode (\"DynamicRange\" \"hdr\")"},
      {"FactoryIdBelowRange", kPersist,
       CalibrationXml({ModeXml(999, "F", kSrgb, MergedFeatures(), 4)}), true, 4,
       "factory mode id 999 is outside 1000 to 1999: only factory modes with "
       "ids 1000 to 1999 give their calibration"},
      {"BareAmpersand", kPlain,
       CalibrationXml({ModeXml(0, "Black & White", kSrgb, "", 0)}), false, 4,
       "column 34: a bare \"&\" (write \"&amp;\"): other XML tools reject the "
       "file"},
      {"NotUtf8", kPlain, CalibrationXml({ModeXml(0, "Caf\xe9", kSrgb, "", 0)}),
       false, 4,
       "column 31: byte 0xE9 is not UTF-8: other XML tools reject the file"},
      {"UnexpectedTextInPlainWords", kPlain, "<Calib_Data>\n  <a>x</b>\n", true,
       2,
       "not well-formed XML: an end tag that does not match its start tag "
       "(XML_ERROR_MISMATCHED_ELEMENT)"},
      {"TextBeforeTheRoot", kPlain, "calibration\n<Calib_Data/>\n", false, 1,
       "text before the root element: other XML tools reject the file"},
      {"SecondTopLevelElement", kPlain, "<Calib_Data/>\n<Calib_Data/>\n", false,
       2,
       "a second top-level element \"Calib_Data\": the readers ignore it, "
       "other XML tools reject the file"},
      {"UnexpectedText", kPlain, "calibration data\n", true, 1,
       "not well-formed XML: unexpected text (XML_ERROR_PARSING_TEXT)"},
      {"CutShort", kPlain, "<Calib_Data>\n  <Disp_Modes NumModes=\"1\">\n",
       true, 2,
       "not well-formed XML: the text ends inside an element (cut short?)"},
      {"BinaryData", kPlain, std::string(25 * 1024, '\x01') + '\0', true, 1,
       "not XML (binary data)"},
      {"TooManyElements", kPlain,
       "<Calib_Data>" + Repeat("<x/>", 300000) + "</Calib_Data>\n", true, 1,
       "the library refuses this file: XmlDatabase::LoadFile: File "
       "(/vendor/etc/velk_calib_data_t.xml) refused: too many elements"},
      {"NestedTooDeeply", kPlain,
       "<Calib_Data>" + Repeat("<x>", 2000) + Repeat("</x>", 2000) +
           "</Calib_Data>\n",
       true, 1, "not well-formed XML: elements nested too deeply"},
      {"OneFaultManyTimes", kPlain,
       "<Calib_Data>\n" + Repeat("<x/>\n", 300) + "</Calib_Data>\n", false, 301,
       "the same 295 more times up to this line: unknown element \"x\": the "
       "readers ignore it"},
      {"NegativeDataSize", kPlain,
       CalibrationXml({ModeXml(0, "A", kSrgb,
                               "      <Feature FeatureType=\"2\" "
                               "Disable=\"false\" DataSize=\"-5\"/>\n",
                               1)}),
       true, 5,
       "\"DataSize\" -5 is negative: it reads as 4294967291, which is above "
       "122023"},
  };
}

// Asks for each verdict twice, in the text and in the JSON, so that the two forms of the output
// cannot drift apart.
class ServiceCheckTest : public VelkcalTest,
                         public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(ServiceCheckTest, ReportsTheVerdictOnItsLine) {
  const ServiceCase& c = GetParam();
  root_.WriteFile(c.file, c.content);
  RunResult r = Run({"check", c.file});
  EXPECT_TRUE(HasFinding(r.out, c.file, c.line, c.error, c.needle));
  // A warning says nothing here about the status, so it is checked for errors only.
  if (c.error) {
    EXPECT_EQ(r.status, 1);
  }
  // The same findings as JSON.
  const std::vector<std::string> args = {"check", c.file, "--json"};
  nlohmann::json doc = ValidJson(args, Run(args).out);
  // The finding may stand anywhere in the list, as a file can give several; line and text must
  // belong to the same entry.
  bool in_json = false;
  // One file was named on the command line, so its findings are under the first entry.
  for (const auto& f : doc["files"][0]["findings"]) {
    in_json = in_json || (f["line"] == c.line &&
                          f["text"].get<std::string>().find(c.needle) !=
                              std::string::npos);
  }
  EXPECT_TRUE(in_json) << doc.dump(2);
}

INSTANTIATE_TEST_SUITE_P(Mistake, ServiceCheckTest,
                         ::testing::ValuesIn(ServiceCases()),
                         [](const ::testing::TestParamInfo<ServiceCase>& info) {
                           return std::string(info.param.name);
                         });

// --- check --panel: what only the set of files shows ----------------------

TEST_F(VelkcalTest, PanelCheckNamesUnmergedAndBlockedModesAndAStrayDefault) {
  // Three files of one panel "p" that no other test uses. Judged one at a time they would not show
  // why a mode is left unmerged or unlisted; that takes the set.
  const char generic[] = "/vendor/etc/velk_calib_data_p.xml";
  const char factory[] = "/mnt/vendor/persist/display/velk_calib_data_p.xml";
  const char user[] = "/data/vendor/display/disp_user_calib_data_p.xml";
  root_.WriteFile(generic, CalibrationXml({ModeXml(0, "Wide",
                                                   "ColorGamut=\"dcip3\" "
                                                   "PictureQuality=\"x\" "
                                                   "RenderIntent=\"1\"",
                                                   "", 0)}));
  // The factory mode's sRGB matches no generic gamut; with intent 0 it is
  // blocked by nothing but lists itself.
  root_.WriteFile(
      factory,
      CalibrationXml({ModeXml(1000, "F", kSrgb, MergedFeatures(), 4),
                      ModeXml(1001, "G", kSrgb, MergedFeatures(), 4)}));
  root_.WriteFile(user,
                  "<Calib_Data>\n  <Disp_Modes NumModes=\"0\" "
                  "DefaultMode=\"2004\"/>\n</Calib_Data>\n");
  // The status is left open, and the three findings are looked for in the files they belong to.
  RunResult r = Run({"check", "--panel", "p"});
  EXPECT_NE(r.out.find(std::string(generic) +
                       ":4: warning: no factory mode merges into this mode: "
                       "the generic mode's colour gamut \"dcip3\" is not the "
                       "factory mode's: a factory mode merges only into a "
                       "generic mode with the same \"ColorGamut\" word (2 "
                       "factory modes)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(std::string(factory) +
                       ":10: warning: the service does not list this mode: "
                       "it has the same key as colour mode 1 (factory mode "
                       "1000 \"F\")"),
            std::string::npos)
      << r.out;
  // The element is written on one line, the second of the file, so the finding points there.
  EXPECT_NE(r.out.find(std::string(user) +
                       ":2: warning: \"DefaultMode\" 2004 names no mode of "
                       "the file"),
            std::string::npos)
      << r.out;
  ValidJson({"check"}, Run({"check", "--panel", "p", "--json"}).out);
  ExpectModesAsTheService("p");
}

// --- modes and explain over broken files: what the service lists ----------

struct BrokenCase {
  // Goes into the test's name together with the kind of file that is broken.
  const char* name;
  std::string content;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

// Different ways for the service to end up without a file: no text, text cut short, an attribute
// without quotes, a root with nothing in it, a mode without its feature count, and bytes that are
// no text. RootOnly and RejectedMode are well-formed XML and fail later than the others.
const BrokenCase kBrokenCases[] = {
    {"Empty", ""},
    {"CutShort", "<Calib_Data>\n  <Disp_Modes NumModes=\"1\">\n    <Mode "},
    {"Malformed", "<Calib_Data><Disp_Modes NumModes=1/></Calib_Data>\n"},
    {"RootOnly", "<Calib_Data/>\n"},
    {"RejectedMode",
     "<Calib_Data><Disp_Modes NumModes=\"1\"><Mode ModeID=\"1\"/>"
     "</Disp_Modes></Calib_Data>\n"},
    {"Binary", std::string(25 * 1024, '\x02') + '\0'},
};

// The flag tells which file is broken, the factory one when true, so six contents make twelve
// tests.
class BrokenFileTest
    : public VelkcalTest,
      public ::testing::WithParamInterface<std::tuple<BrokenCase, bool>> {};

TEST_P(BrokenFileTest, ModesListWhatTheServiceLists) {
  const BrokenCase& c = std::get<0>(GetParam());
  const bool factory = std::get<1>(GetParam());
  const char* broken = factory ? kFactory : kGeneric;
  root_.WriteFile(broken, c.content);
  // Merging must not change the verdict: with one of the two files gone the other's modes are
  // still listed, and the warning is the same.
  for (bool combine : {false, true}) {
    std::vector<std::string> args = {"modes", "--panel", "demo", "--json"};
    if (combine) args.push_back("--combine");
    RunResult r = Run(args);
    nlohmann::json doc = ValidJson(args, r.out);
    EXPECT_FALSE(doc["modes"].empty());
    // The service skips the file; velkcal says so, and why.
    EXPECT_EQ(r.status, 1) << r.err;
    // Exactly one warning, for the broken file alone. The intact file must not be mentioned.
    ASSERT_EQ(doc["warnings"].size(), 1u) << r.out;
    EXPECT_EQ(doc["warnings"][0].get<std::string>().rfind(
                  std::string(broken) + ": the service skips this file: ", 0),
              0u);
  }
  // The service of this process reads the same broken file, so this compares what is really listed
  // and not only how many.
  ExpectModesAsTheService("demo");
  RunResult text = Run({"modes", "--panel", "demo"});
  // Without the factory file there are still the five colour modes that the generic modes give.
  // Without the generic file the two factory modes are what is left.
  EXPECT_NE(text.out.find(factory ? "panel \"demo\": 5 colour modes"
                                  : "panel \"demo\": 2 colour modes"),
            std::string::npos)
      << text.out;
  // explain must also cope with the file. Its output is held to the schema and nothing more, as
  // the reasons differ from case to case.
  RunResult explain = Run({"explain", "--panel", "demo", "--json"});
  ValidJson({"explain"}, explain.out);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFile, BrokenFileTest,
    ::testing::Combine(::testing::ValuesIn(kBrokenCases), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<BrokenCase, bool>>& info) {
      // Gives names such as CutShortFactory and CutShortGeneric, which stay unique because the two
      // endings differ.
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "Factory" : "Generic");
    });

TEST_F(VelkcalTest, ModesNameTheSourceOfEveryColourMode) {
  // With merging on, a colour mode can come from two files. The source then names the generic mode
  // and, under "merged_with", the factory mode that gave its calibration: here 1 and 1000.
  const std::vector<std::string> args = {"modes", "--panel", "demo",
                                         "--combine", "--json"};
  nlohmann::json doc = ValidJson(args, Run(args).out);
  const nlohmann::json& source = doc["modes"][1]["source"];
  EXPECT_EQ(source["kind"], "generic");
  EXPECT_EQ(source["path"], kGeneric);
  EXPECT_EQ(source["mode_id"], 1);
  EXPECT_EQ(source["name"], "sRGB");
  EXPECT_EQ(source["merged_with"]["mode_id"], 1000);
  EXPECT_EQ(source["merged_with"]["path"], kFactory);
  EXPECT_TRUE(doc["modes"][0]["source"]["merged_with"].is_null());
}

// --- explain: one mode, reasons grouped ------------------------------------

TEST_F(VelkcalTest, ExplainGroupsOneReasonOverManyFactoryModes) {
  std::vector<std::string> factory;
  // 256 factory modes, 1000 to 1255, that all lack the four features and so all fail to merge for
  // the same reason. Printed singly they would bury everything else.
  for (int i = 0; i < 256; ++i) {
    factory.push_back(ModeXml(1000 + i, "F",
                              "ColorGamut=\"dcip3\" PictureQuality=\"x\" "
                              "RenderIntent=\"1\"",
                              "", 0));
  }
  root_.WriteFile("/mnt/vendor/persist/display/velk_calib_data_g.xml",
                  CalibrationXml(factory));
  root_.WriteFile("/vendor/etc/velk_calib_data_g.xml",
                  CalibrationXml({ModeXml(0, "sRGB", kSrgb, "", 0),
                                  ModeXml(1, "Other", kSrgb, "", 0)}));
  RunResult r = Run({"explain", "--panel", "g", "--combine", "--mode", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The text names the number, the first eight ids and then dots. The combiner's own message is
  // quoted once, for the first of the modes, 1000.
  EXPECT_NE(r.out.find("  mode 0 \"sRGB\"\n    not merged:\n      256 factory "
                       "modes (1000, 1001, 1002, 1003, 1004, 1005, 1006, "
                       "1007, ...): a factory mode gives its calibration "
                       "only when it carries features 3, 4, 7 and 8, all "
                       "enabled; here features 3, 4, 7 and 8 are missing\n"
                       "        (the combiner says \"CombineMode::CombineMode: "
                       "Invalid feature of factory mode:(1000) was "
                       "enabled\")\n"),
            std::string::npos)
      << r.out.substr(0, 3000);
  // --mode 0 limits the output to that mode; the other generic mode would have the same reason and
  // must not appear.
  EXPECT_EQ(r.out.find("mode 1 \"Other\""), std::string::npos);
  const std::vector<std::string> args = {"explain", "--panel", "g", "--combine",
                                         "--json"};
  nlohmann::json doc = ValidJson(args, Run(args).out);
  const nlohmann::json& reasons =
      doc["files"][0]["modes"][0]["merge"]["reasons"];
  // In JSON too there is one reason, but with all 256 ids in full, because a program has no use
  // for the dots.
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_EQ(reasons[0]["factory_mode_ids"].size(), 256u);
  // Of the 258 modes two are listed: the first generic one and factory mode 1000. The second
  // generic mode has the key of the first, and the 255 other factory modes have the key of 1000,
  // so 1 + 255 = 256 are dropped.
  EXPECT_EQ(
      doc["summary"],
      nlohmann::json(
          {{"listed", 2}, {"dropped", 256}, {"failed", 0}, {"merged", 0}}));
}

// --- one JSON contract -------------------------------------------------------

TEST_F(VelkcalTest, EveryJsonOutputFollowsItsSchema) {
  const std::string svg = root_.dir() + "/p.svg";
  // The order counts, as the commands share one tree. The save is a dry run and leaves the user
  // file alone; rename and default need mode 2000, so its removal comes last.
  const std::vector<std::vector<std::string>> commands = {
      {"modes", "--panel", "demo", "--json"},
      {"explain", "--panel", "demo", "--json"},
      {"check", "--json", kGeneric, kFactory, kUser},
      {"dump", "--json", "--payloads", kFactory},
      {"plot", "--panel", "demo", "--mode", "1", "-o", svg, "--json"},
      {"user", "list", "--panel", "demo", "--json"},
      {"user", "save", "--panel", "demo", "--mode", "1", "--name", "J",
       "--json", "--dry-run"},
      {"user", "rename", "--panel", "demo", "2000", "J", "--json"},
      {"user", "default", "--panel", "demo", "2000", "--json"},
      {"user", "default", "--panel", "demo", "--json"},
      {"user", "remove", "--panel", "demo", "2000", "--json"},
  };
  for (const auto& args : commands) {
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << args[0] << " " << r.out << r.err;
    nlohmann::json doc = ValidJson(args, r.out);
    // Sub-commands are reported with their group, "user save" and not "save"; the other commands
    // stand alone.
    EXPECT_EQ(doc["command"], args[0] == "user" ? "user " + args[1] : args[0]);
  }
}

TEST_F(VelkcalTest, TheSchemasRefuseWhatTheContractDoesNot) {
  const std::vector<std::string> args = {"modes", "--panel", "demo", "--json"};
  // Parsed directly, so that the document can be edited below. It is first shown to be valid, or a
  // refusal of an edited copy would prove nothing.
  const nlohmann::json good = nlohmann::json::parse(Run(args).out);
  ASSERT_TRUE(Schemas().Validate("modes.schema.json", good).empty());
  // Another format marker, a member the schema does not know, a number in place of a boolean and a
  // default mode that is not an integer.
  const std::vector<std::pair<const char*, nlohmann::json>> edits = {
      {"/format", "velkcal/2"},
      {"/modes/0/colour_mode", nlohmann::json::object()},
      {"/modes/0/color_mode/hdr", 0},
      {"/files/0/default_mode", -22.5},
  };
  for (const auto& e : edits) {
    nlohmann::json bad = good;
    // Assigning through a JSON pointer replaces a member that exists and creates one that does
    // not, which is how the unknown member gets in. Each edit starts from a fresh copy of the
    // valid document.
    bad[nlohmann::json::json_pointer(e.first)] = e.second;
    EXPECT_FALSE(Schemas().Validate("modes.schema.json", bad).empty())
        << e.first;
  }
}

TEST_F(VelkcalTest, AFailureWithJsonIsOneJsonObject) {
  // Pairs of a command line and its status, with failures of the run as well as wrong usage. With
  // --json both kinds are answered on standard output, where plain text errors leave nothing.
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{"modes", "--panel", "nosuch", "--json"}, 1},
      {{"dump", "/vendor/etc/none.xml", "--json"}, 1},
      {{"user", "remove", "--panel", "demo", "1500", "--json"}, 1},
      {{"user", "default", "--panel", "demo", "12abc", "--json"}, 2},
      {{"explain", "--bogus", "--json"}, 2},
      {{"plot", "--panel", "demo", "--json"}, 2},
  };
  for (const auto& c : cases) {
    RunResult r = Run(c.first);
    EXPECT_EQ(r.status, c.second) << c.first[0] << r.out << r.err;
    nlohmann::json doc = ValidJson(c.first, r.out);
    // The object repeats the exit status, so a program that has only the output still knows the
    // kind of failure.
    EXPECT_EQ(doc["error"]["status"], c.second) << r.out;
    EXPECT_FALSE(doc["error"]["message"].get<std::string>().empty());
  }
}

TEST_F(VelkcalTest, JsonSpellsOneThingOneWay) {
  const std::vector<std::string> dump_args = {"dump", "--json", kUser};
  nlohmann::json dump = ValidJson(dump_args, Run(dump_args).out);
  // The path is the device path as it was typed, not the one on the host.
  EXPECT_EQ(dump["path"], kUser);
  const std::vector<std::string> modes_args = {"modes", "--panel", "demo",
                                               "--json"};
  nlohmann::json modes = ValidJson(modes_args, Run(modes_args).out);
  // A gamma table has one shape in a feature and in an asset.
  nlohmann::json feature_table = dump["modes"][0]["features"][2]["table"];
  // The indexes pick a table by its position in the example: the third feature of the user mode
  // and the third hardware asset of the first colour mode.
  nlohmann::json asset_table = modes["modes"][0]["hardware_assets"][2]["table"];
  std::vector<std::string> feature_keys, asset_keys;
  // The library keeps the members of an object sorted by key, so the two lists are equal whenever
  // the names are, in whatever order the tool wrote them.
  for (auto it = feature_table.begin(); it != feature_table.end(); ++it)
    feature_keys.push_back(it.key());
  for (auto it = asset_table.begin(); it != asset_table.end(); ++it)
    asset_keys.push_back(it.key());
  EXPECT_EQ(feature_keys, asset_keys);
  // No library sentinel: a file without a default says null.
  root_.WriteFile(kUser,
                  "<Calib_Data><Disp_Modes NumModes=\"0\"/></Calib_Data>");
  // The file was replaced above by one without modes and without "DefaultMode".
  nlohmann::json empty = ValidJson(dump_args, Run(dump_args).out);
  EXPECT_TRUE(empty["default_mode"].is_null()) << empty.dump();
}

// --- edits that cannot surprise
// ------------------------------------------------

TEST_F(VelkcalTest, DryRunChangesNothing) {
  // The reference for all four edits: since none of them may write, each starts from the same
  // file, and mode 2000 is there for the later ones too.
  const std::string before = root_.ReadFile(kUser);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"user", "save", "--panel", "demo", "--mode", "1", "--name", "New"},
       "dry run, nothing written: would have saved \"New\" as app mode 2001"},
      {{"user", "rename", "--panel", "demo", "2000", "Renamed"},
       "dry run, nothing written: would have renamed app mode 2000"},
      {{"user", "remove", "--panel", "demo", "2000"},
       "dry run, nothing written: would have removed app mode 2000"},
      {{"user", "default", "--panel", "demo", "2000"},
       "dry run, nothing written: would have made mode 2000 the default"},
  };
  // A copy of the pair, because the option is added to its arguments.
  for (auto c : cases) {
    c.first.push_back("--dry-run");
    RunResult r = Run(c.first);
    EXPECT_EQ(r.status, 0) << r.err;
    // The sentence must start by saying that nothing was written, so that a reader does not take
    // "saved" for the result.
    EXPECT_EQ(r.out.rfind(c.second, 0), 0u) << r.out;
    EXPECT_EQ(root_.ReadFile(kUser), before) << c.first[1];
  }
  // A refusal shows in a dry run too.
  RunResult refused =
      Run({"user", "rename", "--panel", "demo", "2009", "x", "--dry-run"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Mode(2009) doesn't exist"), std::string::npos);
  // With no user file at all a dry run must succeed, as the real run would create one, and still
  // leave no file behind.
  fs::remove(Host(kUser));
  RunResult create = Run({"user", "save", "--panel", "demo", "--mode", "1",
                          "--name", "New", "--dry-run"});
  EXPECT_EQ(create.status, 0) << create.err;
  EXPECT_FALSE(root_.Exists(kUser));
}

TEST_F(VelkcalTest, DefaultOfAModeTheFileDoesNotHoldNeedsForce) {
  const std::string before = root_.ReadFile(kUser);
  // The example's user file has mode 2000 only, so 2042 is a plausible slip of the hand. It is
  // refused unless --force is given.
  RunResult refused = Run({"user", "default", "--panel", "demo", "2042"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("the user file holds no mode 2042"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(root_.ReadFile(kUser), before);
  RunResult forced =
      Run({"user", "default", "--panel", "demo", "2042", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  // Forced, the missing mode is still reported, now as a warning beside a status of 0.
  EXPECT_NE(forced.err.find("warning: the user file holds no mode 2042"),
            std::string::npos);
  // Asking for the default afterwards shows that the forced value really reached the file.
  EXPECT_EQ(Run({"user", "default", "--panel", "demo"}).out,
            std::string(kUser) + ": default mode 2042\n");
}

TEST_F(VelkcalTest, RemovingTheDefaultModeWarns) {
  // The removal is carried out, with status 0, and the warning is the whole of standard error. The
  // file is left without a valid default, so the message says which command sets another.
  RunResult r = Run({"user", "remove", "--panel", "demo", "2000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "velkcal: warning: mode 2000 was the default of the user file, "
            "which now names no mode: set another with 'velkcal user "
            "default ID'\n");
}

// The real run and its dry run give the same reason.
TEST_F(VelkcalTest, SaveSaysWhyTheUserFileCannotBeWritten) {
  // Takes the directory away together with the user file, which is a different cause from a file
  // that is merely missing: that one would be created.
  fs::remove_all(Host("/data/vendor/display"));
  // The empty string stands for the real run. Neither run creates the directory, so both meet the
  // same state.
  for (const char* dry : {"", "--dry-run"}) {
    SCOPED_TRACE(dry);
    std::vector<std::string> args = {"user",   "save", "--panel", "demo",
                                     "--mode", "1",    "--name",  "x"};
    if (*dry) args.push_back(dry);
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the directory /data/vendor/display does not exist "
                         "(the library creates no directories)"),
              std::string::npos)
        << r.err;
  }
}

// A folder or file this process may not write, and a full disk: each is
// named as the cause with its remedy, and the file stays byte for byte. The
// saves run as another user (permission bits do not stop root) and, for the
// full disk, over a small tmpfs in a mount namespace of a child.
TEST_F(VelkcalTest, SaveNamesTheCauseOfAFailure) {
  const std::string cannot = velk::test::WhyOtherUserCannotRun(VELKCAL_PATH);
  if (!cannot.empty()) GTEST_SKIP() << cannot;
  const std::string dir = Host("/data/vendor/display");
  const std::string user = Host(kUser);
  // Kept in memory, as it is needed to fill the tree and the small file systems anew for each
  // case.
  const std::string before = root_.ReadFile(kUser);
  ASSERT_EQ(::chmod(root_.dir().c_str(), 0755), 0);
  // A tmpfs at the directory for the full disk (filled) and the read-only
  // file system (mounted read-only once the file is there). The dry run
  // must fail the same way, with its own words for the cause.
  enum class Disk { kTree, kFull, kReadOnly };
  // Each case sets the file system, the rights on the directory and on the file, and the words
  // expected from the real and the dry run. The fourth has two obstacles at once, a full disk and
  // a closed directory, and the directory is the one to be named.
  const struct {
    const char* name;
    Disk disk;
    bool dir_writable;
    bool file_writable;
    const char* cause;
    const char* dry_cause;
  } cases[] = {
      {"directory", Disk::kTree, false, true,
       "the directory /data/vendor/display is not writable by this process "
       "(a save writes a new file there and renames it over the old one); "
       "make it writable or save elsewhere",
       "the directory /data/vendor/display is not writable by this user"},
      {"file", Disk::kTree, true, false,
       "the file /data/vendor/display/disp_user_calib_data_demo.xml is not "
       "writable by this process; make it writable or save elsewhere",
       "the file /data/vendor/display/disp_user_calib_data_demo.xml is not "
       "writable by this user"},
      {"full disk", Disk::kFull, true, true,
       "No space left on device: no space left for a new copy of "
       "/data/vendor/display/disp_user_calib_data_demo.xml in "
       "/data/vendor/display",
       "the file system of /data/vendor/display has "},
      {"full disk, directory refusing", Disk::kFull, false, true,
       "the directory /data/vendor/display is not writable by this process",
       "the directory /data/vendor/display is not writable by this user"},
      {"read-only file system", Disk::kReadOnly, true, true,
       "the filesystem of /data/vendor/display is read-only",
       "the file system of /data/vendor/display is read-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts the case from a whole file in the tree, whatever the case before did to it.
    root_.WriteFile(kUser, before);
    // Everything that cannot be taken back happens in this child: its mount namespace and the loss
    // of root. It returns an empty text for success, "skip", or what went wrong.
    velk::test::ChildResult child = velk::test::RunInChild([&]() {
      std::string failures;
      if (c.disk != Disk::kTree) {
        // Own namespace first, then private mounts, then the tmpfs over the user directory, so
        // that the mount stays invisible outside the child. It covers the file that was there,
        // which is why the file is written again afterwards.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k,mode=0755") !=
                0) {
          return std::string("skip");
        }
        root_.WriteFile(kUser, before);
      }
      if (c.disk == Disk::kFull) {
        std::ofstream fill(dir + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Writes blocks until one fails, that is until the tmpfs is full. The user file is already
        // in place by then, so reading it works and only the new copy finds no room.
        while (fill.write(block.data(), block.size())) {
        }
      }
      // Root gives the file away in every case, but the directory only where it is to be writable.
      // A directory that stays root's with mode 0555 is closed to the other user.
      if (::geteuid() == 0 &&
          (::chown(user.c_str(), velk::test::kOtherUser,
                   velk::test::kOtherGroup) != 0 ||
           (c.dir_writable && ::chown(dir.c_str(), velk::test::kOtherUser,
                                      velk::test::kOtherGroup) != 0))) {
        return std::string("cannot give the files away");
      }
      // Set while the child still has its rights, and before the remount, after which no bits can
      // be changed.
      if (::chmod(user.c_str(), c.file_writable ? 0644 : 0444) != 0 ||
          ::chmod(dir.c_str(), c.dir_writable ? 0755 : 0555) != 0) {
        return std::string("cannot set the bits");
      }
      // Comes after everything that writes to the tmpfs, as the file and its bits could not be set
      // on a read-only file system.
      if (c.disk == Disk::kReadOnly &&
          ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                  nullptr) != 0) {
        return std::string("skip");
      }
      // The last step before the tool runs: afterwards the child can neither mount nor change
      // owners. A text means that it failed, and is passed on as the result.
      const std::string dropped = velk::test::DropRoot();
      if (!dropped.empty()) return dropped;
      std::vector<std::string> args = {"user",   "save", "--panel", "demo",
                                       "--mode", "1",    "--name",  "x"};
      RunResult r = Run(args);
      if (r.status != 1) failures += "status " + std::to_string(r.status);
      // An exit status alone is not enough: the word "saved" in the output would tell a user that
      // the change was kept.
      if (r.out.find("saved") != std::string::npos) failures += "; " + r.out;
      if (r.err.find(c.cause) == std::string::npos) {
        failures += "; the cause is not named: " + r.err;
      }
      // The dry run follows with the same arguments under the same obstacle and must predict the
      // failure in its own words.
      args.push_back("--dry-run");
      r = Run(args);
      if (r.status != 1 || r.out.find("saved") != std::string::npos ||
          r.err.find(std::string("the real run would fail: ") + c.dry_cause) ==
              std::string::npos) {
        failures += "; the dry run does not say why: " + r.out + r.err;
      }
      // Read through the same path, so on the small file systems this sees the file that the tool
      // was given.
      if (root_.ReadFile(kUser) != before) failures += "; the file changed";
      return failures;
    });
    ::chmod(dir.c_str(), 0755);
    ::chmod(user.c_str(), 0644);
    // The cases without a mount changed the owner in the shared tree, not in a private copy. It is
    // given back to root here so that the next case can set it as it needs.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(dir.c_str(), 0, 0), 0);
      ASSERT_EQ(::chown(user.c_str(), 0, 0), 0);
    }
    if (child.text == "skip") {
      // Leaves out this case alone; a skip of the whole test would drop the cases that need no
      // mount.
      std::printf("skipped %s: cannot mount a tmpfs here\n", c.name);
      continue;
    }
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.text, "");
  }
}

// The user file a device-style absolute link to another file of the tree:
// the commands that read it as an argument read the target; every edit
// reads and writes the target, which keeps its modes and bits,
// and the link stays a link.
TEST_F(VelkcalTest, UserEditsThroughAnAbsoluteLinkChangeItsTarget) {
  // The link's text is a path on the device. Followed by the host it would leave the tree, so the
  // tool has to resolve it from the tree's root.
  const std::string real = "/data/vendor/display/real.xml";
  ASSERT_EQ(::rename(Host(kUser).c_str(), Host(real).c_str()), 0);
  // Bits that a newly created file would not get by default, so it shows below whether the save
  // carried them over.
  ASSERT_EQ(::chmod(Host(real).c_str(), 0640), 0);
  ASSERT_EQ(::symlink(real.c_str(), Host(kUser).c_str()), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", kUser},
        std::vector<std::string>{"dump", kUser}}) {
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
  }
  // The dry run comes first and must follow the link as well; the id 2001 in the message of the
  // real save shows that it left no mode behind.
  RunResult dry = Run({"user", "save", "--panel", "demo", "--mode", "1",
                       "--name", "Linked", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  RunResult save = Run(
      {"user", "save", "--panel", "demo", "--mode", "1", "--name", "Linked"});
  ASSERT_EQ(save.status, 0) << save.err;
  // The message names the path of the link, which is the user file as the panel knows it, and not
  // where the data lies.
  EXPECT_EQ(save.out, std::string("saved \"Linked\" as app mode 2001 in ") +
                          kUser + "\n");
  EXPECT_EQ(Run({"user", "rename", "--panel", "demo", "2000", "Warm"}).status,
            0);
  RunResult list = Run({"user", "list", "--panel", "demo"});
  // The list is read through the link again: both modes are there and the default is still the
  // 2000 it was before.
  EXPECT_NE(list.out.find("2 app modes, default mode 2000"), std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("mode 2000 \"Warm\""), std::string::npos);
  EXPECT_NE(list.out.find("mode 2001 \"Linked\""), std::string::npos);
  struct stat st;
  // lstat looks at the link itself, where stat would follow it. A save that renamed its new file
  // onto this path would have turned the link into a regular file.
  ASSERT_EQ(::lstat(Host(kUser).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(Host(real).c_str(), &st), 0);
  // The save puts a new file in the place of the target, so the old bits have to be copied to it.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Two names and no more: the temporary file of a save must not stay in the directory.
  EXPECT_EQ(root_.ListDir("/data/vendor/display"),
            "disp_user_calib_data_demo.xml real.xml");
}

// Links that lead out of the tree: nothing is written outside it, nothing
// is reported as saved (nor, in a dry run, as what would be, nor listed as
// an empty file), and the error says why.
TEST_F(VelkcalTest, UserSaveThroughALinkOutOfTheTreeSavesNothing) {
  // A second copy of the example one level down, so that there is room beside it, still inside the
  // temporary root, for the directory that the links lead to.
  const std::string tree = root_.dir() + "/tree";
  fs::copy(VELK_EXAMPLE_DIR, tree, fs::copy_options::recursive);
  for (const velk::test::EscapingLink& c :
       velk::test::LinksOutOfTree(root_.dir(), kUser)) {
    SCOPED_TRACE(c.name);
    // An empty text means that the link was placed; anything else is the reason and ends the test.
    ASSERT_EQ(velk::test::PlaceLink(root_.dir(), c), "");
    // The dry run goes first, while nothing can have been written yet, and is held to the same
    // expectations as the real run.
    for (bool dry : {true, false}) {
      std::vector<std::string> args = {"user",   "save", "--panel", "demo",
                                       "--mode", "1",    "--name",  "x",
                                       "--root", tree};
      if (dry) args.push_back("--dry-run");
      RunResult r = velk::test::RunProgram(VELKCAL_PATH, args);
      EXPECT_EQ(r.status, 1) << dry;
      EXPECT_EQ(r.out.find("saved"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
      // Checked after each run, so it is plain which of the two wrote something.
      EXPECT_TRUE(fs::is_empty(root_.dir() + "/outside"));
    }
    // Nor is the file taken for a missing one.
    RunResult list = velk::test::RunProgram(
        VELKCAL_PATH, {"user", "list", "--panel", "demo", "--root", tree});
    // Listing must fail as well. An empty list with status 0 would suggest that the user has no
    // modes, while the file is only out of reach.
    EXPECT_EQ(list.status, 1);
    EXPECT_NE(list.err.find(c.cause), std::string::npos) << list.err;
  }
}

TEST_F(VelkcalTest, SaveRefusesWhatWouldNotReadBack) {
  RunResult json =
      Run({"dump", "--json", "--payloads", "--mode", "1", kGeneric});
  ASSERT_EQ(json.status, 0) << json.err;
  // A description that save accepts, taken from the tool's own output. Each edit changes one
  // member of it, so a refusal can have no other cause.
  nlohmann::json good = ValidJson({"dump"}, json.out);
  const std::string before = root_.ReadFile(kUser);
  const std::string file = root_.dir() + "/mode.json";
  struct Edit {
    const char* pointer;
    nlohmann::json value;
    const char* reason;
  };
  // A word that would be lost on writing, a member that is not part of a description, and a
  // checksum that does not belong to the data.
  const Edit edits[] = {
      {"/modes/0/color_gamut", "bt2020", "is a word the writer drops"},
      {"/modes/0/gamut", 1, "/modes/0/gamut: unknown member"},
      {"/modes/0/features/0/crc32", "12345678",
       "/modes/0/features/0/crc32: \"crc32\" \"12345678\" is not the checksum"},
  };
  for (const Edit& e : edits) {
    nlohmann::json doc = good;
    // Replaces the value at the pointer, or adds the member when there is none, as with "gamut".
    doc[nlohmann::json::json_pointer(e.pointer)] = e.value;
    std::ofstream(file, std::ios::trunc) << doc.dump();
    RunResult r = Run({"user", "save", "--panel", "demo", "--description", file,
                       "--name", "x"});
    EXPECT_EQ(r.status, 1) << e.pointer;
    EXPECT_NE(r.err.find(e.reason), std::string::npos) << r.err;
    EXPECT_EQ(root_.ReadFile(kUser), before);
  }
  // The unedited description is accepted, which shows that the edits caused the refusals. It has
  // to come after the loop, because it changes the file that the loop compares.
  std::ofstream(file, std::ios::trunc) << good.dump();
  EXPECT_EQ(Run({"user", "save", "--panel", "demo", "--description", file,
                 "--name", "x"})
                .status,
            0);
}

TEST_F(VelkcalTest, AnEditKeepsCommentsUnknownAttributesAndTheBom) {
  // Puts a comment and an attribute that the library does not know into the user file, then a byte
  // order mark and two-character line ends, and lets an ordinary rename rewrite it.
  std::string text = root_.ReadFile(kUser);
  text.replace(text.find("<Calib_Data>"), 12,
               "<Calib_Data>\n<!-- tuned by hand -->");
  // The counts are the lengths of the replaced texts: 11 characters here and 12 for the root tag
  // above.
  text.replace(text.find("IsMerge=\"1\""), 11, "IsMerge=\"1\" Tuner=\"x\"");
  std::string crlf = "\xEF\xBB\xBF";
  // Each "\n" becomes "\r\n" and all other characters are copied.
  for (char c : text)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  root_.WriteFile(kUser, crlf);
  ASSERT_EQ(Run({"user", "rename", "--panel", "demo", "2000", "Tuned"}).status,
            0);
  const std::string after = root_.ReadFile(kUser);
  // The mark must still be the first thing in the file, directly followed by the declaration.
  EXPECT_EQ(after.rfind("\xEF\xBB\xBF<?xml", 0), 0u);
  EXPECT_NE(after.find("<!-- tuned by hand -->"), std::string::npos);
  EXPECT_NE(after.find("Tuner=\"x\""), std::string::npos);
  // The line ends are not kept as they were: the rewritten file has plain newlines throughout.
  EXPECT_EQ(after.find('\r'), std::string::npos);
}

TEST_F(VelkcalTest, CompletionOffersCommandsOptionsPanelsAndModeIds) {
#ifdef VELK_EMULATOR_ARGV
  GTEST_SKIP() << "the completion runs the host's bash, which starts velkcal "
                  "without the emulator";
#endif
  // COMP_WORDS as bash fills them for the words typed so far.
  auto complete = [&](const std::string& words) {
    // Calls the completion function the way bash does, with the words in COMP_WORDS and the index
    // of the last one in COMP_CWORD. The words are put into the script unquoted, so '' stands for
    // an empty last word, as after a typed space.
    const std::string script = std::string("source ") + VELKCAL_COMPLETION +
                               "; COMP_WORDS=(" + VELKCAL_PATH + " " + words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]}-1));"
                               " _velkcal; echo \"${COMPREPLY[*]}\"";
    // The replies come back joined by spaces on one line, which is what the comparisons below
    // expect.
    return velk::test::RunProgram("/bin/bash", {"-c", script}).out;
  };
  const std::string root = root_.dir();
  EXPECT_EQ(complete("ex"), "explain\n");
  EXPECT_EQ(complete("user re"), "rename remove\n");
  EXPECT_EQ(complete("explain --com"), "--combine\n");
  EXPECT_EQ(complete("modes --root " + root + " --panel ''"), "demo\n");
  // The ids are those of the tree named by --root, filtered by the digits typed so far: 100 fits
  // 1000 and 1001.
  EXPECT_EQ(complete("explain --root " + root + " --panel demo --mode 100"),
            "1000 1001\n");
  // Both the generic mode 2 and the user mode 2000 start with 2, and both are offered.
  EXPECT_EQ(complete("user remove --root " + root + " --panel demo 2"),
            "2 2000\n");
  EXPECT_EQ(complete("curves ex"), "export\n");
  EXPECT_EQ(complete("curves export --table ''"), "igc gc\n");
  EXPECT_EQ(complete("curves import --from-m"), "--from-mode\n");
  // The value of --against is completed with mode ids in the same way as that of --mode.
  EXPECT_EQ(complete("plot --root " + root + " --panel demo --against 100"),
            "1000 1001\n");
  EXPECT_EQ(complete("re"), "report\n");
}

// --- installed like a tool
// ------------------------------------------------------

TEST(Help, VersionNamesToolAndLibrary) {
  RunResult r = Velkcal({"--version"});
  EXPECT_EQ(r.status, 0);
  // Only the major numbers are fixed, so a smaller version step of the tool or the library does
  // not break the test.
  EXPECT_EQ(r.out.rfind("velkcal 1.", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("(libvelk-mode-parser 1."), std::string::npos) << r.out;
}

TEST(Help, HelpCommandAndUserHelpDescribeTheCommand) {
  // Both ways of asking must give the same text, so there is one description of a command and not
  // two to keep alike.
  EXPECT_EQ(Velkcal({"help", "check"}).out, Velkcal({"check", "--help"}).out);
  EXPECT_EQ(Velkcal({"help", "user", "save"}).out,
            Velkcal({"user", "save", "--help"}).out);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"user", "--help"},
                                             {"help", "user"}}) {
    RunResult r = Velkcal(args);
    EXPECT_EQ(r.status, 0);
    // "user" alone has no action, so its help describes the group and lists the sub-commands.
    EXPECT_EQ(r.out.rfind("usage: velkcal user SUB-COMMAND", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("  user save "), std::string::npos);
  }
  // Help for a command that does not exist is wrong usage, not an overview with status 0.
  EXPECT_EQ(Velkcal({"help", "frob"}).status, 2);
}

}  // namespace
