// The process-wide queue of asynchronous transfers: at most seven run at
// once, the others wait in order of arrival and start as running ones end.
//
// The running set and the waiting list are guarded by one recursive lock; a
// transfer is started outside it. Transfers themselves run on the main
// thread.
#pragma once

#include <cstddef>

namespace tarvo {
namespace net {

class LinuxXMLHttpRequestConnection;

class LinuxXHRQueue {
 public:
  static const size_t MAX_RUNNING = 7;

  LinuxXHRQueue() = delete;

  // Starts the connection at once when fewer than seven run, else queues it.
  static void xhrRequest(LinuxXMLHttpRequestConnection* connection);
  // The connection's transfer ended (finished, failed or aborted): its place
  // goes to the first waiting one. A connection that was not running changes
  // nothing.
  static void xhrDidFinish(LinuxXMLHttpRequestConnection* connection);
  // Takes a waiting connection out of the queue; false when it was not
  // waiting.
  static bool withdraw(LinuxXMLHttpRequestConnection* connection);

  static size_t runningCount();
  static size_t waitingCount();
};

}  // namespace net
}  // namespace tarvo
