// The system-information service of the Linux platform.
//
// Where each answer comes from:
//   operating system   platform 3, "linux"; the version names the
//                      distribution (/etc/os-release, else
//                      /usr/lib/os-release) and the kernel release (uname)
//   model              the firmware's product name (/sys/class/dmi/id), else
//                      the device-tree model (/proc/device-tree, ARM
//                      boards); brand and manufacturer the DMI system vendor;
//                      getModel, getBrand and getManufacturer are empty when
//                      the system does not say, getDeviceModelName "unknown"
//   language           the locale of LC_ALL, LC_MESSAGES or LANG (the first
//                      one set) as a language tag
//   screen             the size the platform sets once it has its window or
//                      headless frame; until then the application's size
//   device id          a random UUID made once and kept in the file
//                      "device-id" of the internal storage
//   hardware id        the hex SHA-256 of a fixed string, the application id
//                      and the machine id (/etc/machine-id): each
//                      application gets its own, and the machine id itself
//                      is never handed out
//   network            reachable while the kernel's routing table holds a
//                      usable default route (netlink); when the kernel
//                      cannot be asked, while a non-loopback interface is up
//                      and running with a routable address (getifaddrs)
// Files that are missing or unreadable (containers often lack /sys/class/dmi
// and sometimes the machine id) give the fallbacks named at each getter; no
// getter fails or blocks on them. Facts that cannot change while the process
// runs are read once and kept.
//
// Network changes: watchNetworkRoutes watches the kernel's routing events on
// the main loop (the platform starts it with the application) and calls
// checkNetworkState whenever a default route comes or goes, so the listeners
// hear of changes only. A host may also call checkNetworkState when it
// thinks the state may have changed, or reachabilityChanged when it knows
// that it did. A change is told to the listeners registered when it is
// reported, so a listener may add or remove listeners (itself included)
// while being told.
//
// Threads: main thread only; no lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "linux/net/RouteMonitor.h"
#include "tarvo/ListenerList.h"
#include "tarvo/framework/SystemInfo.h"

struct sockaddr;

namespace tarvo {
namespace framework {

class LinuxSystemInfo;
typedef std::shared_ptr<LinuxSystemInfo> SPLinuxSystemInfo;

class LinuxSystemInfo : public SystemInfo {
 public:
  // The internal-storage file that keeps the device identifier.
  static constexpr const char* DEVICE_ID_FILE = "device-id";
  // The model name (getDeviceModelName) the system does not give.
  static constexpr const char* UNKNOWN = "unknown";

  // applicationId and applicationVersion are the host's, answered by
  // getApplicationId and getApplicationVersion.
  explicit LinuxSystemInfo(const std::string& applicationId = "default", const std::string& applicationVersion = "");
  ~LinuxSystemInfo() override;

  LinuxSystemInfo(const LinuxSystemInfo&) = delete;
  LinuxSystemInfo& operator=(const LinuxSystemInfo&) = delete;

  int32_t getOperatingSystem() override;
  // Portrait while the screen is taller than wide, else landscape left: a
  // window has no orientation of its own.
  int32_t getInterfaceOrientation() override;
  // "en-US" when no locale is set or the locale is "C" or "POSIX".
  std::string getLanguage() override;
  std::string getOperatingSystemName() override;
  std::string getOperatingSystemVersion() override;
  std::string getDeviceModelName() override;
  std::string getApplicationVersion() override;
  int32_t getScreenWidth() override;
  int32_t getScreenHeight() override;
  float getScreenDensity() override;
  // Read from the internal storage, or made and saved there on first use. A
  // stored text that is not a UUID is replaced. Without a usable internal
  // storage the identifier lasts for this process only (logged).
  std::string getDeviceId() override;
  std::string getApplicationId() override;
  std::string getBrand() override;
  std::string getModel() override;
  // Always empty: no telephony.
  std::string getIMEI() override;
  std::string getPlatformId() override;
  // Empty when the system has no valid machine id.
  std::string getHardwareAddressId() override;
  std::string getSharedDeviceId() override;
  std::string getManufacturer() override;
  // Whether the application's gyroscope has a motion source.
  bool isGyroscopeAvailable() override;
  bool isNetworkReachable() override;
  // Appends, also a listener already registered (it is then told once per
  // entry); a null listener is ignored.
  void addNetworkStateListener(const SPNetworkStateListener& listener) override;
  // Removes the first entry holding the same listener object.
  void removeNetworkStateListener(const SPNetworkStateListener& listener) override;

  // The screen in pixels and its pixels per point, set by the platform from
  // its window or headless frame. Until it is called the screen is the
  // application's scaled size and the density the ratio of scaled to plain
  // width (1 without an application).
  void setScreenSize(uint32_t width, uint32_t height, float density);

  // For a known change of reachability: evaluates isNetworkReachable once
  // and tells every listener with that value, in order. The list is read
  // live, so a listener added during the calls is told too.
  void reachabilityChanged();
  // For polling: evaluates isNetworkReachable and, when the answer differs
  // from the previous evaluation, tells the listeners as
  // reachabilityChanged does. The first evaluation only records the state.
  // Answers whether the listeners were told.
  bool checkNetworkState();
  // Records the current state (checkNetworkState) and from now on checks it
  // whenever the kernel adds or removes a default route, until the service
  // goes or stopWatchingNetworkRoutes. Answers false (logged) when the
  // kernel offers no routing events; the state is then only checked when
  // the host asks.
  bool watchNetworkRoutes();
  void stopWatchingNetworkRoutes();
  bool isWatchingNetworkRoutes() const { return routeMonitor.isWatching(); }

  // Parsing and formatting over plain text, public for tests.

  // The variables of an os-release file: KEY=VALUE lines, values possibly
  // in double or single quotes (with backslash escapes inside double
  // quotes); comments, blank and malformed lines are skipped.
  static std::map<std::string, std::string> parseOsRelease(const std::string& text);
  // The distribution's PRETTY_NAME (else NAME and VERSION_ID), "; Linux "
  // and the kernel release; either part alone when the other is missing,
  // and "unknown" when both are.
  static std::string formatOperatingSystemVersion(const std::map<std::string, std::string>& osRelease,
                                                  const std::string& kernelRelease);
  // The text of a firmware attribute file, cut at the first NUL and
  // trimmed.
  static std::string firmwareText(const std::string& contents);
  // A POSIX locale name ("pt_BR.UTF-8@euro") as a language tag ("pt-BR");
  // a bare language is completed with its usual region ("de" -> "de-DE").
  static std::string languageTagFromLocale(const std::string& locale);
  // True for the 36-character 8-4-4-4-12 hexadecimal form.
  static bool isUuid(const std::string& text);
  // 16 random bytes as a version 4 UUID in lower case.
  static std::string formatUuidV4(const uint8_t bytes[16]);
  // The hardware id of an application derived from machine-id text; empty
  // unless the trimmed text is 32 hexadecimal digits.
  static std::string hashMachineId(const std::string& machineId, const std::string& applicationId);
  // Whether an interface address of getifaddrs counts for reachability: up,
  // running, not loopback, with an IPv4 address or an IPv6 address that is
  // neither loopback nor link-local.
  static bool isReachableInterface(unsigned int flags, const struct sockaddr* address);

 private:
  std::string loadOrCreateDeviceId();
  void tellNetworkStateListeners(bool reachable);

  const std::string applicationId;
  const std::string applicationVersion;
  std::string deviceId;
  std::optional<std::string> hardwareAddressId;
  std::optional<std::string> operatingSystemVersion;
  std::optional<std::string> deviceModelName;
  std::optional<std::string> vendor;
  bool screenSizeSet = false;
  uint32_t screenWidth = 0;
  uint32_t screenHeight = 0;
  float screenDensity = 1.0f;
  ListenerList<NetworkStateListener> networkStateListeners;
  std::optional<bool> lastNetworkState;
  net::RouteMonitor routeMonitor;
};

}  // namespace framework
}  // namespace tarvo
