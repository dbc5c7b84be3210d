/*
 * Runs two loopback servers on threads of their own and drives a page's main loop on the test's
 * thread until a condition holds. The server threads record what clients send under a mutex, and
 * the tests read copies of those records. Both constructors have their port listening before the
 * thread starts, so a page may connect as soon as a server exists. Both destructors join the
 * thread before the state it uses goes away. A page is opened first; then waiting alternates
 * between main-loop turns and frame ends, which lets network events reach the script.
 */
#include "NetworkPageFixture.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include "Patience.h"


namespace tarvo {
namespace testing {

// --- EchoWebSocketServer.

typedef websocketpp::server<websocketpp::config::asio> Server;

// The mutex guards the lists and the closed counter, which the server thread writes and the test
// reads. The port needs no lock, as it is set before the thread starts. The loop is declared
// before the server that uses it, so it is destroyed after it.
struct EchoWebSocketServer::Impl {
  boost::asio::io_service loop;
  Server server;
  uint16_t port = 0;
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<std::string> origins;
  std::vector<std::string> closes;
  std::vector<size_t> binarySizes;
  std::vector<std::string> texts;
  int closed = 0;
};

EchoWebSocketServer::EchoWebSocketServer() : impl(new Impl) {
  Impl& s = *impl;
  s.server.clear_access_channels(websocketpp::log::alevel::all);
  s.server.clear_error_channels(websocketpp::log::elevel::all);
  s.server.init_asio(&s.loop);
  s.server.set_reuse_addr(true);
  // The handlers keep this raw pointer. It stays valid because the destructor joins the thread
  // that runs them before Impl is freed.
  Impl* state = impl.get();
  s.server.set_validate_handler([state](websocketpp::connection_hdl hdl) {
    Server::connection_ptr connection = state->server.get_con_from_hdl(hdl);
    std::lock_guard<std::mutex> lock(state->mutex);
    // Recorded before the path is judged, so a refused handshake leaves its Origin too.
    state->origins.push_back(connection->get_request_header("Origin"));
    return connection->get_resource() != "/refuse";
  });
  s.server.set_message_handler([state](websocketpp::connection_hdl hdl, Server::message_ptr message) {
    const std::string& payload = message->get_payload();
    if (message->get_opcode() == websocketpp::frame::opcode::binary) {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->binarySizes.push_back(payload.size());
    } else {
      std::lock_guard<std::mutex> lock(state->mutex);
      // A "close ..." command is recorded like other text, although it is answered with a close
      // and not echoed.
      state->texts.push_back(payload);
    }
    if (message->get_opcode() != websocketpp::frame::opcode::binary && payload.rfind("close ", 0) == 0) {
      // For "close 4001 bye now" the number read is 4001 and the rest is " bye now"; one leading
      // space is dropped, which leaves "bye now". Without a reason the rest is empty.
      std::istringstream words(payload.substr(6));
      int code = 0;
      words >> code;
      std::string reason;
      std::getline(words, reason);
      if (!reason.empty() && reason[0] == ' ') reason.erase(0, 1);
      // Passing an error code keeps the library from throwing on the server thread when the
      // connection is already going down.
      websocketpp::lib::error_code ignored;
      state->server.close(hdl, static_cast<websocketpp::close::status::value>(code), reason, ignored);
      return;
    }
    websocketpp::lib::error_code ignored;
    state->server.send(hdl, payload, message->get_opcode(), ignored);
  });
  const auto closed = [state](websocketpp::connection_hdl hdl) {
    Server::connection_ptr connection = state->server.get_con_from_hdl(hdl);
    std::lock_guard<std::mutex> lock(state->mutex);
    // An empty reason still leaves the separating space, as in "1000 ". The entry and the counter
    // change under one lock, so a test that sees the count also finds the entry.
    state->closes.push_back(std::to_string(connection->get_remote_close_code()) + " " +
                            connection->get_remote_close_reason());
    ++state->closed;
  };
  s.server.set_close_handler(closed);
  // A connection that fails before it opens has no close frame, so it is counted without an entry
  // in closes.
  s.server.set_fail_handler([state](websocketpp::connection_hdl) {
    std::lock_guard<std::mutex> lock(state->mutex);
    ++state->closed;
  });
  // Port 0 lets the system pick a free port, which is read back below for url().
  s.server.listen(boost::asio::ip::tcp::endpoint(boost::asio::ip::address::from_string("127.0.0.1"), 0));
  s.server.start_accept();
  boost::system::error_code ec;
  s.port = s.server.get_local_endpoint(ec).port();
  s.thread = std::thread([state] { state->loop.run(); });
}

EchoWebSocketServer::~EchoWebSocketServer() {
  // Makes run() return without a closing handshake for connections still open. The join must
  // follow, because the handlers use Impl.
  impl->loop.stop();
  impl->thread.join();
}

std::string EchoWebSocketServer::url(const std::string& path) const {
  return "ws://127.0.0.1:" + std::to_string(impl->port) + path;
}

std::vector<std::string> EchoWebSocketServer::origins() const {
  // The copy is made while the lock is held, so the caller's list does not change under it. The
  // other getters work the same way.
  std::lock_guard<std::mutex> lock(impl->mutex);
  return impl->origins;
}

std::vector<std::string> EchoWebSocketServer::clientCloses() const {
  std::lock_guard<std::mutex> lock(impl->mutex);
  return impl->closes;
}

int EchoWebSocketServer::closedConnections() const {
  std::lock_guard<std::mutex> lock(impl->mutex);
  return impl->closed;
}

std::vector<std::string> EchoWebSocketServer::texts() const {
  std::lock_guard<std::mutex> lock(impl->mutex);
  return impl->texts;
}

std::vector<size_t> EchoWebSocketServer::binarySizes() const {
  std::lock_guard<std::mutex> lock(impl->mutex);
  return impl->binarySizes;
}

// --- EventStreamServer.

EventStreamServer::EventStreamServer(std::vector<Response> responses) : responses(std::move(responses)) {
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  // On failure no thread is started and the port stays 0; the destructor allows for that by
  // testing joinable. ADD_FAILURE is used because FAIL would return a value, which a constructor
  // cannot do.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 16) != 0) {
    ADD_FAILURE() << "the event-stream server cannot listen";
    return;
  }
  socklen_t length = sizeof(address);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  // Started last, when the listener and the port are set.
  acceptor = std::thread([this] { serve(); });
}

EventStreamServer::~EventStreamServer() {
  // The thread notices the flag within about 20 ms while it waits. A response being written is
  // finished first, as its chunks do not check the flag. The listener is closed after the join, so
  // serve() never polls a closed descriptor.
  stopping.store(true);
  if (acceptor.joinable()) acceptor.join();
  if (listener >= 0) close(listener);
}

std::string EventStreamServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::vector<std::string> EventStreamServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex);
  return received;
}

std::string EventStreamServer::streamHead() {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\nConnection: close";
}

// One connection at a time: read the request's header block, answer with
// the next scripted response, drop the connection.
void EventStreamServer::serve() {
  size_t served = 0;
  while (!stopping.load()) {
    pollfd ready = {listener, POLLIN, 0};
    if (poll(&ready, 1, 20) <= 0) continue;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string request;
    char buffer[4096];
    // A header block may arrive in pieces, so reading goes on until its blank line, the client's
    // end, or a stop.
    while (request.find("\r\n\r\n") == std::string::npos && !stopping.load()) {
      pollfd readable = {fd, POLLIN, 0};
      if (poll(&readable, 1, 20) <= 0) continue;
      const ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      // If the client left early there is no blank line, and substr keeps whatever was read. Such
      // a connection still uses up a response.
      received.push_back(request.substr(0, request.find("\r\n\r\n")));
    }
    // With two responses, connections take index 0, 1, 1 and so on. The list must not be empty,
    // since size() - 1 would then wrap around.
    const Response& response = responses[served < responses.size() ? served : responses.size() - 1];
    ++served;
    const std::string head = response.head + "\r\n\r\n";
    // Clients close in mid-stream as part of the tests. MSG_NOSIGNAL turns that into a failed
    // send, where SIGPIPE would end the process.
    bool open = send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
    for (const std::string& chunk : response.chunks) {
      if (!open) break;
      // Each chunk its own write, so the client reads it on its own.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      open = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(chunk.size());
    }
    // The scripted heads give no content length, so closing the connection is what ends the body.
    close(fd);
  }
}

// --- NetworkPageTest.

NetworkPageTest::NetworkPageTest() : DocumentContextTest("network") { logMinimumLevel = 0; }

void NetworkPageTest::openPage(const std::string& url) {
  // A test may open several pages in turn; the old context ends before its url and base path are
  // replaced, and the new one starts after they are set.
  if (context->isInitialised()) context->endGlobalContext();
  context->setURL(url);
  context->setURLQuery("");
  context->setBasePath(url.empty() ? io::FileSystem::APP_STORAGE : io::FileSystem::EXTERNAL_STORAGE,
                       url.empty() ? std::string() : url.substr(0, url.rfind('/') + 1));
  context->initGlobalContext();
}

bool NetworkPageTest::waitUntil(const std::function<bool()>& condition) {
  const auto giveUp = tarvo::testing::patienceEnds();
  // Wakes blocking iterations, so that the deadline is checked; at the
  // lowest priority, so that it never starves the idle sources (see
  // support/MainLoop.h).
  const guint wakeUp = g_timeout_add_full(
      G_PRIORITY_LOW, 5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  // Checked before the first turn, so a condition that already holds returns without running the
  // loop.
  bool held = condition();
  while (!held && std::chrono::steady_clock::now() < giveUp) {
    // Blocks until some source is ready, at worst the 5 ms timer above. The frame end follows
    // before the condition is looked at again.
    g_main_context_iteration(nullptr, TRUE);
    context->frameEnded();
    held = condition();
  }
  g_source_remove(wakeUp);
  return held;
}

bool NetworkPageTest::waitFor(const std::string& script) {
  // The script runs again on every check, so it should have no side effects. Its text must be
  // exactly "true"; a merely truthy value such as 1 keeps the wait going.
  return waitUntil([this, script] { return text(script) == "true"; });
}

void NetworkPageTest::collect() {
  // The collection comes first, because the frame end then releases what the finalizers queued.
  JSGarbageCollect(context->getGlobalContext());
  context->frameEnded();
}

}  // namespace testing
}  // namespace tarvo
