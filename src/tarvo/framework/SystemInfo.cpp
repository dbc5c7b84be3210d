/*
 * Translates platform identifiers to names and reports the platform fixed for this build.
 */
#include "tarvo/framework/SystemInfo.h"

namespace tarvo {
namespace framework {

SystemInfo::~SystemInfo() {}

std::string SystemInfo::platformToString(int32_t platform) {
  switch (platform) {
    case PLATFORM_IOS:
      return "ios";
    case PLATFORM_ANDROID:
      return "android";
    case PLATFORM_OSX:
      return "osx";
    case PLATFORM_LINUX:
      return "linux";
    default:
      return std::string();
  }
}

int32_t SystemInfo::getCurrentPlatform() { return PLATFORM_LINUX; }

// Asks the virtual getOperatingSystem, so an instance answering PLATFORM_ANDROID gives "android"
// whatever getCurrentPlatform returns.
std::string SystemInfo::getPlatformName() { return platformToString(getOperatingSystem()); }

}  // namespace framework
}  // namespace tarvo
