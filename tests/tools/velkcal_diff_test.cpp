// velkcal diff over pairs made from the example panel, each with one known
// change, and over a file and a panel compared with themselves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/tools/example_tree.h"
#include "tests/tools/velkcal_json.h"

namespace {

using velk::test::kExampleGeneric;
using velk::test::RunResult;

// Where the hex payload of a feature of a mode begins in a file's text.
size_t PayloadStart(const std::string& xml, int mode_id, int type) {
  // Each search starts where the one before ended: first the mode's tag, then the feature's
  // attribute, then the end of its tag. Nothing stops the search at the end of the mode, so the
  // mode must carry the feature, or the payload found belongs to a later mode.
  size_t mode = xml.find("<Mode ModeID=\"" + std::to_string(mode_id) + "\"");
  size_t feature =
      xml.find("FeatureType=\"" + std::to_string(type) + "\"", mode);
  // The +1 steps over the '>', so the hex digits must follow it directly, with no white space
  // between.
  return xml.find('>', feature) + 1;
}

// Sets byte `offset` of a feature's payload.
void SetByte(std::string* xml, int mode_id, int type, size_t offset,
             const char* hex) {
  // A payload byte is two hex digits, so byte 10 is characters 20 and 21 of the payload. `hex`
  // must hold exactly two digits: the text then keeps its length and the bytes after it stay in
  // place.
  xml->replace(PayloadStart(*xml, mode_id, type) + 2 * offset, 2, hex);
}

// Changes the first match in the whole file, so `from` must be text that first occurs where the
// edit is meant. Edits to an attribute that several modes share search from the mode's tag
// instead.
void Replace(std::string* xml, const std::string& from, const std::string& to) {
  size_t at = xml->find(from);
  // A failed ASSERT returns from this helper alone: the text stays unedited and the caller goes
  // on, with the test already marked as failed.
  ASSERT_NE(at, std::string::npos) << from;
  xml->replace(at, from.size(), to);
}

using DiffFiles = velk::test::ExampleTree;

// One edit of the example's generic file and what the diff must print for it. The edit gets the
// whole text of the file and changes it in place.
struct DiffCase {
  const char* name;
  std::function<void(std::string*)> edit;
  std::vector<std::string> said;  // lines or parts of lines of the output
  // The end of the summary line, after the two paths. A mode that is both renamed and changed
  // counts under both, so these numbers can add up to more than the modes in the file.
  const char* counts;
};

// gtest finds this by argument-dependent lookup and prints the case's name when a test fails, in
// place of the raw bytes of the struct.
void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

const DiffCase kDiffCases[] = {
    {"Attribute",
     [](std::string* x) {
       // The search begins at mode 2's tag because another mode may have the same RenderIntent,
       // and a plain Replace would take the first one in the file.
       size_t mode = x->find("<Mode ModeID=\"2\"");
       size_t at = x->find("RenderIntent=\"1\"", mode);
       // 16 is the length of RenderIntent="1": 12 for the name, 1 for the equals sign and 3 for
       // the quoted digit.
       x->replace(at, 16, "RenderIntent=\"3\"");
     },
     {"mode 2 \"Cinema\": changed\n  RenderIntent 1 -> 3\n"},
     "5 modes the same, 1 changed, 0 renamed, 0 removed, 0 added"},
    {"OneInverseGammaEntry",
     // Entry 40 of channel 0 is word 43: the flags, the count and a
     // reserved word come first.
     [](std::string* x) {
       // Words are four bytes, so word 43 starts at byte 172. The low byte comes first: FF then 0F
       // makes 0x0FFF, the 4095 in the expected output. The two high bytes stay as they are.
       SetByte(x, 1, 7, 43 * 4, "FF");
       SetByte(x, 1, 7, 43 * 4 + 1, "0F");
     },
     {"mode 1 \"sRGB\": changed\n  feature 7 inverse gamma: crc32 4aa7438e "
      "-> ",
      "    R (c0): 1 of 257 entries differs, largest +", " at entry 40 (",
      " -> 4095)\n"},
     "5 modes the same, 1 changed, 0 renamed, 0 removed, 0 added"},
    {"RemovedMode",
     [](std::string* x) {
       size_t at = x->find("<Mode ModeID=\"5\"");
       // The 7 is the length of </Mode>, so the erased range takes in the closing tag and the XML
       // stays well formed.
       size_t end = x->find("</Mode>", at) + 7;
       x->erase(at, end - at);
       // The count in the file goes down with the mode, so the removed mode is the only thing that
       // differs and the file still agrees with itself.
       Replace(x, "NumModes=\"6\"", "NumModes=\"5\"");
     },
     {"mode 5 \"sRGB (legacy)\": removed\n"},
     "5 modes the same, 0 changed, 0 renamed, 1 removed, 0 added"},
    {"RenamedMode",
     [](std::string* x) { Replace(x, "Name=\"Game\"", "Name=\"Play\""); },
     {"mode 4 \"Game\" -> \"Play\": renamed\n"},
     "5 modes the same, 0 changed, 1 renamed, 0 removed, 0 added"},
    {"RenamedAndChanged",
     // A rename must not hide the other change, nor the change the rename.
     [](std::string* x) {
       Replace(x, "Name=\"Game\"", "Name=\"Play\"");
       // The mode is looked up by its ID, which the rename above leaves alone. Mode 4 is then
       // counted once as changed and once as renamed, hence 5 + 1 + 1 for a file of six modes.
       size_t mode = x->find("<Mode ModeID=\"4\"");
       size_t at = x->find("RenderIntent=\"3\"", mode);
       x->replace(at, 16, "RenderIntent=\"2\"");
     },
     {"mode 4 \"Game\" -> \"Play\": renamed and changed\n  RenderIntent 3 -> "
      "2\n"},
     "5 modes the same, 1 changed, 1 renamed, 0 removed, 0 added"},
    {"PayloadByte",
     [](std::string* x) { SetByte(x, 0, 2, 10, "AB"); },
     {"mode 0 \"Natural\": changed\n  feature 2 PCC: crc32 af06a280 -> ",
      "; 1 byte differs, the first at byte 10\n"},
     "5 modes the same, 1 changed, 0 renamed, 0 removed, 0 added"},
};

// Takes root_ and Run from the example tree and adds the case as a parameter, so each case runs as
// a test of its own with its own fixture.
class DiffTest : public velk::test::ExampleTree,
                 public ::testing::WithParamInterface<DiffCase> {};

// Writes the edited text beside the untouched example and compares the two, first as text and then
// as JSON. Both runs must agree that there is one difference.
TEST_P(DiffTest, NamesTheOneChange) {
  const DiffCase& c = GetParam();
  std::string xml = root_.ReadFile(kExampleGeneric);
  c.edit(&xml);
  // The same path goes to WriteFile and to the command, and the summary must print it as given,
  // not as a path in the temporary directory.
  const std::string changed = "/vendor/etc/changed.xml";
  root_.WriteFile(changed, xml);
  RunResult r = Run({"diff", kExampleGeneric, changed});
  // The exit status has three values in these tests: 0 when both sides are the same, 1 when they
  // differ and 2 for trouble such as a file that cannot be read or wrong arguments.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  // Each piece is looked for by itself, so a case can leave out what lies between them, such as
  // the new checksum.
  for (const std::string& s : c.said) {
    EXPECT_NE(r.out.find(s), std::string::npos) << s << "\nin\n" << r.out;
  }
  EXPECT_NE(r.out.find(std::string(kExampleGeneric) + " -> " + changed + ": " +
                       c.counts + "\n"),
            std::string::npos)
      << r.out;

  RunResult json = Run({"diff", "--json", kExampleGeneric, changed});
  EXPECT_EQ(json.status, 1);
  nlohmann::json doc = velk::test::ValidJson({"diff"}, json.out);
  EXPECT_EQ(doc["format"], "velkcal/1");
  EXPECT_EQ(doc["same"], false);
  // Modes that are the same are not listed, so one edited mode gives one entry, also when it is
  // both renamed and changed.
  ASSERT_EQ(doc["modes"].size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(OneChange, DiffTest, ::testing::ValuesIn(kDiffCases),
                         [](const ::testing::TestParamInfo<DiffCase>& info) {
                           // The name becomes part of the test's name, so it may hold only
                           // letters, digits and underscores, and no two cases may share one.
                           return std::string(info.param.name);
                         });

// Runs over all three kinds of calibration file. Equal input must give status 0 and a single line,
// with no heading or empty section for a mode that did not change.
TEST_F(DiffFiles, DiffOfAFileWithItselfIsTheSummaryAlone) {
  for (const char* file :
       {velk::test::kExampleGeneric, velk::test::kExampleFactory,
        velk::test::kExampleUser}) {
    RunResult r = Run({"diff", file, file});
    EXPECT_EQ(r.status, 0) << r.err;
    RunResult json = Run({"diff", "--json", file, file});
    EXPECT_EQ(velk::test::ValidJson({"diff"}, json.out)["same"], true);
    EXPECT_EQ(velk::test::LineCount(r.out), 1) << r.out;
    // The number of modes before " the same" is left out of the match, so the check does not
    // depend on how many modes each of the three files has.
    EXPECT_NE(r.out.find(" the same, 0 changed, 0 renamed, 0 removed, "
                         "0 added\n"),
              std::string::npos)
        << r.out;
  }
}

// Status 2 keeps a failed comparison apart from status 1, a real difference, so a script that
// tests for 1 does not take a missing file for a change.
TEST_F(DiffFiles, DiffTroubleIsNotADifference) {
  RunResult missing = Run({"diff", kExampleGeneric, "/vendor/etc/none.xml"});
  EXPECT_EQ(missing.status, 2);
  RunResult json =
      Run({"diff", "--json", kExampleGeneric, "/vendor/etc/none.xml"});
  EXPECT_EQ(json.status, 2);
  // With --json the failure is itself a JSON document on standard output, and it repeats the exit
  // status. Without it, standard output stays empty and the message goes to standard error.
  EXPECT_EQ(velk::test::ValidJson({"diff"}, json.out)["error"]["status"], 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("velkcal: /vendor/etc/none.xml: cannot read"),
            std::string::npos)
      << missing.err;
  // The text ends inside a start tag, so the file can be read but not parsed. That must end in the
  // same status as a file that is not there.
  root_.WriteFile("/vendor/etc/broken.xml", "<Calib_Data>\n  <Disp_Modes");
  RunResult broken = Run({"diff", kExampleGeneric, "/vendor/etc/broken.xml"});
  EXPECT_EQ(broken.status, 2);
  // One file with no --mode and --against leaves nothing to compare it with, which is a usage
  // error.
  RunResult one = Run({"diff", kExampleGeneric});
  EXPECT_EQ(one.status, 2);
}

// A second tree beside the example copy: the example with edits.
class PanelDiffTest : public velk::test::ExampleTree {
 protected:
  // The base class's SetUp runs first, as it must for root_ to be ready. Both trees then start
  // from the same example, so any difference a test sees comes from its own edits.
  void SetUp() override {
    ExampleTree::SetUp();
    std::filesystem::copy(VELK_EXAMPLE_DIR, after_.dir(),
                          std::filesystem::copy_options::recursive);
  }

  // Reads, edits and writes back the generic file of the second tree only; root_ keeps the old
  // state. The file is written even if an ASSERT inside the edit failed.
  void EditGeneric(const std::function<void(std::string*)>& edit) {
    std::string xml = after_.ReadFile(kExampleGeneric);
    edit(&xml);
    after_.WriteFile(kExampleGeneric, xml);
  }

  // The order of the two --root arguments sets the direction: root_ is before and after_ is now. A
  // mode erased from after_ is therefore "removed", and one saved into it is "added".
  RunResult Diff(std::vector<std::string> extra) const {
    std::vector<std::string> args = {"diff",   "--root",     root_.dir(),
                                     "--root", after_.dir(), "--panel",
                                     "demo"};
    args.insert(args.end(), extra.begin(), extra.end());
    return velk::test::RunProgram(VELKCAL_PATH, args);
  }

  velk::test::TempRoot after_;
};

TEST_F(PanelDiffTest, APanelComparedWithItselfIsTheSummaryAlone) {
  // Checked with merging off and on. The first element spells out its type because nested braces
  // alone would not tell the compiler what the list holds.
  for (std::vector<std::string> extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--combine"}}) {
    RunResult r = Diff(extra);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(velk::test::LineCount(r.out), 1) << r.out;
    // These are colour modes that the panel offers, not modes of a file: the generic file has six
    // modes, yet the count here is 5.
    EXPECT_NE(r.out.find(": 5 colour modes the same, 0 changed, 0 removed, 0 "
                         "added\n"),
              std::string::npos)
        << r.out;
  }
}

TEST_F(PanelDiffTest, SaysWhatTheDeviceOffersDifferently) {
  EditGeneric([](std::string* x) {
    // Entry 40 of channel 0 of mode 1's inverse gamma, and mode 4 gone.
    SetByte(x, 1, 7, 43 * 4, "FF");
    // Together with the line above this makes the entry 4095. It was 70, so the output reports a
    // difference of +4025.
    SetByte(x, 1, 7, 43 * 4 + 1, "0F");
    size_t at = x->find("<Mode ModeID=\"4\"");
    size_t end = x->find("</Mode>", at) + 7;
    x->erase(at, end - at);
    Replace(x, "NumModes=\"6\"", "NumModes=\"5\"");
  });
  RunResult r = Diff({});
  EXPECT_EQ(r.status, 1) << r.err;
  // The whole output is compared, so order and indentation count too: colour modes first, then the
  // generic file, then the summary. The sums must hold: 3 + 1 + 1 colour modes make the 5 from
  // before, and 4 + 1 + 1 file modes make the 6.
  EXPECT_EQ(
      r.out,
      "colour mode gamut 1 (native or srgb), gamma 1 (native, srgb or dcip3), "
      "intent 1 \"standard\", SDR: changed "
      "(from generic mode 1 \"sRGB\")\n"
      "  PostBlendIGC: table entries changed\n"
      "    R (c0): 1 of 257 entries differs, largest +4025 at entry 40 "
      "(70 -> 4095)\n"
      "colour mode gamut 1 (native or srgb), gamma 1 (native, srgb or dcip3), "
      "intent 4 \"enhanced\", SDR: removed "
      "(it came from generic mode 4 \"Game\")\n"
      "generic file /vendor/etc/velk_calib_data_demo.xml:\n"
      "  mode 1 \"sRGB\": changed\n"
      "    feature 7 inverse gamma: crc32 4aa7438e -> 5c2923e8\n"
      "      R (c0): 1 of 257 entries differs, largest +4025 at entry 40 "
      "(70 -> 4095)\n"
      "  mode 4 \"Game\": removed\n"
      "panel \"demo\" " +
          root_.dir() + " -> " + after_.dir() +
          ", merging off: 3 colour modes the same, 1 changed, 1 removed, "
          "0 added; generic file: 4 modes the same, 1 changed, 0 renamed, "
          "1 removed, 0 added\n");

  nlohmann::json plain = velk::test::ValidJson({"diff"}, Diff({"--json"}).out);
  // One entry for the changed mode and one for the removed one. ASSERT is used because the next
  // check indexes into the array.
  ASSERT_EQ(plain["color_modes"].size(), 2u);
  EXPECT_EQ(plain["color_modes"][0]["assets"][0]["channels"][0]["largest"],
            4025);

  // With merging on, mode 1 takes its inverse gamma from factory mode 1000:
  // the edit changes nothing the device does.
  RunResult merged = Diff({"--combine", "--json"});
  // Still status 1: the changed table no longer counts, but mode 4 is gone with or without
  // merging.
  EXPECT_EQ(merged.status, 1) << merged.err;
  nlohmann::json doc = velk::test::ValidJson({"diff"}, merged.out);
  EXPECT_EQ(doc["format"], "velkcal/1");
  EXPECT_EQ(doc["merging"], true);
  EXPECT_EQ(doc["counts"]["changed"], 0);
  EXPECT_EQ(doc["counts"]["removed"], 1);
}

// The user file is the third file of a tree: its app modes and its default
// are what the device offers too.
TEST_F(PanelDiffTest, CoversTheUserFile) {
  // The order matters. The save makes mode 2001, the first free number after the example's 2000,
  // and the last command can make 2001 the default only once it exists.
  for (std::vector<std::string> edit :
       {std::vector<std::string>{"save", "--mode", "2", "--name", "Evening"},
        {"rename", "2000", "Warm"},
        {"default", "2001"}}) {
    // Turns each entry into a full command, such as: user rename 2000 Warm --root DIR --panel
    // demo. Only the second tree is edited.
    edit.insert(edit.begin(), "user");
    edit.insert(edit.end(), {"--root", after_.dir(), "--panel", "demo"});
    ASSERT_EQ(velk::test::RunProgram(VELKCAL_PATH, edit).status, 0);
  }
  RunResult r = Diff({});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find(std::string("user file ") + velk::test::kExampleUser +
                       ":\n"
                       "  mode 2000 \"My warm sRGB\" -> \"Warm\": renamed\n"
                       "  mode 2001 \"Evening\": added\n"
                       "  file: DefaultMode 2000 -> 2001\n"),
            std::string::npos)
      << r.out;
  // The user file has counts of its own, apart from the colour modes, which stay at 5 the same.
  // Its one old mode was renamed and one was added, so none is left as "the same".
  EXPECT_NE(r.out.find(": 5 colour modes the same, 0 changed, 0 removed, 0 "
                       "added; user file: 0 modes the same, 0 changed, 1 "
                       "renamed, 0 removed, 1 added, default 2000 -> 2001\n"),
            std::string::npos)
      << r.out;
  nlohmann::json doc = velk::test::ValidJson({"diff"}, Diff({"--json"}).out);
  EXPECT_EQ(doc["same"], false);
  ASSERT_EQ(doc["files"].size(), 3u);
  const nlohmann::json& user = doc["files"][2];
  EXPECT_EQ(user["kind"], "user");
  EXPECT_EQ(user["counts"]["renamed"], 1);
  EXPECT_EQ(user["counts"]["added"], 1);
  EXPECT_EQ(user["file_changes"][0]["what"], "DefaultMode");
  // Only the user file was edited, so the generic file must still be reported as the same.
  EXPECT_EQ(doc["files"][0]["same"], true);
}

// A factory mode's gamut word changed: with merging on, the cinema colour
// mode loses the factory calibration. The diff says where it came from
// before and now, the rule that refuses the pair and the word behind it.
TEST_F(PanelDiffTest, NamesTheSourceBeforeAndTheAttributeThatBrokeTheMerge) {
  std::string xml = after_.ReadFile(velk::test::kExampleFactory);
  size_t mode = xml.find("<Mode ModeID=\"1001\"");
  // Starts from mode 1001's tag, so that the gamut of another factory mode is not edited by
  // mistake.
  size_t at = xml.find("ColorGamut=\"dcip3\"", mode);
  // 18 is the length of the old attribute, ColorGamut="dcip3". The new one is a character shorter,
  // which does no harm here because nothing after it is found by a fixed offset.
  xml.replace(at, 18, "ColorGamut=\"srgb\"");
  after_.WriteFile(velk::test::kExampleFactory, xml);
  // Without --combine merging is off and no factory mode takes part, so there would be no merge to
  // break.
  RunResult r = Diff({"--combine"});
  EXPECT_EQ(r.status, 1) << r.err;
  // The same edit must show in three places: the colour mode with its source before and now, the
  // attribute behind it, and the factory file's own section.
  for (const char* said :
       {"colour mode gamut 12 (dcip3), gamma 1 (native, srgb or dcip3), intent "
        "2 \"vivid\", SDR: changed\n"
        "  was from generic mode 2 \"Cinema\", merged with factory mode 1001 "
        "\"Factory DCI-P3\"\n"
        "  now from generic mode 2 \"Cinema\"\n"
        "  the merge of generic mode 2 \"Cinema\" with factory mode 1001 "
        "\"Factory DCI-P3\" broke: the generic mode's colour gamut \"dcip3\" "
        "is not the factory mode's",
        "  factory mode 1001 \"Factory DCI-P3\": ColorGamut \"dcip3\" -> "
        "\"srgb\"\n",
        "factory file /mnt/vendor/persist/display/velk_calib_data_demo.xml:\n"
        "  mode 1001 \"Factory DCI-P3\": changed\n"
        "    ColorGamut \"dcip3\" -> \"srgb\"\n"}) {
    EXPECT_NE(r.out.find(said), std::string::npos) << said << "\nin\n" << r.out;
  }
  nlohmann::json doc =
      velk::test::ValidJson({"diff"}, Diff({"--combine", "--json"}).out);
  const nlohmann::json& cinema = doc["color_modes"][0];
  // Gamut 12 and intent 2 make sure that entry 0 is the cinema colour mode before its origins are
  // checked.
  EXPECT_EQ(cinema["color_mode"]["gamut"], 12);
  EXPECT_EQ(cinema["color_mode"]["intent"], 2);
  EXPECT_EQ(cinema["before_origin"]["merged_with"]["mode_id"], 1001);
  // Comparing with nullptr asks for a JSON null: the colour mode still comes from a generic mode
  // but has no factory partner now.
  EXPECT_EQ(cinema["after_origin"]["merged_with"], nullptr);
  EXPECT_EQ(cinema["causes"][0]["what"], "ColorGamut");
  EXPECT_NE(cinema["merge_rule"].get<std::string>().find("\"ColorGamut\""),
            std::string::npos);
}

// Each rule of a merge, broken on either mode, is named with the attribute
// behind it; the other way round the merge is said to be made.
TEST_F(PanelDiffTest, NamesWhatMadeOrBrokeEachMerge) {
  // One edit that breaks the merge of generic mode 2 with factory mode 1001, from one side or the
  // other, with the text that must explain it.
  struct Case {
    const char* file;
    const char* mode;  // where in the file the edit is
    bool is_merge;     // IsMerge 0, else feature 7 disabled
    const char* rule;
    const char* cause;
  };
  const Case cases[] = {
      {kExampleGeneric, "Name=\"Cinema\"", true,
       "broke: the generic mode has \"IsMerge\" 0",
       "  generic mode 2 \"Cinema\": IsMerge 1 -> 0\n"},
      {velk::test::kExampleFactory, "Name=\"Factory DCI-P3\"", false,
       "broke: a factory mode gives its calibration only when it carries "
       "features 3, 4, 7 and 8, all enabled; here feature 7 is disabled",
       "  factory mode 1001 \"Factory DCI-P3\": feature 7 inverse gamma "
       "Disable false -> true\n"},
  };
  for (const Case& c : cases) {
    // Kept so that the file can be put back at the end of the round. Otherwise the second case
    // would run with the first case's edit still in place and two rules broken at once.
    const std::string original = after_.ReadFile(c.file);
    std::string xml = original;
    // The position found is that of the Name attribute, so the attribute to be edited must come
    // after the name in the file. The search would otherwise run on into the next mode.
    const size_t mode = xml.find(c.mode);
    if (c.is_merge) {
      const size_t at = xml.find("IsMerge=\"1\"", mode);
      // 11 is the length of IsMerge="1", and below 15 is the length of Disable="false".
      xml.replace(at, 11, "IsMerge=\"0\"");
    } else {
      // Two searches, one inside the other: the inner one finds feature 7 of this mode, the outer
      // one the first Disable after it. Disable must therefore follow FeatureType in the tag.
      const size_t at =
          xml.find("Disable=\"false\"", xml.find("FeatureType=\"7\"", mode));
      xml.replace(at, 15, "Disable=\"true\"");
    }
    after_.WriteFile(c.file, xml);
    RunResult r = Diff({"--combine"});
    EXPECT_EQ(r.status, 1) << r.err;
    // The first line is the same for both cases, since both break the same pair; the rule and the
    // cause tell them apart.
    for (const char* said :
         {"  was from generic mode 2 \"Cinema\", merged with factory mode "
          "1001 \"Factory DCI-P3\"\n",
          c.rule, c.cause}) {
      EXPECT_NE(r.out.find(said), std::string::npos) << said << "\nin\n"
                                                     << r.out;
    }
    // The trees the other way round: the merge is made.
    RunResult back = velk::test::RunProgram(
        VELKCAL_PATH, {"diff", "--root", after_.dir(), "--root", root_.dir(),
                       "--panel", "demo", "--combine"});
    EXPECT_NE(back.out.find("  generic mode 2 \"Cinema\" now merges with "
                            "factory mode 1001 \"Factory DCI-P3\"\n"),
              std::string::npos)
        << back.out;
    after_.WriteFile(c.file, original);
  }
}

// Two modes of one file, as a mode and the copy it was made from.
TEST_F(DiffFiles, ComparesTwoModesOfOneFile) {
  // --against names the old side and --mode the new one, so the output reads from mode 1 to mode 5
  // although 5 comes first in the command.
  RunResult r = Run({"diff", kExampleGeneric, "--mode", "5", "--against", "1"});
  EXPECT_EQ(r.status, 1) << r.err;
  // rfind with position 0 can match only at the start, so this checks that the output begins with
  // the text, without searching the rest.
  EXPECT_EQ(r.out.rfind(std::string(kExampleGeneric) +
                            ": mode 1 \"sRGB\" -> mode 5 \"sRGB (legacy)\": "
                            "renamed and changed\n"
                            "  Name \"sRGB\" -> \"sRGB (legacy)\"\n",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("  feature 20 dither: Disable false -> true\n"),
            std::string::npos)
      << r.out;
  nlohmann::json doc = velk::test::ValidJson(
      {"diff"},
      Run({"diff", "--json", kExampleGeneric, "--mode", "5", "--against", "1"})
          .out);
  EXPECT_EQ(doc["before"]["mode_id"], 1);
  EXPECT_EQ(doc["after"]["mode_id"], 5);
  // Being renamed is a flag beside the kind of change, so a mode that is both loses neither in the
  // JSON.
  EXPECT_EQ(doc["mode"]["renamed"], true);
  EXPECT_EQ(doc["mode"]["change"], "changed");

  RunResult same =
      Run({"diff", kExampleGeneric, "--mode", "1", "--against", "1"});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(velk::test::LineCount(same.out), 1) << same.out;
  // The file's mode IDs run from 0 to 5, so 9 names no mode. That is trouble, not a difference. So
  // are --mode without --against, and the pair used with a panel instead of a file.
  EXPECT_EQ(
      Run({"diff", kExampleGeneric, "--mode", "9", "--against", "1"}).status,
      2);
  EXPECT_EQ(Run({"diff", kExampleGeneric, "--mode", "1"}).status, 2);
  EXPECT_EQ(
      Run({"diff", "--panel", "demo", "--mode", "1", "--against", "5"}).status,
      2);
  // Two files with --mode: the usage error says what --mode compares.
  RunResult two = Run({"diff", kExampleGeneric, kExampleGeneric, "--mode", "1",
                       "--against", "2"});
  EXPECT_EQ(two.status, 2);
  EXPECT_NE(two.err.find("compares two modes of one file: give one file (2 "
                         "files given)"),
            std::string::npos)
      << two.err;
}

// plot with two trees draws the same mode of both, or their difference.
TEST_F(PanelDiffTest, PlotDrawsAModeAgainstTheOldTree) {
  EditGeneric([](std::string* x) {
    SetByte(x, 1, 7, 43 * 4, "FF");
    SetByte(x, 1, 7, 43 * 4 + 1, "0F");
  });
  // The first tree is the old one, drawn dashed. "-o -" sends the drawing to standard output,
  // where the checks below read it.
  std::vector<std::string> args = {
      "plot", "--root", root_.dir(), "--root", after_.dir(), "--panel",
      "demo", "--mode", "1",         "-o",     "-"};
  RunResult overlay = velk::test::RunProgram(VELKCAL_PATH, args);
  EXPECT_EQ(overlay.status, 0) << overlay.err;
  // The quotes are &quot; because the label is XML text. The '>' and '<' around it make the match
  // cover an element's whole text, not part of a longer label.
  EXPECT_NE(overlay.out.find(">dashed: generic mode 1 &quot;sRGB&quot; of " +
                             root_.dir() + "<"),
            std::string::npos);
  args.push_back("--difference");
  RunResult diff = velk::test::RunProgram(VELKCAL_PATH, args);
  EXPECT_EQ(diff.status, 0) << diff.err;
  EXPECT_NE(diff.out.find(">R (c0): largest +4025 at entry 40<"),
            std::string::npos);
  // Only channel 0 was edited, so the difference must be empty for the next channel.
  EXPECT_NE(diff.out.find(">G (c1): no difference<"), std::string::npos);

  // A mode only one tree has: the failure names the tree without it.
  ASSERT_EQ(
      velk::test::RunProgram(VELKCAL_PATH,
                             {"user", "save", "--root", after_.dir(), "--panel",
                              "demo", "--mode", "2", "--name", "Only new"})
          .status,
      0);
  // Mode 2001 was saved in after_ alone, so root_ is the tree without it in both orders. The
  // message must name root_ whether it is given first or second.
  for (bool new_first : {false, true}) {
    const std::string& old_tree = new_first ? after_.dir() : root_.dir();
    const std::string& new_tree = new_first ? root_.dir() : after_.dir();
    RunResult lacking = velk::test::RunProgram(
        VELKCAL_PATH, {"plot", "--root", old_tree, "--root", new_tree,
                       "--panel", "demo", "--mode", "2001", "-o", "-"});
    EXPECT_EQ(lacking.status, 1);
    EXPECT_EQ(lacking.err, "velkcal: " + root_.dir() +
                               ": panel \"demo\": no mode 2001 in its "
                               "calibration files\n");
  }
}

// A file that cannot be read in either tree is said, with why, and not
// compared: two different broken files are not the same, nor is a file
// this user may not read one whose modes were removed. It is trouble, as
// an unreadable file is for two files. The colour modes come from the
// generic and the factory file; an unreadable user file leaves them to be
// compared.
TEST_F(PanelDiffTest, AFileThatCannotBeReadIsNotComparedButSaid) {
  constexpr int kUserId = 1000;
  // Permission bits do not stop root, so as root the permission cases must run the program as
  // another user. Any other user is stopped by mode 0 even on a file of their own.
  const bool root = ::geteuid() == 0;
  // Where another user cannot run velkcal (a checkout closed to others), the
  // cases that need one are left out, and said at the end.
  const std::string cannot = velk::test::WhyOtherUserCannotRun(VELKCAL_PATH);
  bool left_out = false;
  // Another user must reach both trees.
  ASSERT_EQ(::chmod(root_.dir().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(after_.dir().c_str(), 0755), 0);
  // By host path: the trees' own helpers follow the platform root.
  const std::string generic[2] = {root_.dir() + kExampleGeneric,
                                  after_.dir() + kExampleGeneric};
  // Only the second tree's user file is made unreadable, so in that case the old side has no
  // reason to give.
  const std::string user = after_.dir() + velk::test::kExampleUser;
  // resize_file can also make a file longer, filling it with zero bytes. That is how the case over
  // the size bound gets a large file without writing one.
  auto cut = [](const std::string& file, size_t size) {
    std::filesystem::resize_file(file, size);
  };
  struct Case {
    const char* name;
    std::function<void()> make;
    bool other_user;        // run as a user whom permission bits stop
    const char* file;       // the file not compared
    const char* reason[2];  // before, after; null when it can be read
    const char* colour;     // the colour modes' part of the summary
  };
  const Case cases[] = {
      {"cut short at different lengths",
       [&] {
         // The two files end at different places but give the same message. The same reason on
         // both sides must not be taken for the same content.
         cut(generic[0], 3000);
         cut(generic[1], 5000);
       },
       false,
       "generic",
       {"cannot be read: line 7: not well-formed XML",
        "cannot be read: line 7: not well-formed XML"},
       "colour modes not compared"},
      {"over the size bound",
       [&] {
         // 97u << 20 is 97 MiB, just over the bound of 96 MiB named in the expected message.
         cut(generic[0], 97u << 20);
         cut(generic[1], 98u << 20);
       },
       false,
       "generic",
       {"cannot be read: larger than 96 MiB",
        "cannot be read: larger than 96 MiB"},
       "colour modes not compared"},
      {"not readable by this user",
       [&] { ASSERT_EQ(::chmod(generic[1].c_str(), 0), 0); },
       true,
       "generic",
       {nullptr, "cannot be read: Permission denied"},
       "colour modes not compared"},
      {"user file not readable by this user",
       [&] { ASSERT_EQ(::chmod(user.c_str(), 0), 0); },
       true,
       "user",
       {nullptr, "cannot be read: Permission denied"},
       "5 colour modes the same, 0 changed, 0 removed, 0 added"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Left before make() runs, so there is nothing to restore for the next case.
    if (c.other_user && root && !cannot.empty()) {
      left_out = true;
      continue;
    }
    c.make();
    auto run = [&](std::vector<std::string> extra) {
      std::vector<std::string> args = {"diff",   "--root",     root_.dir(),
                                       "--root", after_.dir(), "--panel",
                                       "demo"};
      args.insert(args.end(), extra.begin(), extra.end());
      // Changes user only when the test itself is root; otherwise the current user is already one
      // whom the permission bits stop.
      return c.other_user && root ? velk::test::RunProgramAs(kUserId, kUserId,
                                                             VELKCAL_PATH, args)
                                  : velk::test::RunProgram(VELKCAL_PATH, args);
    };
    RunResult r = run({});
    // Status 125 is taken to mean that the program could not be started as the other user. It is
    // none of velkcal's own results here, so the test is skipped and not failed.
    if (r.status == 125) GTEST_SKIP() << "cannot run as user " << kUserId;
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    // The added newline lets a search for "\n" plus the kind of file match the first line of the
    // output as well as later ones, and only at the start of a line.
    const std::string out = "\n" + r.out;
    const size_t at = out.find("\n" + std::string(c.file) + " file /");
    ASSERT_NE(at, std::string::npos) << r.out;
    // From the character after the first newline up to and including the next one, so `line` is
    // the one whole line about this file.
    const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at);
    EXPECT_NE(line.find(": not compared: in "), std::string::npos) << line;
    const std::string trees[2] = {root_.dir(), after_.dir()};
    for (int i = 0; i < 2; ++i) {
      const bool said = line.find("in " + trees[i] + ", cannot be read: ") !=
                        std::string::npos;
      // Checked both ways: a tree whose file is bad must be named, and a tree whose file can be
      // read must not be.
      EXPECT_EQ(said, c.reason[i] != nullptr) << line;
      if (c.reason[i] != nullptr) {
        EXPECT_NE(line.find("in " + trees[i] + ", " + c.reason[i]),
                  std::string::npos)
            << line;
      }
    }
    // The colon matters: a mode reported as gone reads ": removed", while the "0 removed" of the
    // summary does not match.
    for (const char* never : {": removed", ": added", "state read"}) {
      EXPECT_EQ(r.out.find(never), std::string::npos) << never << "\n" << r.out;
    }
    EXPECT_NE(r.out.find(std::string(", merging off: ") + c.colour + "; " +
                         c.file + " file: not compared\n"),
              std::string::npos)
        << r.out;

    RunResult json = run({"--json"});
    EXPECT_EQ(json.status, 2);
    nlohmann::json doc = velk::test::ValidJson({"diff"}, json.out);
    // Neither true nor false: with a file left out, the diff cannot say whether the panels are the
    // same.
    EXPECT_EQ(doc["same"], nullptr);
    // Only an unreadable user file leaves the colour modes to be compared. In the other cases
    // their counts must be null, not zeros that would look like a result.
    const bool colour = std::string(c.file) == "user";
    EXPECT_EQ(doc["color_modes_compared"], colour);
    EXPECT_EQ(doc["counts"].is_null(), !colour);
    for (const nlohmann::json& f : doc["files"]) {
      if (f["kind"] != c.file) {
        EXPECT_EQ(f["same"], true) << f;
        continue;
      }
      EXPECT_EQ(f["same"], nullptr);
      EXPECT_EQ(f["counts"], nullptr);
      EXPECT_EQ(f["not_compared"]["before"].is_null(), c.reason[0] == nullptr);
      // Each case spoils the file in the second tree, so there must be a reason for that side; a
      // null here would make get throw.
      EXPECT_NE(f["not_compared"]["after"].get<std::string>(), "");
    }
    // Back to the example for the next case.
    ASSERT_EQ(::chmod(generic[1].c_str(), 0644), 0);
    // The modes are restored before the copy below, because a user other than root could not
    // overwrite a file of mode 0. The user file's content was never touched, so this is all it
    // needs.
    ASSERT_EQ(::chmod(user.c_str(), 0644), 0);
    for (const std::string& file : generic) {
      std::filesystem::copy_file(
          VELK_EXAMPLE_DIR + std::string(kExampleGeneric), file,
          std::filesystem::copy_options::overwrite_existing);
    }
  }
  // Shows that the clean-up was complete: the trees are equal again and can be read.
  EXPECT_EQ(Diff({}).status, 0);
  // Skipped only here, after the other cases have run, so their failures still count and the
  // report says why some were left out.
  if (left_out) GTEST_SKIP() << "the unreadable-file cases: " << cannot;
}

// A name may hold any character a reference gives: in the text outputs it
// stays on its line and inside its quotes, escaped as a C string is, and
// check says where the first control character is.
TEST_F(PanelDiffTest, ANameStaysOnItsLineInsideItsQuotes) {
  EditGeneric([](std::string* x) {
    // Written as character references because an XML parser turns a raw newline or tab in an
    // attribute into a space, and the name would then hold no control character to escape.
    Replace(x, "Name=\"Game\"",
            "Name=\"Ga&#10;me &quot;q&quot; \\ &#9;&#13;&#127;\"");
  });
  const std::string shown = "\"Ga\\nme \\\"q\\\" \\\\ \\t\\r\\x7F\"";
  const std::string tree = after_.dir();
  const std::string file = after_.dir() + kExampleGeneric;
  const std::vector<std::vector<std::string>> runs = {
      {"diff", "--root", root_.dir(), "--root", tree, "--panel", "demo"},
      {"diff", VELK_EXAMPLE_DIR + std::string(kExampleGeneric), file},
      {"diff", file, "--mode", "4", "--against", "1"},
      {"modes", "--root", tree, "--panel", "demo"},
      {"explain", "--root", tree, "--panel", "demo"},
      {"dump", file},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    RunResult r = velk::test::RunProgram(VELKCAL_PATH, args);
    EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      // If the newline in the name were printed as it is, the rest of the name would start a new
      // line with "me ". The next check looks for the other control characters in their raw form.
      EXPECT_EQ(line.rfind("me ", 0), std::string::npos) << line;
      EXPECT_EQ(line.find_first_of("\t\r\x7F"), std::string::npos) << line;
    }
  }
  RunResult check = velk::test::RunProgram(
      VELKCAL_PATH, {"check", "--root", tree, "--panel", "demo"});
  // Bytes are counted from 0: G is 0, a is 1 and the newline is 2. The tab, the carriage return
  // and the 0x7F come later and are not the first.
  EXPECT_NE(check.out.find(
                "\"Name\" has a control character at byte 2: shown as \\n"),
            std::string::npos)
      << check.out;
  // The JSON keeps the name as it is, escaped by JSON's own rules.
  nlohmann::json doc = velk::test::ValidJson(
      {"dump"},
      velk::test::RunProgram(VELKCAL_PATH, {"dump", "--json", file}).out);
  // The mode IDs start at 0, so index 4 is mode 4, the one that was called "Game".
  EXPECT_EQ(doc["modes"][4]["name"], "Ga\nme \"q\" \\ \t\r\x7F");
}

TEST_F(PanelDiffTest, ATreeWithoutThePanelIsTrouble) {
  // A root with no files in it at all. Without this rule the whole panel would look removed, with
  // status 1, where in truth there was nothing to compare.
  velk::test::TempRoot empty;
  RunResult r = velk::test::RunProgram(
      VELKCAL_PATH, {"diff", "--root", root_.dir(), "--root", empty.dir(),
                     "--panel", "demo"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no generic or factory calibration file"),
            std::string::npos)
      << r.err;
  // A file and a --root cannot be mixed: the command compares two files or two trees, and one of
  // each is a usage error.
  RunResult mixed = Run({"diff", kExampleGeneric, "--root", after_.dir()});
  EXPECT_EQ(mixed.status, 2);
}

}  // namespace
