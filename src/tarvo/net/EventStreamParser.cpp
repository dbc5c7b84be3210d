/*
 * Cuts the incoming bytes into lines and collects their fields until an empty line completes an
 * event. feed appends each chunk to buffer, hands the finished lines to processLine and keeps the
 * unfinished rest for the next call. Invalid UTF-8 is replaced per complete line, after the chunks
 * have been joined. Dispatch runs while feed is still walking through buffer, so the callback must
 * not call feed or endOfStream on the same parser.
 */
#include "tarvo/net/EventStreamParser.h"

#include <cctype>
#include <cstdlib>

#include "tarvo/net/LoadLimits.h"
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
    // Starts at 1 so that the loop has a forward step for a bad sequence.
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

EventStreamParser::EventStreamParser() : maxLineBytes(LoadLimits::maxEventStreamLineBytes()) {}

bool EventStreamParser::feed(const char* bytes, size_t size, const Dispatch& dispatch) {
  if (size == 0) return true;
  size_t start = 0;
  // With chunks "a\r" and "\nb", the first already ended the line "a". The line feed is skipped
  // here, as it would otherwise count as an empty line and dispatch an event too early.
  if (afterCarriageReturn && bytes[0] == '\n') start = 1;
  afterCarriageReturn = false;
  buffer.append(bytes + start, size - start);
  if (streamStart) {
    if (buffer.compare(0, 3, BYTE_ORDER_MARK) == 0) {
      buffer.erase(0, 3);
    } else if (buffer.size() < 3 && std::string(BYTE_ORDER_MARK).compare(0, buffer.size(), buffer) == 0) {
      // Could still become the mark.
      return true;
    }
    streamStart = false;
  }
  size_t lineStart = 0;
  // Only the bytes not searched by an earlier feed are searched.
  size_t searchFrom = scanned;
  for (;;) {
    const size_t end = buffer.find_first_of("\r\n", searchFrom);
    if (end == std::string::npos) break;
    // The length is tested before the line is processed, so an oversized line is never copied. A
    // line of exactly maxLineBytes still passes.
    if (end - lineStart > maxLineBytes || !processLine(buffer.data() + lineStart, end - lineStart, dispatch)) {
      endOfStream();
      return false;
    }
    lineStart = end + 1;
    if (buffer[end] == '\r') {
      if (lineStart < buffer.size()) {
        if (buffer[lineStart] == '\n') ++lineStart;
      } else {
        afterCarriageReturn = true;
      }
    }
    searchFrom = lineStart;
  }
  // Finished lines are removed once, after the loop, which avoids shifting the rest for each line.
  // From "data: a\n\nda", the first 9 bytes go, "da" stays and scanned becomes 2.
  buffer.erase(0, lineStart);
  scanned = buffer.size();
  // Stops a line that has no end yet, so buffer cannot grow without bound while waiting for one.
  if (buffer.size() > maxLineBytes) {
    endOfStream();
    return false;
  }
  return true;
}

void EventStreamParser::endOfStream() {
  // Swapping with an empty string gives the memory back, which clear need not do.
  std::string().swap(buffer);
  scanned = 0;
  afterCarriageReturn = false;
  streamStart = true;
  eventType.clear();
  std::string().swap(data);
}

bool EventStreamParser::processLine(const char* rawLine, size_t length, const Dispatch& dispatch) {
  if (length == 0) {
    // An id takes effect at the empty line, even without data. If the stream breaks before that,
    // lastEventId still names the earlier one. id is not cleared, so later events without an id
    // field inherit it.
    lastEventId = id;
    if (data.empty()) {
      eventType.clear();
      return true;
    }
    EventStreamEvent event;
    event.type = eventType.empty() ? std::string("message") : eventType;
    // Each data line added a line feed, so data is not empty here and its last byte is that line
    // feed: "a\nb\n" becomes "a\nb". A bare "data" line leaves "\n" and so dispatches an event
    // with empty data.
    data.pop_back();
    event.data.swap(data);
    event.lastEventId = lastEventId;
    data.clear();
    eventType.clear();
    dispatch(event);
    return true;
  }
  if (rawLine[0] == ':') return true;
  const std::string line = sanitiseUtf8(std::string(rawLine, length));
  const size_t colon = line.find(':');
  const std::string field = line.substr(0, colon);
  // Without a colon the value starts at the end of the line and is empty. With one, a single space
  // is dropped: "data:  x" gives " x".
  size_t valueStart = line.size();
  if (colon != std::string::npos) {
    valueStart = colon + 1;
    if (valueStart < line.size() && line[valueStart] == ' ') ++valueStart;
  }
  const size_t valueLength = line.size() - valueStart;
  if (field == "event") {
    eventType.assign(line, valueStart, valueLength);
  } else if (field == "data") {
    // Counts the line feed about to be added, and the value's length after replacement, where
    // U+FFFD takes three bytes.
    if (data.size() + valueLength + 1 > maxLineBytes) return false;
    data.append(line, valueStart, valueLength);
    data += '\n';
  } else if (field == "id") {
    id.assign(line, valueStart, valueLength);
  } else if (field == "retry") {
    const long milliseconds = retryValue(line.substr(valueStart));
    // Zero, negative or non-numeric values leave the retry time as it was; "5000x" gives 5000, and
    // larger numbers are capped at INT32_MAX.
    if (milliseconds > 0) retry = milliseconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(milliseconds);
  }
  return true;
}

}  // namespace net
}  // namespace tarvo
