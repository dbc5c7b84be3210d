// A small HTTP/1.1 server on 127.0.0.1 for the request tests, on threads of
// its own (one per connection, so slow responses overlap). Every response
// closes its connection.
//
// Routes (GET or any method):
//   /ok              200 "hello", text/plain; charset=utf-8
//   /status/<code>   that status, body "status <code>"
//   /chunked         200, chunked: "one", "two", "three" 50 ms apart
//   /held            200, chunked: "one", then "two" and "three" only once
//                    release is called (a transfer that cannot end by itself)
//   /slow?ms=<n>     200 "slow" after n ms (counted in the concurrency figures)
//   /echo            200, the request: method line, header lines, a blank
//                    line and the body
//   /latin1          "caf\xE9" declared as iso-8859-1
//   /mislabelled     UTF-16 bytes with a byte-order mark declared as utf-8
//   /empty           200 with a zero-byte body
//   /truncated       declares 1000 bytes, sends 10 and closes
//   /conflicting-length  Content-Length 10 and 8901, 8901 bytes sent
//   /repeated-length Content-Length 5 twice (once as "5, 5"), "hello"
//   /gzip            "hello, decoded" with Content-Encoding gzip
//   /fake-gzip       text that is not gzip labelled Content-Encoding gzip
//   /redirect/<n>    302 to /redirect/<n-1>; /redirect/0 is /ok
//   /to-file         302 to a file: URL
//   /auth            200 "welcome" for Basic user:secret, else 401
//   any path given to serve, its query ignored: 200 with that body
//   /files/<name>    200 with the bytes given to serveFile for name (a query
//                    is ignored), else 404
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo {
namespace testing {

class TestHttpServer {
 public:
  // tls: every connection is TLS with a self-signed certificate made now.
  explicit TestHttpServer(bool tls = false);
  ~TestHttpServer();

  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  uint16_t getPort() const { return port; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string url(const std::string& path) const;

  // Answers GET path (without its query) with body and the content type;
  // before the routes above.
  void serve(const std::string& path, const std::string& contentType, const std::string& body);

  // The request targets received so far, in order of arrival.
  std::vector<std::string> targets() const;
  // The most /slow responses that were in progress at the same time.
  int maxConcurrentSlow() const { return maxSlow.load(); }
  // Connections accepted so far.
  int connections() const { return accepted.load(); }
  // Serves bytes at /files/<name> from now on.
  void serveFile(const std::string& name, const std::string& bytes);
  // Lets the /held responses send the rest of their body.
  void release() { released = true; }

 private:
  void serve();
  void handle(int fd);

  const bool tls;
  void* sslContext = nullptr;
  int listener = -1;
  uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<bool> released{false};
  std::atomic<int> activeSlow{0};
  std::atomic<int> maxSlow{0};
  std::atomic<int> accepted{0};
  mutable std::mutex mutex;
  std::vector<std::string> received;
  std::map<std::string, std::pair<std::string, std::string>> files;
  std::vector<std::thread> workers;
  std::thread acceptor;
};

}  // namespace testing
}  // namespace tarvo
