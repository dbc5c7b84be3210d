#include "tarvo/net/EventStreamParser.h"

#include <cctype>
#include <cstdlib>

#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace net {

namespace {

const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
const char REPLACEMENT[] = "\xEF\xBF\xBD";

// The value of a "retry" field: optional leading white space and a sign,
// then the leading digits; 0 when there are none.
long retryValue(const std::string& value) { return std::strtol(value.c_str(), nullptr, 10); }

}  // namespace

std::string EventStreamParser::sanitiseUtf8(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t invalidLength = 1;
    const size_t length = util::StringUtils::utf8SequenceLength(reinterpret_cast<const uint8_t*>(text.data()) + i,
                                                                text.size() - i, &invalidLength);
    if (length == 0) {
      result += REPLACEMENT;
      i += invalidLength;
    } else {
      result.append(text, i, length);
      i += length;
    }
  }
  return result;
}

void EventStreamParser::feed(const char* bytes, size_t size, const Dispatch& dispatch) {
  if (size == 0) return;
  size_t start = 0;
  if (afterCarriageReturn && bytes[0] == '\n') start = 1;
  afterCarriageReturn = false;
  buffer.append(bytes + start, size - start);
  if (streamStart) {
    if (buffer.compare(0, 3, BYTE_ORDER_MARK) == 0) {
      buffer.erase(0, 3);
    } else if (buffer.size() < 3 && std::string(BYTE_ORDER_MARK).compare(0, buffer.size(), buffer) == 0) {
      // Could still become the mark.
      return;
    }
    streamStart = false;
  }
  size_t lineStart = 0;
  for (;;) {
    const size_t end = buffer.find_first_of("\r\n", lineStart);
    if (end == std::string::npos) break;
    processLine(buffer.substr(lineStart, end - lineStart), dispatch);
    lineStart = end + 1;
    if (buffer[end] == '\r') {
      if (lineStart < buffer.size()) {
        if (buffer[lineStart] == '\n') ++lineStart;
      } else {
        afterCarriageReturn = true;
      }
    }
  }
  buffer.erase(0, lineStart);
}

void EventStreamParser::endOfStream() {
  buffer.clear();
  afterCarriageReturn = false;
  streamStart = true;
  eventType.clear();
  data.clear();
}

void EventStreamParser::processLine(const std::string& rawLine, const Dispatch& dispatch) {
  if (rawLine.empty()) {
    lastEventId = id;
    if (data.empty()) {
      eventType.clear();
      return;
    }
    EventStreamEvent event;
    event.type = eventType.empty() ? std::string("message") : eventType;
    event.data = data.substr(0, data.size() - 1);
    event.lastEventId = lastEventId;
    data.clear();
    eventType.clear();
    dispatch(event);
    return;
  }
  if (rawLine[0] == ':') return;
  const std::string line = sanitiseUtf8(rawLine);
  const size_t colon = line.find(':');
  std::string field = line.substr(0, colon);
  std::string value;
  if (colon != std::string::npos) {
    value = line.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
  }
  if (field == "event") {
    eventType = value;
  } else if (field == "data") {
    data += value;
    data += '\n';
  } else if (field == "id") {
    id = value;
  } else if (field == "retry") {
    const long milliseconds = retryValue(value);
    if (milliseconds > 0) retry = milliseconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(milliseconds);
  }
}

}  // namespace net
}  // namespace tarvo
