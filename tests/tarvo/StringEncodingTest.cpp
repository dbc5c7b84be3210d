/*
 * Casts raw numbers to the encoding type and compares the name returned for each with a table.
 */
#include "tarvo/StringEncoding.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(StringEncodingTest, NamesTheKnownEncodings) {
  struct Row {
    uint32_t value;
    const char* name;
  } rows[] = {
      {1, "ASCII"},          {4, "UTF-8"},        {10, "Unicode"},      {12, "WindowsCP1252"},
      {15, "WindowsCP1250"}, {30, "MacOSRoman"},  {0x10000, "Proprietary"}, {0x8C000100, "UTF-32"},
      {0x90000100, "UTF-16BE"}, {0x94000100, "UTF-16LE"}, {0x9C000100, "UTF-32LE"},
      {0, ""},               {16, ""},            {0xFFFFFFFF, ""},
  };
  for (const Row& row : rows) {
    // The number goes into the failure text to identify the row, since the loop sets no trace
    // label.
    EXPECT_EQ(stringEncodingToString(static_cast<StringEncoding>(row.value)), row.name) << row.value;
  }
}

}  // namespace
}  // namespace tarvo
