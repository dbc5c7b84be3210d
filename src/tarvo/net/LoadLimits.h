// The most bytes the runtime keeps of what a page or a server sends it, so
// that a hostile server or page cannot exhaust memory. Each limit is read
// from its environment variable every time it is asked for (a count of
// bytes in decimal; 0 means no limit; an unset, empty or malformed value
// keeps the default):
// - MIRETHJS_MAX_RESPONSE_BYTES: a response body (XMLHttpRequest, images,
//   fonts, audio downloads, any other resource); 256 MiB.
// - MIRETHJS_MAX_PAGE_BYTES: a page or script fetched from the network;
//   64 MiB.
// - MIRETHJS_MAX_EVENT_STREAM_LINE_BYTES: one line of an event stream, and
//   the data of one event; 4 MiB.
// - MIRETHJS_MAX_ARRAY_COPY_BYTES: the native copy the runtime makes of a
//   page's plain array (WebGL uniforms, buffer and element data given as
//   arrays); 256 MiB.
//
// A body whose announced length is above its limit fails as soon as the
// headers arrive; one that grows past it fails when it does. Buffers grow
// with what arrives; an announced length reserves at most
// RESERVE_FROM_HEADER bytes ahead.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {
namespace net {

class LoadLimits {
 public:
  static constexpr uint64_t DEFAULT_MAX_RESPONSE_BYTES = 256ULL << 20;
  static constexpr uint64_t DEFAULT_MAX_PAGE_BYTES = 64ULL << 20;
  static constexpr uint64_t DEFAULT_MAX_EVENT_STREAM_LINE_BYTES = 4ULL << 20;
  static constexpr uint64_t DEFAULT_MAX_ARRAY_COPY_BYTES = 256ULL << 20;
  // The most a buffer reserves from a length a server announces.
  static constexpr uint64_t RESERVE_FROM_HEADER = 1ULL << 20;
  // The value of "no limit".
  static constexpr uint64_t UNLIMITED = UINT64_MAX;

  static uint64_t maxResponseBytes();
  static uint64_t maxPageBytes();
  static uint64_t maxEventStreamLineBytes();
  static uint64_t maxArrayCopyBytes();

  // The reason a load past limit fails with, the same for every loader:
  // "The response is larger than <limit> bytes".
  static std::string tooLargeText(uint64_t limit);

  // The limit named by variable, or fallback; UNLIMITED for "0".
  static uint64_t fromEnvironment(const char* variable, uint64_t fallback);
};

}  // namespace net
}  // namespace tarvo
