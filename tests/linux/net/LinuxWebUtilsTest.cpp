// Handing URLs to the desktop opener (a stand-in xdg-open of the test
// records its arguments).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "LogCapture.h"
#include "MainLoop.h"
#include "TemporaryFolder.h"
#include "linux/net/LinuxWebUtils.h"
#include "tarvo/net/WebUtils.h"

namespace tarvo {
namespace util {
namespace {

// Sets the environment for a scope and puts it back afterwards.
class ScopedEnvironment {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old ? std::make_unique<std::string>(old) : nullptr);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::unique_ptr<std::string>>> saved;
};

class DesktopOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(folder = testing::makeTemporaryFolder("opener-test"));
    record = folder + "/record";
    // A stand-in opener, the desktop's default handler for http, https and
    // mailto addresses: writes its argument count and each argument on a
    // line of its own. Only the test's folders are searched for handlers.
    const std::string script = folder + "/opener";
    std::ofstream(script) << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" << record
                          << ".tmp' && mv '" << record << ".tmp' '" << record << "'\n";
    chmod(script.c_str(), 0755);
    mkdir((folder + "/applications").c_str(), 0755);
    std::ofstream(folder + "/applications/test-opener.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" << script
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n";
    std::ofstream(folder + "/mimeapps.list") << "[Default Applications]\n"
                                                "x-scheme-handler/http=test-opener.desktop\n"
                                                "x-scheme-handler/https=test-opener.desktop\n"
                                                "x-scheme-handler/mailto=test-opener.desktop\n";
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
      environment.set(name, folder.c_str());
    }
    LinuxWebUtils::clearUnopenedURLs();
  }

  void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

  // What the opener was given, once it has run.
  std::string recorded() {
    EXPECT_TRUE(tarvo::testing::iterateMainLoopUntil([&] { return access(record.c_str(), F_OK) == 0; }));
    std::ifstream in(record);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  std::string folder;
  std::string record;
  ScopedEnvironment environment;
};

TEST_F(DesktopOpenerTest, OpensTheURLAsOneArgumentWithoutAShell) {
  environment.set("DISPLAY", ":99");
  // Shell syntax that RFC 3986 allows in a URL reaches the opener as text.
  const std::string url = "https://h/a;id?c=$(id)&d='q'*";
  WebUtils::openURL(url);
  EXPECT_EQ(recorded(), "1\n" + url + "\n");
}

TEST_F(DesktopOpenerTest, OpensAnAddressWithoutAnAuthority) {
  environment.set("DISPLAY", ":99");
  WebUtils::openURL("mailto:player@example.org");
  EXPECT_EQ(recorded(), "1\nmailto:player@example.org\n");
}

TEST_F(DesktopOpenerTest, ShareOffersTheTextAsAMailBody) {
  environment.set("DISPLAY", nullptr);
  environment.set("WAYLAND_DISPLAY", "wayland-0");
  WebUtils::share("hi there & more");
  EXPECT_EQ(recorded(), "1\nmailto:?body=hi%20there%20%26%20more\n");
}

TEST_F(DesktopOpenerTest, RefusedHeadlessOrForTextThatIsNoURL) {
  struct Row {
    const char* label;
    const char* display;
    const char* url;
    int level;
    const char* message;
  };
  const Row rows[] = {
      {"headless", nullptr, "https://h/", VREK_LOG_LEVEL_INFO,
       "The URL 'https://h/' is not opened: there is no display to open it in."},
      {"a blank", ":99", "http://h/a b", VREK_LOG_LEVEL_ERROR,
       "The given url 'http://h/a b' does not seem to be a valid URL."},
      {"no scheme", ":99", "-h", VREK_LOG_LEVEL_ERROR, "The given url '-h' does not seem to be a valid URL."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ScopedEnvironment display;
    display.set("DISPLAY", row.display);
    display.set("WAYLAND_DISPLAY", nullptr);
    tarvo::testing::LogCaptureScope log;
    WebUtils::openURL(row.url);
    EXPECT_TRUE(log.has(row.level, row.message)) << (log.messages().empty() ? "" : log.messages().back());
  }
  {
    ScopedEnvironment display;
    display.set("DISPLAY", nullptr);
    display.set("WAYLAND_DISPLAY", nullptr);
    tarvo::testing::LogCaptureScope log;
    WebUtils::share("text");
    EXPECT_TRUE(log.has(VREK_LOG_LEVEL_INFO, "The URL 'mailto:?body=text' is not opened"));
  }
  // Headless, what was asked is kept for the host to see; text that is no
  // URL is not.
  EXPECT_EQ(LinuxWebUtils::getUnopenedURLs(), (std::vector<std::string>{"https://h/", "mailto:?body=text"}));
  // Nothing was started.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  usleep(100 * 1000);
  EXPECT_NE(access(record.c_str(), F_OK), 0);
}

// A page that asks again and again, headless, keeps only the newest
// addresses, each cut to a bounded length.
TEST_F(DesktopOpenerTest, TheAddressesNotOpenedHeadlessAreBounded) {
  ScopedEnvironment display;
  display.set("DISPLAY", nullptr);
  display.set("WAYLAND_DISPLAY", nullptr);
  LinuxWebUtils::clearUnopenedURLs();
  tarvo::testing::LogCaptureScope log;
  const size_t asked = LinuxWebUtils::MAX_UNOPENED_URLS * 3;
  for (size_t i = 0; i < asked; ++i) WebUtils::openURL("https://h/" + std::to_string(i));
  WebUtils::openURL("https://h/" + std::string(LinuxWebUtils::MAX_UNOPENED_URL_BYTES * 4, 'a'));
  const std::vector<std::string> kept = LinuxWebUtils::getUnopenedURLs();
  ASSERT_EQ(kept.size(), LinuxWebUtils::MAX_UNOPENED_URLS);
  EXPECT_EQ(kept.front(), "https://h/" + std::to_string(asked - LinuxWebUtils::MAX_UNOPENED_URLS + 1));
  EXPECT_EQ(kept[kept.size() - 2], "https://h/" + std::to_string(asked - 1));
  EXPECT_EQ(kept.back().size(), LinuxWebUtils::MAX_UNOPENED_URL_BYTES);
  LinuxWebUtils::clearUnopenedURLs();
}

}  // namespace
}  // namespace util
}  // namespace tarvo
