// Servers that lie about or never end what they send, against the page's
// XMLHttpRequest, Image, remote scripts and EventSource, inside a Linux
// application with the JavaScript service: every load past its limit fails
// with its error event, the runtime keeps running and keeps no more than the
// limit. The limits are set small for the test through their settings.
#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "PageApplicationFixture.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/dom/WebKitVirtualTimeline.h"

namespace tarvo {
namespace testing {
namespace {

using io::FileSystem;

// SetUp writes this value into all three settings, and the routes size their bodies as multiples
// of it. The row for a body of exactly the limit spells it out again as "65536", so the two must
// change together.
const size_t LIMIT = 65536;

// A raw HTTP server on 127.0.0.1 (a port the system chooses): each path
// answers with bytes written as they are, then the connection closes.
class HostileServer {
 public:
  // Writes the response; false from send ends it early.
  typedef std::function<void(const std::function<bool(const std::string&)>& send,
                             const std::atomic<bool>& stopping)>
      Handler;

  // The port in the zeroed address is 0, so bind lets the system pick a free one and getsockname
  // reads it back for url(). The acceptor thread starts last, because serve() polls the listener
  // at once.
  HostileServer() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 16) != 0) {
      throw std::runtime_error("the hostile server cannot listen");
    }
    socklen_t length = sizeof(address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    acceptor = std::thread([this] { serve(); });
  }

  // The order matters: the flag ends the loops of serve() and endless(), and the acceptor is
  // joined before the workers because it is the thread that adds to that vector. The listener is
  // closed once no thread polls it any more.
  ~HostileServer() {
    stopping = true;
    acceptor.join();
    for (std::thread& worker : workers) worker.join();
    ::close(listener);
  }

  // Takes the lock because worker threads look handlers up while the server already runs. Routing
  // a path again replaces its handler.
  void route(const std::string& path, const Handler& handler) {
    std::lock_guard<std::mutex> guard(mutex);
    handlers[path] = handler;
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

 private:
  void serve() {
    while (!stopping.load()) {
      pollfd waiting{listener, POLLIN, 0};
      // The wait ends after 20 ms at the latest, so a stop is noticed soon even when no client
      // connects. A timeout and an error both go back to the check of the flag.
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      // Each connection gets its own thread, so a response that never ends does not hold up the
      // next request. Finished threads stay in the vector until the destructor joins them.
      workers.emplace_back([this, fd] {
        handle(fd);
        ::close(fd);
      });
    }
  }

  // Reads up to the blank line that ends the request head, then cuts the target out between the
  // first two spaces. For "GET /big.js HTTP/1.1" the spaces are at 3 and 11, so 7 characters from
  // position 4 give "/big.js".
  void handle(int fd) {
    std::string request;
    char buffer[4096];
    // The head may arrive in several pieces, so the whole text gathered so far is searched each
    // time; the end mark can lie across two of them.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
      if (got <= 0) return;
      request.append(buffer, static_cast<size_t>(got));
    }
    const size_t first = request.find(' ');
    const std::string target = request.substr(first + 1, request.find(' ', first + 1) - first - 1);
    // The handler is copied under the lock and called after it is released. An endless handler
    // would otherwise hold the mutex until the server stops, and block route() and every other
    // connection.
    Handler handler;
    {
      std::lock_guard<std::mutex> guard(mutex);
      auto found = handlers.find(target);
      if (found != handlers.end()) handler = found->second;
    }
    // Loops because the socket may take only part of the data. MSG_NOSIGNAL turns a write to a
    // client that hung up, as one may do past its limit, into an error; without it SIGPIPE would
    // end the whole test process. The false result tells the handler to give up.
    const auto send = [fd](const std::string& data) {
      size_t written = 0;
      while (written < data.size()) {
        const ssize_t result = ::send(fd, data.data() + written, data.size() - written, MSG_NOSIGNAL);
        if (result <= 0) return false;
        written += static_cast<size_t>(result);
      }
      return true;
    };
    if (handler) {
      handler(send, stopping);
    } else {
      send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
  }

  int listener = -1;
  uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  // Keyed by the exact request target, so a query string would have to be part of the key.
  std::map<std::string, Handler> handlers;
  std::vector<std::thread> workers;
  std::thread acceptor;
};

// A head, then the body as it is.
HostileServer::Handler fixed(const std::string& head, const std::string& body) {
  // The strings are captured by value because the handler runs long after the arguments are gone.
  // The head must end its last header line itself; the "\r\n" added here is the blank line before
  // the body.
  return [head, body](const std::function<bool(const std::string&)>& send, const std::atomic<bool>&) {
    send(head + "\r\n" + body);
  };
}

// A head, then prefix, then filler in pieces a millisecond apart until
// total bytes went out or the client hangs up; then the connection stays
// open until the server stops (a server that never ends its response).
HostileServer::Handler endless(const std::string& head, const std::string& prefix, const std::string& piece,
                               size_t total) {
  return [head, prefix, piece, total](const std::function<bool(const std::string&)>& send,
                                      const std::atomic<bool>& stopping) {
    if (!send(head + "\r\n" + prefix)) return;
    // Only the pieces count towards total, not the prefix, and the last one may go past it. With
    // 64 * LIMIT = 4194304 bytes and pieces of 4096 that is 1024 sends, so at least a second. An
    // empty piece would never advance the count.
    for (size_t sent = 0; sent < total && !stopping.load(); sent += piece.size()) {
      if (!send(piece)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (!stopping.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
}

// Each entry is the event's type with the readyState at that moment, such as "load:4". record()
// returns its argument so that a test can wrap the construction in it.
const char* const RECORDER =
    "var log = [];\n"
    "function record(x) {\n"
    "  ['readystatechange','loadstart','load','error','timeout','abort','loadend'].forEach(\n"
    "    function(type) { x.addEventListener(type, function() { log.push(type + ':' + x.readyState); }); });\n"
    "  return x;\n"
    "}\n";

class HostileServerTest : public PageApplicationTest {
 protected:
  HostileServerTest() : PageApplicationTest("hostile", javaScriptService()) {}

  void SetUp() override {
    for (const char* variable :
         {"MIRETHJS_MAX_RESPONSE_BYTES", "MIRETHJS_MAX_PAGE_BYTES", "MIRETHJS_MAX_EVENT_STREAM_LINE_BYTES"}) {
      // Set before the base SetUp, so that the small limits are in place before any of its code
      // runs.
      setenv(variable, std::to_string(LIMIT).c_str(), 1);
    }
    PageApplicationTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // before the page is used.
    if (HasFatalFailure()) return;
    bundleFile("www/main.js", RECORDER);
    service->loadFromPath(FileSystem::APP_STORAGE, "www/main.js");
    ASSERT_EQ(listener->finished, 1);

    const std::string text = "Content-Type: text/plain\r\nConnection: close\r\n";
    const std::string stream = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n";
    // Announces 99999999999 bytes, about 93 GB counted in powers of 1024, but sends ten.
    server.route("/huge-length", fixed("HTTP/1.1 200 OK\r\n" + text + "Content-Length: 99999999999\r\n", "0123456789"));
    server.route("/over-limit", fixed("HTTP/1.1 200 OK\r\n" + text, std::string(4 * LIMIT, 'a')));
    // The head has neither a length nor a transfer coding, so only the end of the connection would
    // end this body, and the server keeps that open.
    server.route("/over-limit-chunked",
                 endless("HTTP/1.1 200 OK\r\n" + text, std::string(), std::string(4096, 'c'), 64 * LIMIT));
    // The boundary case: a body of exactly the limit still has to load.
    server.route("/within-limit",
                 fixed("HTTP/1.1 200 OK\r\n" + text + "Content-Length: " + std::to_string(LIMIT) + "\r\n",
                       std::string(LIMIT, 'w')));
    // A script that would set a flag, padded past the limit.
    server.route("/big.js", fixed("HTTP/1.1 200 OK\r\nContent-Type: application/javascript\r\nConnection: close\r\n",
                                  "scriptRan = true;\n//" + std::string(2 * LIMIT, 'p') + "\n"));
    // The same statement as in the big script, without the padding: it shows that the flag does
    // get set when a script runs.
    server.route("/small.js", fixed("HTTP/1.1 200 OK\r\nContent-Type: application/javascript\r\nConnection: close\r\n",
                                    "scriptRan = true;\n"));
    // One line that never gets its line break, so the line itself grows past the limit.
    server.route("/endless-line", endless(stream, "data: ", std::string(4096, 'x'), 64 * LIMIT));
    // Every line is short, but the blank line that would finish the event never comes. The data
    // gathered for it grows instead: after 66 lines it is 66000 bytes, over 65536.
    server.route("/endless-event", endless(stream, std::string(), "data: " + std::string(1000, 'y') + "\n", 64 * LIMIT));
  }

  void TearDown() override {
    // Runs while the server member still exists, so connections that are open at this point keep
    // their peer.
    PageApplicationTest::TearDown();
    for (const char* variable :
         {"MIRETHJS_MAX_RESPONSE_BYTES", "MIRETHJS_MAX_PAGE_BYTES", "MIRETHJS_MAX_EVENT_STREAM_LINE_BYTES"}) {
      unsetenv(variable);
    }
  }

  // Runs the main loop and the page's timeline (images start loading from
  // it) until the condition holds; the bound keeps a broken build from
  // hanging (about 20 seconds).
  bool turnUntilScript(const std::string& condition) {
    for (int i = 0; i < 4000; ++i) {
      if (result(condition) == "true") return true;
      if (js::PageHost* context = js::PageHost::getExistingInstance()) {
        context->getVirtualTimeline()->tick();
      }
      // The iteration does not block, and the pause comes only when nothing was ready, so a busy
      // loop is turned at full speed.
      if (!g_main_context_iteration(nullptr, FALSE)) usleep(5000);
    }
    return result(condition) == "true";
  }

  HostileServer server;
};

TEST_F(HostileServerTest, ResponsesPastTheLimitFailWithTheErrorSequence) {
  struct Row {
    const char* label;
    const char* path;
    bool async;
    // The end of the event log, the status and the length of the text.
    const char* ending;
    const char* status;
    const char* length;
  };
  const char* const FAILED = "readystatechange:4,error:4,loadend:4";
  const Row rows[] = {
      {"an announced length of 93 GB", "/huge-length", true, FAILED, "0", "0"},
      {"a body past the limit without a length", "/over-limit", true, FAILED, "0", "0"},
      {"a chunked body past the limit", "/over-limit-chunked", true, FAILED, "0", "0"},
      {"an announced length of 93 GB, synchronous", "/huge-length", false, FAILED, "0", "0"},
      {"a body past the limit, synchronous", "/over-limit", false, FAILED, "0", "0"},
      {"a body of exactly the limit", "/within-limit", true, "readystatechange:4,load:4,loadend:4", "200", "65536"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A synchronous send() blocks this thread until the load ends, which works because the server
    // answers on threads of its own. Its events are then already in the log at the first check
    // below.
    result(std::string("log = []; var x = record(new XMLHttpRequest()); x.open('GET', '") + server.url(row.path) +
           "', " + (row.async ? "true" : "false") + "); x.send();");
    ASSERT_TRUE(turnUntilScript("log.indexOf('loadend:4') >= 0")) << result("log.join(',')");
    const std::string log = result("log.join(',')");
    // Compares only the end of the log, since the events before it may differ between rows. The
    // ending for a failure has 36 characters, so a log of 100 is cut at 64; the min keeps a
    // shorter log from giving a position below zero.
    EXPECT_EQ(log.substr(log.size() - std::min(log.size(), std::string(row.ending).size())), row.ending) << log;
    EXPECT_EQ(result("x.status"), row.status);
    EXPECT_EQ(result("x.responseText.length"), row.length);
  }
}

TEST_F(HostileServerTest, ImagesAndRemoteScriptsPastTheLimitFailWithTheirErrorEvent) {
  struct Row {
    const char* label;
    const char* script;
    const char* expected;
  };
  const std::string image = "var outcome = ''; var img = new Image();"
                            "img.onload = function() { outcome = 'load'; };"
                            "img.onerror = function() { outcome = 'error'; };";
  // The outcome carries the flag too, so "error false" shows that the script failed and that none
  // of it ran.
  const std::string script = "var outcome = ''; var scriptRan = false; var s = document.createElement('script');"
                             "s.onload = function() { outcome = 'load ' + scriptRan; };"
                             "s.onerror = function() { outcome = 'error ' + scriptRan; };";
  const Row rows[] = {
      {"an image announcing 93 GB", "img.src = '/huge-length';", "error"},
      {"an image past the limit", "img.src = '/over-limit-chunked';", "error"},
      {"a remote script past the page limit", "s.src = '/big.js'; document.body.appendChild(s);", "error false"},
      {"a remote script within it", "s.src = '/small.js'; document.body.appendChild(s);", "load true"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::string code = row.script;
    // Swaps the path for the server's full URL: in "img.src = '/huge-length';" it runs from 11 up
    // to the quote at 23. This needs the path to hold the first slash of the row's script.
    const size_t at = code.find('/');
    const size_t end = code.find('\'', at);
    code.replace(at, end - at, server.url(code.substr(at, end - at)));
    // The label picks the setup code, so a row for an image must have "image" in its label and a
    // row for a script must not.
    result((std::string(row.label).find("image") != std::string::npos ? image : script) + code);
    ASSERT_TRUE(turnUntilScript("outcome !== ''"));
    EXPECT_EQ(result("outcome"), row.expected);
  }
}

// The stream's own limit closes it: the response limit bounds only what
// waits unread, and is left at its default here.
TEST_F(HostileServerTest, AnEventStreamPastTheLineLimitClosesWithAnError) {
  unsetenv("MIRETHJS_MAX_RESPONSE_BYTES");
  for (const char* path : {"/endless-line", "/endless-event"}) {
    SCOPED_TRACE(path);
    result(std::string("var events = []; var es = new EventSource('") + server.url(path) +
           "'); es.onerror = function() { events.push('error ' + es.readyState); };"
           "es.onmessage = function(e) { events.push('message'); };");
    ASSERT_TRUE(turnUntilScript("events.length > 0"));
    // State 2 is CLOSED; a source that was going to reconnect would report 0. The single entry
    // also shows that no message was delivered from the unfinished data.
    EXPECT_EQ(result("events.join(',')"), "error 2");
    EXPECT_EQ(result("es.readyState"), "2");
  }
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
