// One client WebSocket connection ("ws" URLs) over the websocketpp library
// and Boost.Asio, for the page's WebSocket objects.
//
// Each connection runs its own I/O event loop on a thread of its own, made
// by connect. The loop's thread owns what it touches: it holds a strong
// reference to the connection's shared state (the event loop, the library
// client and the library's connection), which therefore outlives the
// WebSocketConnection object when that goes first. The page's calls (send,
// close) are posted to the loop's own queue and carried out on the I/O
// thread; the library is called on no other thread once the loop runs.
//
// What the library reports travels the other way: the I/O thread queues the
// report and schedules a delayed call of 0 ms on the main thread, which
// hands the queued reports to the listener in the order the library made
// them. The I/O thread never waits for the main thread, so the main thread
// may stop and join it at any time. Every delivery first checks the
// connection's alive token, cleared by shutdown on the main thread: after
// shutdown (the page or its context ended) the listener is never called
// again, even for reports already queued.
//
// Ready states: 0 while connecting, 1 open, 2 while a close requested by
// the page is under way, 3 closed (also after a failed connection and after
// shutdown). They are read and written through an atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "tarvo/Object.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace net {

// Told of a connection's reports, always on the main thread, never after
// the connection's shutdown.
class WebSocketConnectionListener {
 public:
  virtual ~WebSocketConnectionListener() {}

  virtual void onOpen() = 0;
  virtual void onTextMessage(const std::string& text) = 0;
  virtual void onBinaryMessage(const std::string& bytes) = 0;
  // The connection is closed: code and reason are those of the peer's close
  // frame (1005 when it gave no code, 1006 when the connection ended
  // without a close handshake); clean is false for 1006.
  virtual void onClose(uint16_t code, const std::string& reason, bool clean) = 0;
  // The connection could not be established (refused, handshake refused).
  virtual void onFail() = 0;
};

class WebSocketConnection : public Object {
 public:
  enum ReadyState : int32_t { CONNECTING = 0, OPEN = 1, CLOSING = 2, CLOSED = 3 };

  static const char* const INVALID_URI;
  static const char* const SECURE_NOT_SUPPORTED;
  // The close code and reason used when the page gives none.
  static const uint16_t DEFAULT_CLOSE_CODE = 1001;

  // listener is not owned and must outlive the connection's shutdown;
  // scheduler carries reports to the main thread.
  WebSocketConnection(const util::SPScheduler& scheduler, WebSocketConnectionListener* listener);
  // Shuts the connection down.
  ~WebSocketConnection() override;

  WebSocketConnection(const WebSocketConnection&) = delete;
  WebSocketConnection& operator=(const WebSocketConnection&) = delete;

  // Throws IllegalArgumentException with INVALID_URI for anything but a ws
  // URL with a host, a port in 1 to 65535 when one is given and no fragment
  // or blank, and with SECURE_NOT_SUPPORTED for a wss URL.
  static void checkURL(const std::string& url);

  // Checks url, sets the handshake's Origin header and starts the I/O
  // thread, which opens the connection. Throws IllegalArgumentException (the
  // URL check, or a URL the library refuses) with nothing started, and
  // IllegalStateException when called twice.
  void connect(const std::string& url, const std::string& origin);

  // Queue one text or binary frame; false (nothing sent) unless the
  // connection is open.
  bool sendText(const std::string& text);
  bool sendBinary(const std::string& bytes);

  // Starts the closing handshake with code and reason (the caller checks
  // them). While connecting, the connection is closed as soon as it opens
  // and the opening is not reported. False when the connection is already
  // closing or closed.
  bool close(uint16_t code, const std::string& reason);

  // Stops the event loop without a closing handshake and joins the I/O
  // thread (unless called on it); the listener is not called again. The
  // ready state becomes 3. Main thread; more calls do nothing.
  void shutdown();

  int32_t getReadyState() const;

  struct Shared;

 private:
  const std::shared_ptr<Shared> shared;
  std::thread ioThread;
};

typedef std::shared_ptr<WebSocketConnection> SPWebSocketConnection;

}  // namespace net
}  // namespace tarvo
