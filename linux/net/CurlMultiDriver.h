// Runs libcurl transfers on the GLib main loop: one multi handle for the
// process, its sockets watched by main-context fd sources and its time-outs
// by a main-context timer (no thread of its own).
//
// libcurl's callbacks (headers, body bytes) only gather data. After every
// step of the multi handle, the driver calls each transfer that gathered
// something (deliverPending), then each transfer that ended (transferDone),
// outside every libcurl callback, so that what they call (listeners that
// abort, open or send) may add and remove transfers freely.
//
// Main thread only. The driver lives for the whole process and is never
// destroyed, so that requests still running at exit never reach a handle
// that is gone.
#pragma once

#include <curl/curl.h>

#include <set>

namespace tarvo {
namespace net {

class CurlTransfer {
 public:
  virtual ~CurlTransfer() {}
  // Data gathered by the transfer's libcurl callbacks awaits delivery.
  virtual void deliverPending() = 0;
  // The transfer ended with result; its handle is already out of the multi
  // handle.
  virtual void transferDone(CURLcode result) = 0;
};

class CurlMultiDriver {
 public:
  // Process-wide registry: the one multi handle on the main loop.
  static CurlMultiDriver& instance();

  // Starts the easy handle's transfer; owner is told of its progress until
  // it is removed or done.
  void add(CURL* easy, CurlTransfer* owner);
  // Stops the transfer (the easy handle stays the caller's); nothing more
  // reaches its owner.
  void remove(CURL* easy, CurlTransfer* owner);
  // Called by a transfer's libcurl callbacks: owner has data to deliver.
  void markPending(CurlTransfer* owner);

  // For the GLib sources.
  void socketAction(curl_socket_t socket, int events);
  CURLM* getMultiHandle() const { return multi; }
  unsigned int timerSource = 0;

 private:
  CurlMultiDriver();
  void process();

  CURLM* multi;
  std::set<CurlTransfer*> owners;
  std::set<CurlTransfer*> pending;
};

}  // namespace net
}  // namespace tarvo
