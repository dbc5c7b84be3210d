// A page inside a Linux application (so the scheduler delivers to the main
// loop) for the network classes, with the servers they talk to on
// 127.0.0.1:
// - EchoWebSocketServer: a websocketpp server that echoes every frame in
//   its own kind; the text "close <code> <reason>" makes it close with that
//   code and reason; a handshake for the path "/refuse" is refused. It
//   records each handshake's Origin and the close code and reason each
//   client sent.
// - EventStreamServer: a raw HTTP server that answers the n-th connection
//   with the n-th scripted response (the last one again when they run out)
//   and then drops the connection; it records each request's header block.
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PageApplicationFixture.h"
#include "tarvo/js/PageHost.h"

namespace tarvo {
namespace testing {

class EchoWebSocketServer {
 public:
  EchoWebSocketServer();
  ~EchoWebSocketServer();

  EchoWebSocketServer(const EchoWebSocketServer&) = delete;
  EchoWebSocketServer& operator=(const EchoWebSocketServer&) = delete;

  // "ws://127.0.0.1:<port>" followed by path.
  std::string url(const std::string& path) const;
  std::vector<std::string> origins() const;
  // "<code> <reason>" for every close frame a client sent.
  std::vector<std::string> clientCloses() const;
  // Connections whose socket is closed on the server's side.
  int closedConnections() const;
  // Sizes of the binary frames received, in order.
  std::vector<size_t> binarySizes() const;
  // The text frames received, in order.
  std::vector<std::string> texts() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl;
};

class EventStreamServer {
 public:
  struct Response {
    // The status line and header lines, without the blank line.
    std::string head;
    // Written one after the other, each flushed on its own.
    std::vector<std::string> chunks;
  };

  explicit EventStreamServer(std::vector<Response> responses);
  ~EventStreamServer();

  EventStreamServer(const EventStreamServer&) = delete;
  EventStreamServer& operator=(const EventStreamServer&) = delete;

  std::string url(const std::string& path) const;
  // The header blocks of the requests so far.
  std::vector<std::string> requests() const;

  // The usual head of a stream response.
  static std::string streamHead();

 private:
  void serve();

  const std::vector<Response> responses;
  int listener = -1;
  uint16_t port = 0;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::vector<std::string> received;
  std::thread acceptor;
};

class NetworkPageTest : public DocumentContextTest {
 protected:
  NetworkPageTest();

  // A new global context for a page at url ("" for the application's own
  // files).
  void openPage(const std::string& url);
  // Runs the main loop until the script's value is true; false when it
  // still is not after a generous while.
  bool waitFor(const std::string& script);
  // Runs the main loop until condition holds.
  bool waitUntil(const std::function<bool()>& condition);
  // A full collection, and what finalizers queued released.
  void collect();
};

}  // namespace testing
}  // namespace tarvo
