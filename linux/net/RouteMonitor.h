// Watches the kernel's routing table for default routes, the platform's
// source of network reachability: the network counts as reachable while a
// usable default route exists (a unicast route to every address, in any
// table but the local one, whose link is not down).
//
// The monitor reads a NETLINK_ROUTE socket joined to the IPv4 and IPv6 route
// groups from the GLib main loop (the default main context). Whenever a
// message adds or removes a default route, or the kernel reports that
// messages were lost (the socket's queue overflowed), it calls its change
// callback once for what it read; the callback re-evaluates reachability and
// decides whether anything changed. Messages that are not about default
// routes, and malformed or truncated ones, call nothing.
//
// Threads: main thread only. The callback runs on the main loop; it may
// stop the monitor but not destroy it.
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tarvo {
namespace net {

class RouteMonitor {
 public:
  // One route message read from the socket.
  struct RouteMessage {
    bool added = false;      // RTM_NEWROUTE, else RTM_DELROUTE
    bool isDefault = false;  // a usable default route (see above)
  };
  // What a buffer of netlink messages says.
  struct Parsed {
    std::vector<RouteMessage> routes;
    bool done = false;       // the end of a dump (NLMSG_DONE)
    bool error = false;      // an error message of the kernel
    bool malformed = false;  // a header or body cut short; the rest is skipped
  };

  explicit RouteMonitor(std::function<void()> onChange);
  ~RouteMonitor();

  RouteMonitor(const RouteMonitor&) = delete;
  RouteMonitor& operator=(const RouteMonitor&) = delete;

  // Opens the routing socket and watches it. Answers false (logged) when
  // the kernel refuses the socket; then nothing is watched.
  bool start();
  // Watches fd, a socket of datagrams that each hold netlink messages, in
  // place of the routing socket (tests feed messages through it). The
  // monitor owns fd and closes it.
  bool startWithSocket(int fd);
  void stop();
  bool isWatching() const { return source != 0; }

  // Asks the kernel for its routes and answers whether a usable default
  // route is among them; nothing when the kernel cannot be asked.
  static std::optional<bool> queryDefaultRoute();
  // Parses the netlink messages of one datagram. Bounds every length by the
  // buffer, so that any input is safe.
  static Parsed parse(const uint8_t* data, size_t length);

 private:
  static gboolean onReadable(gint fd, GIOCondition condition, gpointer self);
  // Reads what is queued; answers whether the watch goes on.
  bool readQueued();

  std::function<void()> onChange;
  int fd = -1;
  guint source = 0;
};

}  // namespace net
}  // namespace tarvo
