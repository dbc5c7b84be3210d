/*
 * Checks the mapping from numeric platform codes to names, where the tested codes outside 0 to 3
 * give an empty string, and pins the code that this build reports.
 */
#include "tarvo/framework/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tarvo {
namespace framework {
namespace {

struct PlatformRow {
  const char* label;
  int32_t platform;
  const char* name;
};

const PlatformRow PLATFORM_ROWS[] = {
    {"ios", 0, "ios"},
    {"android", 1, "android"},
    {"osx", 2, "osx"},
    {"linux", 3, "linux"},
    // Unknown identifiers have no name.
    {"first code after the table", 4, ""},
    {"negative", -1, ""},
    {"lowest int32", std::numeric_limits<int32_t>::min(), ""},
};

TEST(SystemInfoTest, PlatformToStringNamesTheKnownPlatformsOnly) {
  for (const PlatformRow& row : PLATFORM_ROWS) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.name, SystemInfo::platformToString(row.platform)) << "platform " << row.platform;
  }
}

TEST(SystemInfoTest, ThisBuildIsTheLinuxPlatform) {
  // Ties the suite to a Linux build: on a platform with another code both expectations would fail.
  EXPECT_EQ(3, SystemInfo::getCurrentPlatform());
  EXPECT_EQ("linux", SystemInfo::platformToString(SystemInfo::getCurrentPlatform()));
}

}  // namespace
}  // namespace framework
}  // namespace tarvo
