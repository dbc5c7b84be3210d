// Where a page of the accelerated runtime may go by itself once the runtime
// has a navigation policy: the URL each kind of target is asked as
// (location.href, window.open, ext.VREK_APP's loadPath), targets the policy
// refuses leaving the page running with a warning, and allowed ones loading
// after the calling script as before.
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "PageApplicationFixture.h"

namespace tarvo {
namespace testing {
namespace {

class NavigationPolicyTest : public PageApplicationTest {
 protected:
  NavigationPolicyTest() : PageApplicationTest("navigation-policy") {}

  void SetUp() override {
    PageApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    application->didFinishLaunching(SPObject());
    bundleFile("start.js", "var page = 'start';");
    bundleFile("levels/two.js", "var page = 'two';");
    service->loadFromPath(io::FileSystem::APP_STORAGE, "start.js");
    ASSERT_EQ(listener->finished, 1);
    service->setNavigationPolicy([this](const std::string& url) {
      asked.push_back(url);
      return allowed(url);
    });
    Log::addLogListener(warnings);
  }

  void TearDown() override {
    Log::removeLogListener(warnings);
    PageApplicationTest::TearDown();
  }

  void turns(int count = 20) {
    for (int i = 0; i < count; ++i) g_main_context_iteration(nullptr, FALSE);
  }

  std::string fileURL(io::FileSystem::StorageType type, const std::string& path) {
    std::string root = application->getFileSystem()->getStoragePath(type);
    if (!root.empty() && root.back() != '/') root += "/";
    return "file://" + root + path;
  }

  size_t refusals() const {
    size_t count = 0;
    for (const std::string& message : warnings->messages()) {
      if (message.find("the page may not go to") != std::string::npos) ++count;
    }
    return count;
  }

  std::function<bool(const std::string&)> allowed = [](const std::string&) { return false; };
  std::vector<std::string> asked;
  std::shared_ptr<LogCapture> warnings = std::make_shared<LogCapture>(VREK_LOG_LEVEL_WARNING);
};

TEST_F(NavigationPolicyTest, EveryTargetIsAskedAsTheURLItGoesToAndARefusedOneLeavesThePageRunning) {
  const std::string temporary = fileURL(io::FileSystem::TEMPORARY_STORAGE, "saved/two.js");
  const std::string two = fileURL(io::FileSystem::APP_STORAGE, "levels/two.js");
  struct Row {
    std::string script;
    // What the policy is asked; empty when the runtime refuses the target
    // on its own before asking (the page then hears an exception).
    std::string asked;
  };
  const std::vector<Row> rows = {
      {"location.href = 'levels/two.js'", two},
      {"location.href = 'http://mirethjslocalhost/levels/two.js'", two},
      {"location.href = '" + two + "'", two},
      {"location.href = 'https://example.org/game/'", "https://example.org/game/"},
      {"location.href = 'javascript:page = \"hacked\"'", "javascript:page = \"hacked\""},
      {"location.href = 'http://'", "http://"},
      {"location.href = 'file:///etc/hostname'", ""},
      {"window.open('levels/two.js')", two},
      {"window.open('saved/two.js', 'TEMPORARY_STORAGE')", temporary},
      {"window.open('https://example.org/', 'APP_STORAGE')", "https://example.org/"},
      {"ext.VREK_APP.makeCall('loadPath', 'levels/two.js')", two},
      {"ext.VREK_APP.makeCall('loadPath', 'https://example.org/x.html')", "https://example.org/x.html"},
      {"ext.VREK_APP.makeCall('loadPath', 'data:text/html,<p>')", "data:text/html,<p>"},
  };
  size_t expectedRefusals = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    asked.clear();
    result("try { " + row.script + "; } catch (e) { }");
    EXPECT_EQ(asked, row.asked.empty() ? std::vector<std::string>() : std::vector<std::string>{row.asked});
    if (!row.asked.empty()) ++expectedRefusals;
    EXPECT_EQ(refusals(), expectedRefusals);
  }
  // Nothing was loaded: the first page still runs.
  turns();
  EXPECT_EQ(listener->finished, 1);
  EXPECT_TRUE(listener->failures.empty());
  EXPECT_EQ(result("page"), "start");
}

TEST_F(NavigationPolicyTest, AnAllowedTargetLoadsAfterTheCallingScript) {
  allowed = [](const std::string& url) { return url.compare(0, 7, "file://") == 0; };
  EXPECT_EQ(result("location.href = 'https://example.org/'; page"), "start");
  turns();
  EXPECT_EQ(listener->finished, 1);
  // The refusal changed nothing: the next target loads as it always did.
  EXPECT_EQ(result("location.href = 'levels/two.js'; page"), "start");
  turnUntil([this] { return listener->finished == 2; });
  EXPECT_EQ(result("page"), "two");
  EXPECT_EQ(result("window.open('../start.js'); page"), "two");
  turnUntil([this] { return listener->finished == 3; });
  EXPECT_EQ(result("page"), "start");
  EXPECT_EQ(asked, (std::vector<std::string>{"https://example.org/", fileURL(io::FileSystem::APP_STORAGE,
                                                                                "levels/two.js"),
                                             fileURL(io::FileSystem::APP_STORAGE, "start.js")}));
  EXPECT_TRUE(listener->failures.empty());
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
