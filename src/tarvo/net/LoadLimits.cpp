/*
 * Turns environment variables into byte limits: each getter hands its variable and default to
 * fromEnvironment, which does all the parsing.
 */
#include "tarvo/net/LoadLimits.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "tarvo/Log.h"

namespace tarvo {
namespace net {

uint64_t LoadLimits::fromEnvironment(const char* variable, uint64_t fallback) {
  const char* value = std::getenv(variable);
  if (value == nullptr || value[0] == '\0') return fallback;
  char* end = nullptr;
  // strtoull sets errno only on failure, so a value left by an earlier call would reject a good
  // number.
  errno = 0;
  const unsigned long long parsed = std::strtoull(value, &end, 10);
  // Overflow shows in errno, "64MB" stops at the "M"; "-1" is refused because strtoull would wrap
  // it to the largest value.
  if (errno != 0 || end == value || *end != '\0' || value[0] == '-' || value[0] == '+') {
    VREK_LOG_WARNING("%s is not a count of bytes ('%s'); the default %llu is used", variable, value,
                     static_cast<unsigned long long>(fallback));
    return fallback;
  }
  // Zero becomes the largest uint64_t, which no size can exceed.
  return parsed == 0 ? UNLIMITED : static_cast<uint64_t>(parsed);
}

// A limit of 4 MiB is written out as 4194304.
std::string LoadLimits::tooLargeText(uint64_t limit) {
  return "The response is larger than " + std::to_string(limit) + " bytes";
}

uint64_t LoadLimits::maxResponseBytes() {
  return fromEnvironment("MIRETHJS_MAX_RESPONSE_BYTES", DEFAULT_MAX_RESPONSE_BYTES);
}

uint64_t LoadLimits::maxPageBytes() { return fromEnvironment("MIRETHJS_MAX_PAGE_BYTES", DEFAULT_MAX_PAGE_BYTES); }

uint64_t LoadLimits::maxEventStreamLineBytes() {
  return fromEnvironment("MIRETHJS_MAX_EVENT_STREAM_LINE_BYTES", DEFAULT_MAX_EVENT_STREAM_LINE_BYTES);
}

uint64_t LoadLimits::maxArrayCopyBytes() {
  return fromEnvironment("MIRETHJS_MAX_ARRAY_COPY_BYTES", DEFAULT_MAX_ARRAY_COPY_BYTES);
}

}  // namespace net
}  // namespace tarvo
