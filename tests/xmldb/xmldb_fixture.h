// A temporary filesystem root, a capturing debug-log handler with the
// information messages on, and helpers that open a database over it.
#ifndef VELK_TESTS_XMLDB_XMLDB_FIXTURE_H_
#define VELK_TESTS_XMLDB_XMLDB_FIXTURE_H_

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>

#include "tests/support/capture.h"
#include "tests/support/temp_root.h"
#include "xmldb/xml_database.h"

namespace velk::test {

inline constexpr char kDataDir[] = "/data/vendor/display";
inline constexpr char kPath0[] = "/data/vendor/display/velk_calib_data.xml";
inline constexpr char kPath1[] = "/usr/data/display/velk_calib_data.xml";
inline constexpr char kPath3[] = "/vendor/etc/velk_calib_data.xml";

class XmlDbTest : public ::testing::Test {
 protected:
  std::unique_ptr<orv::XmlDatabase> Open(
      orv::FileType type = orv::kFileTypeGeneric, const char* panel = nullptr) {
    return std::unique_ptr<orv::XmlDatabase>(
        orv::XmlDatabase::Init(type, panel));
  }

  // Writes <Calib_Data>body</Calib_Data> to path 0 and loads it (for
  // editing when `edit`); the test fails when that does not succeed.
  std::unique_ptr<orv::XmlDatabase> WithBody(
      const std::string& body, orv::FileType type = orv::kFileTypeGeneric,
      bool edit = false) {
    // Without a panel name every file type but the factory one uses path 0.
    root_.WriteFile(kPath0, "<Calib_Data>" + body + "</Calib_Data>");
    auto db = Open(type);
    EXPECT_EQ(edit ? db->EditFile() : db->LoadFile(), 0);
    return db;
  }

  // The file at `device_path` parsed for inspection (empty on failure).
  std::unique_ptr<tinyxml2::XMLDocument> Parse(const std::string& device_path) {
    auto doc = std::make_unique<tinyxml2::XMLDocument>(
        true, tinyxml2::PRESERVE_WHITESPACE);
    std::string text = root_.ReadFile(device_path);
    EXPECT_EQ(doc->Parse(text.data(), text.size()), tinyxml2::XML_SUCCESS)
        << device_path;
    return doc;
  }

  TempRoot root_;
  CaptureDebugHandler log_{128};
};

}  // namespace velk::test

#endif  // VELK_TESTS_XMLDB_XMLDB_FIXTURE_H_
