// The page's XMLHttpRequest and the remote branch of the resource loaders,
// inside a Linux application with the JavaScript service, against the test
// HTTP server on 127.0.0.1: event sequences and ready states, response
// types, headers, local files and ciphered twins, output files, remote
// resources and remote pages.
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "PageApplicationFixture.h"
#include "Patience.h"
#include "net/TestHttpServer.h"
#include "tarvo/Data.h"
#include "tarvo/Exception.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/core/JSXMLHttpRequest.h"
#include "tarvo/util/Cipher.h"

namespace tarvo {
namespace testing {
namespace {

using io::FileSystem;

const char* const KEY = "page-key";

// Records every event of an XMLHttpRequest as "type:readyState", in the
// page, and the last exception a call threw.
const char* const RECORDER =
    "var log = [];\n"
    "var failure = '';\n"
    "function record(x) {\n"
    "  ['readystatechange','loadstart','progress','load','error','timeout','abort','loadend'].forEach(\n"
    "    function(type) { x.addEventListener(type, function() { log.push(type + ':' + x.readyState); }); });\n"
    "  return x;\n"
    "}\n"
    "function attempt(f) { try { f(); return 'no exception'; } catch (e) { return String(e); } }\n";

std::string text(const SPData& data) {
  return data ? std::string(reinterpret_cast<const char*>(data->getData()), data->getSize()) : std::string();
}

class XMLHttpRequestTest : public PageApplicationTest {
 protected:
  XMLHttpRequestTest() : PageApplicationTest("xhr", javaScriptService(decipherEntry(KEY))) {}

  void SetUp() override {
    PageApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    bundleFile("www/main.js", RECORDER);
    service->loadFromPath(FileSystem::APP_STORAGE, "www/main.js");
    ASSERT_EQ(listener->finished, 1);
  }
  std::string ciphered(const std::string& content) { return text(util::Cipher::cipher(Data::New(content), KEY)); }
  js::PageHost* context() { return js::PageHost::getExistingInstance(); }
  // Runs the main loop until done says so; the bound (the tests' patience)
  // only keeps a broken build from hanging.
  bool turnUntil(const std::function<bool()>& done) {
    const auto giveUp = tarvo::testing::patienceEnds();
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
      if (!g_main_context_iteration(nullptr, FALSE)) usleep(5000);
    }
    return done();
  }
  bool turnUntilScript(const std::string& condition) {
    return turnUntil([&] { return result(condition) == "true"; });
  }
  // The event log with each run of "progress:3,readystatechange:3" shown
  // once, as the number of body chunks depends on the transfer.
  std::string events() {
    std::string joined = result("log.join(',')");
    const std::string chunk = "progress:3,readystatechange:3";
    const std::string twice = chunk + "," + chunk;
    for (size_t at = joined.find(twice); at != std::string::npos; at = joined.find(twice)) {
      joined.erase(at, chunk.size() + 1);
    }
    return joined;
  }

  TestHttpServer server;
};

const char* const LOADED = "readystatechange:1,loadstart:3,readystatechange:2,progress:3,readystatechange:3,"
                           "readystatechange:4,load:4,loadend:4";

TEST_F(XMLHttpRequestTest, AsynchronousEventSequencesAndReadyStates) {
  struct Row {
    const char* label;
    std::string url;
    int timeout;
    const char* events;
    const char* status;
  };
  const Row rows[] = {
      {"200", server.url("/ok"), 0, LOADED, "200"},
      // A status other than 200 is no failure to the page.
      {"404", server.url("/status/404"), 0, LOADED, "404"},
      {"201", server.url("/status/201"), 0, LOADED, "201"},
      {"chunked", server.url("/chunked"), 0, LOADED, "200"},
      {"slow", server.url("/slow?ms=200"), 0, LOADED, "200"},
      {"refused connection", "http://127.0.0.1:1/", 0,
       "readystatechange:1,loadstart:3,readystatechange:4,error:4,loadend:4", "0"},
      {"timed out", server.url("/slow?ms=3000"), 250,
       "readystatechange:1,loadstart:3,readystatechange:4,timeout:4,loadend:4", "0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    result("log = []; var x = record(new XMLHttpRequest()); x.timeout = " + std::to_string(row.timeout) +
           "; x.open('GET', '" + row.url + "'); x.send();");
    EXPECT_EQ(result("log.join(',')"), "readystatechange:1");
    ASSERT_TRUE(turnUntilScript("log.indexOf('loadend:4') >= 0")) << result("log.join(',')");
    EXPECT_EQ(events(), row.events);
    EXPECT_EQ(result("x.status"), row.status);
    if (std::string(row.label) == "404") {
      EXPECT_EQ(result("x.statusText"), "NOT_FOUND");
      EXPECT_EQ(result("x.responseText"), "status 404");
      EXPECT_TRUE(errors.has(VREK_LOG_LEVEL_ERROR,
                             "XMLHttpRequest to '" + row.url +
                                 "': The server responded with status 404 (NOT_FOUND)"));
    }
    // A success is no error; a failure's line names the address and the
    // status, nothing of the runtime's own code.
    if (std::string(row.label) == "200" || std::string(row.label) == "201") {
      EXPECT_TRUE(errors.messages().empty()) << errors.messages()[0];
    }
    for (const std::string& message : errors.messages()) EXPECT_EQ(message.find("::"), std::string::npos) << message;
    if (std::string(row.label) == "chunked") {
      EXPECT_EQ(result("x.responseText"), "onetwothree");
    }
    if (std::string(row.label) == "timed out") {
      EXPECT_TRUE(errors.has(VREK_LOG_LEVEL_ERROR, "XMLHttpRequest to '" + row.url +
                                                       "' timed out: Timeout (0.25 seconds)"));
    }
  }
}

TEST_F(XMLHttpRequestTest, ProgressCarriesTheByteCounts) {
  result("var counts = []; var x = new XMLHttpRequest();"
         "x.onprogress = function(e) { counts.push(e.type + ' ' + e.loaded + '/' + e.total); };"
         "x.open('GET', '" + server.url("/ok") + "'); x.send();");
  ASSERT_TRUE(turnUntilScript("x.readyState === 4"));
  EXPECT_EQ(result("counts.join(',')"), "progress 5/5");
}

TEST_F(XMLHttpRequestTest, AbortWhileRunningWhileQueuedAndWhenIdle) {
  // Running: after the transfer has started.
  result("log = []; var x = record(new XMLHttpRequest()); x.open('GET', '" + server.url("/slow?ms=3000") +
         "'); x.send();");
  ASSERT_TRUE(turnUntilScript("log.indexOf('loadstart:3') >= 0"));
  result("x.abort();");
  EXPECT_EQ(events(), "readystatechange:1,loadstart:3,readystatechange:4,abort:4,loadend:4");

  // Queued: seven transfers hold every place; the eighth is aborted before it
  // starts and never reaches the server.
  result("var busy = []; for (var i = 0; i < 7; ++i) { var b = new XMLHttpRequest(); b.open('GET', '" +
         server.url("/slow?ms=400") + "&n=' + i); b.send(); busy.push(b); }"
         "log = []; var q = record(new XMLHttpRequest()); q.open('GET', '" + server.url("/slow?ms=1&queued") +
         "'); q.send(); q.abort();");
  EXPECT_EQ(events(), "readystatechange:1,readystatechange:4,abort:4,loadend:4");
  ASSERT_TRUE(turnUntilScript("busy.every(function(b) { return b.readyState === 4; })"));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  for (const std::string& target : server.targets()) EXPECT_EQ(target.find("queued"), std::string::npos) << target;
  EXPECT_EQ(server.maxConcurrentSlow(), 7);

  // Idle: after open, and after the end, nothing happens.
  result("log = []; var idle = record(new XMLHttpRequest()); idle.open('GET', '" + server.url("/ok") +
         "'); idle.abort();");
  EXPECT_EQ(result("log.join(',') + ' ' + idle.readyState"), "readystatechange:1 1");
  result("log = []; idle.send();");
  ASSERT_TRUE(turnUntilScript("idle.readyState === 4"));
  result("log = []; idle.abort();");
  EXPECT_EQ(result("log.length"), "0");
  // send before any open dispatches nothing.
  result("log = []; var unopened = record(new XMLHttpRequest()); unopened.send();");
  EXPECT_EQ(result("log.length + ' ' + unopened.readyState"), "0 0");
}

TEST_F(XMLHttpRequestTest, SynchronousRequestsDeliverEverythingBeforeSendReturns) {
  struct Row {
    const char* label;
    std::string url;
    const char* events;
    const char* text;
  };
  const Row rows[] = {
      {"200", server.url("/ok"), "readystatechange:1,readystatechange:4,load:4,loadend:4", "hello"},
      {"404", server.url("/status/404"), "readystatechange:1,readystatechange:4,load:4,loadend:4", "status 404"},
      {"refused", "http://127.0.0.1:1/", "readystatechange:1,readystatechange:4,error:4,loadend:4", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    result("log = []; var s = record(new XMLHttpRequest()); s.open('GET', '" + row.url + "', false); s.send();");
    EXPECT_EQ(result("log.join(',')"), row.events);
    EXPECT_EQ(result("s.responseText"), row.text);
  }
}

TEST_F(XMLHttpRequestTest, ResponseTypes) {
  server.serve("/data.json", "application/json", "{\"a\": [1, 2], \"name\": \"caf\xC3\xA9\"}");
  server.serve("/bytes", "application/octet-stream", std::string("\x00\x01\xFF", 3));
  server.serve("/broken.json", "application/json", "{not json");
  struct Row {
    const char* label;
    const char* type;
    const char* path;
    const char* expression;  // evaluated with the finished request as r
    const char* expected;
  };
  const Row rows[] = {
      {"empty type is text", "", "/ok", "r.response", "hello"},
      {"text", "text", "/ok", "r.response + ' ' + r.responseType", "hello text"},
      {"blob reads back as the empty type and gives text", "blob", "/ok", "'[' + r.responseType + '] ' + r.response",
       "[] hello"},
      {"json", "json", "/data.json", "r.response.a[1] + ' ' + r.response.name + ' ' + r.responseJSON.a.length",
       "2 caf\xC3\xA9 2"},
      {"json of nothing", "json", "/empty", "String(r.response)", "null"},
      {"json that does not parse", "json", "/broken.json", "String(r.response)", "null"},
      {"arraybuffer", "arraybuffer", "/bytes",
       "(r.response instanceof ArrayBuffer) + ' ' + Array.prototype.join.call(new Uint8Array(r.response))",
       "true 0,1,255"},
      {"a new buffer at every read", "arraybuffer", "/bytes", "r.response !== r.response", "true"},
      {"arraybuffer of nothing", "arraybuffer", "/empty", "String(r.response)", "null"},
      {"text of nothing", "text", "/empty", "'[' + r.response + ']'", "[]"},
      {"declared charset", "", "/latin1", "r.responseText", "caf\xC3\xA9"},
      {"responseXML", "", "/ok", "String(r.responseXML)", "null"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    result(std::string("var r = new XMLHttpRequest(); r.responseType = '") + row.type + "'; r.open('GET', '" +
           server.url(row.path) + "', false); r.send();");
    EXPECT_EQ(result(row.expression), row.expected);
  }
  // Before any data: null.
  result("var early = new XMLHttpRequest(); early.responseType = 'arraybuffer';");
  EXPECT_EQ(result("String(early.response)"), "null");
}

TEST_F(XMLHttpRequestTest, RequestAndResponseHeaders) {
  result("var h = new XMLHttpRequest(); h.open('POST', '" + server.url("/echo") +
         "', false); h.setRequestHeader('X-Game', 'first'); h.setRequestHeader('X-Game', 'second');"
         "h.setRequestHeader('X-Injected', 'a\\r\\nX-Smuggled: 1'); h.setRequestHeader('X-Split\\n', 'b');"
         "h.send('body text');");
  const std::string echoed = result("h.responseText");
  EXPECT_EQ(echoed.rfind("POST /echo HTTP/1.1\r\n", 0), 0u) << echoed;
  EXPECT_NE(echoed.find("X-Game: second\r\n"), std::string::npos) << echoed;
  EXPECT_EQ(echoed.find("first"), std::string::npos) << echoed;
  // Header lines with line breaks are never sent.
  EXPECT_EQ(echoed.find("X-Smuggled"), std::string::npos) << echoed;
  EXPECT_EQ(echoed.find("X-Injected"), std::string::npos) << echoed;
  EXPECT_EQ(echoed.find("X-Split"), std::string::npos) << echoed;
  EXPECT_NE(echoed.find("Content-Type: text/plain;charset=UTF-8\r\n"), std::string::npos) << echoed;
  EXPECT_EQ(echoed.substr(echoed.size() - 9), "body text");
  EXPECT_EQ(result("h.getResponseHeader('content-type')"), "text/plain; charset=utf-8");
  EXPECT_EQ(result("'[' + h.getResponseHeader('X-Absent') + ']'"), "[]");
  EXPECT_NE(result("h.getAllResponseHeaders()").find("Content-Type: text/plain; charset=utf-8\n"), std::string::npos);

  // Binary bodies: the bytes of buffers and views.
  struct Row {
    const char* label;
    const char* body;
    const std::string expected;
  };
  const Row rows[] = {
      {"ArrayBuffer", "new Uint8Array([104, 105, 33]).buffer", "hi!"},
      {"typed array", "new Uint16Array([0x6968])", "hi"},
      {"DataView", "new DataView(new Uint8Array([1, 104, 105, 2]).buffer, 1, 2)", "hi"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    result("var b = new XMLHttpRequest(); b.open('POST', '" + server.url("/echo") + "', false); b.send(" + row.body +
           ");");
    const std::string got = result("b.responseText");
    ASSERT_GE(got.size(), row.expected.size());
    EXPECT_EQ(got.substr(got.size() - row.expected.size()), row.expected);
  }
}

TEST_F(XMLHttpRequestTest, ArgumentChecksAndSettings) {
  struct Row {
    const char* script;
    const char* expected;
  };
  const Row rows[] = {
      {"attempt(function() { new XMLHttpRequest().open('GET'); })", "TypeError: Not enough arguments"},
      {"attempt(function() { new XMLHttpRequest().open('GET', 5); })",
       "Illegal argument: The argument is not a string"},
      {"attempt(function() { new XMLHttpRequest().setRequestHeader('X-A'); })", "TypeError: Not enough arguments"},
      {"String(attempt(function() { new XMLHttpRequest().getResponseHeader(1); }))",
       "Illegal argument: The argument is not a string"},
      {"var t = new XMLHttpRequest(); t.timeout = 2500; t.timeout", "2500"},
      {"var t = new XMLHttpRequest(); t.timeout = '2500'; t.timeout", "0"},
      {"new XMLHttpRequest().withCredentials", "true"},
      {"[XMLHttpRequest.prototype.UNSENT, XMLHttpRequest.prototype.OPENED, XMLHttpRequest.prototype.HEADERS_RECEIVED,"
       " XMLHttpRequest.prototype.LOADING, new XMLHttpRequest().DONE].join()",
       "0,1,2,3,4"},
      {"new XMLHttpRequest() instanceof XMLHttpRequest", "true"},
      {"typeof new XMLHttpRequest().addEventListener", "function"},
      // Another object as this does nothing.
      {"String(XMLHttpRequest.prototype.open.call({}, 'GET', 'x'))", "undefined"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    EXPECT_EQ(result(row.script), row.expected);
  }
}

// Every function called without arguments on a new object, and on other
// objects as `this` (a plain object, a node of another class, a disposed
// request, a primitive): no crash, nothing converted on a refused call, and
// each answer as the table says.
TEST_F(XMLHttpRequestTest, EveryFunctionChecksItsThisAndItsArguments) {
  result(
      "var touched = false;"
      "var spy = { toString: function() { touched = true; return 'GET'; },"
      "            valueOf: function() { touched = true; return 1; } };"
      "var disposed = new XMLHttpRequest(); disposed.dispose();"
      "var foreigners = [{}, document.createElement('div'), disposed, undefined, 3];"
      "function outcome(call) {"
      "  try { var value = call(); return value === null ? 'null' : String(value); }"
      "  catch (e) { return 'throws ' + e; } }");
  struct Row {
    const char* function;
    const char* alone;  // the answer of a call without arguments on a new object
  };
  const Row rows[] = {
      {"open", "throws TypeError: Not enough arguments"},
      {"send", "undefined"},
      {"abort", "undefined"},
      {"getAllResponseHeaders", ""},
      {"getResponseHeader", "throws TypeError: Not enough arguments"},
      {"setRequestHeader", "throws TypeError: Not enough arguments"},
      {"mirethSetOutputFile", "undefined"},
      {"dispose", "undefined"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.function);
    const std::string member = std::string("XMLHttpRequest.prototype.") + row.function;
    EXPECT_EQ(result("outcome(function() { return new XMLHttpRequest()." + std::string(row.function) + "(); })"),
              row.alone);
    EXPECT_EQ(result("foreigners.map(function(other) {"
                     "  return outcome(function() { return " +
                     member +
                     ".call(other, spy, spy, spy); });"
                     "}).join()"),
              "undefined,undefined,undefined,undefined,undefined");
    EXPECT_EQ(result("touched"), "false") << "arguments of a refused call are not converted";
  }
  // A disposed request reads nothing but its response type.
  EXPECT_EQ(result("[disposed.readyState, disposed.status, disposed.responseText, disposed.timeout,"
                   " disposed.responseType, disposed.withCredentials].map(String).join()"),
            "undefined,undefined,undefined,undefined,,true");
}

TEST_F(XMLHttpRequestTest, SelfSignedHttpsFailsWithError) {
  TestHttpServer tls(true);
  result("log = []; var t = record(new XMLHttpRequest()); t.open('GET', '" + tls.url("/ok") + "'); t.send();");
  ASSERT_TRUE(turnUntilScript("log.indexOf('loadend:4') >= 0"));
  EXPECT_EQ(events(), "readystatechange:1,loadstart:3,readystatechange:4,error:4,loadend:4");
  EXPECT_EQ(result("t.responseText"), "");
}

TEST_F(XMLHttpRequestTest, LocalFilesAndCipheredTwins) {
  bundleFile("www/data/level.txt", "plain level");
  bundleFile("www/data/level.txt.cdf", ciphered("deciphered level"));
  bundleFile("www/data/other.txt", "other");
  bundleFile("secret.txt", "above the page");
  struct Row {
    const char* label;
    const char* url;
    const char* expected;
  };
  const Row rows[] = {
      // The twin beside the file that the relative path names is read.
      {"twin of a relative path", "data/level.txt", "deciphered level"},
      {"twin through the pseudo host", "http://mirethjslocalhost/data/level.txt", "deciphered level"},
      {"no twin on the same object", "data/other.txt", "other"},
      {"inside the storage", "../secret.txt", "above the page"},
  };
  result("var f = record(new XMLHttpRequest());");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    result(std::string("log = []; f.open('GET', '") + row.url + "', false); f.send();");
    EXPECT_EQ(result("f.responseText"), row.expected);
    EXPECT_EQ(result("f.status + ' ' + log.join(',')"), "200 readystatechange:1,readystatechange:4,load:4,loadend:4");
  }
  // Asynchronous reads of a twin are deciphered too.
  result("var a = new XMLHttpRequest(); a.open('GET', 'data/level.txt'); a.send();");
  ASSERT_TRUE(turnUntilScript("a.readyState === 4"));
  EXPECT_EQ(result("a.responseText"), "deciphered level");
  // Without the key the plain file is read.
  context()->setDecipherKey("");
  result("f.open('GET', 'data/level.txt', false); f.send();");
  EXPECT_EQ(result("f.responseText"), "plain level");
  // A path climbing above the storage's root is refused at open.
  EXPECT_EQ(result("attempt(function() { new XMLHttpRequest().open('GET', '../../../../etc/passwd'); })"),
            "The URL '../../../../etc/passwd' leads outside the page's storage");
}

// A local page's files are read through the file system: asynchronously
// with the same events as any transfer, with every response type, into an
// output file, and through the file URLs of the storages where pages save
// files; a link out of the page's storage, or a file URL of the internal
// storage, reads nothing.
TEST_F(XMLHttpRequestTest, LocalFilesAsynchronouslyAndThroughFileURLs) {
  bundleFile("www/data/level.json", "{\"level\": 7}");
  bundleFile("www/data/empty.txt", "");
  bundleFile("www/data/bytes.bin", std::string("\x00\x01\xFF", 3));
  const std::string outside = root + "/outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  std::ofstream(outside + "/secret.txt") << "outside the storage";
  ASSERT_EQ(symlink(outside.c_str(), (bundle + "/www/out").c_str()), 0);
  struct Row {
    const char* label;
    const char* path;
    const char* type;
    const char* events;
    const char* response;  // r.response as text
  };
  const Row rows[] = {
      {"a file", "data/level.json", "json", LOADED, "7"},
      {"bytes", "data/bytes.bin", "arraybuffer", LOADED, "0,1,255"},
      {"an empty file", "data/empty.txt", "",
       "readystatechange:1,loadstart:3,readystatechange:2,readystatechange:4,load:4,loadend:4", ""},
      {"a missing file", "data/missing.txt", "", "readystatechange:1,loadstart:3,readystatechange:4,error:4,loadend:4",
       ""},
      {"a link out of the storage", "out/secret.txt", "",
       "readystatechange:1,loadstart:3,readystatechange:4,error:4,loadend:4", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    result(std::string("log = []; var r = record(new XMLHttpRequest()); r.responseType = '") + row.type +
           "'; r.open('GET', '" + row.path + "'); r.send();");
    EXPECT_EQ(result("log.join(',')"), "readystatechange:1");
    ASSERT_TRUE(turnUntilScript("log.indexOf('loadend:4') >= 0")) << result("log.join(',')");
    EXPECT_EQ(events(), row.events);
    EXPECT_EQ(result("var v = r.response; v instanceof ArrayBuffer ? Array.prototype.join.call(new Uint8Array(v)) :"
                     " v && v.level ? String(v.level) : String(v === null ? '' : v)"),
              row.response);
  }
  // An abort before the read ends the request at once, and nothing follows.
  result("log = []; var q = record(new XMLHttpRequest()); q.open('GET', 'data/level.json'); q.send(); q.abort();");
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(result("log.join(',')"), "readystatechange:1,readystatechange:4,abort:4,loadend:4");

  // Read into an output file, which the file URL it answers reads back.
  result("var o = new XMLHttpRequest(); o.open('GET', 'data/level.json');"
         "var saved = o.mirethSetOutputFile('copies/level.json', 'DOCUMENTS_STORAGE'); o.send();");
  ASSERT_TRUE(turnUntilScript("o.readyState === 4"));
  EXPECT_EQ(result("'[' + o.responseText + ']'"), "[]");
  EXPECT_EQ(result("var b = new XMLHttpRequest(); b.open('GET', saved, false); b.send(); b.status + ' ' + b.responseText"),
            "200 {\"level\": 7}");
  const std::string internal = application->getFileSystem()->getStoragePath(FileSystem::INTERNAL_STORAGE);
  EXPECT_EQ(result("attempt(function() { new XMLHttpRequest().open('GET', 'file://" + internal + "/ls.cdf'); })"),
            "A page cannot read files outside its storages: 'file://" + internal + "/ls.cdf'");
}

// The text of a response is converted once for each response: every read
// after the load gives the same string without converting the body again
// (response, for a text type, shares it), an event handler's read counts
// for the reads after it, and a new response is converted anew.
TEST_F(XMLHttpRequestTest, TheTextOfAResponseIsConvertedOnceAndKeptUntilTheNextResponse) {
  bundleFile("www/data/words.txt", "caf\xC3\xA9 \xE2\x9C\x93 plain");
  bundleFile("www/data/other.txt", "other words");
  server.serve("/words", "text/plain; charset=utf-8", "caf\xC3\xA9 \xE2\x9C\x93 remote");
  struct Row {
    const char* label;
    std::string url;
    bool async;
    const char* text;
  };
  const Row rows[] = {
      {"a local file, synchronously", "data/words.txt", false, "caf\xC3\xA9 \xE2\x9C\x93 plain"},
      {"a local file, asynchronously", "data/words.txt", true, "caf\xC3\xA9 \xE2\x9C\x93 plain"},
      {"a response over HTTP", server.url("/words"), true, "caf\xC3\xA9 \xE2\x9C\x93 remote"},
      {"a plain ASCII response over HTTP", server.url("/ok"), true, "hello"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    result(std::string("log = []; var t = record(new XMLHttpRequest()); var inLoad = null;"
                       "t.onload = function() { inLoad = t.responseText; };"
                       "t.open('GET', '") +
           row.url + "', " + (row.async ? "true" : "false") + "); t.send();");
    ASSERT_TRUE(turnUntilScript("log.indexOf('loadend:4') >= 0")) << result("log.join(',')");
    const uint64_t before = js::core::JSXMLHttpRequest::getTextConversionCount();
    EXPECT_EQ(result("var first = t.responseText; var second = t.responseText;"
                     "String(first === second && second === t.response && first === inLoad)"),
              "true");
    EXPECT_EQ(result("t.responseText"), row.text);
    EXPECT_EQ(js::core::JSXMLHttpRequest::getTextConversionCount(), before)
        << "the text read in the load handler is kept for every later read";
  }
  // Opened again, the object answers the new response's text, converted
  // once for the load handler's read and the reads after it.
  const uint64_t before = js::core::JSXMLHttpRequest::getTextConversionCount();
  result("t.open('GET', 'data/other.txt', false); t.send();");
  EXPECT_EQ(result("inLoad + '|' + t.responseText + '|' + t.responseText"), "other words|other words|other words");
  EXPECT_EQ(js::core::JSXMLHttpRequest::getTextConversionCount(), before + 1);
  // A page that overwrites what the object keeps gets the response again.
  result("Object.getOwnPropertySymbols(t).forEach(function(s) {"
         "  var keeper = t[s]; Object.getOwnPropertyNames(keeper).forEach(function(n) { keeper[n] = 42; }); });");
  EXPECT_EQ(result("t.responseText"), "other words");
}

// A local file larger than the response limit is not read: the request
// fails as a response past the limit does, and a file of exactly the limit
// loads.
TEST_F(XMLHttpRequestTest, ALocalFilePastTheResponseLimitFailsWithTheErrorSequence) {
  struct Limit {
    Limit() { setenv("MIRETHJS_MAX_RESPONSE_BYTES", "1024", 1); }
    ~Limit() { unsetenv("MIRETHJS_MAX_RESPONSE_BYTES"); }
  } limit;
  bundleFile("www/data/big.txt", std::string(4096, 'b'));
  bundleFile("www/data/limit.txt", std::string(1024, 'l'));
  struct Row {
    const char* label;
    const char* path;
    bool async;
    const char* events;
    const char* status;
    const char* length;
  };
  const char* const FAILED_ASYNC = "readystatechange:1,loadstart:3,readystatechange:4,error:4,loadend:4";
  const char* const FAILED_SYNC = "readystatechange:1,readystatechange:4,error:4,loadend:4";
  const Row rows[] = {
      {"past the limit", "data/big.txt", true, FAILED_ASYNC, "0", "0"},
      {"past the limit, synchronously", "data/big.txt", false, FAILED_SYNC, "0", "0"},
      {"exactly the limit", "data/limit.txt", true, LOADED, "200", "1024"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    result(std::string("log = []; var x = record(new XMLHttpRequest()); x.open('GET', '") + row.path + "', " +
           (row.async ? "true" : "false") + "); failure = attempt(function() { x.send(); });");
    ASSERT_TRUE(turnUntilScript("log.indexOf('loadend:4') >= 0")) << result("log.join(',')");
    EXPECT_EQ(events(), row.events);
    EXPECT_EQ(result("x.status"), row.status);
    EXPECT_EQ(result("x.responseText.length"), row.length);
    if (std::string(row.status) == "0") {
      EXPECT_TRUE(errors.has(VREK_LOG_LEVEL_ERROR, std::string("XMLHttpRequest to '") + row.path +
                                                       "' failed: The response is larger than 1024 bytes"));
      if (!row.async) {
        EXPECT_EQ(result("failure"), "NetworkError: The response is larger than 1024 bytes");
      }
    }
  }
}

TEST_F(XMLHttpRequestTest, OutputFilesStayInsideWritableStorages) {
  const std::string documents = application->getFileSystem()->getStoragePath(FileSystem::DOCUMENTS_STORAGE);
  const std::string temporary = application->getFileSystem()->getStoragePath(FileSystem::TEMPORARY_STORAGE);
  EXPECT_EQ(result("var o = new XMLHttpRequest(); o.open('GET', '" + server.url("/chunked") +
                   "'); o.mirethSetOutputFile('./saves//level.bin', 'DOCUMENTS_STORAGE')"),
            "file://" + documents + "/saves/level.bin");
  result("o.send();");
  ASSERT_TRUE(turnUntilScript("o.readyState === 4"));
  EXPECT_EQ(fileText(documents + "/saves/level.bin"), "onetwothree");
  // The body went to the file only.
  EXPECT_EQ(result("'[' + o.responseText + ']'"), "[]");
  EXPECT_EQ(result("var d = new XMLHttpRequest(); d.mirethSetOutputFile('plain.bin')"), "file://" + temporary + "/plain.bin");
  EXPECT_EQ(result("String(d.mirethSetOutputFile())"), "undefined");

  struct Row {
    const char* call;
    const char* expected;
  };
  const Row rows[] = {
      {"'../escape.bin'", "mirethSetOutputFile: the path may not contain '..': '../escape.bin'"},
      {"'saves/../../escape.bin', 'DOCUMENTS_STORAGE'",
       "mirethSetOutputFile: the path may not contain '..': 'saves/../../escape.bin'"},
      {"'/tmp/escape.bin'", "mirethSetOutputFile: the path must be relative to its storage: '/tmp/escape.bin'"},
      {"'./'", "mirethSetOutputFile: the path names no file: './'"},
      {"'page.html', 'APP_STORAGE'", "mirethSetOutputFile: the application storage is read-only"},
      {"'a.bin', 'NO_STORAGE'", "stringToStorageType received an unknown storage type: NO_STORAGE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(result(std::string("attempt(function() { new XMLHttpRequest().mirethSetOutputFile(") + row.call +
                     "); })"),
              row.expected);
  }
}

// A page's file rights are its own whichever page is current: a remote
// page's call made while a local page is current writes beneath its own
// origin's folder, and a local page's call made while a remote page is
// current is answered as the local page's.
TEST_F(XMLHttpRequestTest, OutputFilesFollowTheCallingPageWhileAnotherIsCurrent) {
  js::PageHost* local = context();
  std::unique_ptr<js::PageHost> remote = js::PageHost::create();
  remote->setBasePath(FileSystem::EXTERNAL_STORAGE, "http://example.org/games/a/index.html");
  remote->setURL("http://example.org/games/a/index.html");
  remote->initGlobalContext();
  const std::string call = "new XMLHttpRequest().mirethSetOutputFile('kept.bin', 'DOCUMENTS_STORAGE')";
  const std::string documents = application->getFileSystem()->getStoragePath(FileSystem::DOCUMENTS_STORAGE);

  local->makeCurrent();
  EXPECT_EQ(evaluateWithoutMakingCurrent(remote.get(), call), "kept.bin");
  remote->makeCurrent();
  EXPECT_EQ(evaluateWithoutMakingCurrent(local, call), "file://" + documents + "/kept.bin");
  EXPECT_EQ(js::PageHost::getExistingInstance(), remote.get());
  remote->endGlobalContext();
  remote.reset();
  local->makeCurrent();
}

// A transfer cut off after the headers said 200 ends as a failure: status
// 0 and no body for an asynchronous request, and a synchronous send throws,
// so a page checking readyState 4 and status 200 never takes a truncated
// file for a whole one.
TEST_F(XMLHttpRequestTest, ACutOffTransferFailsWithStatusZero) {
  result("log = []; var cut = record(new XMLHttpRequest()); cut.open('GET', '" + server.url("/truncated") +
         "'); cut.send();");
  ASSERT_TRUE(turnUntilScript("log.indexOf('loadend:4') >= 0"));
  EXPECT_EQ(result("[cut.status, cut.responseText.length, log.indexOf('error:4') >= 0, log.indexOf('load:4')].join()"),
            "0,0,true,-1");
  EXPECT_EQ(result("log = []; var sync = record(new XMLHttpRequest()); sync.open('GET', '" + server.url("/truncated") +
                   "', false); var thrown = attempt(function() { sync.send(); });"
                   "[thrown.indexOf('NetworkError') === 0, sync.status, sync.responseText.length, log.indexOf('error:4') >= 0].join()"),
            "true,0,0,true");
  // A whole transfer still loads, synchronously without an exception.
  EXPECT_EQ(result("var whole = new XMLHttpRequest(); whole.open('GET', '" + server.url("/ok") +
                   "', false); attempt(function() { whole.send(); }) + ' ' + whole.status + ' ' + whole.responseText"),
            "no exception 200 hello");
}

TEST_F(XMLHttpRequestTest, ARequestInFlightOutlivesThePagesReferences) {
  result("var done = ''; (function() { var lost = new XMLHttpRequest();"
         "lost.onload = function() { done = lost.responseText; };"
         "lost.open('GET', '" + server.url("/slow?ms=200") + "'); lost.send(); })();");
  JSGarbageCollect(context()->getGlobalContext());
  ASSERT_TRUE(turnUntilScript("done !== ''"));
  EXPECT_EQ(result("done"), "slow");
}

TEST_F(XMLHttpRequestTest, DisposeStopsTheRequestWithoutEvents) {
  result("log = []; var g = record(new XMLHttpRequest()); g.open('GET', '" + server.url("/slow?ms=3000") +
         "'); g.send();");
  ASSERT_TRUE(turnUntilScript("log.indexOf('loadstart:3') >= 0"));
  result("log = []; g.dispose();");
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(result("log.length + ' ' + g.readyState"), "0 undefined");
  // Calls on a disposed object do nothing.
  EXPECT_EQ(result("attempt(function() { g.open('GET', 'x'); g.send(); g.abort(); g.dispose(); })"), "no exception");
  // Disposed by its own handlers, in the middle of open and of a
  // synchronous send.
  EXPECT_EQ(result("attempt(function() { var h = new XMLHttpRequest();"
                   "h.onreadystatechange = function() { h.dispose(); }; h.open('GET', '" + server.url("/ok") +
                   "'); h.send(); })"),
            "no exception");
  EXPECT_EQ(result("var loads = 0; var k = new XMLHttpRequest(); k.onload = function() { ++loads; k.dispose(); };"
                   "k.open('GET', '" + server.url("/ok") + "', false); k.send(); loads + ' ' + k.readyState"),
            "1 undefined");
}

// ---- The resource loaders over the network ---------------------------

TEST_F(XMLHttpRequestTest, RemoteResourcesLoadSynchronouslyAndAsynchronously) {
  server.serve("/img/a.png", "image/png", std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(text(context()->getResourceLoader().load(server.url("/img/a.png"))), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(context()->getResourceLoader().loadString(server.url("/latin1"), false), "caf\xC3\xA9");
  EXPECT_EQ(text(context()->getResourceLoader().load(server.url("/empty"))), "");
  try {
    context()->getResourceLoader().load(server.url("/status/404"));
    FAIL() << "a 404 must not load";
  } catch (const IllegalStateException& e) {
    EXPECT_STREQ(e.what(), "The server responded with status 404 (NOT_FOUND)");
  }
  EXPECT_THROW(context()->getResourceLoader().loadString("http://127.0.0.1:1/x.js", false), IllegalStateException);

  struct Row {
    const char* label;
    std::string url;
    const char* data;
    bool failed;
  };
  const Row rows[] = {
      {"found", server.url("/ok"), "hello", false},
      {"not found", server.url("/status/404"), "", true},
      {"refused", "http://127.0.0.1:1/", "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    int calls = 0;
    SPData data;
    SPError error;
    context()->loadResourceAsync(row.url, [&](const SPData& d, const SPError& e) {
      ++calls;
      data = d;
      error = e;
    });
    int textCalls = 0;
    std::string body;
    SPError textError;
    context()->loadResourceStringAsync(row.url, [&](const std::string& t, StringEncoding, const SPError& e) {
      ++textCalls;
      body = t;
      textError = e;
    }, false);
    EXPECT_EQ(calls + textCalls, 0);
    ASSERT_TRUE(turnUntil([&] { return calls > 0 && textCalls > 0; }));
    for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(textCalls, 1);
    EXPECT_EQ(static_cast<bool>(error), row.failed);
    EXPECT_EQ(static_cast<bool>(textError), row.failed);
    if (!row.failed) {
      EXPECT_EQ(text(data), row.data);
      EXPECT_EQ(body, row.data);
    }
  }
}

TEST_F(XMLHttpRequestTest, ARemotePageRunsItsRemoteScriptsAndResolvesAgainstItsAddress) {
  server.serve("/games/a/index.html", "text/html",
               "<html><head><script src=\"js/first.js\"></script></head><body>"
               "<script>order.push('inline');</script><script src=\"/shared/last.js\"></script></body></html>");
  server.serve("/games/a/js/first.js", "application/javascript", "var order = ['first'];");
  server.serve("/shared/last.js", "application/javascript", "order.push('last');");
  server.serve("/games/a/data.txt", "text/plain", "remote data");
  service->loadFromPath(FileSystem::APP_STORAGE, server.url("/games/a/index.html"));
  EXPECT_EQ(listener->finished, 2);
  EXPECT_TRUE(listener->failures.empty());
  EXPECT_EQ(result("order.join(',')"), "first,inline,last");
  EXPECT_TRUE(context()->getLocation().isRemote());
  // The page's own relative requests go to its server.
  result("var p = new XMLHttpRequest(); p.open('GET', 'data.txt', false); p.send();");
  EXPECT_EQ(result("p.responseText"), "remote data");
  EXPECT_EQ(text(context()->getResourceLoader().load("data.txt")), "remote data");
  // A page from an http address may not read the machine's files.
  EXPECT_EQ(result("(function() { try { new XMLHttpRequest().open('GET', 'file:///etc/hostname'); }"
                   " catch (e) { return e; } })()"),
            "A remote page cannot read local files: 'file:///etc/hostname'");
  EXPECT_THROW(context()->getResourceLoader().load("file:///etc/hostname"), IllegalStateException);

  // A remote script runs as a script; a page that cannot be fetched fails
  // the load with the request's error.
  server.serve("/solo.js", "application/javascript", "var solo = 'ran';");
  service->loadFromPath(FileSystem::APP_STORAGE, server.url("/solo.js"));
  EXPECT_EQ(result("solo"), "ran");
  listener->failures.clear();
  service->loadFromPath(FileSystem::APP_STORAGE, server.url("/missing/index.html"));
  ASSERT_EQ(listener->failures.size(), 1u);
  EXPECT_NE(listener->failures[0]->getMessage().find("The server responded with status 404 (NOT_FOUND)"),
            std::string::npos)
      << listener->failures[0]->getMessage();
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
