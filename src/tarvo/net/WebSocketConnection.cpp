#include "tarvo/net/WebSocketConnection.h"

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include <cctype>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/net/URL.h"

namespace tarvo {
namespace net {

const char* const WebSocketConnection::INVALID_URI = "Invalid WebSocket URI";
const char* const WebSocketConnection::SECURE_NOT_SUPPORTED = "wss / secure connections are not supported at this time";

namespace {

typedef websocketpp::client<websocketpp::config::asio_client> Client;
typedef std::function<void(WebSocketConnection::Shared&, WebSocketConnectionListener&)> Report;

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// What the I/O thread and the main thread share. The loop, the client and
// the library's connection are touched on the I/O thread only once it runs
// (connect sets them up before it starts); the ready state is atomic; the
// report queue has its own lock. Work posted to the loop refers to the
// shared state without owning it: it runs only on the I/O thread, which
// owns it, and work left in a stopped loop must not keep the loop alive.
struct WebSocketConnection::Shared : std::enable_shared_from_this<WebSocketConnection::Shared> {
  Shared(const util::SPScheduler& scheduler, WebSocketConnectionListener* listener)
      : scheduler(scheduler), listener(listener) {}

  // Declared first, so it is destroyed after the client and the connection
  // whose sockets it serves.
  boost::asio::io_service loop;
  Client client;
  Client::connection_ptr connection;
  const util::SPScheduler scheduler;
  // Main thread only; cleared by shutdown.
  WebSocketConnectionListener* listener;
  std::atomic<bool> alive{true};
  // The state the library reports, written on the I/O thread; it decides
  // what the I/O thread does.
  std::atomic<int32_t> readyState{CLOSED};
  // The state the page sees (main thread only): it changes with the
  // delivery of the report that changes it, so it never runs ahead of the
  // events.
  int32_t pageState = CLOSED;
  // A close asked for while connecting, carried out when the connection
  // opens (I/O thread only).
  bool closeOnOpen = false;
  uint16_t pendingCloseCode = DEFAULT_CLOSE_CODE;
  std::string pendingCloseReason;

  std::mutex reportsMutex;
  std::deque<Report> reports;
  bool deliveryScheduled = false;

  // I/O thread: queue a report for the main thread.
  void report(Report report) {
    bool schedule = false;
    {
      std::lock_guard<std::mutex> lock(reportsMutex);
      reports.push_back(std::move(report));
      schedule = !deliveryScheduled;
      deliveryScheduled = true;
    }
    if (!schedule || !scheduler) return;
    const std::shared_ptr<Shared> self = shared_from_this();
    scheduler->scheduleFunctionCallAfterDelay([self] { self->deliver(); }, 0);
  }

  // Main thread: hands every queued report to the listener, in order, while
  // the connection is alive. A listener may shut the connection down.
  void deliver() {
    for (;;) {
      Report next;
      {
        std::lock_guard<std::mutex> lock(reportsMutex);
        if (reports.empty() || !alive.load()) {
          reports.clear();
          deliveryScheduled = false;
          return;
        }
        next = std::move(reports.front());
        reports.pop_front();
      }
      if (alive.load() && listener != nullptr) next(*this, *listener);
    }
  }

  // --- Library handlers, on the I/O thread.

  void onOpen(websocketpp::connection_hdl) {
    // The page closed it while it was connecting: no "open" is reported.
    // Either its close already waits here, or it is queued behind this
    // handler and finds the connection open.
    if (closeOnOpen) {
      // After this handler, once the library has finished opening.
      Shared* self = this;
      loop.post([self] {
        websocketpp::lib::error_code ignored;
        self->connection->close(self->pendingCloseCode, self->pendingCloseReason, ignored);
      });
      return;
    }
    int32_t expected = CONNECTING;
    if (!readyState.compare_exchange_strong(expected, OPEN)) return;
    VREK_LOG_DEBUG_TAG("JS", "WebSocket connected");
    report([](Shared& s, WebSocketConnectionListener& l) {
      // A close the page asked for meanwhile keeps the state closing.
      if (s.pageState != CONNECTING) return;
      s.pageState = OPEN;
      l.onOpen();
    });
  }

  void onClose(websocketpp::connection_hdl) {
    readyState.store(CLOSED);
    uint16_t code = connection->get_remote_close_code();
    const std::string reason = connection->get_remote_close_reason();
    const bool clean = code != websocketpp::close::status::abnormal_close;
    VREK_LOG_DEBUG_TAG("JS", "WebSocket closed");
    report([code, reason, clean](Shared& s, WebSocketConnectionListener& l) {
      s.pageState = CLOSED;
      l.onClose(code, reason, clean);
    });
  }

  void onMessage(websocketpp::connection_hdl, Client::message_ptr message) {
    std::string payload = message->get_payload();
    if (message->get_opcode() == websocketpp::frame::opcode::binary) {
      report([payload](Shared&, WebSocketConnectionListener& l) { l.onBinaryMessage(payload); });
    } else {
      report([payload](Shared&, WebSocketConnectionListener& l) { l.onTextMessage(payload); });
    }
  }

  void onFail(websocketpp::connection_hdl) {
    readyState.store(CLOSED);
    VREK_LOG_ERROR_TAG("JS", "WebSocket: connection failed");
    report([](Shared& s, WebSocketConnectionListener& l) {
      s.pageState = CLOSED;
      l.onFail();
    });
  }

  // --- Work posted by the main thread, run on the I/O thread.

  // Work items run in the order they were posted, so a send made before a
  // close still goes out ahead of the close frame.
  void doSend(const std::string& payload, websocketpp::frame::opcode::value opcode) {
    if (connection->get_state() != websocketpp::session::state::open) {
      VREK_LOG_WARNING_TAG("JS", "WebSocket Error: no connected session");
      return;
    }
    const websocketpp::lib::error_code ec = connection->send(payload, opcode);
    if (ec) VREK_LOG_WARNING_TAG("JS", "WebSocket send failed: %s", ec.message().c_str());
  }

  void doClose(uint16_t code, const std::string& reason) {
    if (connection->get_state() == websocketpp::session::state::connecting) {
      closeOnOpen = true;
      pendingCloseCode = code;
      pendingCloseReason = reason;
      return;
    }
    websocketpp::lib::error_code ec;
    connection->close(code, reason, ec);
    if (ec) VREK_LOG_WARNING_TAG("JS", "WebSocket close failed: %s", ec.message().c_str());
  }
};

WebSocketConnection::WebSocketConnection(const util::SPScheduler& scheduler, WebSocketConnectionListener* listener)
    : shared(std::make_shared<Shared>(scheduler, listener)) {}

WebSocketConnection::~WebSocketConnection() { shutdown(); }

void WebSocketConnection::checkURL(const std::string& url) {
  URL parts;
  parts.setURL(url);
  const std::string scheme = lowerCase(parts.getScheme());
  if (scheme == "wss") throw IllegalArgumentException(SECURE_NOT_SUPPORTED);
  if (scheme != "ws" || parts.getHost().empty()) throw IllegalArgumentException(INVALID_URI);
  for (char c : url) {
    if (c == '#' || static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) throw IllegalArgumentException(INVALID_URI);
  }
  const std::string& port = parts.getPort();
  if (!port.empty()) {
    if (port.size() > 5) throw IllegalArgumentException(INVALID_URI);
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) throw IllegalArgumentException(INVALID_URI);
    }
    const long number = std::stol(port);
    if (number < 1 || number > 65535) throw IllegalArgumentException(INVALID_URI);
  }
}

void WebSocketConnection::connect(const std::string& url, const std::string& origin) {
  if (ioThread.joinable() || shared->connection) throw IllegalStateException("WebSocket already connected");
  checkURL(url);
  Shared& s = *shared;
  s.client.clear_access_channels(websocketpp::log::alevel::all);
  s.client.clear_error_channels(websocketpp::log::elevel::all);
  s.client.init_asio(&s.loop);
  // The handlers refer to the shared state without owning it: they only
  // run on the I/O thread, which owns it.
  Shared* state = &s;
  s.client.set_open_handler([state](websocketpp::connection_hdl h) { state->onOpen(h); });
  s.client.set_close_handler([state](websocketpp::connection_hdl h) { state->onClose(h); });
  s.client.set_fail_handler([state](websocketpp::connection_hdl h) { state->onFail(h); });
  s.client.set_message_handler(
      [state](websocketpp::connection_hdl h, Client::message_ptr message) { state->onMessage(h, message); });
  websocketpp::lib::error_code ec;
  Client::connection_ptr connection = s.client.get_connection(url, ec);
  if (ec || !connection) throw IllegalArgumentException(ec ? ec.message() : std::string(INVALID_URI));
  connection->replace_header("Origin", origin);
  s.connection = connection;
  s.client.connect(connection);
  s.readyState.store(CONNECTING);
  s.pageState = CONNECTING;
  const std::shared_ptr<Shared> owned = shared;
  ioThread = std::thread([owned] {
    try {
      owned->loop.run();
    } catch (const std::exception& exception) {
      VREK_LOG_ERROR_TAG("JS", "WebSocket event loop stopped: %s", exception.what());
    }
    // The loop is done: nothing will report a close any more.
    owned->readyState.store(CLOSED);
  });
}

bool WebSocketConnection::sendText(const std::string& text) {
  if (shared->pageState != OPEN) return false;
  Shared* state = shared.get();
  shared->loop.post([state, text] { state->doSend(text, websocketpp::frame::opcode::text); });
  return true;
}

bool WebSocketConnection::sendBinary(const std::string& bytes) {
  if (shared->pageState != OPEN) return false;
  Shared* state = shared.get();
  shared->loop.post([state, bytes] { state->doSend(bytes, websocketpp::frame::opcode::binary); });
  return true;
}

bool WebSocketConnection::close(uint16_t code, const std::string& reason) {
  if (shared->pageState != CONNECTING && shared->pageState != OPEN) return false;
  shared->pageState = CLOSING;
  // The I/O thread's state changes too, so an opening that is already on
  // its way is not reported as open.
  int32_t state = shared->readyState.load();
  while ((state == CONNECTING || state == OPEN) && !shared->readyState.compare_exchange_weak(state, CLOSING)) {
  }
  Shared* target = shared.get();
  shared->loop.post([target, code, reason] { target->doClose(code, reason); });
  return true;
}

void WebSocketConnection::shutdown() {
  shared->alive.store(false);
  shared->listener = nullptr;
  shared->loop.stop();
  if (ioThread.joinable()) {
    if (ioThread.get_id() == std::this_thread::get_id()) {
      ioThread.detach();
    } else {
      ioThread.join();
      // No thread runs the loop any more: the socket is closed here, so the
      // peer sees the connection end now rather than when the last report
      // queued for the main thread lets go of the shared state.
      if (shared->connection) {
        boost::system::error_code ignored;
        shared->connection->get_raw_socket().close(ignored);
      }
    }
  }
  shared->readyState.store(CLOSED);
  shared->pageState = CLOSED;
}

int32_t WebSocketConnection::getReadyState() const { return shared->pageState; }

}  // namespace net
}  // namespace tarvo
