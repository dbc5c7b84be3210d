/*
 * Turns rtnetlink route messages into a view of default routes, in two independent ways. The watch
 * binds a non-blocking socket to the route groups and hands it to a GLib source; when the socket
 * is readable, the queued datagrams are parsed and the callback runs at most once. The query uses
 * a short-lived socket of its own, asks for a dump and answers only when the end of the dump
 * arrives. Both share the parser, which touches no member state.
 */
#include "linux/net/RouteMonitor.h"

#include <glib-unix.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tarvo/Log.h"

namespace tarvo {
namespace net {

namespace {

// Large enough for any datagram of the kernel's route messages (they are
// built in pages); a longer one is reported as truncated by MSG_TRUNC.
constexpr size_t RECEIVE_BUFFER_SIZE = 64 * 1024;
// Datagrams read in one turn of the main loop, so that a flood of route
// changes cannot hold the loop.
constexpr int DATAGRAMS_PER_TURN = 64;
// Datagrams of one dump read before the answer is given up.
constexpr int DUMP_DATAGRAM_LIMIT = 4096;

// Reads the route message body: the route's shape and its table attribute.
bool parseRoute(const uint8_t* body, size_t length, RouteMonitor::RouteMessage& route) {
  if (length < sizeof(struct rtmsg)) return false;
  struct rtmsg message;
  std::memcpy(&message, body, sizeof message);
  uint32_t table = message.rtm_table;
  size_t offset = NLMSG_ALIGN(sizeof(struct rtmsg));
  // Attributes follow the fixed part. Each length includes its own 4-byte header, so a shorter one
  // is refused: a length of 0 would never move the offset on. The step is rounded up to 4, so a
  // length of 6 advances by 8, and padding past the end just ends the loop.
  while (offset < length) {
    if (length - offset < sizeof(struct rtattr)) return false;
    struct rtattr attribute;
    std::memcpy(&attribute, body + offset, sizeof attribute);
    if (attribute.rta_len < sizeof(struct rtattr) || attribute.rta_len > length - offset) return false;
    // rtm_table has only 8 bits; a table number above 255 travels in this attribute, which
    // overrides the field.
    if (attribute.rta_type == RTA_TABLE) {
      if (attribute.rta_len < RTA_LENGTH(sizeof(uint32_t))) return false;
      std::memcpy(&table, body + offset + RTA_LENGTH(0), sizeof table);
    }
    offset += RTA_ALIGN(attribute.rta_len);
  }
  // A prefix length of 0 matches every address. Blackhole and unreachable defaults have another
  // type than RTN_UNICAST and so do not count.
  route.isDefault = message.rtm_dst_len == 0 && message.rtm_type == RTN_UNICAST && table != RT_TABLE_LOCAL &&
                    (message.rtm_flags & (RTNH_F_LINKDOWN | RTNH_F_DEAD)) == 0;
  return true;
}

}  // namespace

RouteMonitor::RouteMonitor(std::function<void()> onChange) : onChange(std::move(onChange)) {}

RouteMonitor::~RouteMonitor() { stop(); }

RouteMonitor::Parsed RouteMonitor::parse(const uint8_t* data, size_t length) {
  Parsed parsed;
  size_t offset = 0;
  // length - offset is unsigned and cannot wrap, as offset only moves on when the next message
  // starts inside the buffer. Routes read before a malformed message stay in the result.
  while (data && length - offset >= sizeof(struct nlmsghdr)) {
    struct nlmsghdr header;
    std::memcpy(&header, data + offset, sizeof header);
    if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > length - offset) {
      parsed.malformed = true;
      break;
    }
    const uint8_t* body = data + offset + NLMSG_HDRLEN;
    const size_t bodyLength = header.nlmsg_len - NLMSG_HDRLEN;
    if (header.nlmsg_type == NLMSG_DONE) {
      parsed.done = true;
    } else if (header.nlmsg_type == NLMSG_ERROR) {
      struct nlmsgerr error;
      if (bodyLength < sizeof error) {
        parsed.malformed = true;
        break;
      }
      std::memcpy(&error, body, sizeof error);
      // An error of 0 is an acknowledgement.
      if (error.error != 0) parsed.error = true;
    } else if (header.nlmsg_type == RTM_NEWROUTE || header.nlmsg_type == RTM_DELROUTE) {
      RouteMessage route;
      route.added = header.nlmsg_type == RTM_NEWROUTE;
      if (!parseRoute(body, bodyLength, route)) {
        parsed.malformed = true;
        break;
      }
      parsed.routes.push_back(route);
    }
    // Messages start at multiples of 4: one of 45 bytes puts the next at 48. The last may lack its
    // padding, so a step to or past the end finishes the parse without marking it malformed.
    const size_t next = NLMSG_ALIGN(header.nlmsg_len);
    if (next >= length - offset) break;
    offset += next;
  }
  return parsed;
}

std::optional<bool> RouteMonitor::queryDefaultRoute() {
  const int socketFd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (socketFd < 0) {
    VREK_LOG_DEBUG("No routing socket (errno %d): the routes cannot be asked", errno);
    return std::nullopt;
  }
  // The kernel answers at once; the timeout only keeps a broken kernel from
  // blocking the main loop.
  struct timeval timeout = {1, 0};
  setsockopt(socketFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

  struct {
    struct nlmsghdr header;
    struct rtmsg route;
  } request;
  std::memset(&request, 0, sizeof request);
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(struct rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.route.rtm_family = AF_UNSPEC;
  struct sockaddr_nl kernel;
  std::memset(&kernel, 0, sizeof kernel);
  kernel.nl_family = AF_NETLINK;
  if (sendto(socketFd, &request, request.header.nlmsg_len, 0, reinterpret_cast<struct sockaddr*>(&kernel),
             sizeof kernel) < 0) {
    VREK_LOG_DEBUG("The route request was refused (errno %d)", errno);
    close(socketFd);
    return std::nullopt;
  }

  std::vector<uint8_t> buffer(RECEIVE_BUFFER_SIZE);
  // Stays empty until NLMSG_DONE arrives, so false is answered only after a complete dump; a
  // time-out, an error or a truncated datagram leaves it empty.
  std::optional<bool> answer;
  bool found = false;
  for (int datagram = 0; datagram < DUMP_DATAGRAM_LIMIT && !answer; ++datagram) {
    // With MSG_TRUNC, recv returns the datagram's real length even when the buffer took less,
    // which is how the check below tells a cut datagram.
    const ssize_t received = recv(socketFd, buffer.data(), buffer.size(), MSG_TRUNC);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0 || static_cast<size_t>(received) > buffer.size()) {
      VREK_LOG_DEBUG("The route dump could not be read (errno %d)", received < 0 ? errno : 0);
      break;
    }
    const Parsed parsed = parse(buffer.data(), static_cast<size_t>(received));
    for (const RouteMessage& route : parsed.routes) found = found || (route.added && route.isDefault);
    if (parsed.error || parsed.malformed) break;
    if (parsed.done) answer = found;
  }
  close(socketFd);
  return answer;
}

bool RouteMonitor::start() {
  stop();
  const int socketFd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (socketFd < 0) {
    VREK_LOG_INFO("Network changes are not watched: no routing socket (errno %d)", errno);
    return false;
  }
  struct sockaddr_nl address;
  std::memset(&address, 0, sizeof address);
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (bind(socketFd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
    VREK_LOG_INFO("Network changes are not watched: the route groups were refused (errno %d)", errno);
    close(socketFd);
    return false;
  }
  return startWithSocket(socketFd);
}

bool RouteMonitor::startWithSocket(int socketFd) {
  stop();
  if (socketFd < 0) return false;
  fd = socketFd;
  source = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &RouteMonitor::onReadable,
                         this);
  return true;
}

void RouteMonitor::stop() {
  // The source goes before the descriptor is closed, so that the main loop does not poll a closed
  // or reused number. Resetting both makes a second call do nothing.
  if (source != 0) g_source_remove(source);
  source = 0;
  if (fd >= 0) close(fd);
  fd = -1;
}

gboolean RouteMonitor::onReadable(gint, GIOCondition, gpointer data) {
  RouteMonitor* self = static_cast<RouteMonitor*>(data);
  // The id is kept because the callback, run inside readQueued, may call stop or start; a changed
  // id means that fd and source no longer belong to this call and must be left alone.
  const guint current = self->source;
  const bool keep = self->readQueued();
  // The callback stopped (or restarted) the monitor: this source is gone.
  if (self->source != current) return G_SOURCE_REMOVE;
  if (keep) return G_SOURCE_CONTINUE;
  // Returning G_SOURCE_REMOVE destroys the source, so only the id is cleared here; stop would
  // remove it a second time.
  self->source = 0;
  close(self->fd);
  self->fd = -1;
  return G_SOURCE_REMOVE;
}

bool RouteMonitor::readQueued() {
  std::vector<uint8_t> buffer(RECEIVE_BUFFER_SIZE);
  bool changed = false;
  bool keep = true;
  for (int datagram = 0; datagram < DATAGRAMS_PER_TURN; ++datagram) {
    const ssize_t received = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (received < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == ENOBUFS) {
        // The queue overflowed and messages were lost: the state is unknown.
        changed = true;
        continue;
      }
      VREK_LOG_WARNING("Network changes are no longer watched: the routing socket failed (errno %d)", errno);
      keep = false;
      break;
    }
    if (received == 0) {
      // The kernel sends no empty datagram; this is the end of the socket.
      VREK_LOG_WARNING("Network changes are no longer watched: the routing socket closed");
      keep = false;
      break;
    }
    if (static_cast<size_t>(received) > buffer.size()) {
      changed = true;
      continue;
    }
    for (const RouteMessage& route : parse(buffer.data(), static_cast<size_t>(received)).routes) {
      changed = changed || route.isDefault;
    }
  }
  // Runs after the loop, so 64 route changes in one turn give one call, and a failed socket still
  // reports what was read before it. fd is not used afterwards, since the callback may have
  // stopped the monitor.
  if (changed && onChange) onChange();
  return keep;
}

}  // namespace net
}  // namespace tarvo
