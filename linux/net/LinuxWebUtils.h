// What the Linux bodies of WebUtils (openURL, share) keep: without a display
// an address is not opened but logged and recorded here, so that a host or
// a test can see what a page asked to open. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvo {
namespace util {

class LinuxWebUtils {
 public:
  LinuxWebUtils() = delete;

  // The addresses openURL and share did not open for want of a display,
  // oldest first: the last MAX_UNOPENED_URLS, each cut to
  // MAX_UNOPENED_URL_BYTES.
  static std::vector<std::string> getUnopenedURLs();
  static constexpr size_t MAX_UNOPENED_URLS = 64;
  static constexpr size_t MAX_UNOPENED_URL_BYTES = 4096;
  static void clearUnopenedURLs();
};

}  // namespace util
}  // namespace tarvo
