#include "linux/net/CurlMultiDriver.h"

#include <glib-unix.h>
#include <glib.h>

#include <map>
#include <vector>

namespace tarvo {
namespace net {

namespace {

// The main-context source watching each socket that libcurl uses;
// process-wide, as the one multi handle that owns the sockets.
std::map<curl_socket_t, guint>& socketSources() {
  static auto* sources = new std::map<curl_socket_t, guint>();
  return *sources;
}

gboolean onSocketReady(gint fd, GIOCondition condition, gpointer) {
  int events = 0;
  if (condition & (G_IO_IN | G_IO_HUP)) events |= CURL_CSELECT_IN;
  if (condition & G_IO_OUT) events |= CURL_CSELECT_OUT;
  if (condition & G_IO_ERR) events |= CURL_CSELECT_ERR;
  CurlMultiDriver::instance().socketAction(fd, events);
  return G_SOURCE_CONTINUE;
}

int onSocket(CURL*, curl_socket_t socket, int what, void*, void*) {
  auto& sources = socketSources();
  auto found = sources.find(socket);
  if (found != sources.end()) {
    g_source_remove(found->second);
    sources.erase(found);
  }
  if (what == CURL_POLL_REMOVE) return 0;
  int condition = G_IO_HUP | G_IO_ERR;
  if (what & CURL_POLL_IN) condition |= G_IO_IN;
  if (what & CURL_POLL_OUT) condition |= G_IO_OUT;
  sources[socket] = g_unix_fd_add(socket, static_cast<GIOCondition>(condition), onSocketReady, nullptr);
  return 0;
}

gboolean onTimer(gpointer) {
  CurlMultiDriver& driver = CurlMultiDriver::instance();
  driver.timerSource = 0;
  driver.socketAction(CURL_SOCKET_TIMEOUT, 0);
  return G_SOURCE_REMOVE;
}

int onTimerChange(CURLM*, long timeoutMilliseconds, void*) {
  CurlMultiDriver& driver = CurlMultiDriver::instance();
  if (driver.timerSource != 0) {
    g_source_remove(driver.timerSource);
    driver.timerSource = 0;
  }
  if (timeoutMilliseconds >= 0) {
    driver.timerSource = g_timeout_add(static_cast<guint>(timeoutMilliseconds), onTimer, nullptr);
  }
  return 0;
}

}  // namespace

CurlMultiDriver& CurlMultiDriver::instance() {
  // Process-wide: one multi handle for every transfer of the process; never
  // destroyed, so that requests still running at exit find it.
  static CurlMultiDriver* driver = new CurlMultiDriver();
  return *driver;
}

CurlMultiDriver::CurlMultiDriver() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, onSocket);
  curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, onTimerChange);
}

void CurlMultiDriver::add(CURL* easy, CurlTransfer* owner) {
  owners.insert(owner);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, owner);
  curl_multi_add_handle(multi, easy);
}

void CurlMultiDriver::remove(CURL* easy, CurlTransfer* owner) {
  owners.erase(owner);
  pending.erase(owner);
  curl_multi_remove_handle(multi, easy);
}

void CurlMultiDriver::markPending(CurlTransfer* owner) {
  // A synchronous transfer runs outside the multi handle and delivers itself.
  if (owners.count(owner)) pending.insert(owner);
}

void CurlMultiDriver::socketAction(curl_socket_t socket, int events) {
  int running = 0;
  curl_multi_socket_action(multi, socket, events, &running);
  process();
}

void CurlMultiDriver::process() {
  // Gathered data first, so that a transfer's last bytes reach its listeners
  // before its end.
  while (!pending.empty()) {
    CurlTransfer* owner = *pending.begin();
    pending.erase(pending.begin());
    if (owners.count(owner)) owner->deliverPending();
  }
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    void* privateData = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &privateData);
    CurlTransfer* owner = static_cast<CurlTransfer*>(privateData);
    const bool known = owners.count(owner) != 0;
    remove(easy, owner);
    if (known) owner->transferDone(result);
  }
}

}  // namespace net
}  // namespace tarvo
