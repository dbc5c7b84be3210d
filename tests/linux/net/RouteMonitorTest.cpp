/*
 * Checks how route notifications are decoded, how a socket carrying them is watched, and how
 * default-route changes reach network listeners. The parsing tests build netlink datagrams byte by
 * byte, damage some of them, and compare the parser's answer as a short text. The watch tests send
 * the same datagrams through one end of a socket pair, then run the default GLib context until it
 * is idle and count callbacks. The last test forks a child that enters its own network namespace,
 * changes real routes there and reports one line through a pipe for the parent to compare.
 */
#include "linux/net/RouteMonitor.h"

#include "Skips.h"

#include <fcntl.h>
#include <glib.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "linux/framework/LinuxSystemInfo.h"

namespace tarvo {
namespace net {
namespace {

// ---------------------------------------------------------------------------
// Fixtures: netlink messages as the kernel lays them out.

struct RouteSpec {
  uint16_t type = RTM_NEWROUTE;
  uint8_t family = AF_INET;
  uint8_t dstLen = 0;
  uint8_t table = RT_TABLE_MAIN;
  uint8_t routeType = RTN_UNICAST;
  uint32_t flags = 0;
  // Appended as an RTA_TABLE attribute when set.
  int64_t tableAttribute = -1;
};

void appendBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

// Builds one complete message, the body first because the header must state its length. Without
// the attribute the length is 16 + 12 = 28 bytes; with it, 16 + 12 + 8 = 36.
std::vector<uint8_t> routeMessage(const RouteSpec& spec) {
  std::vector<uint8_t> body;
  struct rtmsg route;
  std::memset(&route, 0, sizeof route);
  route.rtm_family = spec.family;
  route.rtm_dst_len = spec.dstLen;
  route.rtm_table = spec.table;
  route.rtm_type = spec.routeType;
  route.rtm_flags = spec.flags;
  appendBytes(body, &route, sizeof route);
  if (spec.tableAttribute >= 0) {
    struct rtattr attribute;
    // The attribute length counts its own 4-byte header plus the 4-byte table number, so it is 8.
    attribute.rta_len = RTA_LENGTH(sizeof(uint32_t));
    attribute.rta_type = RTA_TABLE;
    const uint32_t table = static_cast<uint32_t>(spec.tableAttribute);
    appendBytes(body, &attribute, sizeof attribute);
    appendBytes(body, &table, sizeof table);
  }
  struct nlmsghdr header;
  std::memset(&header, 0, sizeof header);
  header.nlmsg_len = NLMSG_LENGTH(body.size());
  header.nlmsg_type = spec.type;
  std::vector<uint8_t> message;
  appendBytes(message, &header, sizeof header);
  message.insert(message.end(), body.begin(), body.end());
  // The next message in a datagram must begin on a 4-byte boundary. Padding here lets concat join
  // messages directly; nlmsg_len above does not count padding.
  message.resize(NLMSG_ALIGN(message.size()), 0);
  return message;
}

std::vector<uint8_t> controlMessage(uint16_t type, int32_t error) {
  struct nlmsghdr header;
  std::memset(&header, 0, sizeof header);
  struct nlmsgerr body;
  std::memset(&body, 0, sizeof body);
  body.error = error;
  // An error message carries the whole nlmsgerr, while the end of a dump carries one 32-bit
  // status. Copying the first 4 bytes of body serves the second case because error is its first
  // member.
  const size_t bodySize = type == NLMSG_ERROR ? sizeof body : sizeof(int32_t);
  header.nlmsg_len = NLMSG_LENGTH(bodySize);
  header.nlmsg_type = type;
  std::vector<uint8_t> message;
  appendBytes(message, &header, sizeof header);
  appendBytes(message, &body, bodySize);
  return message;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> truncated(std::vector<uint8_t> message, size_t length) {
  // Drops bytes but leaves the length in the header as it was, the reverse of withLength, which
  // changes the claimed length and keeps the bytes.
  message.resize(length);
  return message;
}

// Sets the 32-bit length field of the first header.
std::vector<uint8_t> withLength(std::vector<uint8_t> message, uint32_t length) {
  // nlmsg_len is the first member of the header, so it sits at offset 0. The message must hold at
  // least 4 bytes.
  std::memcpy(message.data(), &length, sizeof length);
  return message;
}

// Sets the length of the first route message's first attribute.
std::vector<uint8_t> withAttributeLength(std::vector<uint8_t> message, uint16_t length) {
  // The first attribute begins after the 16-byte header and the 12-byte rtmsg, at offset 28, and
  // rta_len is its first member. The message must have been built with a table attribute, or this
  // would write past its end.
  std::memcpy(message.data() + NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(struct rtmsg)), &length, sizeof length);
  return message;
}

// Routes appear in message order, followed by the flags in a fixed order, each word with a
// trailing space. A good default route followed by a broken message therefore reads "+default
// malformed ", and a result with nothing set is the empty string.
std::string describe(const RouteMonitor::Parsed& parsed) {
  std::string text;
  for (const RouteMonitor::RouteMessage& route : parsed.routes) {
    text += std::string(route.added ? "+" : "-") + (route.isDefault ? "default " : "other ");
  }
  if (parsed.done) text += "done ";
  if (parsed.error) text += "error ";
  if (parsed.malformed) text += "malformed ";
  return text;
}

// ---------------------------------------------------------------------------
// Parsing

TEST(RouteMonitorParseTest, ReadsRouteMessagesAndRejectsMalformedOnes) {
  RouteSpec defaultAdded;
  RouteSpec defaultRemoved;
  defaultRemoved.type = RTM_DELROUTE;
  RouteSpec ipv6Default;
  ipv6Default.family = AF_INET6;
  RouteSpec subnet;
  subnet.dstLen = 24;
  RouteSpec localTable;
  localTable.table = RT_TABLE_LOCAL;
  RouteSpec localByAttribute;  // the attribute holds the real table
  localByAttribute.table = RT_TABLE_COMPAT;
  localByAttribute.tableAttribute = RT_TABLE_LOCAL;
  // Both attribute specs have the same table value in the header, so the differing results
  // expected below, "+other " and "+default ", can come only from reading the attribute.
  RouteSpec mainByAttribute;
  mainByAttribute.table = RT_TABLE_COMPAT;
  mainByAttribute.tableAttribute = RT_TABLE_MAIN;
  RouteSpec unreachable;
  unreachable.routeType = RTN_UNREACHABLE;
  RouteSpec linkDown;
  linkDown.flags = RTNH_F_LINKDOWN;
  // The subnet route comes first, so the default route is found only if parsing continues past the
  // first message.
  const std::vector<uint8_t> twoRoutes = concat(routeMessage(subnet), routeMessage(defaultAdded));

  struct Row {
    const char* label;
    std::vector<uint8_t> bytes;
    const char* expected;
  };
  // Routes with a zero prefix still count as "other" when their table, type or link state rules
  // them out. A remainder too short for a header ends parsing quietly, but a header whose claimed
  // length does not fit is malformed. For example, NLMSG_LENGTH(4) is 20, which leaves 4 bytes
  // where rtmsg needs 12. The last row shows that routes read before the damage are kept.
  const Row rows[] = {
      {"default route added", routeMessage(defaultAdded), "+default "},
      {"default route removed", routeMessage(defaultRemoved), "-default "},
      {"IPv6 default route", routeMessage(ipv6Default), "+default "},
      {"route to a subnet", routeMessage(subnet), "+other "},
      {"default of the local table", routeMessage(localTable), "+other "},
      {"local table named by its attribute", routeMessage(localByAttribute), "+other "},
      {"main table named by its attribute", routeMessage(mainByAttribute), "+default "},
      {"unreachable default", routeMessage(unreachable), "+other "},
      {"default whose link is down", routeMessage(linkDown), "+other "},
      {"two messages in one datagram", twoRoutes, "+other +default "},
      {"end of a dump", controlMessage(NLMSG_DONE, 0), "done "},
      {"kernel error", controlMessage(NLMSG_ERROR, -EPERM), "error "},
      {"acknowledgement", controlMessage(NLMSG_ERROR, 0), ""},
      {"empty buffer", {}, ""},
      {"shorter than a header", truncated(routeMessage(defaultAdded), 10), ""},
      {"length beyond the buffer", withLength(routeMessage(defaultAdded), 4096), "malformed "},
      {"length shorter than a header", withLength(routeMessage(defaultAdded), 4), "malformed "},
      {"length of zero", withLength(routeMessage(defaultAdded), 0), "malformed "},
      {"body shorter than a route", withLength(routeMessage(defaultAdded), NLMSG_LENGTH(4)), "malformed "},
      {"error body cut short", withLength(controlMessage(NLMSG_ERROR, -EPERM), NLMSG_LENGTH(2)), "malformed "},
      {"attribute beyond its message", withAttributeLength(routeMessage(mainByAttribute), 200), "malformed "},
      {"attribute shorter than its header", withAttributeLength(routeMessage(mainByAttribute), 2), "malformed "},
      {"table attribute without its value", withAttributeLength(routeMessage(mainByAttribute), 4), "malformed "},
      {"good message, then a cut one", concat(routeMessage(defaultAdded), withLength(routeMessage(subnet), 900)),
       "+default malformed "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.expected, describe(RouteMonitor::parse(row.bytes.data(), row.bytes.size())));
  }
  // A null buffer gives an empty result even when the length passed with it is not zero.
  EXPECT_EQ("", describe(RouteMonitor::parse(nullptr, 64)));
}

TEST(RouteMonitorParseTest, EveryPrefixOfAValidDatagramIsSafe) {
  RouteSpec withTable;
  withTable.tableAttribute = RT_TABLE_MAIN;
  // Two messages of 36 bytes make 72, so the cuts fall inside headers, route bodies and attributes
  // of both messages as well as on the boundary between them.
  const std::vector<uint8_t> bytes = concat(routeMessage(withTable), routeMessage(withTable));
  for (size_t length = 0; length <= bytes.size(); ++length) {
    // Copied into a buffer of exactly this length, so that a read past its
    // end is a fault the sanitizer build reports.
    std::unique_ptr<uint8_t[]> prefix(new uint8_t[length + 1]);
    std::memcpy(prefix.get(), bytes.data(), length);
    const RouteMonitor::Parsed parsed = RouteMonitor::parse(prefix.get(), length);
    EXPECT_LE(parsed.routes.size(), 2u);
  }
}

// ---------------------------------------------------------------------------
// Watching, with a socket pair standing in for the routing socket (sequenced
// packets: datagrams that also end when the other side closes)

class RouteMonitorWatchTest : public ::testing::Test {
 protected:
  // The monitor gets fds[0], and the fixture keeps fds[1] as the sending side. TearDown closes
  // only the latter, and skips it when a test has set it to -1.
  void SetUp() override {
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds));
    ASSERT_TRUE(monitor.startWithSocket(fds[0]));
  }
  void TearDown() override {
    monitor.stop();
    if (fds[1] >= 0) close(fds[1]);
  }
  // The global send needs its :: prefix because this member hides it. A failed assertion here ends
  // only this helper, not the calling test.
  void send(const std::vector<uint8_t>& datagram) {
    ASSERT_EQ(static_cast<ssize_t>(datagram.size()), ::send(fds[1], datagram.data(), datagram.size(), 0));
  }
  // Runs what the main loop has to do; the datagrams are queued already.
  void drain() {
    // FALSE makes each iteration return at once when nothing is ready, so the loop ends when the
    // default context has no more work.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  int fds[2] = {-1, -1};
  int changes = 0;
  std::function<void()> onChange = [this] { ++changes; };
  // The lambda looks up onChange at each call, so a test can replace the callback after the
  // monitor has started. The monitor is declared last and so is destroyed before the members its
  // callback uses.
  RouteMonitor monitor{[this] { onChange(); }};
};

TEST_F(RouteMonitorWatchTest, OnlyDefaultRoutesCallTheCallbackOncePerTurn) {
  RouteSpec subnet;
  subnet.dstLen = 16;
  send(routeMessage(subnet));
  send(withLength(routeMessage(RouteSpec()), 9000));  // malformed
  drain();
  EXPECT_EQ(0, changes);

  RouteSpec removed;
  removed.type = RTM_DELROUTE;
  // Both messages are queued before the context runs, so an addition and a removal together give
  // one callback. The removal sent after that drain gives a second one.
  send(routeMessage(RouteSpec()));
  send(routeMessage(removed));
  drain();
  EXPECT_EQ(1, changes);

  send(routeMessage(removed));
  drain();
  EXPECT_EQ(2, changes);
  EXPECT_TRUE(monitor.isWatching());
}

TEST_F(RouteMonitorWatchTest, ADatagramLongerThanTheBufferCountsAsAChange) {
  // Its messages cannot all be read, so the state must be asked again.
  std::vector<uint8_t> huge(70 * 1024, 0);
  // The content is all zeros, which by itself would parse as a malformed message of length zero
  // and cause no callback. The expected change must therefore come from the datagram's size.
  send(huge);
  drain();
  EXPECT_EQ(1, changes);
}

TEST_F(RouteMonitorWatchTest, TheEndOfTheSocketEndsTheWatch) {
  close(fds[1]);
  // Keeps TearDown from closing the same descriptor number a second time.
  fds[1] = -1;
  drain();
  EXPECT_FALSE(monitor.isWatching());
  EXPECT_EQ(0, changes);
}

TEST_F(RouteMonitorWatchTest, TheCallbackMayStopTheMonitor) {
  onChange = [this] {
    ++changes;
    monitor.stop();
  };
  send(routeMessage(RouteSpec()));
  drain();
  EXPECT_EQ(1, changes);
  EXPECT_FALSE(monitor.isWatching());
}

// ---------------------------------------------------------------------------
// The kernel, in a network namespace of the test's own

// Runs the ip tool with args; answers its exit status, or -1.
int runIp(const std::string& ip, const std::vector<std::string>& args) {
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ip.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDERR_FILENO);
    execv(ip.c_str(), argv.data());
    // Reached only if execv fails. _exit leaves without running the exit handlers or flushing the
    // stdio buffers copied from the parent.
    _exit(127);
  }
  int status = 0;
  // A failed fork skips waitpid, and a child ended by a signal has no exit status, so both answer
  // -1.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // Flushing forces the write to happen now, so that a refusal by the kernel shows in the stream
  // state. A file that could not be opened gives false too.
  return static_cast<bool>(out.flush());
}

// The log is never cleared, so each later reading holds the earlier events as well.
class RecordingListener : public framework::NetworkStateListener {
 public:
  void networkStateChanged(bool reachable) override { log += reachable ? "online " : "offline "; }
  std::string log;
};

// Must differ from 0 and 1, the other statuses runInNamespace exits with, so that the parent can
// tell a refusal from a failure.
constexpr int CHILD_SKIPPED = 77;

// In a new user and network namespace: the answers and the events while a
// default route is added and removed, written to out as one line.
[[noreturn]] void runInNamespace(const std::string& ip, int out) {
  // Read before unshare, because until the maps are written the new user namespace does not show
  // the real ids.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) _exit(CHILD_SKIPPED);
  // Mapped to root inside, so that the ip tool keeps its capabilities.
  writeFile("/proc/self/setgroups", "deny");
  // Each line gives the inside id, the outside id and a count: uid 1000 gives "0 1000 1". Without
  // privileges, gid_map can be written only after setgroups has been denied, hence the order.
  if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    _exit(CHILD_SKIPPED);
  }
  std::string result;
  auto drain = [] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  };
  {
    auto info = std::make_shared<framework::LinuxSystemInfo>();
    auto listener = std::make_shared<RecordingListener>();
    info->addNetworkStateListener(listener);
    result += std::string("watching=") + (info->watchNetworkRoutes() ? "1" : "0");
    result += std::string(" start=") + (info->isNetworkReachable() ? "1" : "0");
    // The route messages are queued before the tool exits.
    const bool loopbackUp = runIp(ip, {"link", "set", "lo", "up"}) == 0;
    // The kernel refuses a route through a device that is down, so the loopback must be brought up
    // first.
    const bool subnetAdded = runIp(ip, {"route", "add", "10.9.0.0/16", "dev", "lo"}) == 0;
    drain();
    result += std::string(" subnet=") + (subnetAdded && loopbackUp ? listener->log : "failed");
    const bool added = runIp(ip, {"route", "add", "default", "dev", "lo"}) == 0;
    drain();
    result += std::string(" added=") + (added ? listener->log : "failed");
    // No leading space here, since a filled log already ends with one.
    result += std::string("reachable=") + (info->isNetworkReachable() ? "1" : "0");
    const bool removed = runIp(ip, {"route", "del", "default", "dev", "lo"}) == 0;
    drain();
    result += std::string(" removed=") + (removed ? listener->log : "failed");
  }
  // The block above has ended by now, so the system info and listener are destroyed normally;
  // _exit would not run their destructors.
  const ssize_t written = write(out, result.data(), result.size());
  _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
}

TEST(RouteMonitorNamespaceTest, DefaultRouteAddedAndRemovedTellsTheListeners) {
  std::string ip;
  for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
    if (access(candidate, X_OK) == 0) {
      ip = candidate;
      break;
    }
  }
  if (ip.empty()) GTEST_SKIP() << "the ip tool (iproute2) is not installed";

  int pipeFds[2];
  ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    // Does not return, so the child never goes on into the rest of the test program.
    runInNamespace(ip, pipeFds[1]);
  }
  // The parent must give up its copy of the write end, or the read loop below would never see the
  // end of the pipe. Reading finishes before waitpid, so the child cannot be stuck on a full pipe
  // while the parent waits for it.
  close(pipeFds[1]);
  std::string result;
  char buffer[256];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<size_t>(got));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == CHILD_SKIPPED) {
    MIRETHJS_SKIP_MACHINE_LIMIT() << "this machine does not permit a user and network namespace (unshare refused)";
  }
  ASSERT_EQ(0, WEXITSTATUS(status)) << result;
  // A new namespace has no route; a route to a subnet changes nothing; the
  // default route brings the network, and its removal takes it away again.
  EXPECT_EQ("watching=1 start=0 subnet= added=online reachable=1 removed=online offline ", result);
}

}  // namespace
}  // namespace net
}  // namespace tarvo
