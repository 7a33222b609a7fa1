// Files the loader refuses before parsing (too large, nested too deeply,
// too many elements, bad numeric character references) end like malformed ones:
// the next path is tried. Valid constructs that look similar still load.
#include <unistd.h>

#include <string>

#include "tests/xmldb/xmldb_fixture.h"
#include "xmldb/shape_check.h"
#include "xmldb/xml_loader.h"

namespace velk::test {
namespace {

std::string Nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

std::string NamedMode(const std::string& name_attr) {
  return "<Calib_Data><Disp_Modes NumModes=\"1\"><Mode ModeID=\"1\" "
         "NumOfFeatures=\"0\" Name=\"" +
         name_attr + "\"/></Disp_Modes></Calib_Data>";
}

class LoadGuardTest : public XmlDbTest {
 protected:
  // Loads with `path0` as path 0 and a valid fallback at path 3; true when
  // path 0 was the one loaded.
  bool LoadsPath0(const std::string& path0) {
    root_.WriteFile(kPath0, path0);
    return LoadsWrittenPath0();
  }
  bool LoadsWrittenPath0() {
    root_.WriteFile(kPath3, "<Calib_Data/>");
    log_.Clear();
    auto db = Open();
    EXPECT_EQ(db->LoadFile(), 0);
    return log_.Has('I', std::string("File (") + kPath0 + ") loaded.");
  }
  bool Refused() const {
    return log_.Has('E', std::string("XmlDatabase::LoadFile: File (") + kPath0 +
                             ") refused:");
  }
};

TEST_F(LoadGuardTest, RefusesAbsurdNesting) {
  EXPECT_FALSE(LoadsPath0("<Calib_Data>" + Nested(100000) + "</Calib_Data>"));
  EXPECT_TRUE(Refused());
  // Deeper than the parser accepts but within the scan's bound: the parser's
  // own refusal, also orderly.
  EXPECT_FALSE(LoadsPath0("<Calib_Data>" + Nested(300) + "</Calib_Data>"));
}

TEST_F(LoadGuardTest, CountsOnlyRealElements) {
  // Markup inside comments, CDATA and attribute values opens no element.
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "<a>";
  EXPECT_TRUE(LoadsPath0("<?pi " + many + "?><Calib_Data><!--" + many +
                         "--><![CDATA[" + many + "]]>" + Nested(3) +
                         "<b x=\"/>\" y='<a>'/></Calib_Data>"));
  EXPECT_FALSE(Refused());
  // Self-closing elements do not nest.
  std::string flat = "<Calib_Data>";
  for (int i = 0; i < 3000; ++i) flat += "<e x=\"1\"/>";
  EXPECT_TRUE(LoadsPath0(flat + "</Calib_Data>"));
}

TEST_F(LoadGuardTest, RefusesAFileAboveTheSizeBound) {
  root_.WriteFile(kPath0, "<Calib_Data/>");
  ASSERT_EQ(truncate(root_.Host(kPath0).c_str(),
                     static_cast<off_t>(orv::kMaxXmlFileSize) + 1),
            0);
  EXPECT_FALSE(LoadsWrittenPath0());
  EXPECT_TRUE(log_.Has('E', "refused: file too large"));
}

TEST_F(LoadGuardTest, RefusesMoreElementsThanTheBound) {
  // The root counts as one element.
  auto flat = [](long elements) {
    std::string s = "<Calib_Data>";
    for (long i = 1; i < elements; ++i) s += "<e/>";
    return s + "</Calib_Data>";
  };
  EXPECT_TRUE(LoadsPath0(flat(orv::kMaxXmlElements)));
  EXPECT_FALSE(Refused());
  EXPECT_FALSE(LoadsPath0(flat(orv::kMaxXmlElements + 1)));
  EXPECT_TRUE(log_.Has('E', "refused: too many elements"));
}

TEST_F(LoadGuardTest, RefusesBadNumericCharacterReferences) {
  const char* refused[] = {
      "&#00000000000000065;",  // 17 characters
      "&#x00000000000000041;", "&#1114112;", "&#x110000;", "&#99999999999;",
  };
  for (const char* ref : refused) {
    EXPECT_FALSE(LoadsPath0(NamedMode(ref))) << ref;
    EXPECT_TRUE(Refused()) << ref;
    EXPECT_FALSE(
        LoadsPath0("<Calib_Data>" + std::string(ref) + "</Calib_Data>"))
        << ref;
  }
}

// The loader checks a file in pieces of 64 KiB as it reads it: a reference
// cut by the end of a piece is judged whole.
TEST_F(LoadGuardTest, JudgesAReferenceCutBetweenPieces) {
  constexpr size_t kPiece = 64 * 1024;
  const std::string head = "<Calib_Data><F>";
  for (size_t before = 1; before <= 12; ++before) {
    const std::string filler(kPiece - head.size() - before, 'A');
    EXPECT_FALSE(LoadsPath0(head + filler + "&#1114112;</F></Calib_Data>"))
        << before;
    EXPECT_TRUE(Refused()) << before;
    EXPECT_TRUE(LoadsPath0(head + filler + "&#65;</F></Calib_Data>")) << before;
  }
}

TEST_F(LoadGuardTest, ReadsValidCharacterReferences) {
  root_.WriteFile(kPath0, NamedMode("&#65;&#x42;&#0000000000000067;&#x10FFFF;"
                                    "&amp;"));
  auto db = Open();
  ASSERT_EQ(db->LoadFile(), 0);
  EXPECT_FALSE(Refused());
  std::unique_ptr<orv::DispModes> modes(db->ReadModes());
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(std::string(modes->modes[0].mode_info.name).substr(0, 3), "ABC");
}

}  // namespace
}  // namespace velk::test
