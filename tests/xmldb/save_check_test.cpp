// A save never writes a file that the loader would refuse: at each of the
// loader's bounds the saved file loads again, one past it nothing is
// written and the error names the bound.
#include <tinyxml2.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "tests/xmldb/xmldb_fixture.h"
#include "xmldb/load_bounds.h"

namespace velk::test {
namespace {

using tinyxml2::XMLElement;

constexpr char kOld[] =
    "<Calib_Data><Disp_Modes NumModes=\"0\" DefaultMode=\"3\"/></Calib_Data>";

// Elements and attributes the old document already has.
constexpr long kOldElements = 2;
constexpr long kOldAttributes = 2;

struct BoundCase {
  const char* bound;
  // Grows the document by `extra` past the bound (0: exactly at it).
  std::function<void(tinyxml2::XMLDocument*, long extra)> grow;
  const char* value_past;  // the value the error reports one past the bound
  const char* limit;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.bound; }

void AddEmptyChildren(tinyxml2::XMLDocument* doc, long count) {
  XMLElement* root = doc->RootElement();
  for (long i = 0; i < count; ++i) root->InsertNewChildElement("e");
}

void AddAttributes(XMLElement* element, long count) {
  for (long i = 0; i < count; ++i) {
    element->SetAttribute(("a" + std::to_string(i)).c_str(), 1);
  }
}

// A chain of elements below the root whose deepest element lies at
// nesting depth `depth` (the root is at 1) and has no content; with
// `content` it holds a text.
void AddChain(tinyxml2::XMLDocument* doc, long depth, bool content) {
  XMLElement* e = doc->RootElement();
  for (long d = 2; d <= depth; ++d) e = e->InsertNewChildElement("n");
  if (content) e->InsertNewText("x");
}

const BoundCase kCases[] = {
    {"number of elements",
     [](tinyxml2::XMLDocument* doc, long extra) {
       AddEmptyChildren(doc, orv::kMaxXmlElements - kOldElements + extra);
     },
     "262145", "262144"},
    {"number of attributes of one element",
     [](tinyxml2::XMLDocument* doc, long extra) {
       AddAttributes(doc->RootElement()->InsertNewChildElement("e"),
                     orv::kMaxXmlAttributesPerElement + extra);
     },
     "65", "64"},
    {"number of attributes",
     [](tinyxml2::XMLDocument* doc, long extra) {
       long left = orv::kMaxXmlAttributes - kOldAttributes + extra;
       while (left > 0) {
         const long n = std::min<long>(left, orv::kMaxXmlAttributesPerElement);
         AddAttributes(doc->RootElement()->InsertNewChildElement("e"), n);
         left -= n;
       }
     },
     "524289", "524288"},
    // Features written with their size and no payload bytes: a few bytes
    // of text each, whatever the size says.
    {"payload bytes one read allocates",
     [](tinyxml2::XMLDocument* doc, long extra) {
       XMLElement* mode = doc->RootElement()
                              ->FirstChildElement("Disp_Modes")
                              ->InsertNewChildElement("Mode");
       constexpr unsigned long long kLargest = 122023;
       unsigned long long left =
           orv::kMaxReadPayloadBytes + static_cast<unsigned long long>(extra);
       while (left > 0) {
         const unsigned long long n = std::min(left, kLargest);
         XMLElement* f = mode->InsertNewChildElement("Feature");
         f->SetAttribute("FeatureType", 1);
         f->SetAttribute("DataSize", static_cast<unsigned>(n));
         left -= n;
       }
     },
     "50331649", "50331648"},
    // The parser follows 99 levels: a childless element at depth 99, or one
    // with content at 98.
    {"nesting the parser follows",
     [](tinyxml2::XMLDocument* doc, long extra) {
       AddChain(doc, 99, extra > 0);
     },
     "100", "99"},
};

class SaveCheckTest : public XmlDbTest,
                      public ::testing::WithParamInterface<BoundCase> {};

TEST_P(SaveCheckTest, AtTheBoundTheFileLoadsAgain) {
  root_.WriteFile(kPath0, kOld);
  auto db = Open();
  ASSERT_EQ(db->EditFile(), 0);
  GetParam().grow(db->doc_, 0);
  ASSERT_EQ(db->SaveAndCloseFile(), 0);
  auto again = Open();
  EXPECT_EQ(again->LoadFile(), 0);
}

TEST_P(SaveCheckTest, PastTheBoundNothingIsWritten) {
  root_.WriteFile(kPath0, kOld);
  auto db = Open();
  ASSERT_EQ(db->EditFile(), 0);
  GetParam().grow(db->doc_, 1);
  EXPECT_EQ(db->SaveAndCloseFile(), -22);
  EXPECT_TRUE(log_.Has('E', std::string("XmlDatabase::SaveAndCloseFile: Not "
                                        "saving ") +
                                kPath0 + ": its " + GetParam().bound +
                                " would be " + GetParam().value_past +
                                ", above the " + GetParam().limit +
                                " the loader accepts"));
  EXPECT_EQ(root_.ReadFile(kPath0), kOld);
  EXPECT_EQ(root_.ListDir(kDataDir), "velk_calib_data.xml");
}

INSTANTIATE_TEST_SUITE_P(Bounds, SaveCheckTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = info.param.bound;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

// The size bound: a document whose text would make the file larger than
// the loader reads (15 modes of 29 full features come to 106 MB).
class SaveSizeTest : public XmlDbTest {};

TEST_F(SaveSizeTest, AFileAboveTheSizeBoundIsNotWritten) {
  root_.WriteFile(kPath0, kOld);
  auto db = Open();
  ASSERT_EQ(db->EditFile(), 0);
  {
    const std::string text(orv::kMaxXmlFileSize, 'A');
    db->root_node_->InsertNewText(text.c_str());
  }
  EXPECT_EQ(db->SaveAndCloseFile(), -22);
  EXPECT_TRUE(log_.Has('E', std::string("XmlDatabase::SaveAndCloseFile: Not "
                                        "saving ") +
                                kPath0 + ": its size in bytes would be "));
  EXPECT_TRUE(log_.Has('E', ", above the 100663296 the loader accepts"));
  EXPECT_EQ(root_.ReadFile(kPath0), kOld);
  EXPECT_EQ(root_.ListDir(kDataDir), "velk_calib_data.xml");
}

}  // namespace
}  // namespace velk::test
