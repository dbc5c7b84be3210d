// Reads a "text/event-stream" body as bytes and turns it into events.
//
// The stream is UTF-8 text of lines ending in a carriage return, a line
// feed or both; a carriage return and line feed pair split between two
// chunks still ends one line. A line starting with ":" is a comment; other
// lines are a field name, ":" and a value (one leading space dropped), or a
// field name alone with an empty value. The fields "event", "data", "id"
// and "retry" are kept; others are ignored. An empty line dispatches the
// pending event when it has data. Bytes that are not valid UTF-8 become
// U+FFFD, so a character split between chunks is never damaged; a byte-order
// mark at the start of a stream is dropped.
//
// A line longer than the line limit, or an event whose data grows past it,
// breaks the stream: feed answers false, and what was pending is dropped as
// at the end of a stream. Each byte is looked at a bounded number of times,
// however the stream is cut into chunks.
//
// One parser serves every connection of one event source: endOfStream drops
// what the ended stream left unfinished (a partial line, an event without
// its empty line), while the last event id and the retry time carry over.
// Not thread-safe; the caller serialises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tarvo {
namespace net {

struct EventStreamEvent {
  // "message" when the stream named no type.
  std::string type;
  // The data lines joined by line feeds.
  std::string data;
  std::string lastEventId;
};

class EventStreamParser {
 public:
  typedef std::function<void(const EventStreamEvent&)> Dispatch;

  static const int32_t DEFAULT_RETRY_MILLISECONDS = 3000;

  // The line limit is LoadLimits::maxEventStreamLineBytes().
  EventStreamParser();
  explicit EventStreamParser(uint64_t maxLineBytes) : maxLineBytes(maxLineBytes) {}

  // Parses the bytes after those fed before; dispatch is called for every
  // event completed by them, in order. False when a line or an event's data
  // went past the limit (the events before it were dispatched).
  bool feed(const char* bytes, size_t size, const Dispatch& dispatch);
  // The stream ended or was dropped; the next feed starts a new stream.
  void endOfStream();

  // Set by a "retry" field whose value starts with a number above 0.
  int32_t getRetry() const { return retry; }
  // The id in force for the events dispatched from now on.
  const std::string& getLastEventId() const { return lastEventId; }

  // text with every byte sequence that is not UTF-8 replaced by U+FFFD.
  static std::string sanitiseUtf8(const std::string& text);

 private:
  // False when the event's data went past the limit.
  bool processLine(const char* line, size_t length, const Dispatch& dispatch);

  uint64_t maxLineBytes;
  std::string buffer;
  // Bytes of buffer already known to hold no line end.
  size_t scanned = 0;
  // The last chunk ended in a carriage return: a line feed that starts the
  // next chunk belongs to it.
  bool afterCarriageReturn = false;
  bool streamStart = true;
  std::string eventType;
  std::string data;
  std::string id;
  std::string lastEventId;
  int32_t retry = DEFAULT_RETRY_MILLISECONDS;
};

}  // namespace net
}  // namespace tarvo
