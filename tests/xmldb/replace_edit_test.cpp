// An edit that replaces all the root holds (EditFileToReplaceContent, as
// SaveModes makes it) never parses the old content, yet ends in the same
// files, the same result and the same messages as the full EditFile, for
// every kind of old file: loadable, refused, malformed, nested near the
// parser's own bound, rootless, missing or empty.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/colliding_names.h"
#include "tests/xmldb/xmldb_fixture.h"

namespace velk::test {
namespace {

struct OldFile {
  const char* label;
  std::string text;
  bool exists = true;  // false: no file at path 0
};

void PrintTo(const OldFile& c, std::ostream* os) { *os << c.label; }

std::string Nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

std::string InRoot(const std::string& content) {
  return "<Calib_Data>" + content + "</Calib_Data>";
}

// What one save of two modes leaves behind.
struct Outcome {
  int edit = 0;
  int save = 0;
  std::string listing;
  std::vector<std::string> files;
  std::vector<std::string> infos;
  std::vector<std::string> errors;
};

class ReplaceEditTest : public XmlDbTest,
                        public ::testing::WithParamInterface<OldFile> {
 protected:
  Outcome SaveTwoModes(bool replace_content) {
    const std::filesystem::path dir = root_.Host(kDataDir);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (GetParam().exists) root_.WriteFile(kPath0, GetParam().text);
    log_.Clear();

    Outcome out;
    auto db = Open();
    out.edit =
        replace_content ? db->EditFileToReplaceContent() : db->EditFile();
    if (out.edit == 0) {
      orv::DispModes modes(orv::kModeTypeFactory, 4, 2, new orv::DispMode[2]);
      modes.owns_modes = true;
      for (int i = 0; i < 2; ++i) {
        modes.modes[i].num_features = 0;
        modes.modes[i].mode_info.mode_id = 20 + i;
      }
      EXPECT_EQ(db->AddModes(&modes), 0);
      out.save = db->SaveAndCloseFile();
    }
    out.listing = root_.ListDir(kDataDir);
    std::vector<std::filesystem::path> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      names.push_back(e.path());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      out.files.push_back(root_.ReadFile(std::string(kDataDir) + "/" +
                                         name.filename().string()));
    }
    out.infos = log_.Texts('I');
    out.errors = log_.Texts('E');
    return out;
  }
};

TEST_P(ReplaceEditTest, EndsAsTheFullEditDoes) {
  const Outcome full = SaveTwoModes(/*replace_content=*/false);
  const Outcome replaced = SaveTwoModes(/*replace_content=*/true);
  EXPECT_EQ(replaced.edit, full.edit);
  EXPECT_EQ(replaced.save, full.save);
  EXPECT_EQ(replaced.listing, full.listing);
  EXPECT_EQ(replaced.files, full.files);
  EXPECT_EQ(replaced.infos, full.infos);
  EXPECT_EQ(replaced.errors, full.errors);
  // The new modes are in the file whenever the edit could begin.
  if (full.edit == 0) {
    EXPECT_NE(root_.ReadFile(kPath0).find("ModeID=\"21\""), std::string::npos);
  }
}

// The edit that replaces the root's content loads the root without
// children, whatever the old file held and however deep it nests.
TEST_P(ReplaceEditTest, LoadsTheRootWithoutChildren) {
  if (GetParam().exists) root_.WriteFile(kPath0, GetParam().text);
  auto db = Open();
  if (db->EditFileToReplaceContent() != 0) return;
  ASSERT_NE(db->root_node_, nullptr);
  EXPECT_EQ(db->root_node_->FirstChild(), nullptr);
}

// The root and `depth` - 1 nested elements inside it, on both sides of
// where the parser's own bound on nesting begins to refuse a file and of
// where the loader stops relying on the markup check alone.
std::string NestedTo(int depth) { return InRoot(Nested(depth - 1)); }
constexpr int kBound = TINYXML2_MAX_ELEMENT_DEPTH;

INSTANTIATE_TEST_SUITE_P(
    OldFiles, ReplaceEditTest,
    ::testing::Values(
        OldFile{"declaration, comments and modes",
                "<?xml version=\"1.0\"?>\n<!-- calibration -->\n"
                "<Calib_Data Version=\"2\">\n  <Disp_Modes NumModes=\"1\" "
                "DefaultMode=\"1\"><Mode ModeID=\"1\"/></Disp_Modes>\n"
                "</Calib_Data>\n<!-- after -->\n"},
        OldFile{"byte-order mark and references in the root's attribute",
                "\xEF\xBB\xBF<Calib_Data Note=\"a &amp; b &#65;\">text<X/>"
                "</Calib_Data>"},
        OldFile{"instructions and CR LF",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<?pi data?>\r\n"
                "<Calib_Data >\r\n  <Disp_Modes/>\r\n</Calib_Data >\r\n"},
        OldFile{"self-closing root", "<Calib_Data/>"},
        OldFile{"empty root", "<Calib_Data></Calib_Data>"},
        OldFile{"a second top-level element",
                "<Calib_Data><X/></Calib_Data><Second><Y/></Second>"},
        OldFile{"the root's end tag inside a comment and a CDATA section",
                InRoot("<!-- </Calib_Data> --><![CDATA[</Calib_Data>]]>"
                       "<a b='/Calib_Data>'/>")},
        OldFile{"malformed content", InRoot("<a></b>")},
        OldFile{"refused content", InRoot("<a></a x='1'>")},
        OldFile{"an end tag of another name of the same hash",
                InRoot(std::string("<") + kCollidingName1 + "></" +
                       kCollidingName2 + ">")},
        OldFile{"nul in the content",
                std::string("<Calib_Data><a/>\0x", 18) + "</Calib_Data>"},
        OldFile{"nested well below the parser's bound", NestedTo(kBound - 20)},
        OldFile{"nested 9 below it", NestedTo(kBound - 9)},
        OldFile{"nested 8 below it", NestedTo(kBound - 8)},
        OldFile{"nested 2 below it", NestedTo(kBound - 2)},
        OldFile{"nested 1 below it", NestedTo(kBound - 1)},
        OldFile{"nested to it", NestedTo(kBound)},
        OldFile{"nested 1 beyond it", NestedTo(kBound + 1)},
        OldFile{"nested far beyond it", NestedTo(kBound + 400)},
        OldFile{"no element", "<!-- only a comment -->"},
        OldFile{"text only", "not xml"}, OldFile{"empty", ""},
        OldFile{"missing", "", false}));

}  // namespace
}  // namespace velk::test
