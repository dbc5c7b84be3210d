// The embeddable view headless, over the real runtime and the built-in
// configuration: the delegate's calls for a page that starts, fails and
// exits, a second view that does not start the framework again, pause and
// resume through the runtime, and a reload before any load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MainLoop.h"
#include "linux/embed/LinuxMirethJSView.h"
#include "linux/embed/MirethJSView.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Number.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/page/PageSettings.h"

namespace tarvo {
namespace mirethjs {
namespace {

using testing::iterateMainLoopUntil;

// Each callback appends one string, so a test can compare the whole sequence at once: a missing,
// repeated or out-of-order call changes the vector.
class RecordingDelegate : public MirethJSViewDelegate {
 public:
  void mirethJSViewDidStartLoad(MirethJSView&) override { calls.push_back("start"); }
  void mirethJSViewDidFinishLoad(MirethJSView&, const std::string& runtime) override {
    calls.push_back("finish " + runtime);
  }
  void mirethJSViewDidFailLoad(MirethJSView&, const GError* error, const std::string& runtime) override {
    calls.push_back("fail " + runtime);
    // A null error is stored as an empty domain and code -1, which keeps it apart from a real
    // error whose code is 0.
    domain = error != nullptr ? g_quark_to_string(error->domain) : "";
    code = error != nullptr ? error->code : -1;
    message = error != nullptr ? error->message : "";
  }
  void mirethJSViewDidExit(MirethJSView&) override { calls.push_back("exit"); }
  bool mirethJSViewWillReload(MirethJSView&) override {
    calls.push_back("reload?");
    return true;
  }
  std::vector<std::string> calls;
  std::string domain;
  int code = 0;
  std::string message;
};

class MirethJSViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary != nullptr ? temporary : "/tmp") + "/embedded-game-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer. The
    // iterators copy the text without its terminator, hence the NUL pushed next.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // A fatal failure here makes GoogleTest skip the test body, so no page is written to an unset
    // folder.
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder = name.data();
    options.headless = true;
    options.application.applicationId = "embedded-view-test";
    options.application.bundlePath = folder;
  }
  // The views are locals of the test bodies and are already destroyed here. The framework is
  // shared by the whole process, so it is ended for the next test's first view to start it afresh.
  void TearDown() override { MirethJSView::endApplication(); }

  void writePage(const std::string& file, const std::string& text) {
    // The stream flushes and closes when it goes out of scope, so the page is complete on disk
    // before a test asks for it.
    std::ofstream out(folder + "/" + file);
    out << text;
  }
  std::string urlOf(const std::string& file) const { return "file://" + folder + "/" + file; }

  std::string folder;
  MirethJSView::Options options;
};

TEST_F(MirethJSViewTest, ThePageStartsAfterLoadUrlReturnsAndFinishes) {
  writePage("index.html", "<html><body><script>var loaded = 1;</script></body></html>");
  MirethJSView view(320, 240, options);
  RecordingDelegate delegate;
  view.setDelegate(&delegate);
  view.loadUrl(urlOf("index.html"));
  EXPECT_TRUE(delegate.calls.empty()) << "the load started inside loadUrl";
  // Waiting for a count rather than for the finish lets a failed load end the wait too; the
  // comparison below then shows which calls came.
  ASSERT_TRUE(iterateMainLoopUntil([&] { return delegate.calls.size() >= 2; }));
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"start", "finish brivane"}));
  EXPECT_TRUE(view.isAttached());
  // The page set loaded to 1, yet the view's call answers with an empty string. A test that needs
  // a script's value asks PageHost instead, as the pause test does.
  EXPECT_EQ(view.evaluateJavaScript("loaded"), "");
}

TEST_F(MirethJSViewTest, APageThatCannotLoadFailsWithTheRuntimesMessage) {
  MirethJSView view(320, 240, options);
  RecordingDelegate delegate;
  view.setDelegate(&delegate);
  view.loadUrl(urlOf("missing.html"));
  ASSERT_TRUE(iterateMainLoopUntil([&] { return delegate.calls.size() >= 2; }));
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"start", "fail brivane"}));
  EXPECT_EQ(delegate.domain, "MirethJS");
  EXPECT_EQ(delegate.code, 0);
  EXPECT_NE(delegate.message.find("missing.html"), std::string::npos) << delegate.message;

  // A file URL the mapping refuses fails too, after its start.
  delegate.calls.clear();
  // After two slashes comes the host, here elsewhere.example, where urlOf leaves it empty. The
  // record was cleared first so that the wait for two calls counts this load alone.
  view.loadUrl("file://elsewhere.example/index.html");
  ASSERT_TRUE(iterateMainLoopUntil([&] { return delegate.calls.size() >= 2; }));
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"start", "fail brivane"}));
  EXPECT_NE(delegate.message.find("another host"), std::string::npos) << delegate.message;
}

TEST_F(MirethJSViewTest, APageThatAsksToFinishExits) {
  // The timer callback cannot run until the script has returned, so the request to finish comes
  // from outside the page's own script, and the exit is expected after the finish.
  writePage("index.html",
            "<html><body><script>setTimeout(function () { ext.VREK_APP.makeCall('forceToFinish'); }, 0);"
            "</script></body></html>");
  MirethJSView view(320, 240, options);
  RecordingDelegate delegate;
  view.setDelegate(&delegate);
  view.loadUrl(urlOf("index.html"));
  ASSERT_TRUE(iterateMainLoopUntil([&] { return delegate.calls.size() >= 3; }));
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"start", "finish brivane", "exit"}));
  EXPECT_FALSE(MirethJSView::getApplication()->isInitialized());

  // The next view starts the framework again, and its page loads.
  const int starts = MirethJSView::getStartCount();
  writePage("again.html", "<html><body></body></html>");
  MirethJSView again(320, 240, options);
  // A headless view starts the framework in its constructor, so the count has already risen before
  // the main loop turns.
  EXPECT_EQ(MirethJSView::getStartCount(), starts + 1);
  ASSERT_TRUE(MirethJSView::getApplication()->isInitialized());
  RecordingDelegate second;
  again.setDelegate(&second);
  again.loadUrl(urlOf("again.html"));
  ASSERT_TRUE(iterateMainLoopUntil([&] { return second.calls.size() >= 2; }));
  EXPECT_EQ(second.calls, (std::vector<std::string>{"start", "finish brivane"}));
}

TEST_F(MirethJSViewTest, ASecondViewReattachesWithoutStartingTheFrameworkAgain) {
  writePage("index.html", "<html><body></body></html>");
  // The count carries on across the tests of one process, so it is compared with its value at the
  // start and not with a fixed number.
  const int startsBefore = MirethJSView::getStartCount();
  MirethJSView first(320, 240, options);
  const auto application = MirethJSView::getApplication();
  LinuxMirethJSView* launcher = MirethJSView::getLauncher();
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(MirethJSView::getStartCount(), startsBefore + 1);
  EXPECT_TRUE(first.isAttached());

  MirethJSView::Options other = options;
  other.application.applicationId = "another-id";
  MirethJSView second(200, 100, other);
  EXPECT_EQ(MirethJSView::getStartCount(), startsBefore + 1);
  EXPECT_EQ(MirethJSView::getApplication(), application);
  EXPECT_EQ(MirethJSView::getLauncher(), launcher);
  // The second view's id is ignored, because the options of a view that joins a running framework
  // do not replace the settings it started with.
  EXPECT_EQ(application->getSettings().applicationId, "embedded-view-test");
  EXPECT_TRUE(second.isAttached());
  EXPECT_FALSE(first.isAttached());

  // The view that loads is the one drawn into.
  RecordingDelegate delegate;
  first.setDelegate(&delegate);
  first.loadUrl(urlOf("index.html"));
  ASSERT_TRUE(iterateMainLoopUntil([&] { return delegate.calls.size() >= 2; }));
  // Loading moves the attachment back to the first view; just one of the two is attached at a
  // time.
  EXPECT_TRUE(first.isAttached());
  EXPECT_FALSE(second.isAttached());
}

TEST_F(MirethJSViewTest, PauseAndResumeReachTheRuntimeEvenWhenThePageReplacedExt) {
  // The page swaps the bridge for a counter, so a pause or resume sent through the page's ext
  // would raise asked.
  writePage("index.html",
            "<html><body><script>var asked = 0; window.ext = {VREK_APP: {makeCall: function () { asked++; }}};"
            "</script></body></html>");
  MirethJSView view(320, 240, options);
  RecordingDelegate delegate;
  view.setDelegate(&delegate);
  view.loadUrl(urlOf("index.html"));
  ASSERT_TRUE(iterateMainLoopUntil([&] { return delegate.calls.size() >= 2; }));
  js::PageHost* page = js::PageHost::getExistingInstance();
  ASSERT_NE(page, nullptr);
  view.pause();
  EXPECT_TRUE(page->isPaused());
  view.resume();
  EXPECT_FALSE(page->isPaused());
  // String() turns the counter into text, so "0" shows that the script ran and counted nothing,
  // while an empty answer would not match.
  EXPECT_EQ(page->evaluateJavaScriptAndGetResult("String(asked)", std::string(), std::string()), "0");
}

TEST_F(MirethJSViewTest, ReloadBeforeTheFirstLoadDoesNothing) {
  MirethJSView view(320, 240, options);
  RecordingDelegate delegate;
  view.setDelegate(&delegate);
  MirethJSView::getLauncher()->reload();
  // An ignored reload gives no signal to wait for, so the loop gets a few turns in which a late
  // call could arrive: the condition is false on its first five checks and true on the sixth.
  iterateMainLoopUntil([] {
    static int turns = 0;
    return ++turns > 5;
  });
  EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(MirethJSViewTest, SettingsReachTheRuntime) {
  MirethJSView view(320, 240, options);
  auto settings = std::make_shared<Dictionary>();
  settings->setValue("webgl_enabled", Int32::New(0));
  settings->setValue("orientation", Int32::New(0));
  // No page is loaded in this test: the settings must reach the launcher and its service from this
  // call alone.
  view.setSettings(settings);
  LinuxMirethJSView* launcher = MirethJSView::getLauncher();
  ASSERT_NE(launcher, nullptr);
  ASSERT_TRUE(launcher->getJSService());
  EXPECT_FALSE(launcher->getJSService()->isWebGLEnabled());
  // The orientation is translated on its way, not passed through: the setting 0 comes back as 8.
  EXPECT_EQ(launcher->getPreferredOrientation(), 8);
}

}  // namespace
}  // namespace mirethjs
}  // namespace tarvo
