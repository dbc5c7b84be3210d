/*
 * Answers the engine's questions about the Linux host by reading small system files, environment
 * variables, the application object and the kernel's network state. Facts read from files go
 * through static parsing helpers, and the result is stored in an optional member, so a fallback
 * answer is kept just like a found one. The network part shares lastNetworkState: the route
 * monitor's callback, watchNetworkRoutes and hosts all come through checkNetworkState, which
 * compares, records and then tells the listeners. setScreenSize switches the screen getters from
 * the application's values to its own.
 */
#include "linux/framework/LinuxSystemInfo.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <random>
#include <sstream>

#include "tarvo/Data.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/ApplicationListener.h"
#include "tarvo/input/Gyroscope.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace framework {

namespace {

// Prefixed to the machine id before hashing, so that the hardware id differs
// from the machine id's plain hash that other programs may publish.
const char* const MACHINE_ID_SALT = "MirethJS hardware device id\n";

const char* const OS_RELEASE_FILES[] = {"/etc/os-release", "/usr/lib/os-release"};
const char* const MACHINE_ID_FILES[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
const char* const DMI_PRODUCT_NAME_FILE = "/sys/class/dmi/id/product_name";
const char* const DMI_SYS_VENDOR_FILE = "/sys/class/dmi/id/sys_vendor";
const char* const DEVICE_TREE_MODEL_FILE = "/proc/device-tree/model";
const char* const RANDOM_DEVICE = "/dev/urandom";

// Attribute files are small; reading stops here so that a file that never
// ends (a device node put in its place) cannot hang the caller.
const std::streamsize MAX_ATTRIBUTE_FILE_SIZE = 64 * 1024;

// The whole of a small text file; empty when it is missing or unreadable.
std::string readSmallFile(const char* path) {
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in) return std::string();
  std::string contents(MAX_ATTRIBUTE_FILE_SIZE, '\0');
  in.read(&contents[0], MAX_ATTRIBUTE_FILE_SIZE);
  // A file shorter than the limit leaves the stream in a failed state, so the byte count decides
  // the result, not the stream's state. A longer file is cut at 65536 bytes.
  contents.resize(static_cast<size_t>(in.gcount()));
  return contents;
}

// The cast matters: passing a negative char to isxdigit is undefined behaviour.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Fills bytes from the kernel's random source, or from the standard library's
// when that cannot be opened (a container without /dev).
void randomBytes(uint8_t* bytes, size_t count) {
  // Counts the bytes already written across both sources, so the fallback below fills just what
  // the device did not deliver.
  size_t filled = 0;
  // O_CLOEXEC keeps the descriptor from leaking into a program started by exec.
  const int fd = open(RANDOM_DEVICE, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    while (filled < count) {
      const ssize_t n = read(fd, bytes + filled, count - filled);
      if (n > 0) {
        // A read may return fewer bytes than asked for; the loop then continues behind them. An
        // interrupted read is repeated, while end of file or another error leaves the rest to the
        // fallback.
        filled += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    close(fd);
  }
  if (filled < count) {
    std::random_device device;
    for (size_t i = filled; i < count; ++i) bytes[i] = static_cast<uint8_t>(device());
  }
}

// Preferred languages that name no region, completed with their usual one.
const std::map<std::string, std::string>& languageTable() {
  // Keys are compared after languageTagFromLocale has turned underscores into dashes, so "zh_Hant"
  // finds "zh-Hant" and gives "zh-TW". An entry that maps to itself, such as "ar", answers the
  // same as a missing one.
  static const std::map<std::string, std::string> table = {
      {"en", "en-US"},   {"es", "es-ES"},      {"fr", "fr-FR"},   {"de", "de-DE"},   {"ja", "ja-JP"},
      {"nl", "nl-NL"},   {"it", "it-IT"},      {"pt", "pt-BR"},   {"da", "da-DK"},   {"fi", "fi-FI"},
      {"nb", "nb-NO"},   {"sv", "sv-SE"},      {"ru", "ru-RU"},   {"pl", "pl-PL"},   {"tr", "tr-TR"},
      {"uk", "uk-UA"},   {"hr", "hr-HR"},      {"cs", "cs-CZ"},   {"el", "el-GR"},   {"he", "he-IL"},
      {"ro", "ro-RO"},   {"sk", "sk-SK"},      {"ko", "ko-KR"},   {"th", "th-TH"},   {"ca", "ca-ES"},
      {"hu", "hu-HU"},   {"vi", "vi-VN"},      {"zh-Hans", "zh-CN"}, {"pt-PT", "pt-PT"}, {"id", "id"},
      {"ms", "ms"},      {"zh-Hant", "zh-TW"}, {"en-GB", "en-GB"}, {"ar", "ar"},
  };
  return table;
}

}  // namespace

// The monitor's callback holds this object's address, which fits the deleted copy operations.
// routeMonitor is the last member declared, so it is destroyed first, while the listeners and the
// recorded state used by the callback still exist.
LinuxSystemInfo::LinuxSystemInfo(const std::string& applicationId, const std::string& applicationVersion)
    : applicationId(applicationId),
      applicationVersion(applicationVersion),
      routeMonitor([this] { checkNetworkState(); }) {}

LinuxSystemInfo::~LinuxSystemInfo() {}

int32_t LinuxSystemInfo::getOperatingSystem() { return getCurrentPlatform(); }

int32_t LinuxSystemInfo::getInterfaceOrientation() {
  // The comparison is strict, so a square screen counts as landscape, as does the 0 by 0 size
  // reported before an application exists.
  return getScreenHeight() > getScreenWidth() ? ORIENTATION_PORTRAIT : ORIENTATION_LANDSCAPE_LEFT;
}

std::string LinuxSystemInfo::getLanguage() {
  // The precedence of the C library for messages.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    // A variable set to the empty string counts as unset: with LC_ALL empty and LANG "de_DE.UTF-8"
    // the answer is "de-DE".
    if (value && *value) return languageTagFromLocale(value);
  }
  return languageTagFromLocale(std::string());
}

std::string LinuxSystemInfo::getOperatingSystemName() { return getPlatformName(); }

std::string LinuxSystemInfo::getOperatingSystemVersion() {
  if (!operatingSystemVersion) {
    std::map<std::string, std::string> osRelease;
    for (const char* path : OS_RELEASE_FILES) {
      const std::string text = readSmallFile(path);
      // The first file with any content decides. The second is not consulted even if the first
      // yields no variables.
      if (!text.empty()) {
        osRelease = parseOsRelease(text);
        break;
      }
    }
    struct utsname names;
    const std::string kernelRelease = uname(&names) == 0 ? std::string(names.release) : std::string();
    operatingSystemVersion = formatOperatingSystemVersion(osRelease, kernelRelease);
  }
  return *operatingSystemVersion;
}

std::string LinuxSystemInfo::getDeviceModelName() {
  if (!deviceModelName) {
    // Containers often have neither file: the model is then "unknown".
    std::string name = firmwareText(readSmallFile(DMI_PRODUCT_NAME_FILE));
    // Reached when the DMI name is missing or blank after trimming.
    if (name.empty()) name = firmwareText(readSmallFile(DEVICE_TREE_MODEL_FILE));
    // Stores the placeholder too, so the files are not read again; getModel turns it back into an
    // empty string.
    deviceModelName = name.empty() ? std::string(UNKNOWN) : name;
  }
  return *deviceModelName;
}

std::string LinuxSystemInfo::getApplicationVersion() { return applicationVersion; }

int32_t LinuxSystemInfo::getScreenWidth() {
  if (screenSizeSet) return static_cast<int32_t>(screenWidth);
  const SPApplication application = Application::getInstance();
  return application ? static_cast<int32_t>(application->getScaledWidth()) : 0;
}

int32_t LinuxSystemInfo::getScreenHeight() {
  if (screenSizeSet) return static_cast<int32_t>(screenHeight);
  const SPApplication application = Application::getInstance();
  return application ? static_cast<int32_t>(application->getScaledHeight()) : 0;
}

float LinuxSystemInfo::getScreenDensity() {
  if (screenSizeSet) return screenDensity;
  const SPApplication application = Application::getInstance();
  // Besides covering a missing application, this keeps the division below from dividing by zero.
  // With a plain width of 800 and a scaled width of 1600 the density is 2.
  if (!application || application->getWidth() == 0) return 1.0f;
  return static_cast<float>(application->getScaledWidth()) / static_cast<float>(application->getWidth());
}

std::string LinuxSystemInfo::getDeviceId() {
  // An empty string can mark "not loaded yet" because loadOrCreateDeviceId returns a 36-character
  // UUID, whether or not it could be saved.
  if (deviceId.empty()) deviceId = loadOrCreateDeviceId();
  return deviceId;
}

std::string LinuxSystemInfo::getApplicationId() { return applicationId; }

std::string LinuxSystemInfo::getBrand() {
  // An optional is needed here because an empty vendor is a valid answer that must be remembered
  // as well.
  if (!vendor) {
    vendor = firmwareText(readSmallFile(DMI_SYS_VENDOR_FILE));
  }
  return *vendor;
}

std::string LinuxSystemInfo::getModel() {
  const std::string name = getDeviceModelName();
  return name == UNKNOWN ? std::string() : name;
}

std::string LinuxSystemInfo::getIMEI() { return std::string(); }

std::string LinuxSystemInfo::getPlatformId() { return getDeviceId(); }

std::string LinuxSystemInfo::getHardwareAddressId() {
  if (!hardwareAddressId) {
    std::string id;
    for (const char* path : MACHINE_ID_FILES) {
      // hashMachineId returns an empty string for missing and for malformed text alike, so either
      // case moves on to the next file.
      id = hashMachineId(readSmallFile(path), applicationId);
      if (!id.empty()) break;
    }
    if (id.empty()) VREK_LOG_WARNING("No valid machine id: the hardware device id is empty.");
    // The empty result is kept too, so the warning above is logged once and a machine id that
    // appears later is not picked up by this object.
    hardwareAddressId = id;
  }
  return *hardwareAddressId;
}

std::string LinuxSystemInfo::getSharedDeviceId() { return getDeviceId(); }

std::string LinuxSystemInfo::getManufacturer() { return getBrand(); }

// The application's gyroscope knows whether a motion source feeds it; false
// while no application or gyroscope exists.
bool LinuxSystemInfo::isGyroscopeAvailable() {
  const SPApplication application = Application::getInstance();
  return application && application->getGyroscope() && application->getGyroscope()->isAvailable();
}

bool LinuxSystemInfo::isNetworkReachable() {
  // Tests whether the kernel answered, not what it answered: a definite "no default route" is
  // returned as false, and the interface scan runs only when there was no answer.
  if (const std::optional<bool> defaultRoute = net::RouteMonitor::queryDefaultRoute()) return *defaultRoute;
  struct ifaddrs* addresses = nullptr;
  if (getifaddrs(&addresses) != 0) {
    VREK_LOG_DEBUG("getifaddrs failed (errno %d): the network counts as unreachable.", errno);
    return false;
  }
  bool reachable = false;
  for (const struct ifaddrs* entry = addresses; entry && !reachable; entry = entry->ifa_next) {
    // ifa_addr may be null for an interface without an address; isReachableInterface checks for
    // that.
    reachable = isReachableInterface(entry->ifa_flags, entry->ifa_addr);
  }
  // The loop walks with its own pointer, so addresses still holds the head of the list that must
  // be freed.
  freeifaddrs(addresses);
  return reachable;
}

void LinuxSystemInfo::addNetworkStateListener(const SPNetworkStateListener& listener) {
  networkStateListeners.append(listener);
}

void LinuxSystemInfo::removeNetworkStateListener(const SPNetworkStateListener& listener) {
  networkStateListeners.remove(listener);
}

void LinuxSystemInfo::setScreenSize(uint32_t width, uint32_t height, float density) {
  // From here on the width, height and density getters ignore the application; nothing in this
  // class resets the flag.
  screenSizeSet = true;
  screenWidth = width;
  screenHeight = height;
  screenDensity = density;
}

void LinuxSystemInfo::reachabilityChanged() {
  const bool reachable = isNetworkReachable();
  // Recording the value keeps a later checkNetworkState from reporting the same change again.
  // Unlike that method, this one tells the listeners even when the value equals the previous one.
  lastNetworkState = reachable;
  tellNetworkStateListeners(reachable);
}

bool LinuxSystemInfo::checkNetworkState() {
  const bool reachable = isNetworkReachable();
  // Without an earlier evaluation there is nothing to compare with, so the result is false.
  // Recorded true and now false gives a change.
  const bool changed = lastNetworkState && *lastNetworkState != reachable;
  // Stored before the listeners are told, so that a listener calling checkNetworkState compares
  // against the new state and does not set off the same notification again.
  lastNetworkState = reachable;
  if (changed) tellNetworkStateListeners(reachable);
  return changed;
}

bool LinuxSystemInfo::watchNetworkRoutes() {
  // Watching starts before the state is evaluated, so a route change between the two steps is not
  // lost. If a state was recorded earlier and differs, the check below already tells the
  // listeners.
  if (!routeMonitor.start()) return false;
  checkNetworkState();
  return true;
}

// The recorded state stays, so the next check still compares with the last one seen.
void LinuxSystemInfo::stopWatchingNetworkRoutes() { routeMonitor.stop(); }

void LinuxSystemInfo::tellNetworkStateListeners(bool reachable) {
  networkStateListeners.notify(&NetworkStateListener::networkStateChanged, reachable);
}

std::string LinuxSystemInfo::loadOrCreateDeviceId() {
  const SPApplication application = Application::getInstance();
  const io::SPFileSystem fileSystem = application ? application->getFileSystem() : io::SPFileSystem();
  // A missing application or file system ends up here as false, and storage is then neither read
  // nor written.
  const bool storable = fileSystem && fileSystem->isStorageAvailable(io::FileSystem::INTERNAL_STORAGE);
  if (storable) {
    try {
      if (fileSystem->exists(io::FileSystem::INTERNAL_STORAGE, DEVICE_ID_FILE)) {
        const std::string stored = util::StringUtils::trim(
            util::StringUtils::dataToString(fileSystem->loadFile(io::FileSystem::INTERNAL_STORAGE, DEVICE_ID_FILE),
                                            nullptr));
        // Lower case matches what formatUuidV4 produces, so the identifier has one spelling; the
        // file itself is left as it is.
        if (isUuid(stored)) return util::StringUtils::toLowerCase(stored);
        VREK_LOG_WARNING("The stored device id is not a UUID; a new one replaces it.");
      }
    } catch (const std::exception& e) {
      // Execution continues below with a new identifier, the same path as for a missing file or an
      // invalid text.
      VREK_LOG_WARNING("The stored device id cannot be read (%s); a new one replaces it.", e.what());
    }
  }

  uint8_t bytes[16];
  randomBytes(bytes, sizeof(bytes));
  const std::string id = formatUuidV4(bytes);
  if (!storable) {
    VREK_LOG_WARNING("No internal storage: the device id lasts for this process only.");
    return id;
  }
  try {
    // The trailing newline is removed again by the trim when the file is loaded.
    fileSystem->saveFile(io::FileSystem::INTERNAL_STORAGE, DEVICE_ID_FILE, std::make_shared<Data>(id + "\n"));
  } catch (const std::exception& e) {
    // A failed save does not fail the call: the identifier is still returned, and getDeviceId
    // keeps it in memory.
    VREK_LOG_WARNING("The device id cannot be saved (%s): it lasts for this process only.", e.what());
  }
  return id;
}

std::map<std::string, std::string> LinuxSystemInfo::parseOsRelease(const std::string& text) {
  std::map<std::string, std::string> variables;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = util::StringUtils::trim(line);
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first equals sign, so a value may contain further ones.
    const size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    const std::string key = line.substr(0, equals);
    bool validKey = true;
    for (char c : key) {
      // Spaces are not allowed in a key, so "NAME = x" is skipped, its key being "NAME " with a
      // trailing space.
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) validKey = false;
    }
    if (!validKey) continue;

    const std::string raw = line.substr(equals + 1);
    std::string value;
    if (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) {
      const char quote = raw[0];
      bool closed = false;
      for (size_t i = 1; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == quote) {
          closed = true;
          // Whatever follows the closing quote on the line is dropped.
          break;
        }
        if (quote == '"' && c == '\\' && i + 1 < raw.size()) {
          // Drops the backslash and takes the next character literally, so an escaped quote does
          // not end the value. Inside single quotes a backslash is an ordinary character.
          value += raw[++i];
        } else {
          value += c;
        }
      }
      // A value whose quote never closes discards the whole line instead of storing a partial
      // value.
      if (!closed) continue;
    } else {
      value = raw;
    }
    // A key that appears twice keeps its last value.
    variables[key] = value;
  }
  return variables;
}

std::string LinuxSystemInfo::formatOperatingSystemVersion(const std::map<std::string, std::string>& osRelease,
                                                          const std::string& kernelRelease) {
  // Returns an empty string for an absent key, so absent and empty variables are treated alike
  // below.
  auto lookup = [&osRelease](const char* key) {
    const auto it = osRelease.find(key);
    return it == osRelease.end() ? std::string() : it->second;
  };
  std::string distribution = lookup("PRETTY_NAME");
  if (distribution.empty()) {
    distribution = lookup("NAME");
    const std::string versionId = lookup("VERSION_ID");
    // NAME "Example" with VERSION_ID "12" gives "Example 12"; either one alone is used as it is.
    // With kernel release "6.1.0" the final result is "Example 12; Linux 6.1.0".
    if (!versionId.empty()) distribution = distribution.empty() ? versionId : distribution + " " + versionId;
  }
  const std::string kernel = kernelRelease.empty() ? std::string() : "Linux " + kernelRelease;
  if (distribution.empty() && kernel.empty()) return UNKNOWN;
  if (distribution.empty()) return kernel;
  if (kernel.empty()) return distribution;
  return distribution + "; " + kernel;
}

std::string LinuxSystemInfo::firmwareText(const std::string& contents) {
  // Cuts before trimming, because whitespace in front of a NUL would otherwise survive. Without a
  // NUL, find returns npos and the whole text is kept.
  return util::StringUtils::trim(contents.substr(0, contents.find('\0')));
}

std::string LinuxSystemInfo::languageTagFromLocale(const std::string& locale) {
  // Drops the encoding and modifier first, so that "C.UTF-8" is recognised as "C" below and ends
  // as "en-US".
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") name = "en";
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  const auto& table = languageTable();
  const auto it = table.find(name);
  // A name that already has a region, such as "pt-BR", is normally not in the table and is
  // returned unchanged.
  return it == table.end() ? name : it->second;
}

bool LinuxSystemInfo::isUuid(const std::string& text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // The four dash positions must hold a dash, and the other 32 a hexadecimal digit of either
    // case.
    if (dash ? text[i] != '-' : !isHexDigit(text[i])) return false;
  }
  return true;
}

std::string LinuxSystemInfo::formatUuidV4(const uint8_t bytes[16]) {
  uint8_t b[16];
  for (int i = 0; i < 16; ++i) b[i] = bytes[i];
  // Keeps the low four bits and fixes the high ones: 0xFF becomes 0x4F, so the third group starts
  // with 4.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4: random
  // Fixes the top two bits: 0xFF becomes 0xBF, so the fourth group starts with 8, 9, a or b.
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1 (RFC 4122)
  // Room for 32 digits, four dashes and the terminating NUL.
  char text[37];
  snprintf(text, sizeof(text), "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
           b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

std::string LinuxSystemInfo::hashMachineId(const std::string& machineId, const std::string& applicationId) {
  // Normalised before hashing, so a trailing newline or upper-case digits do not change the
  // result.
  const std::string id = util::StringUtils::toLowerCase(util::StringUtils::trim(machineId));
  if (id.size() != 32) return std::string();
  for (char c : id) {
    if (!isHexDigit(c)) return std::string();
  }
  // The hash depends on this exact layout: changing the salt, the order or the separator would
  // give every installation a different hardware id.
  const std::string input = std::string(MACHINE_ID_SALT) + applicationId + "\n" + id;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    VREK_LOG_ERROR("SHA-256 failed: the hardware device id is empty.");
    return std::string();
  }
  static const char* const HEX = "0123456789abcdef";
  std::string hex;
  // SHA-256 yields 32 bytes, hence 64 characters. Each byte is written high half first, so 0x3C
  // becomes "3c".
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += HEX[digest[i] >> 4];
    hex += HEX[digest[i] & 0x0F];
  }
  return hex;
}

bool LinuxSystemInfo::isReachableInterface(unsigned int flags, const struct sockaddr* address) {
  // The null test must come first, since the address is read below. Both flags are required:
  // IFF_UP says the interface is enabled, IFF_RUNNING that it is operational.
  if (!address || !(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) return false;
  if (address->sa_family == AF_INET) return true;
  if (address->sa_family == AF_INET6) {
    const struct in6_addr& ip = reinterpret_cast<const struct sockaddr_in6*>(address)->sin6_addr;
    // Link-local addresses (fe80::/10) work only on the local link and can exist without any
    // router, so they say nothing about wider reachability.
    return !IN6_IS_ADDR_LOOPBACK(&ip) && !IN6_IS_ADDR_LINKLOCAL(&ip);
  }
  // getifaddrs also lists entries of other families, such as AF_PACKET, which carry no IP address.
  return false;
}

}  // namespace framework
}  // namespace tarvo
