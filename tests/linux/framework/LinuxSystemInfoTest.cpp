/*
 * Checks a Linux system information class in two ways: its static parsing and formatting functions
 * are fed fixed text, and its instances are asked on the machine that runs the tests. Helper
 * objects change process-wide state, namely environment variables and the registered application,
 * and put it back or clear it in their destructors, so a test holds them as locals for as long as
 * it needs the change. The device identifier tests join a temporary folder, a file system that
 * reports it as internal storage and an application that hands out that file system. The network
 * tests replace the reachability answer with a switch and read the notifications from a log that
 * the listeners share.
 */
#include "linux/framework/LinuxSystemInfo.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tarvo/framework/Application.h"
#include "tarvo/framework/ApplicationListener.h"
#include "tarvo/io/AbstractFileSystem.h"

namespace tarvo {
namespace framework {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Fixtures

// Sets or clears an environment variable for the lifetime of a test and
// restores the previous value.
class ScopedEnvironment {
 public:
  // In this body the parameter hides the member of the same name, so the C string goes straight to
  // the environment functions; the member copy exists for the destructor. A null value removes the
  // variable, while an empty string sets it to empty, a difference the language test relies on.
  ScopedEnvironment(const char* name, const char* value) : name(name) {
    const char* old = std::getenv(name);
    hadOld = old != nullptr;
    // The old text is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the variable changes.
    if (hadOld) oldValue = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    // A variable that was absent is removed again rather than set to empty, so code that tells
    // unset from empty sees the earlier state.
    if (hadOld) {
      setenv(name.c_str(), oldValue.c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name;
  bool hadOld = false;
  std::string oldValue;
};

// A file system whose only storage is an internal storage in a given folder.
class InternalOnlyFileSystem : public io::AbstractFileSystem {
 public:
  explicit InternalOnlyFileSystem(const std::string& root) : root(root) {}
  bool isStorageAvailable(StorageType type) const override { return type == INTERNAL_STORAGE; }
  std::string getStoragePath(StorageType type) const override {
    // Every other storage type gets an empty path, in agreement with isStorageAvailable, which
    // reports it as unavailable.
    return type == INTERNAL_STORAGE ? root : std::string();
  }

 private:
  const std::string root;
};

// The process-wide application of a test: a given size and file system.
class TestApplication : public Application {
 public:
  TestApplication(uint32_t newWidth, uint32_t newHeight, const io::SPFileSystem& newFileSystem) {
    // The size and file system go directly into members inherited from Application, and the
    // overrides below do nothing, so the tests need no window or platform layer.
    width = newWidth;
    height = newHeight;
    fileSystem = newFileSystem;
  }
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}
};

// Registers a TestApplication for the test and clears it at the end.
class ScopedApplication {
 public:
  ScopedApplication(uint32_t width, uint32_t height, const io::SPFileSystem& fileSystem)
      : application(std::make_shared<TestApplication>(width, height, fileSystem)) {
    Application::setInstance(application);
  }
  // The destructor registers a null application and not the one that was there before, so nesting
  // two of these would leave no application once the inner one ends.
  ~ScopedApplication() { Application::setInstance(SPApplication()); }
  ScopedApplication(const ScopedApplication&) = delete;
  ScopedApplication& operator=(const ScopedApplication&) = delete;

 private:
  std::shared_ptr<TestApplication> application;
};

// A new empty folder, removed with its contents at the end.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    // mkdtemp writes the generated name over the six X characters, so it needs a writable buffer
    // that belongs to this function and not a literal.
    std::string pattern = (fs::temp_directory_path() / "linux-system-info-XXXXXX").string();
    const char* made = mkdtemp(&pattern[0]);
    // When the folder can't be made, path stays empty. Tests that depend on the folder assert that
    // it isn't empty before they go on.
    if (made) path = made;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor, and the
    // empty check skips the removal when no folder was made.
    if (!path.empty()) fs::remove_all(path, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& getPath() const { return path; }

 private:
  std::string path;
};

// A file that is missing or can't be opened reads as an empty string, the same as an empty file,
// so callers can't tell the two apart.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void writeFile(const std::string& path, const std::string& contents) {
  // Any earlier contents are dropped, and the stream's destructor flushes and closes the file, so
  // the text can be read as soon as the function returns.
  std::ofstream out(path, std::ios::trunc);
  out << contents;
}

// ---------------------------------------------------------------------------
// Platform identity

TEST(LinuxSystemInfoTest, AnswersTheLinuxPlatformAndNoTelephony) {
  auto info = std::make_shared<LinuxSystemInfo>("org.example.game", "1.2.3");
  EXPECT_EQ(3, info->getOperatingSystem());
  EXPECT_EQ("linux", info->getOperatingSystemName());
  EXPECT_EQ("linux", info->getPlatformName());
  EXPECT_EQ("", info->getIMEI());
  EXPECT_EQ("org.example.game", info->getApplicationId());
  EXPECT_EQ("1.2.3", info->getApplicationVersion());
  // Whatever the machine offers (containers lack firmware data), these are
  // never empty; the model is the model name, or empty when the firmware
  // does not say.
  EXPECT_FALSE(info->getOperatingSystemVersion().empty());
  EXPECT_FALSE(info->getDeviceModelName().empty());
  EXPECT_EQ(info->getDeviceModelName() == LinuxSystemInfo::UNKNOWN ? std::string() : info->getDeviceModelName(),
            info->getModel());
  EXPECT_EQ(info->getBrand(), info->getManufacturer());
  // Brand and manufacturer may be empty on a machine without firmware data, but the placeholder
  // word must not leak into them as it does into the device model name.
  EXPECT_NE(LinuxSystemInfo::UNKNOWN, info->getBrand());
}

// ---------------------------------------------------------------------------
// os-release and firmware text

TEST(LinuxSystemInfoTest, ParsesOsReleaseText) {
  const std::string text =
      "# comment line\n"
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
      "NAME=\"Debian GNU/Linux\"\n"
      "VERSION_ID=\"12\"\n"
      "ID=debian\n"
      "\n"
      "  HOME_URL='https://www.debian.org/'  \n"
      "VARIANT=\"say \\\"hi\\\" \\\\ \\$x\"\n"
      "SINGLE='no \\escape'\n"
      "EMPTY=\n"
      "no equals sign\n"
      "=no key\n"
      "BAD KEY=value\n"
      "UNTERMINATED=\"open\n"
      "ID=debian-again\n";
  // The whole map is compared, so the lines that must be dropped are checked too: the comment, the
  // line without an equals sign, the empty key, the key with a space and the value whose quote
  // never closes. EMPTY stays as a key with an empty value.
  const std::map<std::string, std::string> expected = {
      {"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
      {"NAME", "Debian GNU/Linux"},
      {"VERSION_ID", "12"},
      {"ID", "debian-again"},  // a later line wins
      {"HOME_URL", "https://www.debian.org/"},
      {"VARIANT", "say \"hi\" \\ $x"},
      {"SINGLE", "no \\escape"},
      {"EMPTY", ""},
  };
  EXPECT_EQ(expected, LinuxSystemInfo::parseOsRelease(text));
  EXPECT_TRUE(LinuxSystemInfo::parseOsRelease("").empty());
}

// One case of the version text. An empty map stands for a system without os-release data, and an
// empty kernel string for an unknown kernel release.
struct VersionRow {
  const char* label;
  std::map<std::string, std::string> osRelease;
  const char* kernel;
  const char* expected;
};

// The rows fix the order of choice: PRETTY_NAME wins over NAME with VERSION_ID, then NAME stands
// alone. The kernel part follows after a semicolon, or stands by itself when there is no name, and
// "unknown" appears only when both parts are missing.
TEST(LinuxSystemInfoTest, FormatsTheOperatingSystemVersion) {
  const VersionRow rows[] = {
      {"pretty name and kernel",
       {{"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"}, {"NAME", "Debian GNU/Linux"}, {"VERSION_ID", "12"}},
       "6.1.0-18-amd64",
       "Debian GNU/Linux 12 (bookworm); Linux 6.1.0-18-amd64"},
      {"name and version id without a pretty name",
       {{"NAME", "Alpine Linux"}, {"VERSION_ID", "3.19.1"}},
       "6.6.0",
       "Alpine Linux 3.19.1; Linux 6.6.0"},
      {"name alone", {{"NAME", "Arch Linux"}}, "6.7.4-arch1-1", "Arch Linux; Linux 6.7.4-arch1-1"},
      {"no os-release", {}, "5.15.0", "Linux 5.15.0"},
      {"no kernel release", {{"PRETTY_NAME", "Fedora Linux 39"}}, "", "Fedora Linux 39"},
      {"nothing known", {}, "", "unknown"},
  };
  for (const VersionRow& row : rows) {
    // The label is added to the message of a failing check, which is the only way to tell which
    // row of the loop failed.
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.expected, LinuxSystemInfo::formatOperatingSystemVersion(row.osRelease, row.kernel));
  }
}

TEST(LinuxSystemInfoTest, FirmwareTextIsCutAtNulAndTrimmed) {
  EXPECT_EQ("ThinkPad X1 Carbon", LinuxSystemInfo::firmwareText("ThinkPad X1 Carbon\n"));
  // The length is given because building the string from the literal alone would stop at the NUL.
  // The 30 visible characters, the NUL and the 4 of "junk" make 35.
  EXPECT_EQ("Raspberry Pi 4 Model B Rev 1.4",
            LinuxSystemInfo::firmwareText(std::string("Raspberry Pi 4 Model B Rev 1.4\0junk", 35)));
  EXPECT_EQ("", LinuxSystemInfo::firmwareText(" \n"));
  EXPECT_EQ("", LinuxSystemInfo::firmwareText(""));
}

// ---------------------------------------------------------------------------
// Language

struct LocaleRow {
  const char* label;
  const char* locale;
  const char* expected;
};

// For de_DE.ISO-8859-15@euro the codeset and the modifier go and the underscore becomes a dash,
// giving de-DE. A region in the locale is kept as it is; only a bare language is completed from
// the table, and one that isn't in the table stays bare.
TEST(LinuxSystemInfoTest, TurnsLocalesIntoLanguageTags) {
  const LocaleRow rows[] = {
      {"language, region and codeset", "en_US.UTF-8", "en-US"},
      {"region kept over the language's usual one", "pt_PT.UTF-8", "pt-PT"},
      {"modifier dropped", "ca_ES@valencia", "ca-ES"},
      {"codeset and modifier dropped", "de_DE.ISO-8859-15@euro", "de-DE"},
      {"bare language completed", "pt", "pt-BR"},
      {"bare language with codeset completed", "ja.UTF-8", "ja-JP"},
      {"bare language outside the table", "sq", "sq"},
      {"region outside the table", "sq_AL.UTF-8", "sq-AL"},
      {"C locale", "C", "en-US"},
      {"C locale with codeset", "C.UTF-8", "en-US"},
      {"POSIX locale", "POSIX", "en-US"},
      {"no locale", "", "en-US"},
  };
  for (const LocaleRow& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.expected, LinuxSystemInfo::languageTagFromLocale(row.locale)) << "locale '" << row.locale << "'";
  }
}

TEST(LinuxSystemInfoTest, LanguageFollowsTheLocaleVariablesPrecedence) {
  // One instance serves all four blocks, so the test also shows that the language is read from the
  // environment at each call and not kept from the first one.
  auto info = std::make_shared<LinuxSystemInfo>();
  {
    ScopedEnvironment all("LC_ALL", "fr_FR.UTF-8");
    ScopedEnvironment messages("LC_MESSAGES", "de_DE.UTF-8");
    ScopedEnvironment lang("LANG", "it_IT.UTF-8");
    EXPECT_EQ("fr-FR", info->getLanguage());
  }
  {
    ScopedEnvironment all("LC_ALL", "");  // empty counts as unset
    ScopedEnvironment messages("LC_MESSAGES", "de_DE.UTF-8");
    ScopedEnvironment lang("LANG", "it_IT.UTF-8");
    EXPECT_EQ("de-DE", info->getLanguage());
  }
  {
    ScopedEnvironment all("LC_ALL", nullptr);
    ScopedEnvironment messages("LC_MESSAGES", nullptr);
    ScopedEnvironment lang("LANG", "it_IT.UTF-8");
    EXPECT_EQ("it-IT", info->getLanguage());
  }
  {
    // All three variables are removed explicitly, since the machine running the tests may have its
    // own locale set, which would hide the en-US default.
    ScopedEnvironment all("LC_ALL", nullptr);
    ScopedEnvironment messages("LC_MESSAGES", nullptr);
    ScopedEnvironment lang("LANG", nullptr);
    EXPECT_EQ("en-US", info->getLanguage());
  }
}

// ---------------------------------------------------------------------------
// Device identifiers

TEST(LinuxSystemInfoTest, FormatsVersion4Uuids) {
  const uint8_t zeros[16] = {};
  uint8_t ones[16];
  for (uint8_t& byte : ones) byte = 0xFF;
  const uint8_t counting[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ("00000000-0000-4000-8000-000000000000", LinuxSystemInfo::formatUuidV4(zeros));
  EXPECT_EQ("ffffffff-ffff-4fff-bfff-ffffffffffff", LinuxSystemInfo::formatUuidV4(ones));
  EXPECT_EQ("00112233-4455-4677-8899-aabbccddeeff", LinuxSystemInfo::formatUuidV4(counting));
}

// The text with the moved dash still has 36 characters and the right number of dashes, so only a
// check of each position rejects it. Upper case counts as valid, which lets a stored identifier in
// capitals be accepted.
TEST(LinuxSystemInfoTest, RecognisesTheUuidForm) {
  EXPECT_TRUE(LinuxSystemInfo::isUuid("00112233-4455-4677-8899-aabbccddeeff"));
  EXPECT_TRUE(LinuxSystemInfo::isUuid("00112233-4455-4677-8899-AABBCCDDEEFF"));
  EXPECT_FALSE(LinuxSystemInfo::isUuid(""));
  EXPECT_FALSE(LinuxSystemInfo::isUuid("00112233-4455-4677-8899-aabbccddeef"));    // short
  EXPECT_FALSE(LinuxSystemInfo::isUuid("00112233-4455-4677-8899-aabbccddeeff0"));  // long
  EXPECT_FALSE(LinuxSystemInfo::isUuid("001122334-455-4677-8899-aabbccddeeff"));   // dash moved
  EXPECT_FALSE(LinuxSystemInfo::isUuid("00112233-4455-4677-8899-aabbccddeefg"));   // not hex
}

TEST(LinuxSystemInfoTest, HardwareIdIsASaltedHashOfTheMachineIdPerApplication) {
  const std::string machineId = "0123456789abcdef0123456789abcdef";
  const std::string hash = LinuxSystemInfo::hashMachineId(machineId, "org.example.game");
  // The value is pinned: changing the salt or the form would change every
  // installed device's identifier.
  EXPECT_EQ("cf1d2837853d9aa4f935882ed6e38c8c49700ba1c2fbc53653e5788b0f94fc0c", hash);
  // Another application of the same machine gets another identifier.
  EXPECT_EQ("e12bafed4cb73529579a9d1337e023f8183ac7a8b56a57bb61ed6a75b1d29dc8",
            LinuxSystemInfo::hashMachineId(machineId, "org.example.other"));
  // Neither the machine id nor its plain SHA-256 (with or without the file's
  // line feed).
  EXPECT_NE(machineId, hash);
  // Inequality alone would let through an identifier that merely contains the machine id, so the
  // search covers the embedded case as well.
  EXPECT_EQ(std::string::npos, hash.find(machineId));
  EXPECT_NE("3eb1bd439947eb762998e566ccc2e099c791118b2f40579cc4f7da2b5061b7f9", hash);
  EXPECT_NE("6ed6653dba3d6aee8110c6e23de37f15c609b8a6e29aa164d1acace604e5cb7e", hash);
  // The file's form (line feed, any case) gives the same identifier.
  EXPECT_EQ(hash, LinuxSystemInfo::hashMachineId("0123456789ABCDEF0123456789abcdef\n", "org.example.game"));
  // The two machine ids differ only in the last digit, f against e, and must still give different
  // identifiers.
  EXPECT_NE(hash, LinuxSystemInfo::hashMachineId("0123456789abcdef0123456789abcdee", "org.example.game"));
}

// An empty result means there is no identifier. The third id has 31 digits instead of 32 and the
// last one ends in g, so both the length and the digits are checked before anything is hashed.
TEST(LinuxSystemInfoTest, HardwareIdIsEmptyWithoutAValidMachineId) {
  EXPECT_EQ("", LinuxSystemInfo::hashMachineId("", "game"));
  EXPECT_EQ("", LinuxSystemInfo::hashMachineId("uninitialized\n", "game"));
  EXPECT_EQ("", LinuxSystemInfo::hashMachineId("0123456789abcdef0123456789abcde", "game"));
  EXPECT_EQ("", LinuxSystemInfo::hashMachineId("0123456789abcdef0123456789abcdeg", "game"));
}

TEST(LinuxSystemInfoTest, HardwareIdOfThisMachineIsNeverTheMachineId) {
  auto info = std::make_shared<LinuxSystemInfo>();
  const std::string id = info->getHardwareAddressId();
  const std::string machineId = readFile("/etc/machine-id");
  const std::string expected = LinuxSystemInfo::hashMachineId(machineId, info->getApplicationId());
  // Expected is empty when this machine has no valid /etc/machine-id, and the value is then not
  // compared. The guard also protects the search below, because looking for an empty string
  // succeeds at position 0 and would fail the check.
  if (!expected.empty()) {
    EXPECT_EQ(expected, id);
    // Only the first 32 characters are searched for, since the file's line feed would otherwise
    // keep a leaked id from being found.
    EXPECT_EQ(std::string::npos, id.find(machineId.substr(0, 32)));
  }
  if (!id.empty()) {
    EXPECT_EQ(64u, id.size());
  }
  EXPECT_EQ(id, info->getHardwareAddressId());
}

// Gives each test its own empty folder and a file system on top of it. Nothing is registered here:
// a test that wants the identifier stored creates a ScopedApplication with this file system.
class DeviceIdTest : public ::testing::Test {
 protected:
  std::string storedIdPath() const { return folder.getPath() + "/" + LinuxSystemInfo::DEVICE_ID_FILE; }

  // The folder must be declared before the file system, whose initializer already asks it for its
  // path; members are initialized in order of declaration.
  TemporaryFolder folder;
  io::SPFileSystem fileSystem = std::make_shared<InternalOnlyFileSystem>(folder.getPath());
};

TEST_F(DeviceIdTest, IsMadeOnceAndReusedByLaterInstances) {
  ASSERT_FALSE(folder.getPath().empty());
  ScopedApplication application(800, 600, fileSystem);

  auto first = std::make_shared<LinuxSystemInfo>();
  const std::string id = first->getDeviceId();
  EXPECT_TRUE(LinuxSystemInfo::isUuid(id)) << id;
  // Index 14 is the version digit: 8 digits, a dash, 4 digits and another dash come before it.
  EXPECT_EQ('4', id[14]) << id;
  EXPECT_EQ(id + "\n", readFile(storedIdPath()));
  EXPECT_EQ(id, first->getPlatformId());
  EXPECT_EQ(id, first->getSharedDeviceId());

  // The second instance has nothing in memory, so an equal identifier can only come from the file
  // that the first one wrote.
  auto second = std::make_shared<LinuxSystemInfo>();
  EXPECT_EQ(id, second->getDeviceId());
}

TEST_F(DeviceIdTest, ReplacesAStoredTextThatIsNotAUuid) {
  ASSERT_FALSE(folder.getPath().empty());
  ScopedApplication application(800, 600, fileSystem);
  // The file must be there before the identifier is first asked for, because an instance goes on
  // using the identifier it has.
  writeFile(storedIdPath(), "not an id\n");

  auto info = std::make_shared<LinuxSystemInfo>();
  const std::string id = info->getDeviceId();
  EXPECT_TRUE(LinuxSystemInfo::isUuid(id)) << id;
  EXPECT_EQ(id + "\n", readFile(storedIdPath()));
}

// The stored text has leading spaces, a line feed and capitals. It is trimmed and lowered rather
// than rejected, so the device keeps its identity.
TEST_F(DeviceIdTest, ReadsAStoredUuidInLowerCase) {
  ASSERT_FALSE(folder.getPath().empty());
  ScopedApplication application(800, 600, fileSystem);
  writeFile(storedIdPath(), "  00112233-4455-4677-8899-AABBCCDDEEFF\n");

  auto info = std::make_shared<LinuxSystemInfo>();
  EXPECT_EQ("00112233-4455-4677-8899-aabbccddeeff", info->getDeviceId());
}

// The fixture's file system exists but no application offers it, so the identifier has no place to
// be stored and lives only in the instance.
TEST_F(DeviceIdTest, LastsForTheInstanceWithoutAnApplication) {
  auto first = std::make_shared<LinuxSystemInfo>();
  const std::string id = first->getDeviceId();
  EXPECT_TRUE(LinuxSystemInfo::isUuid(id)) << id;
  EXPECT_EQ(id, first->getDeviceId());
  // Nothing stored, so another instance makes another random identifier.
  auto second = std::make_shared<LinuxSystemInfo>();
  EXPECT_NE(id, second->getDeviceId());
  EXPECT_FALSE(fs::exists(storedIdPath()));
}

// ---------------------------------------------------------------------------
// Screen

TEST(LinuxSystemInfoTest, ScreenIsTheApplicationsSizeUntilThePlatformSetsIt) {
  // The instance is made before the application, so the sizes checked below must be looked up at
  // each call. Without an application the size is 0 by 0 and the density 1.
  auto info = std::make_shared<LinuxSystemInfo>();
  EXPECT_EQ(0, info->getScreenWidth());
  EXPECT_EQ(0, info->getScreenHeight());
  EXPECT_FLOAT_EQ(1.0f, info->getScreenDensity());
  {
    ScopedApplication application(600, 800, io::SPFileSystem());
    EXPECT_EQ(600, info->getScreenWidth());
    EXPECT_EQ(800, info->getScreenHeight());
    EXPECT_FLOAT_EQ(1.0f, info->getScreenDensity());
    // Orientation follows the current size: 600 by 800 is taller than wide and so portrait, and
    // 2560 by 1440 further down is landscape.
    EXPECT_EQ(static_cast<int32_t>(ORIENTATION_PORTRAIT), info->getInterfaceOrientation());

    // From here the explicit size takes precedence, although the application is still registered
    // with 600 by 800.
    info->setScreenSize(2560, 1440, 2.0f);
    EXPECT_EQ(2560, info->getScreenWidth());
    EXPECT_EQ(1440, info->getScreenHeight());
    EXPECT_FLOAT_EQ(2.0f, info->getScreenDensity());
    EXPECT_EQ(static_cast<int32_t>(ORIENTATION_LANDSCAPE_LEFT), info->getInterfaceOrientation());
  }
}

// ---------------------------------------------------------------------------
// Network

sockaddr_in ipv4(const char* text) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, text, &address.sin_addr);
  return address;
}

sockaddr_in6 ipv6(const char* text) {
  sockaddr_in6 address = {};
  address.sin6_family = AF_INET6;
  inet_pton(AF_INET6, text, &address.sin6_addr);
  return address;
}

struct InterfaceRow {
  const char* label;
  unsigned int flags;
  // Doesn't own the address; it points to a local of the test, which must outlive the table. Null
  // stands for an interface that has no address.
  const sockaddr* address;
  bool expected;
};

TEST(LinuxSystemInfoTest, CountsUpNonLoopbackInterfacesWithAnAddress) {
  const sockaddr_in lan = ipv4("192.168.1.20");
  const sockaddr_in loopback4 = ipv4("127.0.0.1");
  const sockaddr_in6 global6 = ipv6("2001:db8::1");
  const sockaddr_in6 linkLocal6 = ipv6("fe80::1");
  const sockaddr_in6 loopback6 = ipv6("::1");
  sockaddr packet = {};
  packet.sa_family = AF_PACKET;
  // Returns a pointer to the very object passed in, so it may only be given named variables, never
  // a temporary. The family field at the start of each structure tells a reader of the generic
  // type which address it really holds.
  const auto as = [](const auto& address) { return reinterpret_cast<const sockaddr*>(&address); };
  // Both flags are needed for a positive answer: the rows with only IFF_RUNNING or only IFF_UP use
  // the same good address as the first row and still expect false.
  const unsigned int UP = IFF_UP | IFF_RUNNING;

  const InterfaceRow rows[] = {
      {"IPv4, up and running", UP, as(lan), true},
      {"IPv6 global address", UP, as(global6), true},
      {"loopback interface", UP | IFF_LOOPBACK, as(loopback4), false},
      {"administratively down", IFF_RUNNING, as(lan), false},
      {"up without carrier", IFF_UP, as(lan), false},
      {"no address", UP, nullptr, false},
      {"IPv6 link-local only", UP, as(linkLocal6), false},
      {"IPv6 loopback address", UP, as(loopback6), false},
      {"link-layer entry", UP, &packet, false},
  };
  for (const InterfaceRow& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.expected, LinuxSystemInfo::isReachableInterface(row.flags, row.address));
  }
}

// Reachability under the test's control, counting evaluations.
class SwitchableSystemInfo : public LinuxSystemInfo {
 public:
  bool isNetworkReachable() override {
    ++evaluations;
    return reachable;
  }
  bool reachable = true;
  // Counts the questions asked, so a test can show that a change asks once however many listeners
  // there are, and that each poll asks once.
  int evaluations = 0;
};

// Records each notification as "<name>:<value>" into a shared log.
class RecordingListener : public NetworkStateListener {
 public:
  RecordingListener(const std::string& name, std::vector<std::string>& log) : name(name), log(log) {}
  void networkStateChanged(bool reachable) override {
    // The entry is written before the callback runs, so the log shows this call even when the
    // callback removes the listener.
    log.push_back(name + ":" + (reachable ? "1" : "0"));
    if (onCall) onCall();
  }
  // Optional action run inside the notification, used to change the listener list while it is
  // being told. An empty function is skipped.
  std::function<void()> onCall;

 private:
  const std::string name;
  // Refers to the log of the test, which must still exist whenever the listener is called.
  std::vector<std::string>& log;
};

class NetworkListenerTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingListener> listener(const std::string& name) {
    return std::make_shared<RecordingListener>(name, log);
  }

  std::shared_ptr<SwitchableSystemInfo> info = std::make_shared<SwitchableSystemInfo>();
  std::vector<std::string> log;
};

TEST_F(NetworkListenerTest, ChangeTellsEveryListenerInOrderWithOneEvaluation) {
  auto a = listener("a");
  auto b = listener("b");
  info->addNetworkStateListener(a);
  info->addNetworkStateListener(b);
  info->addNetworkStateListener(SPNetworkStateListener());  // ignored

  info->reachable = false;
  // This call tells the listeners without comparing with an earlier state, unlike
  // checkNetworkState. The next test shows it, being told the value 1 again and again although
  // nothing changed.
  info->reachabilityChanged();
  EXPECT_EQ((std::vector<std::string>{"a:0", "b:0"}), log);
  EXPECT_EQ(1, info->evaluations);
}

TEST_F(NetworkListenerTest, ListenerAddedTwiceIsToldTwiceUntilRemovedOnce) {
  auto a = listener("a");
  auto b = listener("b");
  info->addNetworkStateListener(a);
  info->addNetworkStateListener(b);
  info->addNetworkStateListener(a);

  info->reachabilityChanged();
  EXPECT_EQ((std::vector<std::string>{"a:1", "b:1", "a:1"}), log);

  log.clear();
  // Removes one registration, the earliest: the list a, b, a becomes b, a, as the order in the log
  // shows.
  info->removeNetworkStateListener(a);
  info->reachabilityChanged();
  EXPECT_EQ((std::vector<std::string>{"b:1", "a:1"}), log);

  log.clear();
  info->removeNetworkStateListener(a);
  info->removeNetworkStateListener(a);  // absent: nothing happens
  info->reachabilityChanged();
  EXPECT_EQ((std::vector<std::string>{"b:1"}), log);
}

TEST_F(NetworkListenerTest, ListenersChangedDuringTheCallsAreHandledSafely) {
  auto a = listener("a");
  auto late = listener("late");
  info->addNetworkStateListener(a);
  // The first listener registers another one and then removes itself, so the
  // list shrinks and grows while it is walked.
  std::weak_ptr<RecordingListener> weakA = a;
  a->onCall = [this, weakA, late]() {
    info->addNetworkStateListener(late);
    info->removeNetworkStateListener(weakA.lock());
  };
  // From here the registration is the only owner, so the listener loses its last lasting owner
  // while its own callback is running. The notification has to survive that.
  a.reset();

  info->reachabilityChanged();
  // The list goes from a to a, late and then to late during the call, yet only the listeners
  // registered when the change began are told of it.
  EXPECT_EQ((std::vector<std::string>{"a:1"}), log);
  // Shows that neither the list nor anything left over from the notification still holds the
  // removed listener.
  EXPECT_TRUE(weakA.expired());

  log.clear();
  info->reachabilityChanged();
  EXPECT_EQ((std::vector<std::string>{"late:1"}), log);
}

TEST_F(NetworkListenerTest, ListenerAddedDuringTheCallsIsToldFromTheNextChange) {
  auto a = listener("a");
  auto late = listener("late");
  a->onCall = [this, late]() { info->addNetworkStateListener(late); };
  info->addNetworkStateListener(a);

  info->reachabilityChanged();
  EXPECT_EQ((std::vector<std::string>{"a:1"}), log);
  // Clears the callback, since a second run would register the late listener once more.
  a->onCall = nullptr;
  log.clear();
  info->reachabilityChanged();
  EXPECT_EQ((std::vector<std::string>{"a:1", "late:1"}), log);
}

// Regression: the list was walked by index while it changed, so a listener
// that removed itself made the next one miss the change.
TEST_F(NetworkListenerTest, ListenerRemovingItselfDoesNotHideTheNextOne) {
  auto a = listener("a");
  auto b = listener("b");
  std::weak_ptr<RecordingListener> self = a;
  a->onCall = [this, self]() { info->removeNetworkStateListener(self.lock()); };
  info->addNetworkStateListener(a);
  info->addNetworkStateListener(b);

  // With a walk by index, a is called at 0 and removes itself, b slides to 0, and the index moves
  // on to 1, past the end. Both entries in the log show that this doesn't happen.
  info->reachabilityChanged();
  EXPECT_EQ((std::vector<std::string>{"a:1", "b:1"}), log);
}

TEST_F(NetworkListenerTest, PollingTellsOnlyChanges) {
  info->addNetworkStateListener(listener("a"));

  // The first poll has no earlier state to compare with, so it returns false and tells nobody,
  // whatever the state is.
  EXPECT_FALSE(info->checkNetworkState());  // records the first state
  EXPECT_FALSE(info->checkNetworkState());  // unchanged
  EXPECT_TRUE(log.empty());

  info->reachable = false;
  EXPECT_TRUE(info->checkNetworkState());
  EXPECT_FALSE(info->checkNetworkState());
  info->reachable = true;
  EXPECT_TRUE(info->checkNetworkState());
  EXPECT_EQ((std::vector<std::string>{"a:0", "a:1"}), log);
  // Five polls so far and five evaluations, so a poll that finds a change doesn't ask a second
  // time in order to tell the listeners.
  EXPECT_EQ(5, info->evaluations);

  // A told change becomes the state that polling compares with.
  log.clear();
  info->reachable = false;
  info->reachabilityChanged();
  // The change to unreachable was already told and recorded by reachabilityChanged, so this poll
  // finds nothing new and a isn't told twice.
  EXPECT_FALSE(info->checkNetworkState());
  EXPECT_EQ((std::vector<std::string>{"a:0"}), log);
}

// Uses the real reachability check, whose answer depends on the machine, so only the part that
// holds for either answer is checked.
TEST(LinuxSystemInfoTest, FirstPollOfThisMachineOnlyRecordsTheState) {
  auto info = std::make_shared<LinuxSystemInfo>();
  std::vector<std::string> log;
  info->addNetworkStateListener(std::make_shared<RecordingListener>("a", log));
  EXPECT_FALSE(info->checkNetworkState());
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace framework
}  // namespace tarvo
