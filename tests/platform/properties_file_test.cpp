// The property store loaded from VELK_PROPERTY_FILE (see CMakeLists.txt).
#include <gtest/gtest.h>

#include "platform/properties.h"

namespace {

TEST(PropertiesFile, ParsesKeyValueLines) {
  struct Case {
    const char* key;
    const char* value;  // null: absent
  } cases[] = {
      {"vendor.display.kezloglevel", "2"},
      {"spaced.key", "spaced value"},
      {"no_equals_sign", nullptr},
      {"# comment line", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    char value[PROPERTY_VALUE_MAX];
    // No fallback is given, so a key the store lacks must yield length 0.
    int len = property_get(c.key, value, nullptr);
    if (c.value == nullptr) {
      EXPECT_EQ(len, 0) << c.key;
    } else {
      EXPECT_STREQ(value, c.value) << c.key;
      // The length leaves out the terminator: "spaced value" must give 12.
      EXPECT_EQ(len, static_cast<int>(strlen(c.value)));
    }
  }
}

TEST(PropertiesFile, ValuesAreBoundedByThePropertySize) {
  char value[PROPERTY_VALUE_MAX];
  // The result is the length after the cut, not the length of the text in the file.
  EXPECT_EQ(property_get("long.value", value, nullptr), PROPERTY_VALUE_MAX - 1);
  // The array starts uninitialised, so property_get itself has to write this terminator.
  EXPECT_EQ(value[PROPERTY_VALUE_MAX - 1], '\0');
}

}  // namespace
