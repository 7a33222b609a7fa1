// Files the loader refuses before parsing (too large, nested too deeply,
// too many elements or attributes, bad numeric character references, markup
// XML does not allow, not a regular file) end like malformed ones: the next
// path is tried. Valid constructs that look similar still load.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/colliding_names.h"
#include "tests/xmldb/xmldb_fixture.h"
#include "xmldb/load_bounds.h"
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
                         "<b x=\"/>\" y='>'/></Calib_Data>"));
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

// Comments, CDATA sections and instructions cost the parser a node each,
// as elements do: a file of little else is refused beyond the bound.
TEST_F(LoadGuardTest, RefusesMoreOtherNodesThanTheBound) {
  auto comments = [](long count) {
    std::string s = "<?xml version=\"1.0\"?><Calib_Data>";
    for (long i = 1; i < count; ++i) s += "<!---->";
    return s + "</Calib_Data>";
  };
  EXPECT_TRUE(LoadsPath0(comments(orv::kMaxXmlOtherNodes)));
  EXPECT_FALSE(Refused());
  EXPECT_FALSE(LoadsPath0(comments(orv::kMaxXmlOtherNodes + 1)));
  EXPECT_TRUE(log_.Has(
      'E', "refused: too many comments, CDATA sections or instructions"));
}

TEST_F(LoadGuardTest, RefusesBadNumericCharacterReferences) {
  struct Case {
    const char* ref;
    const char* reason;
  };
  const Case cases[] = {
      {"&#1114112;", "to a character XML does not allow"},
      {"&#x110000;", "to a character XML does not allow"},
      {"&#0;", "to a character XML does not allow"},
      {"&#xD800;", "to a character XML does not allow"},
      {"&#xFFFF;", "to a character XML does not allow"},
      {"&#27;", "to a character XML does not allow"},
      {"&#99999999999;", "with more digits than any character needs"},
      // the parser would wrap it around to "A"
      {"&#x100000041;", "with more digits than any character needs"},
      {"&#;", "without digits"},
      {"&#x;", "without digits"},
      {"&#", "not followed by digits"},
      {"&#65", "not followed by digits"},
      {"&#X41;", "not followed by digits"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(LoadsPath0(NamedMode(c.ref))) << c.ref;
    EXPECT_TRUE(Refused()) << c.ref;
    EXPECT_TRUE(log_.Has('E', c.reason)) << c.ref;
    EXPECT_FALSE(
        LoadsPath0("<Calib_Data>" + std::string(c.ref) + "</Calib_Data>"))
        << c.ref;
    EXPECT_TRUE(log_.Has('E', c.reason)) << c.ref;
  }
}

// The loader checks a file in pieces of 64 KiB as it reads it: a reference
// cut by the end of a piece is judged whole.
TEST_F(LoadGuardTest, JudgesAReferenceCutBetweenPieces) {
  constexpr size_t kPiece = 64 * 1024;
  const std::string head = "<Calib_Data><F>";
  for (size_t before = 1; before <= 12; ++before) {
    const std::string filler(kPiece - head.size() - before, 'A');
    for (const char* ref : {"&#1114112;", "&#0;", "&#x;", "&#65<!---->;"}) {
      EXPECT_FALSE(LoadsPath0(head + filler + ref + "</F></Calib_Data>"))
          << before << ref;
      EXPECT_TRUE(Refused()) << before << ref;
    }
    EXPECT_TRUE(LoadsPath0(head + filler + "&#65;</F></Calib_Data>")) << before;
  }
}

TEST_F(LoadGuardTest, ReadsValidCharacterReferences) {
  // Leading zeros do not count: they do not change the character.
  root_.WriteFile(kPath0, NamedMode("&#65;&#x42;&#00000000000000067;"
                                    "&#x00000000000000044;&#x10FFFF;&amp;"));
  auto db = Open();
  ASSERT_EQ(db->LoadFile(), 0);
  EXPECT_FALSE(Refused());
  std::unique_ptr<orv::DispModes> modes(db->ReadModes());
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(std::string(modes->modes[0].mode_info.name).substr(0, 4), "ABCD");
}

// Character data stays as lenient as the parser: a bare '&' and bytes that
// are not UTF-8 load, in a text and in an attribute value.
TEST_F(LoadGuardTest, LoadsLenientCharacterData) {
  root_.WriteFile(kPath0,
                  "<Calib_Data><Disp_Modes NumModes=\"1\"><Mode "
                  "ModeID=\"1\" NumOfFeatures=\"0\" Name=\"a & "
                  "\xff\xfe\"/></Disp_Modes><X>b & c \xc3\x28 "
                  "&abc; &amp</X></Calib_Data>");
  auto db = Open();
  ASSERT_EQ(db->LoadFile(), 0);
  EXPECT_FALSE(Refused());
  std::unique_ptr<orv::DispModes> modes(db->ReadModes());
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(std::string(modes->modes[0].mode_info.name), "a & \xff\xfe");
}

// The parser reads attributes in an end tag, a quoted '>' included; the
// check once took such a tag to end at that '>' and what followed for a
// comment, so that the parser read markup the check had passed over.
TEST_F(LoadGuardTest, RefusesMarkupTheParserReadsOtherwise) {
  struct Case {
    const char* markup;
    const char* reason;
  };
  const Case cases[] = {
      {"<w></w a='><!--'>", "end tag with attributes"},
      {"<w></w/>", "end tag with attributes"},
      {"<w a='<b>'/>", "'<' in an attribute value"},
      {"<!DOCTYPE w>", "markup that XML does not allow"},
      {"< w/>", "markup that XML does not allow"},
      {"<w a='1'b='2'/>", "markup that XML does not allow"},
  };
  std::string hidden;
  for (int i = 0; i < 3000; ++i) hidden += "<a/>";
  for (const Case& c : cases) {
    EXPECT_FALSE(LoadsPath0("<Calib_Data>" + std::string(c.markup) + hidden +
                            "&#x100000041;--></Calib_Data>"))
        << c.markup;
    EXPECT_TRUE(log_.Has('E', std::string("refused: ") + c.reason)) << c.markup;
  }
}

// One element with very many attributes: the parser compares each with
// every earlier one, so it is refused before the parse (which took 41 s).
TEST_F(LoadGuardTest, RefusesAnElementWithTooManyAttributes) {
  auto with = [](int n) {
    std::string s = "<Calib_Data><Disp_Modes NumModes=\"0\"";
    for (int i = 0; i < n; ++i) s += " a" + std::to_string(i) + "=\"\"";
    return s + "/></Calib_Data>";
  };
  EXPECT_TRUE(LoadsPath0(with(orv::kMaxXmlAttributesPerElement - 2)));
  EXPECT_FALSE(Refused());
  EXPECT_FALSE(LoadsPath0(with(100000)));
  EXPECT_TRUE(log_.Has('E', "refused: too many attributes on one element"));
}

// Two attributes whose names differ but share a hash are two attributes:
// the file loads and reads, as it does for the parser.
TEST_F(LoadGuardTest, LoadsAttributesWhoseNamesShareAHash) {
  root_.WriteFile(kPath0,
                  std::string("<Calib_Data><Disp_Modes NumModes=\"1\">"
                              "<Mode ModeID=\"7\" NumOfFeatures=\"0\" ") +
                      kCollidingName1 + "=\"a\" " + kCollidingName2 +
                      "=\"b\"/></Disp_Modes></Calib_Data>");
  EXPECT_TRUE(LoadsWrittenPath0());
  EXPECT_FALSE(Refused());
  auto db = Open();
  ASSERT_EQ(db->LoadFile(), 0);
  std::unique_ptr<orv::DispModes> modes(db->ReadModes());
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->modes[0].mode_info.mode_id, 7);
}

// A FIFO at a candidate path is passed over at once: opening it for reading
// would wait for a writer, and in the service it would hold the lock.
TEST_F(LoadGuardTest, PassesOverWhatIsNotARegularFile) {
  root_.WriteFile(kPath3, "<Calib_Data/>");
  for (const char* path : {kPath0, kPath1}) {
    root_.WriteFile(path, "");  // makes the directories
    ASSERT_EQ(unlink(root_.Host(path).c_str()), 0);
  }
  ASSERT_EQ(mkfifo(root_.Host(kPath0).c_str(), 0600), 0);
  ASSERT_EQ(mkdir(root_.Host(kPath1).c_str(), 0700), 0);
  auto db = Open();
  EXPECT_EQ(db->LoadFile(), 0);
  EXPECT_TRUE(log_.Has(
      'E', std::string("File (") + kPath0 + ") refused: not a regular file"));
  EXPECT_TRUE(log_.Has(
      'E', std::string("File (") + kPath1 + ") refused: not a regular file"));
  EXPECT_TRUE(log_.Has('I', std::string("File (") + kPath3 + ") loaded."));
}

}  // namespace
}  // namespace velk::test
