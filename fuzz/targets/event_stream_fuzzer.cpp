// An event stream as a server sends it: the parser reads it whole and cut
// into chunks (sizes taken from the input's first byte) and must give the
// same events and the same verdict on its limits either way; every event's
// type, data and id are valid UTF-8 and its data within the line limit.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "tarvo/net/EventStreamParser.h"
#include "tarvo/util/StringUtils.h"

using tarvo::net::EventStreamEvent;
using tarvo::net::EventStreamParser;

namespace {

// A small limit, so that inputs reach it.
const uint64_t LINE_LIMIT = 512;

bool isUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length =
        tarvo::util::StringUtils::utf8SequenceLength(reinterpret_cast<const uint8_t*>(text.data()) + i, text.size() - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

struct Outcome {
  std::vector<std::string> events;
  bool withinLimits = true;
  int32_t retry = 0;
  std::string lastEventId;
};

Outcome parse(const std::string& stream, size_t chunk) {
  EventStreamParser parser(LINE_LIMIT);
  Outcome outcome;
  const auto dispatch = [&outcome](const EventStreamEvent& event) {
    FUZZ_CHECK(isUtf8(event.type) && isUtf8(event.data) && isUtf8(event.lastEventId));
    FUZZ_CHECK(event.data.size() <= LINE_LIMIT);
    outcome.events.push_back(event.type + '\0' + event.data + '\0' + event.lastEventId);
  };
  for (size_t at = 0; at < stream.size() && outcome.withinLimits; at += chunk) {
    const size_t size = stream.size() - at < chunk ? stream.size() - at : chunk;
    outcome.withinLimits = parser.feed(stream.data() + at, size, dispatch);
  }
  outcome.retry = parser.getRetry();
  outcome.lastEventId = parser.getLastEventId();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 17;
  const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome whole = parse(stream, stream.size() + 1);
  const Outcome cut = parse(stream, chunk);
  FUZZ_CHECK(whole.withinLimits == cut.withinLimits);
  FUZZ_CHECK(whole.events == cut.events);
  FUZZ_CHECK(whole.retry == cut.retry);
  FUZZ_CHECK(whole.lastEventId == cut.lastEventId);
  return 0;
}
