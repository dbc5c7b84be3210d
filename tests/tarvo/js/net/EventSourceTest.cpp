// EventSource objects of a page against an event-stream server of the test
// on 127.0.0.1: lines split across chunks, the fields, reconnection with
// Last-Event-ID after the stream's retry time, close, and responses that
// refuse the stream.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetworkPageFixture.h"

namespace tarvo {
namespace testing {
namespace {

class EventSourceTest : public NetworkPageTest {
 protected:
  // Declares `events` and a source `es` to url that records into it; each
  // entry names the event and its details.
  void openSource(const std::string& url) {
    // The url is placed between single quotes and must not contain one. Data is recorded as JSON
    // so that line breaks inside it stay visible. The handlers read the globals es and events when
    // they run, so a source left from an earlier call would write into the new list.
    text("var events = []; var es = new EventSource('" + url + "');"
         "es.onopen = function () { events.push('open ' + es.readyState); };"
         "es.onerror = function () { events.push('error ' + es.readyState); };"
         "es.onmessage = function (e) { events.push('message ' + JSON.stringify(e.data) + ' ' + e.lastEventId); };"
         "es.addEventListener('tick', function (e) {"
         "  events.push('tick ' + JSON.stringify(e.data) + ' ' + e.lastEventId + ' ' + e.origin); });");
  }

  // The server stores a request without its closing blank line, so the last header has no line end
  // after it; the second test covers that position. The request must be at least two characters
  // longer than line, because compare throws when its start lies past the end.
  bool hasHeader(const std::string& request, const std::string& line) {
    return request.find("\r\n" + line + "\r\n") != std::string::npos ||
           request.compare(request.size() - line.size() - 2, std::string::npos, "\r\n" + line) == 0;
  }
};

TEST_F(EventSourceTest, ParsesSplitLinesAndReconnectsWithTheLastEventId) {
  // The first response splits a CR LF pair between two chunks. It must count as one line end:
  // taken as two, it would make a blank line and dispatch "a" without "b". The last data line is
  // followed by no blank line before the connection drops, so it must never be delivered. The
  // second response serves the reconnection, 30 ms later.
  EventStreamServer server({
      {EventStreamServer::streamHead(),
       {"retry: 30\n", "data: a\r", "\ndata: b\n\n", "id: 7\nevent: tick\ndata: c\r\n\r\n", ": comment\n",
        "data: dropped with the connection"}},
      {EventStreamServer::streamHead(), {"data: d\n\n"}},
  });
  openPage("");
  openSource(server.url("/stream"));
  EXPECT_EQ(text("es.readyState + ' ' + es.url"), "0 " + server.url("/stream"));
  // Closing on 'd' gives the test its end; otherwise the source would reconnect after the second
  // response too.
  text("es.addEventListener('message', function (e) { if (e.data === 'd') es.close(); });");
  ASSERT_TRUE(waitFor("es.readyState === 2"));
  const std::string origin = server.url("");
  // The first message has an empty id, hence its trailing space. The id 7 set with the tick event
  // stays in force across the reconnection, so "d" carries it without an id line of its own.
  // "error 0" shows the source connecting again, not closed.
  EXPECT_EQ(text("events.join('\\n')"),
            "open 1\n"
            "message \"a\\nb\" \n"
            "tick \"c\" 7 " + origin + "\n"
            "error 0\n"
            "open 1\n"
            "message \"d\" 7");
  std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const std::string& request : requests) {
    EXPECT_TRUE(hasHeader(request, "Accept: text/event-stream")) << request;
    EXPECT_TRUE(hasHeader(request, "Cache-Control: no-cache")) << request;
  }
  EXPECT_EQ(requests[0].find("Last-Event-ID"), std::string::npos) << requests[0];
  EXPECT_TRUE(hasHeader(requests[1], "Last-Event-ID: 7")) << requests[1];

  // A second source's whole life: the closed one does not connect again.
  openSource(server.url("/stream"));
  text("es.addEventListener('message', function (e) { es.close(); });");
  ASSERT_TRUE(waitFor("es.readyState === 2"));
  // Two requests from the first source and one from the second. The script of two responses has
  // run out by then, so the third connection gets the last one again.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(EventSourceTest, ARefusingStatusClosesTheSourceForGood) {
  struct Row {
    const char* label;
    const char* head;
  };
  // The 500 row has the right content type, which shows that the status alone is enough to refuse
  // the stream.
  const Row rows[] = {
      {"not found", "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nConnection: close"},
      {"server error", "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/event-stream\r\nConnection: close"},
      {"no content", "HTTP/1.1 204 No Content\r\nConnection: close"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EventStreamServer server(std::vector<EventStreamServer::Response>{{row.head, {"data: never read\n\n"}}});
    openPage("");
    openSource(server.url("/stream"));
    ASSERT_TRUE(waitFor("events.length === 1"));
    // The first 2 was recorded inside onerror: the source is already closed when the handler runs.
    EXPECT_EQ(text("events[0] + ' ' + es.readyState"), "error 2 2");
    // A second source's whole life: the first does not ask again.
    text("var other = new EventSource('" + server.url("/other") + "'); var otherDone = false;"
         "other.onerror = function () { otherDone = true; };");
    ASSERT_TRUE(waitFor("otherDone"));
    // One request from each source. A retry by the first would have added another.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(text("events.length"), "1");
  }
}

TEST_F(EventSourceTest, AStreamOfAnotherContentTypeIsRetried) {
  // The status is 200 and the type is wrong. Here that leads to another attempt, where the
  // statuses of the test above end the source.
  EventStreamServer server({
      {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close", {"retry: 5\ndata: not a stream\n\n"}},
      {EventStreamServer::streamHead(), {"data: ok\n\n"}},
  });
  openPage("");
  openSource(server.url("/stream"));
  text("es.addEventListener('message', function () { es.close(); });");
  ASSERT_TRUE(waitFor("es.readyState === 2"));
  // The first attempt gives an error in state 0 with no open before it, and its body is not
  // delivered as a message.
  EXPECT_EQ(text("events.join('|')"), "error 0|open 1|message \"ok\" ");
}

TEST_F(EventSourceTest, CloseDuringTheRetryDelayCancelsTheReconnection) {
  EventStreamServer server(
      std::vector<EventStreamServer::Response>{{EventStreamServer::streamHead(), {"retry: 1\ndata: x\n\n"}}});
  openPage("");
  openSource(server.url("/stream"));
  // Closes the source from within the error event, while the reconnection is due 1 ms later.
  text("es.addEventListener('error', function () { es.close(); });");
  ASSERT_TRUE(waitFor("es.readyState === 2"));
  // The server waits 20 ms before it writes a chunk, so this source's message comes well after the
  // 1 ms delay, when a reconnection would have shown.
  text("var other = new EventSource('" + server.url("/other") + "'); var otherDone = false;"
       "other.onmessage = function () { other.close(); otherDone = true; };");
  ASSERT_TRUE(waitFor("otherDone"));
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Searching backwards from position 0 makes this a prefix test: the second request is the other
  // source's, not a reconnection.
  EXPECT_EQ(requests[1].rfind("GET /other ", 0), 0u) << requests[1];
  // "error 2" and not "error 0": the added listener had closed the source before onerror read the
  // state.
  EXPECT_EQ(text("events.join('|')"), "open 1|message \"x\" |error 2");
}

TEST_F(EventSourceTest, ConstructorOptionsConstantsAndTheEndOfThePage) {
  EventStreamServer server(std::vector<EventStreamServer::Response>{
      {EventStreamServer::streamHead(), {"data: first\n\n", "data: more\n\n"}}});
  openPage("");
  EXPECT_EQ(text("var thrown; try { new EventSource(); } catch (e) { thrown = e; } thrown"),
            "TypeError: Not enough arguments");
  struct Row {
    const char* options;
    const char* withCredentials;
  };
  // The number 1 does not switch credentials on, although JavaScript counts it as true; the
  // boolean does.
  const Row rows[] = {{"", "false"}, {", {withCredentials: true}", "true"}, {", {withCredentials: 1}", "false"},
                      {", {}", "false"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options);
    // Closed in the same script that makes it, so these sources do not stay connected. The
    // variable s stays global and is used for the constants below.
    EXPECT_EQ(text(std::string("var s = new EventSource('") + server.url("/x") + "'" + row.options +
                   "); s.close(); String(s.withCredentials)"),
              row.withCredentials);
  }
  EXPECT_EQ(text("[EventSource.prototype.CONNECTING, EventSource.prototype.OPEN, EventSource.prototype.CLOSED,"
                 " s.CLOSED].join()"),
            "0,1,2,2");
  // A source the page dropped keeps delivering until the page ends.
  text("var got = 0; (function () { var s = new EventSource('" + server.url("/stream") +
       "'); s.onmessage = function () { got++; }; })();");
  // No script variable reaches the source any more, so these collections would destroy it if
  // nothing else kept it alive.
  for (int i = 0; i < 3; ++i) collect();
  ASSERT_TRUE(waitFor("got >= 1"));
  context->endGlobalContext();
  // Dispatches without blocking whatever the ended page left in the main loop, so that a late
  // callback into it would show up in this test.
  for (int i = 0; i < 3; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
