// The event-stream reader: line endings however the bytes are split, the
// four fields, comments, retry values, UTF-8 split between chunks, and what
// a dropped stream leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tarvo/net/EventStreamParser.h"

namespace tarvo {
namespace net {
namespace {

// Each event as "type|data|lastEventId".
std::vector<std::string> feedChunks(EventStreamParser& parser, const std::vector<std::string>& chunks) {
  std::vector<std::string> events;
  for (const std::string& chunk : chunks) {
    parser.feed(chunk.data(), chunk.size(), [&events](const EventStreamEvent& event) {
      events.push_back(event.type + "|" + event.data + "|" + event.lastEventId);
    });
  }
  return events;
}

std::vector<std::string> parse(const std::vector<std::string>& chunks) {
  EventStreamParser parser;
  return feedChunks(parser, chunks);
}

// Every way of cutting text into two chunks.
std::vector<std::vector<std::string>> allSplits(const std::string& text) {
  std::vector<std::vector<std::string>> splits;
  for (size_t cut = 0; cut <= text.size(); ++cut) splits.push_back({text.substr(0, cut), text.substr(cut)});
  return splits;
}

TEST(EventStreamParserTest, LineEndingsGiveTheSameEventsHoweverTheBytesAreSplit) {
  struct Row {
    const char* label;
    std::string stream;
  };
  const Row rows[] = {
      {"line feeds", "data: a\ndata: b\n\nevent: tick\ndata: c\n\n"},
      {"carriage returns", "data: a\rdata: b\r\revent: tick\rdata: c\r\r"},
      {"carriage return and line feed", "data: a\r\ndata: b\r\n\r\nevent: tick\r\ndata: c\r\n\r\n"},
      {"mixed", "data: a\r\ndata: b\n\revent: tick\rdata: c\n\r\n"},
  };
  const std::vector<std::string> expected = {"message|a\nb|", "tick|c|"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(parse({row.stream}), expected);
    for (const std::vector<std::string>& split : allSplits(row.stream)) {
      SCOPED_TRACE("split after " + std::to_string(split[0].size()) + " bytes");
      EXPECT_EQ(parse(split), expected);
    }
    std::vector<std::string> bytes;
    for (char c : row.stream) bytes.push_back(std::string(1, c));
    EXPECT_EQ(parse(bytes), expected) << "one byte at a time";
  }
}

TEST(EventStreamParserTest, FieldsCommentsAndIds) {
  struct Row {
    const char* label;
    std::string stream;
    std::vector<std::string> events;
  };
  const Row rows[] = {
      {"a comment and an unknown field are skipped", ": keep-alive\nfoo: bar\ndata: x\n\n", {"message|x|"}},
      {"only one leading space is dropped", "data:  two\ndata:none\n\n", {"message| two\nnone|"}},
      {"a field alone has an empty value", "data\ndata\n\n", {"message|\n|"}},
      {"a value keeps further colons", "data: a:b: c\n\n", {"message|a:b: c|"}},
      {"an id reaches this and later events", "id: 7\ndata: a\n\ndata: b\n\n", {"message|a|7", "message|b|7"}},
      {"an empty line without data dispatches nothing but sets the id", "id: 9\n\ndata: a\n\n", {"message|a|9"}},
      {"an empty id clears it", "id: 1\ndata: a\n\nid\ndata: b\n\n", {"message|a|1", "message|b|"}},
      {"an event type without data is dropped at the empty line", "event: x\n\ndata: y\n\n", {"message|y|"}},
      {"no empty line, no event", "data: pending\n", {}},
      {"a byte-order mark at the start is dropped", "\xEF\xBB\xBF" "data: a\n\n", {"message|a|"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(parse({row.stream}), row.events);
  }
}

TEST(EventStreamParserTest, RetryTakesOnlyPositiveLeadingNumbers) {
  struct Row {
    const char* label;
    const char* value;
    int32_t retry;
  };
  const Row rows[] = {
      {"a number", "10000", 10000},
      {"leading blanks and digits before text", "  250ms", 250},
      {"zero changes nothing", "0", EventStreamParser::DEFAULT_RETRY_MILLISECONDS},
      {"text changes nothing", "x", EventStreamParser::DEFAULT_RETRY_MILLISECONDS},
      {"a negative number changes nothing", "-5", EventStreamParser::DEFAULT_RETRY_MILLISECONDS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EventStreamParser parser;
    feedChunks(parser, {std::string("retry: ") + row.value + "\n"});
    EXPECT_EQ(parser.getRetry(), row.retry);
  }
}

TEST(EventStreamParserTest, CharactersSplitBetweenChunksSurviveAndInvalidBytesAreReplaced) {
  const std::string text = "data: caf\xC3\xA9 \xF0\x9F\x8E\xB2\n\n";
  for (const std::vector<std::string>& split : allSplits(text)) {
    SCOPED_TRACE("split after " + std::to_string(split[0].size()) + " bytes");
    EXPECT_EQ(parse(split), std::vector<std::string>{"message|caf\xC3\xA9 \xF0\x9F\x8E\xB2|"});
  }
  EXPECT_EQ(parse({"data: a\xFF" "b\xC3\n\n"}), std::vector<std::string>{"message|a\xEF\xBF\xBD" "b\xEF\xBF\xBD|"});
  EXPECT_EQ(EventStreamParser::sanitiseUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD")
      << "an encoded surrogate is not UTF-8";
  EXPECT_EQ(EventStreamParser::sanitiseUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(EventStreamParserTest, ADroppedStreamLeavesNoHalfLineOrHalfEventBehind) {
  EventStreamParser parser;
  EXPECT_TRUE(feedChunks(parser, {"id: 3\ndata: a\n\ndata: lost\ndata: hal"}).size() == 1);
  parser.endOfStream();
  EXPECT_EQ(parser.getLastEventId(), "3");
  EXPECT_EQ(feedChunks(parser, {"data: b\n\n"}), std::vector<std::string>{"message|b|3"});

  // A carriage return that ended the old stream does not swallow the new
  // stream's first line feed.
  EventStreamParser cr;
  feedChunks(cr, {"data: a\r"});
  cr.endOfStream();
  EXPECT_EQ(feedChunks(cr, {"\ndata: b\n\n"}), std::vector<std::string>{"message|b|"});
}

// A line or an event's data past the limit breaks the stream, whether it
// comes whole or a byte at a time; what came before it was dispatched, and
// the parser starts afresh.
TEST(EventStreamParserTest, ALineOrAnEventPastTheLimitBreaksTheStream) {
  const uint64_t limit = 16;
  struct Row {
    const char* label;
    std::string stream;
    bool withinLimits;
    std::vector<std::string> events;
  };
  const Row rows[] = {
      {"a data line of exactly the limit", "data: " + std::string(10, 'a') + "\n\n", true,
       {"message|" + std::string(10, 'a') + "|"}},
      {"a line one byte past it", "data: first\n\ndata: " + std::string(11, 'b') + "\n\n", false,
       {"message|first|"}},
      {"a line that never ends", "data: " + std::string(100, 'c'), false, {}},
      {"a comment past it", ":" + std::string(40, ' ') + "\n", false, {}},
      {"data lines within it whose event is not", "data: 1234567\ndata: 1234567\ndata: 1234567\n\n", false,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    for (const size_t chunk : {row.stream.size(), size_t(1), size_t(5)}) {
      SCOPED_TRACE(chunk);
      EventStreamParser parser(limit);
      std::vector<std::string> events;
      bool within = true;
      for (size_t at = 0; at < row.stream.size() && within; at += chunk) {
        within = parser.feed(row.stream.data() + at, std::min(chunk, row.stream.size() - at),
                             [&events](const EventStreamEvent& event) {
                               events.push_back(event.type + "|" + event.data + "|" + event.lastEventId);
                             });
      }
      EXPECT_EQ(within, row.withinLimits);
      EXPECT_EQ(events, row.events);
      // A new stream on the same parser reads normally.
      EXPECT_EQ(feedChunks(parser, {"data: next\n\n"}), std::vector<std::string>{"message|next|"});
    }
  }
}

}  // namespace
}  // namespace net
}  // namespace tarvo
