// WebSocket objects of a page against a websocketpp server of the test on
// 127.0.0.1: echoes of text and binary frames, close codes and reasons both
// ways, refused handshakes and URLs, the handshake's Origin, and sockets
// that outlive their page's references or their page.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "NetworkPageFixture.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace testing {
namespace {

// Each test opens a page, connects a socket to the test's own echo server and then polls the
// page's `events` array. An entry holds an event's type and details as one string, so comparing
// entries checks order, number and content together. What the server saw (origins, close frames,
// frame sizes) is read from its own records, which may be filled later than the page's events and
// are then waited for separately.
class WebSocketTest : public NetworkPageTest {
 protected:
  // Declares `events` (the event types and their details as text) and a
  // socket `ws` to url that records into it.
  void openSocket(const std::string& url) {
    // The url is pasted into a single-quoted script string, so it must hold no quote or backslash.
    // A second call on the same page replaces both globals. The handlers look `events` and `ws` up
    // by name when they run, so a late event of an earlier socket lands in the newer array. Only
    // the first four bytes of a binary message are recorded, next to its full length, which keeps
    // large frames comparable as text.
    text("var events = []; var ws = new WebSocket('" + url + "');"
         "ws.binaryType = 'arraybuffer';"
         "ws.onopen = function (e) { events.push('open ' + ws.readyState); };"
         "ws.onmessage = function (e) {"
         "  if (typeof e.data === 'string') { events.push('text ' + e.data); return; }"
         "  var bytes = new Uint8Array(e.data);"
         "  events.push('binary ' + (e.data instanceof ArrayBuffer) + ' ' + bytes.length + ' ' +"
         "              Array.prototype.slice.call(bytes, 0, 4).join(','));"
         "};"
         "ws.onclose = function (e) { events.push('close ' + e.code + ' ' + e.reason + ' ' + e.wasClean + ' ' +"
         "                                         ws.readyState); };"
         "ws.addEventListener('error', function (e) { events.push('error ' + ws.readyState); });");
  }

  // gtest builds a new fixture for each test, so the server's records start empty there, but they
  // add up over the rows within one test. As a member it is destroyed only after TearDown has run.
  EchoWebSocketServer server;
};

TEST_F(WebSocketTest, EchoesTextAndBinaryFramesAndTheServersClose) {
  openPage("");
  openSocket(server.url("/echo"));
  EXPECT_EQ(text("ws.readyState"), "0") << "connecting";
  ASSERT_TRUE(waitFor("events.length === 1"));
  // The text holds a two-byte character, one outside the 16-bit range and a NUL, so it must travel
  // by length. The Uint16Array goes out as its memory, low byte first: 0x0201, 0x0403 become
  // 1,2,3,4. The DataView covers bytes 1 and 2 of `big`, not its start, so its frame is 0,0 and
  // not 7,0. The last text asks the server to close with that code and reason.
  text("ws.send('h\\u00e9llo \\u{1F3B2}\\u0000!');"
       "ws.send(new Uint16Array([0x0201, 0x0403]));"
       "var big = new Uint8Array(1 << 20); big[0] = 7; big[(1 << 20) - 1] = 9;"
       "ws.send(big.buffer);"
       "ws.send(new DataView(big.buffer, 1, 2));"
       "ws.send('close 4001 bye now');");
  // Six entries: the open, one text, three binary frames and the close.
  ASSERT_TRUE(waitFor("events.length === 6"));
  // The NUL is added as a std::string of length one because a NUL inside the literal would end the
  // text there when it is converted from a char pointer.
  EXPECT_EQ(text("events.join('\\n')"),
            "open 1\n"
            "text h\xC3\xA9llo \xF0\x9F\x8E\xB2" + std::string(1, '\0') + "!\n"
            "binary true 4 1,2,3,4\n"
            "binary true 1048576 7,0,0,0\n"
            "binary true 2 0,0\n"
            "close 4001 bye now true 3");
  EXPECT_EQ(server.binarySizes(), (std::vector<size_t>{4, 1048576, 2}));
  EXPECT_EQ(text("ws.bufferedAmount + ' ' + ws.binaryType"), "0 arraybuffer");
}

TEST_F(WebSocketTest, HandshakeCarriesThePagesOrigin) {
  struct Row {
    const char* label;
    const char* page;
    const char* origin;
  };
  const Row rows[] = {
      {"the application's own page", "", "http://mirethjslocalhost"},
      {"a remote page with a port", "http://Game.Example:8080/play/index.html", "http://game.example:8080"},
      {"a remote page without a port", "https://game.example/index.html", "https://game.example"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The server lives through all the rows, so the count before the connection shows that this
    // row added exactly one handshake and that back() belongs to it.
    const size_t before = server.origins().size();
    openPage(row.page);
    openSocket(server.url("/echo"));
    ASSERT_TRUE(waitFor("events.length === 1"));
    ASSERT_EQ(server.origins().size(), before + 1);
    EXPECT_EQ(server.origins().back(), row.origin);
  }
}

TEST_F(WebSocketTest, ClientCloseSendsThePagesCodeAndReason) {
  struct Row {
    const char* label;
    const char* call;
    const char* sent;
  };
  // The server's record is the code, a blank and the reason, so a close without a reason leaves
  // the blank at the end. Calling close() without a code sends 1001, a code that the page may not
  // pass itself.
  const Row rows[] = {
      {"no code: going away", "ws.close()", "1001 "},
      {"a code and a reason", "ws.close(4002, 'done here')", "4002 done here"},
      {"normal closure without a reason", "ws.close(1000)", "1000 "},
      {"a message sent just before", "ws.send('last words'); ws.close(4004, 'bye')", "4004 bye"},
  };
  openPage("");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const size_t before = server.clientCloses().size();
    openSocket(server.url("/echo"));
    ASSERT_TRUE(waitFor("events.length === 1"));
    text(row.call);
    EXPECT_EQ(text("ws.readyState"), "2") << "closing";
    // This looks at the last entry instead of a fixed count because the echo of 'last words' may
    // be recorded before the close.
    ASSERT_TRUE(waitFor("events[events.length - 1].indexOf('close') === 0"));
    EXPECT_EQ(text("ws.readyState"), "3");
    // The server notes the close once the connection is down on its side.
    ASSERT_TRUE(waitUntil([this, before] { return server.clientCloses().size() == before + 1; }));
    EXPECT_EQ(server.clientCloses().back(), row.sent);
  }
  // Only one row sends a text, so the record over all the rows holds just that one.
  EXPECT_EQ(server.texts(), std::vector<std::string>{"last words"}) << "sent before the close frame";
}

TEST_F(WebSocketTest, CloseWhileConnectingClosesOnceOpenWithoutReportingOpen) {
  openPage("");
  openSocket(server.url("/echo"));
  text("ws.close(4003, 'changed my mind')");
  EXPECT_EQ(text("ws.readyState"), "2");
  // The close must be the first entry: an open event, had it been reported, would stand before it.
  // The server's record below shows that the handshake was still completed and the page's code and
  // reason sent in a close frame.
  ASSERT_TRUE(waitFor("events.length === 1"));
  EXPECT_EQ(text("events[0]"), "close 4003 changed my mind true 3");
  ASSERT_TRUE(waitUntil([this] { return !server.clientCloses().empty(); }));
  EXPECT_EQ(server.clientCloses().back(), "4003 changed my mind");
}

TEST_F(WebSocketTest, InvalidCloseArgumentsThrowAndKeepTheSocketOpen) {
  openPage("");
  openSocket(server.url("/echo"));
  ASSERT_TRUE(waitFor("events.length === 1"));
  struct Row {
    const char* call;
    const char* thrown;
  };
  // A page may pass 1000 or 3000 to 4999, and a fraction such as 3000.5 is refused, not cut to
  // 3000. The reason may take up at most 123 bytes: joining 125 empty elements puts 124 'x'
  // between them, one too many. That case has a valid code, so it gets the other error.
  const Row rows[] = {
      {"ws.close(1001)", "InvalidAccessError"},
      {"ws.close(999)", "InvalidAccessError"},
      {"ws.close(5000)", "InvalidAccessError"},
      {"ws.close(3000.5)", "InvalidAccessError"},
      {"ws.close(3000, new Array(125).join('x'))", "SyntaxError"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    // `thrown` is reset to an empty string for each row, so a call that does not throw cannot pass
    // on the error of the row before. Splitting at the colon keeps the error's name and drops its
    // message.
    EXPECT_EQ(text(std::string("var thrown = ''; try { ") + row.call + "; } catch (e) { thrown = e; } thrown.split(':')[0]"),
              row.thrown);
    EXPECT_EQ(text("ws.readyState"), "1");
  }
  text("ws.send('still open')");
  ASSERT_TRUE(waitFor("events.length === 2"));
  EXPECT_EQ(text("events[1]"), "text still open");
}

TEST_F(WebSocketTest, RefusedHandshakeGivesErrorOnly) {
  openPage("");
  LogCaptureScope log;
  openSocket(server.url("/refuse"));
  ASSERT_TRUE(waitFor("events.length === 1"));
  // The state is already 3 when the error handler runs, and no close event follows a refused
  // handshake.
  EXPECT_EQ(text("events[0]"), "error 3");
  EXPECT_TRUE(log.has(VREK_LOG_LEVEL_ERROR, "WebSocket: connection failed"));
  // A second socket's whole life: the first reports nothing meanwhile.
  text("var first = events; var other = new WebSocket('" + server.url("/echo") +
       "'); other.onopen = function () { other.close(); }; var otherClosed = false;"
       "other.onclose = function () { otherClosed = true; };");
  ASSERT_TRUE(waitFor("otherClosed"));
  EXPECT_EQ(text("first.join('|')"), "error 3");
}

TEST_F(WebSocketTest, RefusedURLsAreLoggedWithTheirReasonAndStayClosed) {
  struct Row {
    const char* label;
    const char* url;
    const char* message;
  };
  // The scheme is compared without regard to case, and a secure address is refused with a reason
  // of its own, not as an invalid one.
  const Row rows[] = {
      {"http scheme", "http://127.0.0.1/", "Invalid WebSocket URI"},
      {"no scheme", "127.0.0.1:80", "Invalid WebSocket URI"},
      {"no host", "ws:///path", "Invalid WebSocket URI"},
      {"port 0", "ws://127.0.0.1:0/", "Invalid WebSocket URI"},
      {"port beyond 65535", "ws://127.0.0.1:70000/", "Invalid WebSocket URI"},
      {"a fragment", "ws://127.0.0.1/#part", "Invalid WebSocket URI"},
      {"a blank", "ws://127.0.0.1/a b", "Invalid WebSocket URI"},
      {"empty", "", "Invalid WebSocket URI"},
      {"secure", "wss://127.0.0.1/", "wss / secure connections are not supported at this time"},
      {"secure in capitals", "WSS://127.0.0.1/", "wss / secure connections are not supported at this time"},
  };
  openPage("");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A new capture for each row, so a message logged for an earlier address cannot satisfy the
    // checks of this one.
    LogCaptureScope log;
    openSocket(row.url);
    EXPECT_TRUE(log.has(VREK_LOG_LEVEL_ERROR, std::string("WebSocket Exception: ") + row.message))
        << ::testing::PrintToString(log.messages());
    EXPECT_EQ(text("ws.readyState"), "3");
    // Using a socket that never connected logs a warning and does not throw.
    text("ws.send('x'); ws.close();");
    EXPECT_TRUE(log.has(VREK_LOG_LEVEL_WARNING, "WebSocket Error: no connected session"));
  }
  EXPECT_EQ(text("var thrown; try { new WebSocket(); } catch (e) { thrown = e; } thrown"),
            "WebSocket Syntax error, invalid constructor");
  EXPECT_EQ(text("events.length"), "0");
}

TEST_F(WebSocketTest, SendBeforeOpenAndSendOfOtherValuesAreDropped) {
  openPage("");
  LogCaptureScope log;
  openSocket(server.url("/echo"));
  // The handshake needs later turns of the main loop, so the socket is still connecting here. The
  // text is dropped, not queued: the second entry below is the echo of 'late', not of 'early'.
  text("ws.send('early')");
  EXPECT_TRUE(log.has(VREK_LOG_LEVEL_WARNING, "WebSocket Error: no connected session"));
  ASSERT_TRUE(waitFor("events.length === 1"));
  log.clear();
  text("ws.send(42); ws.send({}); ws.send();");
  EXPECT_TRUE(log.has(VREK_LOG_LEVEL_WARNING, "WebSocket send only supports string or TypeArray messages"));
  text("ws.send('late')");
  ASSERT_TRUE(waitFor("events.length === 2"));
  EXPECT_EQ(text("events[1]"), "text late");
}

// The functions of WebSocket and EventSource called on other objects as
// `this` (plain objects, a node, the other network class, primitives) do
// nothing and convert no argument; called without arguments on their own
// object they answer undefined.
TEST_F(WebSocketTest, NetworkFunctionsCheckTheirThisAndTheirArguments) {
  EventStreamServer stream({{EventStreamServer::streamHead(), {"data: a\n\n"}}});
  openPage("");
  // `spy` notes any conversion to text or number. Its number is 1000, a valid close code, so a
  // close that did convert it would not be stopped by the code check. refusals() leaves out the
  // owner itself and keeps the answers other than 'undefined', throws included; an empty result
  // therefore means that each foreign call quietly did nothing.
  text(
      "var touched = false;"
      "var spy = { toString: function () { touched = true; return 'x'; },"
      "            valueOf: function () { touched = true; return 1000; } };"
      "var ws = new WebSocket('" +
      server.url("/echo") + "'), es = new EventSource('" + stream.url("/s") +
      "');"
      "var foreigners = [{}, document.createElement('div'), new XMLHttpRequest(), ws, es, undefined, 3];"
      "function outcome(call) {"
      "  try { var value = call(); return value === null ? 'null' : String(value); }"
      "  catch (e) { return 'throws ' + e; } }"
      "function refusals(owner, name) {"
      "  var member = owner.constructor.prototype[name];"
      "  return foreigners.filter(function (other) { return other !== owner; }).map(function (other) {"
      "    return outcome(function () { return member.call(other, spy, spy); });"
      "  }).filter(function (answer) { return answer !== 'undefined'; }).join(); }");
  struct Row {
    const char* owner;
    const char* function;
  };
  const Row rows[] = {{"ws", "send"}, {"ws", "close"}, {"es", "close"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.owner) + "." + row.function);
    EXPECT_EQ(text(std::string("refusals(") + row.owner + ", '" + row.function + "')"), "");
    EXPECT_EQ(text("touched"), "false") << "arguments of a refused call are not converted";
  }
  EXPECT_EQ(text("[ws.readyState < 2, es.readyState < 2].join()"), "true,true") << "no refused call closed anything";
  // These calls reach the real objects and do close them, so they must come after the checks that
  // both are still open.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.owner) + "." + row.function);
    EXPECT_EQ(text(std::string("outcome(function () { return ") + row.owner + "." + row.function + "(); })"),
              "undefined");
  }
  // The stream is closed at once, while the socket needs its closing handshake and is waited for.
  EXPECT_EQ(text("es.readyState"), "2");
  ASSERT_TRUE(waitFor("ws.readyState === 3"));
}

// A listening socket that never answers: connections to it stay in their
// opening handshake.
class SilentServer {
 public:
  // Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
  // kernel completes TCP connections from the backlog without an accept, so a client connects,
  // sends its handshake and waits.
  SilentServer() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(listen(fd, 64), 0);
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~SilentServer() { close(fd); }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port) + "/"; }

 private:
  int fd = -1;
  uint16_t port = 0;
};

TEST_F(WebSocketTest, SocketsStillConnectingOrOpenWhenThePageEndsReportNothingMore) {
  SilentServer silent;
  openPage("");
  text("var pending = new WebSocket('" + silent.url() + "'); var reported = 0;"
       "pending.onopen = pending.onerror = pending.onclose = function () { reported++; };");
  openSocket(server.url("/echo"));
  ASSERT_TRUE(waitFor("events.length === 1"));
  // Frames in flight while the page goes.
  text("for (var i = 0; i < 50; i++) ws.send('m' + i);");
  LogCaptureScope log;
  context->endGlobalContext();
  // The server sees the open connection go away; the main loop runs what
  // was queued for the ended page, which must find nothing to call.
  ASSERT_TRUE(waitUntil([this] { return server.closedConnections() == 1; }));
  // The condition counts its own calls and holds at the 21st, which keeps waitUntil going for a
  // while after the connection is gone.
  int turns = 0;
  ASSERT_TRUE(waitUntil([&turns] { return ++turns > 20; }));
  // The page's variables went with its global context, so the log is what can still show a close
  // being handled.
  EXPECT_FALSE(log.mentions("WebSocket closed"));
  openPage("");
  EXPECT_EQ(text("typeof pending"), "undefined") << "a new page";
}

TEST_F(WebSocketTest, DroppedSocketsStayAliveUntilClosedAndAreThenCollected) {
  openPage("");
  // `s` is local, so once connect() returns no page variable refers to the socket. Each one opens,
  // sends 'bye', closes with the echoed text as its reason, and is counted only if its close event
  // carries 4000 and 'bye'.
  text("var opened = 0, closed = 0;"
       "function connect() {"
       "  var s = new WebSocket('" + server.url("/echo") + "');"
       "  s.onopen = function () { opened++; this.send('bye'); };"
       "  s.onmessage = function (e) { this.close(4000, e.data); };"
       "  s.onclose = function (e) { if (e.code === 4000 && e.reason === 'bye') closed++; };"
       "}");
  const int sockets = 24;
  for (int i = 0; i < sockets; ++i) {
    text("connect()");
    // Collecting straight after the call hits the socket while it is connecting; the collections
    // in the wait below hit the later stages.
    collect();
  }
  ASSERT_TRUE(waitUntil([this] {
    collect();
    return text("closed") == std::to_string(sockets);
  }));
  EXPECT_EQ(text("opened"), std::to_string(sockets));
  ASSERT_TRUE(waitUntil([this, sockets] { return server.closedConnections() == sockets; }));
  for (int i = 0; i < 5; ++i) collect();
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
