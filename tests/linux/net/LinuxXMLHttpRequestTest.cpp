// The Linux HTTP request against a server of the tests on 127.0.0.1: event
// sequences, the queue of seven, abort, time-outs, headers, charsets,
// output files, redirects, credentials, TLS verification and local files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "MainLoop.h"
#include "TemporaryFolder.h"
#include "linux/net/LinuxXHRQueue.h"
#include "linux/net/LinuxXMLHttpRequest.h"
#include "net/TestHttpServer.h"
#include "tarvo/net/URL.h"

namespace tarvo {
namespace net {
namespace {

using testing::TestHttpServer;

// Records the events of one request as words.
class Recorder : public XMLHttpRequestListener {
 public:
  // The word is recorded before the hook runs, so whatever the hook causes comes after
  // "loadstart". An abort made from the hook gives loadstart, rsc:4, abort, loadend.
  void onLoadStart(const SPXMLHttpRequest& request) override {
    add("loadstart");
    if (onStart) onStart(request);
  }
  void onProgress(const SPXMLHttpRequest&) override { add("progress"); }
  void onAbort(const SPXMLHttpRequest&) override { add("abort"); }
  // Just the code goes into the word, for instance "error:0" when the output file cannot be
  // written. Tests that care about the text ask the request for its error.
  void onError(const SPXMLHttpRequest&, const SPError& error) override {
    add("error:" + std::to_string(error->getCode()));
  }
  void onLoad(const SPXMLHttpRequest&) override { add("load"); }
  // Here the message is recorded instead of the code, because the asynchronous time-out puts the
  // configured seconds into it.
  void onTimeout(const SPXMLHttpRequest&, const SPError& error) override { add("timeout:" + error->getMessage()); }
  void onLoadEnd(const SPXMLHttpRequest&) override {
    add("loadend");
    ended = true;
  }
  void onReadyStateChange(const SPXMLHttpRequest& request) override {
    add("rsc:" + std::to_string(request->getReadyState()));
  }

  // The events with each run of chunks ("progress", "rsc:3") told once, as
  // the number of chunks depends on the network.
  std::vector<std::string> compact() const {
    // Works on pairs, since a chunk shows up as "progress" followed at once by "rsc:3". Take
    // rsc:2, progress, rsc:3, progress, rsc:3, rsc:4: the first pair is copied, the second finds
    // the same pair at the end of the result and is dropped, and rsc:4 is copied.
    std::vector<std::string> result;
    for (size_t i = 0; i < events.size(); ++i) {
      // The bound on i + 1 covers a "progress" that is the last event so far. A "progress" without
      // "rsc:3" after it is no chunk and is copied as it stands, so an unexpected order still
      // shows in the comparison.
      const bool chunk = events[i] == "progress" && i + 1 < events.size() && events[i + 1] == "rsc:3";
      const bool repeated = chunk && result.size() >= 2 && result[result.size() - 2] == "progress" &&
                            result.back() == "rsc:3";
      if (chunk && repeated) {
        // Steps over the "rsc:3" of the dropped pair; the increment of the loop then steps over
        // its "progress".
        ++i;
        continue;
      }
      result.push_back(events[i]);
    }
    return result;
  }

  // The raw events in the order of arrival. Comparing them directly is sound where no body
  // arrives; with a body the number of chunks varies, so use compact().
  std::vector<std::string> events;
  // Set by "loadend" and not reset by a later open. A recorder that has seen one transfer end
  // therefore cannot be used to wait for a second one.
  bool ended = false;
  // Optional hook, empty unless a test sets it, which is why onLoadStart tests it before the call.
  std::function<void(const SPXMLHttpRequest&)> onStart;

 private:
  void add(const std::string& event) { events.push_back(event); }
};

// Both members are shared pointers, so a copied Probe, such as one put into a vector, still refers
// to the same request and the same recorder.
struct Probe {
  SPXMLHttpRequest request;
  std::shared_ptr<Recorder> recorder;
};

// Opens a request but does not send it, which leaves room for the test to set headers, a time-out
// or an output file first.
Probe makeRequest(const std::string& method, const std::string& url, bool async = true,
                  const std::string& user = "", const std::string& password = "") {
  Probe probe{XMLHttpRequest::New(), std::make_shared<Recorder>()};
  // The listener has to be added before open, as open itself reports "rsc:1" and the expected
  // sequences begin with it.
  probe.request->addXMLHttpRequestListener(probe.recorder);
  probe.request->open(method, url, async, user, password);
  return probe;
}

// Asynchronous events are delivered while the main loop runs, so a test must turn the loop to see
// them. After a synchronous send "loadend" has already been recorded and the condition holds from
// the start.
bool waitForEnd(const Probe& probe) {
  return tarvo::testing::iterateMainLoopUntil([&] { return probe.recorder->ended; });
}

// The false leaves the body with the request, so it can be read again. The charset test passes
// true and then finds the body emptied.
std::string responseText(const SPXMLHttpRequest& request, StringEncoding* encoding = nullptr) {
  return request->getResponseText(encoding, false);
}

// Gives an empty string for a file that is missing as well as for an empty one; where the
// difference matters the tests also look at listFolder.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The names in a folder.
std::vector<std::string> listFolder(const std::string& folder) {
  std::vector<std::string> names;
  // The deleter closes the folder on every way out and is not called for a null pointer, so a
  // folder that cannot be opened simply gives no names.
  std::unique_ptr<GDir, void (*)(GDir*)> dir(g_dir_open(folder.c_str(), 0, nullptr), g_dir_close);
  if (!dir) return names;
  while (const char* name = g_dir_read_name(dir.get())) names.push_back(name);
  // The names come in no particular order. The callers expect at most one name, so they can
  // compare without sorting.
  return names;
}

// Owns a folder on disk for the length of a test. Declare it before the Probe, as the tests here
// do: locals are destroyed in reverse order, so the folder is removed after the test has let go of
// its request. A copy would remove the same folder a second time.
class TemporaryFolder {
 public:
  TemporaryFolder() : path(testing::makeTemporaryFolder("xhr-test")) {}
  ~TemporaryFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

// What compact() gives for an asynchronous transfer that delivered a body. The HTTP status plays
// no part: a 404 with a body runs through the same sequence.
const std::vector<std::string> COMPLETED{"rsc:1", "loadstart", "rsc:2", "progress", "rsc:3", "rsc:4", "load", "loadend"};

class LinuxXMLHttpRequestTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Nothing may stay queued or running after a test.
    EXPECT_EQ(LinuxXHRQueue::runningCount(), 0u);
    // The queue counts belong to the process and not to a request, so a transfer left behind would
    // take one of the seven places from the next test.
    EXPECT_EQ(LinuxXHRQueue::waitingCount(), 0u);
  }

  // GoogleTest builds a new fixture for each test, so the list of targets starts empty and can be
  // compared as a whole.
  TestHttpServer server;
};

TEST_F(LinuxXMLHttpRequestTest, AsynchronousSequences) {
  struct Row {
    const char* label;
    const char* path;
    std::vector<std::string> events;
    int32_t status;
    const char* body;
    // The length the response announced, or -1 when it announced none, as with a chunked body.
    int64_t totalBytes;
  };
  // An empty body skips "progress" and "rsc:3" altogether, so its row spells out its own sequence
  // instead of using COMPLETED.
  const Row rows[] = {
      {"200", "/ok", COMPLETED, 200, "hello", 5},
      {"404 completes with load", "/status/404", COMPLETED, 404, "status 404", 10},
      {"chunked, length unknown", "/chunked", COMPLETED, 200, "onetwothree", -1},
      {"zero-byte body", "/empty", {"rsc:1", "loadstart", "rsc:2", "rsc:4", "load", "loadend"}, 200, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Probe probe = makeRequest("GET", server.url(row.path));
    EXPECT_EQ(probe.request->getReadyState(), 1);
    probe.request->send(SPData());
    // The one event is the "rsc:1" of open. Even "loadstart" has to wait for the main loop, so a
    // caller can finish its own work after send before any listener is called.
    EXPECT_TRUE(probe.recorder->events.size() == 1) << "nothing may happen inside send";
    ASSERT_TRUE(waitForEnd(probe));
    EXPECT_EQ(probe.recorder->compact(), row.events);
    EXPECT_EQ(probe.request->getStatus(), row.status);
    EXPECT_EQ(responseText(probe.request), row.body);
    EXPECT_EQ(probe.request->getTotalBytes(), row.totalBytes);
    // Loaded bytes are counted even when the total is unknown: the chunked row ends with 11 loaded
    // bytes and a total of -1.
    EXPECT_EQ(probe.request->getLoadedBytes(), static_cast<int64_t>(std::string(row.body).size()));
    // The 404 row passes here too, because an HTTP status is no transfer error.
    EXPECT_EQ(probe.request->getError(), nullptr);
  }
}

TEST_F(LinuxXMLHttpRequestTest, ZeroByteBodyGivesNoDataAndNoText) {
  Probe probe = makeRequest("GET", server.url("/empty"));
  probe.request->send(SPData());
  ASSERT_TRUE(waitForEnd(probe));
  EXPECT_EQ(probe.request->getResponseData(false), nullptr);
  // A marker value: finding it unchanged after the call shows that the out-parameter was not
  // touched.
  StringEncoding encoding = MAC_OS_ROMAN_STRING_ENCODING;
  EXPECT_EQ(probe.request->getResponseText(&encoding, false), "");
  EXPECT_EQ(encoding, MAC_OS_ROMAN_STRING_ENCODING) << "the encoding is not written for an empty body";
}

TEST_F(LinuxXMLHttpRequestTest, NotFoundIsAFailureOnlyToTheErrorRule) {
  Probe probe = makeRequest("GET", server.url("/status/404"));
  probe.request->send(SPData());
  ASSERT_TRUE(waitForEnd(probe));
  // getError() stays null for a completed 404, as the sequences test checks. Code that wants a bad
  // status to count as a failure has to ask getResponseError(), which makes an error out of it
  // with the status as its code.
  const SPError error = probe.request->getResponseError();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->getCode(), 404);
  EXPECT_EQ(error->getMessage(), "The server responded with status 404 (NOT_FOUND)");
  EXPECT_EQ(probe.request->getStatusText(), "NOT_FOUND");
}

TEST_F(LinuxXMLHttpRequestTest, CutOffBodyFailsWithLibcurlsError) {
  Probe probe = makeRequest("GET", server.url("/truncated"));
  probe.request->send(SPData());
  ASSERT_TRUE(waitForEnd(probe));
  // Just the last three events are compared, because how many chunks get through before the cut
  // depends on the network.
  const std::vector<std::string> tail(probe.recorder->events.end() - 3, probe.recorder->events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"rsc:4", "error:" + std::to_string(CURLE_PARTIAL_FILE), "loadend"}));
  ASSERT_NE(probe.request->getError(), nullptr);
  EXPECT_FALSE(probe.request->getError()->getMessage().empty());
  // The headers had said 200: a failed transfer leaves no response, so the
  // first ten bytes are never taken for the whole body.
  EXPECT_EQ(probe.request->getStatus(), 0);
  EXPECT_EQ(responseText(probe.request), "");
  EXPECT_EQ(probe.request->getAllResponseHeaders(), "");
}

// Answers a browser takes as network errors fail with no response left;
// their well-formed neighbours load. Each asynchronously and synchronously.
TEST_F(LinuxXMLHttpRequestTest, ResponsesABrowserRefusesAreNetworkErrors) {
  struct Row {
    const char* label;
    const char* path;
    const char* body;  // null: a network error
  } rows[] = {
      {"two different Content-Length headers", "/conflicting-length", nullptr},
      {"one Content-Length value repeated", "/repeated-length", "hello"},
      {"a body labelled gzip that is not gzip", "/fake-gzip", nullptr},
      {"a gzip body is handed on decoded", "/gzip", "hello, decoded"},
  };
  for (const Row& row : rows) {
    for (const bool async : {true, false}) {
      SCOPED_TRACE(std::string(row.label) + (async ? ", asynchronous" : ", synchronous"));
      Probe probe = makeRequest("GET", server.url(row.path), async);
      // The same checks serve both modes, since a synchronous send has recorded its "loadend" by
      // the time it returns.
      probe.request->send(SPData());
      ASSERT_TRUE(waitForEnd(probe));
      if (row.body != nullptr) {
        EXPECT_EQ(probe.request->getError(), nullptr);
        EXPECT_EQ(probe.request->getStatus(), 200);
        EXPECT_EQ(responseText(probe.request), row.body);
        continue;
      }
      ASSERT_NE(probe.request->getError(), nullptr);
      EXPECT_EQ(probe.recorder->events.back(), "loadend");
      // The expected word is built from the request's own error, so the rows need not say which
      // libcurl code a refusal gives, and its place among the events is left open.
      EXPECT_NE(std::find(probe.recorder->events.begin(), probe.recorder->events.end(),
                          "error:" + std::to_string(probe.request->getError()->getCode())),
                probe.recorder->events.end());
      // The refused answer must not show through: status, text and headers all read as if nothing
      // had been received.
      EXPECT_EQ(probe.request->getStatus(), 0);
      EXPECT_EQ(responseText(probe.request), "");
      EXPECT_EQ(probe.request->getAllResponseHeaders(), "");
    }
  }
}

TEST_F(LinuxXMLHttpRequestTest, TimeOutReportsTheTimeOutInSeconds) {
  Probe probe = makeRequest("GET", server.url("/slow?ms=10000"));
  // The time-out is given in milliseconds and reported in seconds with two decimals, so 2500
  // becomes "2.50". The server would wait 10000 ms, which leaves the time-out to come first.
  probe.request->setTimeout(2500);
  probe.request->send(SPData());
  ASSERT_TRUE(waitForEnd(probe));
  // With no answer from the server there is no "rsc:2"; the state goes straight from 1 to 4.
  EXPECT_EQ(probe.recorder->events,
            (std::vector<std::string>{"rsc:1", "loadstart", "rsc:4", "timeout:Timeout (2.50 seconds)", "loadend"}));
  ASSERT_NE(probe.request->getError(), nullptr);
  // Code 0 belongs to the asynchronous time-out. The synchronous one carries
  // CURLE_OPERATION_TIMEDOUT instead, so code 0 alone is no test for a time-out in both modes.
  EXPECT_EQ(probe.request->getError()->getCode(), 0);
  EXPECT_EQ(probe.request->getResponseError()->getMessage(), "Timeout (2.50 seconds)");
}

TEST_F(LinuxXMLHttpRequestTest, SevenRunAtOnceAndTheEighthWaitsForAPlace) {
  std::vector<Probe> probes;
  for (int i = 0; i < 8; ++i) {
    probes.push_back(makeRequest("GET", server.url("/slow?ms=800&n=" + std::to_string(i))));
    probes.back().request->send(SPData());
  }
  // Read before the main loop has turned: send itself takes a place or joins the queue, although
  // the first event comes later.
  EXPECT_EQ(LinuxXHRQueue::runningCount(), 7u);
  EXPECT_EQ(LinuxXHRQueue::waitingCount(), 1u);
  for (const Probe& probe : probes) ASSERT_TRUE(waitForEnd(probe));
  // The server's own view of the limit: the eighth request did not overlap with all of the first
  // seven.
  EXPECT_EQ(server.maxConcurrentSlow(), 7);
  for (const Probe& probe : probes) EXPECT_EQ(probe.recorder->compact(), COMPLETED);
  // The eighth arrived last.
  EXPECT_EQ(server.targets().back(), "/slow?ms=800&n=7");
}

TEST_F(LinuxXMLHttpRequestTest, AbortWhileQueuedEndsItAndItNeverRuns) {
  // Seven slow requests fill the places, which forces the next one to wait.
  std::vector<Probe> running;
  for (int i = 0; i < 7; ++i) {
    running.push_back(makeRequest("GET", server.url("/slow?ms=200&n=" + std::to_string(i))));
    running.back().request->send(SPData());
  }
  // The word in the query marks this request, so it can be searched for among the server's targets
  // later.
  Probe queued = makeRequest("GET", server.url("/slow?ms=1&queued"));
  queued.request->send(SPData());
  ASSERT_EQ(LinuxXHRQueue::waitingCount(), 1u);
  queued.request->abort();
  // There is no "loadstart", because the request never got a place, yet the listener is still told
  // the end through "rsc:4", "abort" and "loadend".
  EXPECT_EQ(queued.recorder->events, (std::vector<std::string>{"rsc:1", "rsc:4", "abort", "loadend"}));
  EXPECT_EQ(LinuxXHRQueue::waitingCount(), 0u);
  for (const Probe& probe : running) ASSERT_TRUE(waitForEnd(probe));
  // One more transfer through the freed places, then look for the aborted
  // one at the server.
  Probe after = makeRequest("GET", server.url("/ok"));
  after.request->send(SPData());
  ASSERT_TRUE(waitForEnd(after));
  for (const std::string& target : server.targets()) EXPECT_EQ(target.find("queued"), std::string::npos);
  // Still the four events of the abort: the places that came free did not start the request
  // afterwards.
  EXPECT_EQ(queued.recorder->events.size(), 4u);
}

TEST_F(LinuxXMLHttpRequestTest, AbortWhileRunningAndAbortWhenIdle) {
  Probe probe = makeRequest("GET", server.url("/slow?ms=5000"));
  probe.request->abort();  // nothing runs: nothing happens
  EXPECT_EQ(probe.recorder->events, std::vector<std::string>{"rsc:1"});
  probe.recorder->onStart = [](const SPXMLHttpRequest&) {};
  probe.request->send(SPData());
  // Waits until the server has seen the request, so that the abort meets a transfer on the wire
  // and not one about to start.
  ASSERT_TRUE(tarvo::testing::iterateMainLoopUntil([&] { return server.targets().size() == 1; }));
  probe.request->abort();
  // Compared right after abort() with no turn of the main loop between, so the closing events are
  // delivered inside the call.
  EXPECT_EQ(probe.recorder->events, (std::vector<std::string>{"rsc:1", "loadstart", "rsc:4", "abort", "loadend"}));
  EXPECT_EQ(LinuxXHRQueue::runningCount(), 0u);
  EXPECT_FALSE(AbstractXMLHttpRequest::isInFlight(static_cast<AbstractXMLHttpRequest*>(
      dynamic_cast<LinuxXMLHttpRequest*>(probe.request.get()))));
  // Aborting a request that has already ended adds nothing to its five events.
  probe.request->abort();
  EXPECT_EQ(probe.recorder->events.size(), 5u);
}

TEST_F(LinuxXMLHttpRequestTest, AbortFromLoadStartStopsBeforeTheTransfer) {
  Probe probe = makeRequest("GET", server.url("/slow?ms=1&from-load-start"));
  // Calls back into the request from inside its own "loadstart", before anything has been sent.
  probe.recorder->onStart = [](const SPXMLHttpRequest& request) { request->abort(); };
  probe.request->send(SPData());
  ASSERT_TRUE(waitForEnd(probe));
  EXPECT_EQ(probe.recorder->events, (std::vector<std::string>{"rsc:1", "loadstart", "rsc:4", "abort", "loadend"}));
  // A later request gives a wrongly started transfer time to show up. The target list must then
  // hold "/ok" alone.
  Probe after = makeRequest("GET", server.url("/ok"));
  after.request->send(SPData());
  ASSERT_TRUE(waitForEnd(after));
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/ok"});
}

TEST_F(LinuxXMLHttpRequestTest, OpeningAgainDropsTheRunningTransferAndItsPlace) {
  Probe probe = makeRequest("GET", server.url("/slow?ms=5000"));
  probe.request->send(SPData());
  ASSERT_TRUE(tarvo::testing::iterateMainLoopUntil([&] { return server.targets().size() == 1; }));
  // Opening again replaces the transfer without "abort" or "loadend"; the listener sees just a
  // second "rsc:1". As no "loadend" came, the recorder has not ended and waitForEnd below really
  // waits for the new transfer.
  probe.request->open("GET", server.url("/ok"), true, "", "");
  EXPECT_EQ(LinuxXHRQueue::runningCount(), 0u);
  EXPECT_EQ(probe.recorder->events, (std::vector<std::string>{"rsc:1", "loadstart", "rsc:1"}));
  probe.request->send(SPData());
  ASSERT_TRUE(waitForEnd(probe));
  EXPECT_EQ(responseText(probe.request), "hello");
}

TEST_F(LinuxXMLHttpRequestTest, RequestWhoseOwnerDropsItStillEnds) {
  auto recorder = std::make_shared<Recorder>();
  // Watches the request without keeping it alive. The recorder is held separately, so its events
  // can be read after the request is gone.
  std::weak_ptr<XMLHttpRequest> watch;
  {
    SPXMLHttpRequest request = XMLHttpRequest::New();
    watch = request;
    request->addXMLHttpRequestListener(recorder);
    request->open("GET", server.url("/ok"), true, "", "");
    request->send(SPData());
  }
  // The test's own pointer is gone here, so the running transfer must be what holds the request.
  // Without that hold the listener would not hear of the end.
  ASSERT_FALSE(watch.expired());
  ASSERT_TRUE(tarvo::testing::iterateMainLoopUntil([&] { return recorder->ended; }));
  EXPECT_EQ(recorder->compact(), COMPLETED);
  // The hold is given up once the request has ended, otherwise each dropped request would stay in
  // memory.
  EXPECT_TRUE(watch.expired());
}

TEST_F(LinuxXMLHttpRequestTest, SendWithoutURLOrMethodDoesNothing) {
  // First an empty method with a good URL, then a good method with an empty URL.
  for (const auto& pair : {std::make_pair(std::string(), server.url("/ok")), std::make_pair(std::string("GET"), std::string())}) {
    Probe probe = makeRequest(pair.first, pair.second);
    probe.request->send(SPData());
    // Such a send is silent: no error and no "loadend". Waiting for the end here would not
    // succeed.
    EXPECT_EQ(probe.recorder->events, std::vector<std::string>{"rsc:1"});
    EXPECT_EQ(AbstractXMLHttpRequest::inFlightCount(), 0u);
  }
}

TEST_F(LinuxXMLHttpRequestTest, RequestHeadersAsTheServerReceivesThem) {
  Probe probe = makeRequest("POST", server.url("/echo"));
  probe.request->setRequestHeader("X-B", "2");
  probe.request->setRequestHeader("X-A", "1");
  // A second value for the same name replaces the first, so the server must see 3 and not 1.
  probe.request->setRequestHeader("X-A", "3");
  // The value holds a line break, which on the wire would begin a new header. The checks below
  // expect the whole header to be left out, not a shortened value.
  probe.request->setRequestHeader("X-Injected", "a\r\nX-Smuggled: 1");
  probe.request->send(Data::New("the body"));
  ASSERT_TRUE(waitForEnd(probe));
  const std::string echoed = responseText(probe.request);
  EXPECT_EQ(echoed.compare(0, 11, "POST /echo "), 0) << echoed;
  EXPECT_NE(echoed.find("\r\nX-A: 3\r\n"), std::string::npos) << echoed;
  EXPECT_EQ(echoed.find("X-A: 1"), std::string::npos);
  // X-B was set first but X-A is sent first, so the order comes from the names and not from the
  // calls.
  EXPECT_LT(echoed.find("X-A: 3"), echoed.find("X-B: 2")) << "headers go in name order";
  EXPECT_NE(echoed.find("\r\nContent-Type: text/plain;charset=UTF-8\r\n"), std::string::npos);
  EXPECT_NE(echoed.find("\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8\r\n"),
            std::string::npos);
  // The product string is checked at its two ends; the part between them is left open.
  EXPECT_NE(echoed.find("\r\nUser-Agent: Mozilla/5.0 (X11; Linux "), std::string::npos) << echoed;
  EXPECT_NE(echoed.find(" MirethJS/2.0.2\r\n"), std::string::npos);
  EXPECT_EQ(echoed.find("X-Smuggled"), std::string::npos) << "a line break in a value must not make a header";
  EXPECT_EQ(echoed.find("X-Injected"), std::string::npos);
  EXPECT_EQ(echoed.substr(echoed.size() - 8), "the body");
}

TEST_F(LinuxXMLHttpRequestTest, URLIsEscapedWhenOpened) {
  Probe probe = makeRequest("GET", server.url("/status/200?a b|\"c\""));
  // Escaping happens in open, before send: the blank becomes %20, the bar %7C and the quotes %22,
  // while "/" and "?" keep their meaning.
  EXPECT_EQ(probe.request->getURL(), server.url("/status/200?a%20b%7C%22c%22"));
  probe.request->send(SPData());
  ASSERT_TRUE(waitForEnd(probe));
  // The server gets the same text as getURL() gives, so sending does not escape again; %20 has not
  // become %2520.
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/status/200?a%20b%7C%22c%22"});
  EXPECT_EQ(probe.request->getStatus(), 200);
}

TEST_F(LinuxXMLHttpRequestTest, ContentTypeOfTheCallerInAnyCaseReplacesTheDefault) {
  Probe probe = makeRequest("GET", server.url("/echo"));
  probe.request->setRequestHeader("content-TYPE", "application/json");
  probe.request->send(SPData());
  ASSERT_TRUE(waitForEnd(probe));
  const std::string echoed = responseText(probe.request);
  // The name is matched without regard to case but sent in the caller's own spelling.
  EXPECT_NE(echoed.find("content-TYPE: application/json"), std::string::npos) << echoed;
  EXPECT_EQ(echoed.find("text/plain;charset=UTF-8"), std::string::npos);
}

TEST_F(LinuxXMLHttpRequestTest, ResponseHeaders) {
  Probe probe = makeRequest("GET", server.url("/ok"));
  probe.request->send(SPData());
  ASSERT_TRUE(waitForEnd(probe));
  EXPECT_EQ(probe.request->getResponseHeader("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(probe.request->getResponseHeader("X-Absent"), "");
  // One header per line, each ended by a newline, with no status line in front.
  EXPECT_EQ(probe.request->getAllResponseHeaders(),
            "Content-Type: text/plain; charset=utf-8\nContent-Length: 5\nConnection: close\n");
}

TEST_F(LinuxXMLHttpRequestTest, TextIsDecodedWithTheDeclaredCharset) {
  struct Row {
    const char* path;
    const char* text;
    StringEncoding encoding;
  };
  // The text comes back as UTF-8 whatever the source was: the Latin-1 byte E9 becomes C3 A9. The
  // encoding reported is the one used for decoding, which in the last row differs from the
  // declared one.
  const Row rows[] = {
      {"/ok", "hello", UTF8_STRING_ENCODING},
      {"/latin1", "caf\xC3\xA9", ISO_LATIN1_STRING_ENCODING},
      // Declared UTF-8 but not UTF-8: the byte-order mark decides.
      {"/mislabelled", "AB", UNICODE_STRING_ENCODING},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    Probe probe = makeRequest("GET", server.url(row.path));
    probe.request->send(SPData());
    ASSERT_TRUE(waitForEnd(probe));
    // None of the rows expects this value, so a match below shows that the call wrote the
    // encoding.
    StringEncoding encoding = PROPRIETARY_STRING_ENCODING;
    EXPECT_EQ(probe.request->getResponseText(&encoding, true), row.text);
    EXPECT_EQ(encoding, row.encoding);
    // Cleared: the body is now empty, not gone.
    ASSERT_NE(probe.request->getResponseData(false), nullptr);
    EXPECT_EQ(probe.request->getResponseData(false)->getSize(), 0u);
  }
}

TEST_F(LinuxXMLHttpRequestTest, SynchronousSendBlocksAndKeepsTheWholeBody) {
  TemporaryFolder folder;
  Probe probe = makeRequest("GET", server.url("/chunked"), false);
  probe.request->setOutputFile(folder.path + "/out.txt", false);
  probe.request->send(SPData());
  // Checked straight after send, without turning the main loop, which shows that send blocked to
  // the end. This mode reports no "loadstart", "rsc:2" or "progress".
  EXPECT_EQ(probe.recorder->events, (std::vector<std::string>{"rsc:1", "rsc:4", "load", "loadend"}));
  EXPECT_EQ(probe.request->getStatus(), 200);
  // The body is there although the output file was set with false. An asynchronous download with
  // the same setting gives no data afterwards.
  EXPECT_EQ(responseText(probe.request), "onetwothree");
  EXPECT_EQ(readFile(folder.path + "/out.txt"), "onetwothree");
  EXPECT_EQ(listFolder(folder.path), std::vector<std::string>{"out.txt"});
  // Loaded bytes stay 0 in this mode even though 11 bytes arrived, so they cannot be used to judge
  // the size of the body.
  EXPECT_EQ(probe.request->getLoadedBytes(), 0);
  EXPECT_FALSE(AbstractXMLHttpRequest::isInFlight(dynamic_cast<LinuxXMLHttpRequest*>(probe.request.get())));
}

TEST_F(LinuxXMLHttpRequestTest, SynchronousTimeOutCarriesLibcurlsError) {
  Probe probe = makeRequest("GET", server.url("/slow?ms=10000"), false);
  probe.request->setTimeout(300);
  probe.request->send(SPData());
  // An assertion that stops the test, as the next line reads the third event.
  ASSERT_EQ(probe.recorder->events.size(), 4u);
  // Compares the eight characters of "timeout:" and leaves out the text that follows, which is
  // libcurl's and not the "Timeout (... seconds)" of the asynchronous mode.
  EXPECT_EQ(probe.recorder->events[2].compare(0, 8, "timeout:"), 0);
  EXPECT_EQ(probe.request->getError()->getCode(), CURLE_OPERATION_TIMEDOUT);
}

TEST_F(LinuxXMLHttpRequestTest, DownloadGoesToATemporaryNameAndIsRenamedOnSuccess) {
  TemporaryFolder folder;
  // None of the folders between exist yet; the transfer has to make them.
  const std::string output = folder.path + "/made/on/demand/out.txt";
  // The server holds the rest of the body until released, so the names are
  // seen while the body is still arriving however slowly this loop runs.
  Probe probe = makeRequest("GET", server.url("/held"));
  probe.request->setOutputFile(output, false);
  probe.recorder->onStart = nullptr;
  probe.request->send(SPData());
  ASSERT_TRUE(tarvo::testing::iterateMainLoopUntil([&] { return probe.request->getLoadedBytes() > 0; }));
  // While the body arrives, only a temporary file exists.
  const std::vector<std::string> namesWhileLoading = listFolder(folder.path + "/made/on/demand");
  server.release();
  ASSERT_TRUE(tarvo::testing::iterateMainLoopUntil([&] { return probe.recorder->ended; }));
  // Checked after the transfer has ended: a failed assertion leaves the test at once, and here it
  // leaves nothing running for TearDown to find.
  ASSERT_EQ(namesWhileLoading.size(), 1u);
  EXPECT_NE(namesWhileLoading[0], "out.txt");
  EXPECT_EQ(probe.recorder->compact(), COMPLETED);
  EXPECT_EQ(readFile(output), "onetwothree");
  EXPECT_EQ(listFolder(folder.path + "/made/on/demand"), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(probe.request->getResponseData(false), nullptr) << "the body is not kept without keepDataInMemory";
}

TEST_F(LinuxXMLHttpRequestTest, DownloadKeptInMemoryToo) {
  TemporaryFolder folder;
  Probe probe = makeRequest("GET", server.url("/ok"));
  probe.request->setOutputFile(folder.path + "/out.txt", true);
  probe.request->send(SPData());
  ASSERT_TRUE(waitForEnd(probe));
  EXPECT_EQ(readFile(folder.path + "/out.txt"), "hello");
  EXPECT_EQ(responseText(probe.request), "hello");
}

TEST_F(LinuxXMLHttpRequestTest, FailedDownloadLeavesNoFileAndKeepsAnOlderOne) {
  TemporaryFolder folder;
  const std::string output = folder.path + "/out.txt";
  { std::ofstream(output) << "previous"; }
  Probe probe = makeRequest("GET", server.url("/truncated"));
  probe.request->setOutputFile(output, false);
  probe.request->send(SPData());
  ASSERT_TRUE(waitForEnd(probe));
  EXPECT_EQ(probe.recorder->events.back(), "loadend");
  EXPECT_NE(probe.request->getError(), nullptr);
  EXPECT_EQ(readFile(output), "previous") << "a cut-off download must not replace the file";
  // The partial file is gone too, so the folder looks as it did before the attempt.
  EXPECT_EQ(listFolder(folder.path), std::vector<std::string>{"out.txt"});
}

TEST_F(LinuxXMLHttpRequestTest, WriteErrorFailsTheDownloadAndRemovesThePartialFile) {
  TemporaryFolder folder;
  Probe probe = makeRequest("GET", server.url("/chunked"));
  probe.request->setOutputFile(folder.path + "/out.txt", true);
  // Files of this process may hold 4 bytes: the second chunk cannot be
  // written. The signal for an oversized write is ignored, so the write
  // fails with an error instead.
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  // The default action of this signal ends the process, and the whole test run with it.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  // Lowers just the soft limit. The hard limit stays, so an ordinary process may raise the soft
  // one again afterwards.
  small.rlim_cur = 4;
  setrlimit(RLIMIT_FSIZE, &small);
  probe.request->send(SPData());
  const bool ended = waitForEnd(probe);
  // Limit and signal handler hold for the whole process, so both are put back before the first
  // assertion can leave the test. Otherwise files written by later tests would hit the limit of 4
  // bytes.
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(ended);
  const std::vector<std::string> tail(probe.recorder->events.end() - 3, probe.recorder->events.end());
  // A failed write reports the error before "rsc:4", the other way round from a transfer that
  // libcurl fails.
  EXPECT_EQ(tail, (std::vector<std::string>{"error:0", "rsc:4", "loadend"}));
  EXPECT_EQ(probe.request->getError()->getMessage(), "Cant write file");
  EXPECT_TRUE(listFolder(folder.path).empty());
  EXPECT_EQ(LinuxXHRQueue::runningCount(), 0u);
}

TEST_F(LinuxXMLHttpRequestTest, AbortedDownloadLeavesNoPartialFile) {
  TemporaryFolder folder;
  // The server holds the rest of the body: the transfer is still running at
  // the abort, however late this loop sees the first bytes.
  Probe probe = makeRequest("GET", server.url("/held"));
  probe.request->setOutputFile(folder.path + "/out.txt", false);
  probe.request->send(SPData());
  ASSERT_TRUE(tarvo::testing::iterateMainLoopUntil([&] { return probe.request->getLoadedBytes() > 0; }));
  ASSERT_EQ(listFolder(folder.path).size(), 1u) << "the partial file exists while the body arrives";
  probe.request->abort();
  const std::vector<std::string> tail(probe.recorder->events.end() - 2, probe.recorder->events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"abort", "loadend"})) << "the abort ended a running transfer";
  // The main loop has not turned since abort(), so the partial file was removed within that call.
  EXPECT_TRUE(listFolder(folder.path).empty());
}

TEST_F(LinuxXMLHttpRequestTest, OutputFileThatCannotBeMadeFailsTheTransfer) {
  TemporaryFolder folder;
  { std::ofstream(folder.path + "/plain") << "a file, not a folder"; }
  for (bool async : {true, false}) {
    SCOPED_TRACE(async ? "asynchronous" : "synchronous");
    Probe probe = makeRequest("GET", server.url("/ok"), async);
    // A path below a plain file can be neither made nor opened, whatever the rights of the user
    // running the test.
    probe.request->setOutputFile(folder.path + "/plain/out.txt", false);
    probe.request->send(SPData());
    if (async) {
      ASSERT_TRUE(waitForEnd(probe));
    }
    ASSERT_NE(probe.request->getError(), nullptr);
    EXPECT_EQ(probe.request->getError()->getCode(), 0);
    EXPECT_EQ(probe.request->getError()->getMessage(), "Cant write file");
    EXPECT_EQ(probe.recorder->events.back(), "loadend");
    EXPECT_EQ(probe.request->getReadyState(), 4);
    EXPECT_EQ(listFolder(folder.path), std::vector<std::string>{"plain"});
  }
}

TEST_F(LinuxXMLHttpRequestTest, Redirects) {
  struct Row {
    const char* path;
    // A string and not a literal, because the error words are put together from libcurl's codes.
    std::string last;  // the event before loadend
  };
  // /redirect/n takes n + 1 redirects to reach /ok: 4 for the first row, 20 for the second, which
  // is still allowed, and 21 for the third, which is one too many.
  const Row rows[] = {
      {"/redirect/3", "load"},
      {"/redirect/19", "load"},  // 20 redirects: /redirect/19 to /redirect/0, then /ok
      {"/redirect/20", "error:" + std::to_string(CURLE_TOO_MANY_REDIRECTS)},
      {"/to-file", "error:" + std::to_string(CURLE_UNSUPPORTED_PROTOCOL)},         // only http and https
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    Probe probe = makeRequest("GET", server.url(row.path));
    probe.request->send(SPData());
    ASSERT_TRUE(waitForEnd(probe));
    const auto& events = probe.recorder->events;
    EXPECT_EQ(events[events.size() - 2], row.last);
    if (row.last == "load") {
      EXPECT_EQ(responseText(probe.request), "hello");
      EXPECT_EQ(probe.recorder->compact(), COMPLETED) << "redirect responses are not delivered";
    }
  }
}

TEST_F(LinuxXMLHttpRequestTest, Credentials) {
  tarvo::testing::LogCaptureScope log;
  struct Row {
    const char* label;
    const char* user;
    const char* password;
    std::vector<std::string> events;
    int32_t status;
  };
  // Refused credentials end the request with "abort" and without "rsc:4", yet the status 401 can
  // still be read. With no credentials the same 401 is an ordinary response that loads.
  const Row rows[] = {
      {"accepted", "user", "secret", COMPLETED, 200},
      {"refused", "user", "wrong", {"rsc:1", "loadstart", "abort", "loadend"}, 401},
      {"none given: the 401 is the response", "", "", COMPLETED, 401},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Probe probe = makeRequest("GET", server.url("/auth"), true, row.user, row.password);
    probe.request->send(SPData());
    ASSERT_TRUE(waitForEnd(probe));
    EXPECT_EQ(probe.recorder->compact(), row.events);
    EXPECT_EQ(probe.request->getStatus(), row.status);
  }
  EXPECT_TRUE(log.mentions("XHR: Aborting Request " + server.url("/auth") + " - wrong credentials"));
}

TEST_F(LinuxXMLHttpRequestTest, SelfSignedCertificateIsRefused) {
  TestHttpServer tlsServer(true);
  // Credentials are given on purpose: the empty target list below shows that no request carrying
  // them got through.
  Probe probe = makeRequest("GET", tlsServer.url("/ok"), true, "user", "secret");
  probe.request->send(SPData());
  ASSERT_TRUE(waitForEnd(probe));
  EXPECT_EQ(probe.recorder->events, (std::vector<std::string>{"rsc:1", "loadstart", "rsc:4",
                                                              "error:" + std::to_string(CURLE_PEER_FAILED_VERIFICATION),
                                                              "loadend"}));
  EXPECT_EQ(probe.request->getStatus(), 0);
  EXPECT_TRUE(tlsServer.targets().empty()) << "no request may reach an unverified server";
}

TEST_F(LinuxXMLHttpRequestTest, LocalPathsAndFileURLs) {
  TemporaryFolder folder;
  const std::string path = folder.path + "/a file.json";
  { std::ofstream(path) << "{\"a\":1}"; }
  // The same file as a plain path, as an escaped file URL, and as a URL with an upper-case scheme
  // and a bare blank.
  const std::string rows[] = {path, "file://" + folder.path + "/a%20file.json", "FILE://" + folder.path + "/a file.json"};
  for (const std::string& url : rows) {
    for (bool async : {true, false}) {
      SCOPED_TRACE(url + (async ? " asynchronous" : " synchronous"));
      Probe probe = makeRequest("GET", url, async);
      probe.request->send(SPData());
      if (async) {
      ASSERT_TRUE(waitForEnd(probe));
    }
      EXPECT_EQ(probe.recorder->events[probe.recorder->events.size() - 2], "load");
      // A file has no HTTP status, so a successful read is reported as 200 and callers can treat
      // both kinds alike. The headers stay empty.
      EXPECT_EQ(probe.request->getStatus(), 200);
      EXPECT_EQ(responseText(probe.request), "{\"a\":1}");
      EXPECT_EQ(probe.request->getAllResponseHeaders(), "");
    }
  }
  Probe missing = makeRequest("GET", folder.path + "/missing.json", false);
  missing.request->send(SPData());
  // The third event of a synchronous failure, after "rsc:1" and "rsc:4".
  EXPECT_EQ(missing.recorder->events[2], "error:" + std::to_string(CURLE_FILE_COULDNT_READ_FILE));
  EXPECT_EQ(missing.request->getStatus(), 0);
}

TEST_F(LinuxXMLHttpRequestTest, ReadContentsOfURLAsyncCallsBackAndRemovesEveryListener) {
  Probe probe = makeRequest("GET", server.url("/chunked"));
  int progress = 0;
  SPXMLHttpRequest ended;
  // Held by the callbacks only: it goes with them.
  auto captured = std::make_shared<int>(0);
  const std::weak_ptr<int> callbacksAlive = captured;
  // The first callback receives the ended request, the second is called for progress. Both take a
  // copy of the counter's pointer, which ties its life to theirs.
  readContentsOfURLAsync(
      probe.request, [&, captured](const SPXMLHttpRequest& request) { ended = request; },
      [&, captured](const SPXMLHttpRequest&) { ++progress; });
  // Gives up the test's own reference, so from here on the callbacks alone keep the value alive
  // and the weak pointer tells when they are released.
  captured.reset();
  ASSERT_TRUE(waitForEnd(probe));
  EXPECT_EQ(ended, probe.request);
  EXPECT_TRUE(callbacksAlive.expired()) << "the callbacks are released once the load ended";
  EXPECT_GE(progress, 1);
  EXPECT_EQ(ended->getResponseError(), nullptr);
  // The recorder was removed too: a second transfer tells it nothing.
  const size_t told = probe.recorder->events.size();
  // Opened synchronously, so the second transfer is over when send returns and the count can be
  // compared at once.
  probe.request->open("GET", server.url("/ok"), false, "", "");
  probe.request->send(SPData());
  EXPECT_EQ(probe.recorder->events.size(), told);
}

}  // namespace
}  // namespace net
}  // namespace tarvo
