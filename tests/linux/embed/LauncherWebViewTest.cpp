// The launcher's web-view choice with the real web-view runtime (WebKitGTK)
// under an X server of the test's own: the view settings of the web view
// reach the runtime, launch_in_webview moves the next load into the web
// view and back, the runtime's loads and failures reach the views under the
// name "webview", and a launcher with the web-view runtime alone loads into
// it.
#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FakeRuntime.h"
#include "LogCapture.h"
#include "MainLoop.h"
#include "PageFolder.h"
#include "TestApplication.h"
#include "com/merovand/service/js/JavaScriptServiceWebView.h"
#include "linux/embed/LinuxMirethJSView.h"
#include "linux/io/LinuxFileSystem.h"
#include "linux/util/LinuxScheduler.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Number.h"
#include "tarvo/framework/ServiceContext.h"

namespace tarvo {
namespace mirethjs {
namespace {

using com::merovand::service::js::JavaScriptServiceWebView;
using io::FileSystem;
using testing::FakeRuntime;
using testing::iterateMainLoopUntil;
using testing::Journal;
using testing::LogCaptureScope;
using testing::PageFolder;

// A view that writes down the launcher's relays.
class RecordingView : public MirethJSViewProtocol {
 public:
  explicit RecordingView(const Journal& journal) : journal(journal) {}
  void notifyOnLoadStarted() override {}
  void notifyOnLoadFinished(const std::string& runtime) override { journal->push_back("finished " + runtime); }
  void notifyOnLoadFailed(const std::string&, const std::string& runtime) override {
    journal->push_back("failed " + runtime);
  }
  void notifyOnExit() override {}
  bool notifyOnReload() override { return true; }
  Journal journal;
};

class LauncherWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    ASSERT_FALSE(pages.getPath().empty());
    auto files = std::make_shared<io::LinuxFileSystem>();
    files->setStoragePath(FileSystem::APP_STORAGE, pages.getPath());
    application = std::make_shared<testing::TestApplication>();
    application->setFileSystem(files);
    application->setScheduler(std::make_shared<util::LinuxScheduler>());
    framework::Application::setInstance(application);
    pages.write("game/index.html", "<html><body>game</body></html>");
    runtime = std::make_shared<JavaScriptServiceWebView>();
    context = std::make_shared<framework::ServiceContext>();
    context->init(std::make_shared<framework::ModuleContext>(), SPDictionary());
    runtime->init(context);
    runtime->dependenciesSolved(context);
  }

  void TearDown() override {
    if (launcher) {
      launcher->removePlatformView(&view);
      launcher->end();
    }
    launcher.reset();
    if (runtime) runtime->end();
    runtime.reset();
    framework::Application::setInstance(framework::SPApplication());
  }

  // A launcher over the real web-view runtime and, when asked, a fake
  // accelerated runtime.
  void start(bool withAccelerated) {
    launcher = std::make_shared<LinuxMirethJSView>();
    launcher->init(nullptr);
    if (withAccelerated) {
      accelerated = std::make_shared<FakeRuntime>("js", journal);
      launcher->set("jsService", accelerated);
    } else {
      launcher->set("jsService", SPObject());
    }
    launcher->set("webviewService", runtime);
    launcher->set("debugService", SPObject());
    launcher->dependenciesSolved(nullptr);
    launcher->applicationLaunched(framework::ApplicationEvent(framework::APPLICATION_LAUNCHED, SPObject()));
    launcher->addPlatformView(&view);
  }

  void settings(const std::vector<std::pair<std::string, int32_t>>& entries) {
    auto dictionary = std::make_shared<Dictionary>();
    for (const auto& entry : entries) dictionary->setValue(entry.first, Int32::New(entry.second));
    launcher->setSettings(dictionary);
  }

  // Waits until the journal has the entry.
  bool heard(const std::string& entry) {
    return iterateMainLoopUntil([&] {
      for (const std::string& line : *journal) {
        if (line == entry) return true;
      }
      return false;
    });
  }

  PageFolder pages{"launcher-pages-XXXXXX"};
  std::shared_ptr<testing::TestApplication> application;
  framework::SPServiceContext context;
  std::shared_ptr<JavaScriptServiceWebView> runtime;
  std::shared_ptr<LinuxMirethJSView> launcher;
  std::shared_ptr<FakeRuntime> accelerated;
  Journal journal = std::make_shared<std::vector<std::string>>();
  RecordingView view{journal};
};

TEST_F(LauncherWebViewTest, LaunchInWebViewMovesTheNextLoadIntoTheWebViewAndBack) {
  start(true);
  {
    // The web view's settings are attributes the runtime takes.
    LogCaptureScope log;
    settings({{"accelerated_webview", 1}, {"kill_surface_view", 1}, {"launch_in_webview", 1}});
    for (const auto& entry : log.entries()) EXPECT_LT(entry.level, VREK_LOG_LEVEL_WARNING) << entry.message;
  }
  EXPECT_TRUE(journal->empty()) << "nothing loads before the next load";

  launcher->load(FileSystem::APP_STORAGE, "game");
  ASSERT_TRUE(heard("finished webview"));
  EXPECT_EQ(journal->front(), "js: hide");
  EXPECT_NE(runtime->getURL().find("/game/index.html"), std::string::npos) << runtime->getURL();
  EXPECT_TRUE(runtime->getWebView()->isVisible());
  EXPECT_EQ(runtime->evaluateJavaScriptAndGetResult("typeof ext.VREK_APP.makeCall"), "function");

  // A page the web view cannot load is its failure.
  journal->clear();
  launcher->load(FileSystem::APP_STORAGE, "missing/page.html");
  ASSERT_TRUE(heard("failed webview"));

  // Back to the accelerated runtime at the reload: the web view is hidden.
  journal->clear();
  settings({{"launch_in_webview", 0}});
  EXPECT_TRUE(runtime->getWebView()->isVisible());
  launcher->reload();
  EXPECT_FALSE(runtime->getWebView()->isVisible());
  EXPECT_EQ(journal->back(), "js: show");
  EXPECT_NE(std::find(journal->begin(), journal->end(), "js: load 0 missing/page.html"), journal->end());
}

TEST_F(LauncherWebViewTest, WithTheWebViewRuntimeAlonePagesLoadIntoIt) {
  start(false);
  ASSERT_TRUE(launcher->isLaunchInWebView());
  // Asking for the accelerated runtime leaves the only one there is.
  settings({{"launch_in_webview", 0}});
  EXPECT_EQ(launcher->getActiveRuntime(), runtime);
  launcher->load(FileSystem::APP_STORAGE, "game");
  ASSERT_TRUE(heard("finished webview"));
  EXPECT_TRUE(runtime->getWebView()->isVisible());
}

}  // namespace
}  // namespace mirethjs
}  // namespace tarvo
