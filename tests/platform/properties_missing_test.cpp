// A VELK_PROPERTY_FILE that does not exist means no properties.
#include <gtest/gtest.h>

#include "platform/properties.h"

TEST(PropertiesMissingFile, NoProperties) {
  char value[PROPERTY_VALUE_MAX];
  EXPECT_EQ(property_get("vendor.display.kezloglevel", value, nullptr), 0);
  EXPECT_STREQ(value, "");
}
