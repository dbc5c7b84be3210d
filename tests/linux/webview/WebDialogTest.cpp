// Web dialogs opened by a game page of the accelerated runtime, shown in
// WebKitGTK web views under an X server of the test's own (Xvfb): the
// dialog's page and its DOM, scripts handed to it before and after it has
// loaded, closing from the game and from the dialog's page, a page that
// fails to load, the ids, the web views and web processes that closing
// ends, and the game's page going away under an open dialog. NoDisplay*
// runs without an X server: the dialogs fail through their close callback
// and the game goes on.
#include <glib.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PageApplicationFixture.h"
#include "linux/webview/LinuxWebView.h"
#include "tarvo/gui/WebView.h"
#include "Patience.h"

namespace tarvo {
namespace testing {
namespace {

// The game: wrappers that turn the extension's answers and exceptions into
// text, and a record of the close callbacks' calls.
const char* const GAME = R"JS(
var app = ext.VREK_APP;
var closes = [];
var frames = 0;
(function tick() { frames++; requestAnimationFrame(tick); })();
function call() {
  try {
    var result = app.makeCall.apply(app, arguments);
    return result === undefined ? 'undefined' : JSON.stringify(result);
  } catch (e) {
    return 'threw: ' + e;
  }
}
function callAsync() {
  try {
    app.makeCallAsync.apply(app, arguments);
    return 'ok';
  } catch (e) {
    return 'threw: ' + e;
  }
}
function show(id, url) {
  return callAsync('showWebDialog', id, url, function () {
    var error = arguments[0];
    closes.push(id + ':' + arguments.length + ':' + (error ? error.message : 'closed'));
  });
}
)JS";

const char* const DIALOG =
    "<html><head><title>Notice</title></head>"
    "<body><p id='greeting'>waiting</p>"
    "<button id='close' onclick='MirethJS.WebDialog.close()'>Back to the game</button></body></html>";

std::string failure(const std::string& name, const std::string& text) {
  return "threw: Exception calling 'VREK_APP' extension with '" + name + "' funtionName: " + text;
}

// The WebKit web processes that are children of this process.
int webProcessCount() {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  const std::string parent = std::to_string(getpid());
  while (struct dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream file(std::string("/proc/") + entry->d_name + "/stat");
    std::string stat;
    std::getline(file, stat);
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    std::string ppid;
    rest >> state >> ppid;
    // A process that has exited and waits to be reaped is no longer there.
    if (ppid == parent && state != "Z" && name.compare(0, 13, "WebKitWebProc") == 0) ++count;
  }
  closedir(proc);
  return count;
}

class WebDialogTest : public PageApplicationTest {
 protected:
  WebDialogTest() : PageApplicationTest("webdialog") {
    screenWidth = 64;
    screenHeight = 64;
  }

  void SetUp() override {
    // WebKit starts before the game's runtime, as in the host.
    gui::LinuxWebView::startEngine();
    PageApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    // The platform's web views, recorded as they are made.
    gui::WebView::setMaker([this](bool accelerated) {
      auto view = std::make_shared<gui::LinuxWebView>(accelerated);
      view->init();
      made.push_back(view);
      return std::static_pointer_cast<gui::WebView>(view);
    });
    application->didFinishLaunching(SPObject());
    bundleFile("game.js", GAME);
    bundleFile("dialog.html", DIALOG);
    service->loadFromPath(io::FileSystem::APP_STORAGE, "game.js");
    ASSERT_EQ(listener->finished, 1);
  }

  void TearDown() override {
    PageApplicationTest::TearDown();
    made.clear();
    gui::WebView::setMaker([](bool accelerated) {
      auto view = std::make_shared<gui::LinuxWebView>(accelerated);
      view->init();
      return std::static_pointer_cast<gui::WebView>(view);
    });
  }

  // Runs the main loop and the game's frames until done says so; false if
  // it still does not after the tests' patience (a web process can be slow
  // to start on a loaded machine).
  bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = tarvo::testing::patienceEnds();
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
      application->notifyApplicationTick(SPObject());
      g_usleep(2000);
    }
    return true;
  }

  // The web view of the index-th dialog made; null once it has gone.
  std::shared_ptr<gui::LinuxWebView> dialogView(size_t index) {
    return index < made.size() ? made[index].lock() : std::shared_ptr<gui::LinuxWebView>();
  }

  // The dialog page's answer to a script.
  std::string dialogPage(size_t index, const std::string& script) {
    const std::shared_ptr<gui::LinuxWebView> view = dialogView(index);
    return view ? view->evaluateJavaScriptAndGetResult(script) : std::string("(no web view)");
  }

  // Waits until the index-th dialog's page has loaded: its page object is
  // published once it has.
  bool dialogLoaded(size_t index) {
    return waitUntil([&] {
      return dialogPage(index, "String(!!(window.MirethJS && MirethJS.WebDialog && "
                               "typeof MirethJS.WebDialog.close === 'function'))") == "true";
    });
  }

  std::vector<std::weak_ptr<gui::LinuxWebView>> made;
};

TEST_F(WebDialogTest, ShowsItsPageFullScreenOverTheGame) {
  EXPECT_EQ(result("call('createWebDialog')"), "0");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_FALSE(dialogView(0)->isVisible());
  EXPECT_EQ(result("show(0, 'dialog.html')"), "ok");
  ASSERT_TRUE(dialogLoaded(0));
  EXPECT_EQ(dialogPage(0, "document.title"), "Notice");
  EXPECT_TRUE(dialogView(0)->isVisible());
  // The dialog's address is the bundle's page, beside the game.
  EXPECT_EQ(dialogPage(0, "location.pathname"), bundle + "/dialog.html");
  // The game runs on below it.
  const int before = std::stoi(result("frames"));
  ASSERT_TRUE(waitUntil([&] { return std::stoi(result("frames")) > before + 2; }));
  EXPECT_EQ(result("closes.length"), "0");
}

TEST_F(WebDialogTest, ScriptsHandedBeforeTheLoadRunOnceAfterIt) {
  ASSERT_EQ(result("call('createWebDialog')"), "0");
  // Queued: the dialog has no page yet.
  EXPECT_EQ(result("callAsync('evalWebDialog', 0, \"window.runs = (window.runs || 0) + 1;"
                   " document.getElementById('greeting').textContent = 'hello from the game';\")"),
            "ok");
  EXPECT_EQ(result("callAsync('evalWebDialog', 0, 'window.order = [window.runs]')"), "ok");
  ASSERT_EQ(result("show(0, 'dialog.html')"), "ok");
  ASSERT_TRUE(dialogLoaded(0));
  ASSERT_TRUE(waitUntil([&] { return dialogPage(0, "String(window.runs)") == "1"; }));
  EXPECT_EQ(dialogPage(0, "document.getElementById('greeting').textContent"), "hello from the game");
  // In the order they were handed over.
  EXPECT_EQ(dialogPage(0, "JSON.stringify(window.order)"), "[1]");

  // After the load a script runs at once, and only it.
  ASSERT_EQ(result("callAsync('evalWebDialog', 0, 'window.runs += 10')"), "ok");
  ASSERT_TRUE(waitUntil([&] { return dialogPage(0, "String(window.runs)") == "11"; }));

  // The dialog opened again loads a fresh page: what was queued for the
  // first page has run and does not run again.
  ASSERT_EQ(result("show(0, 'dialog.html')"), "ok");
  ASSERT_TRUE(dialogLoaded(0));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(dialogPage(0, "String(window.runs)"), "undefined");
  EXPECT_EQ(dialogPage(0, "document.getElementById('greeting').textContent"), "waiting");
}

TEST_F(WebDialogTest, ClosedByTheGameItCallsBackAndItsWebViewEnds) {
  ASSERT_EQ(result("call('createWebDialog')"), "0");
  ASSERT_EQ(result("show(0, 'dialog.html')"), "ok");
  ASSERT_TRUE(dialogLoaded(0));
  EXPECT_GT(webProcessCount(), 0);

  EXPECT_EQ(result("callAsync('closeWebDialog', 0)"), "ok");
  // Hidden at once; the web view ends on a later turn of the loop.
  ASSERT_TRUE(dialogView(0));
  EXPECT_FALSE(dialogView(0)->isVisible());
  ASSERT_TRUE(waitUntil([&] { return result("closes.join()") == "0:0:closed"; }));
  ASSERT_TRUE(waitUntil([&] { return !dialogView(0); }));
  // No web process stays behind.
  ASSERT_TRUE(waitUntil([] { return webProcessCount() == 0; })) << webProcessCount();

  // The closed dialog is gone for good; ids go on counting.
  EXPECT_EQ(result("show(0, 'dialog.html')"), failure("showWebDialog", "Invalid WebDialogID"));
  EXPECT_EQ(result("callAsync('closeWebDialog', 0)"), failure("closeWebDialog", "Invalid WebDialogID"));
  EXPECT_EQ(result("callAsync('evalWebDialog', 0, '1')"), failure("evalWebDialog", "Invalid WebDialogID"));
  EXPECT_EQ(result("call('createWebDialog')"), "1");
  EXPECT_EQ(result("closes.join()"), "0:0:closed");
}

TEST_F(WebDialogTest, ClosedByItsOwnPage) {
  ASSERT_EQ(result("call('createWebDialog')"), "0");
  ASSERT_EQ(result("call('createWebDialog')"), "1");
  ASSERT_EQ(result("show(1, 'dialog.html')"), "ok");
  ASSERT_TRUE(dialogLoaded(1));
  // The page's own button.
  dialogView(1)->evaluateJavaScript("document.getElementById('close').click()");
  ASSERT_TRUE(waitUntil([&] { return result("closes.join()") == "1:0:closed"; }));
  ASSERT_TRUE(waitUntil([&] { return !dialogView(1); }));
  ASSERT_TRUE(waitUntil([] { return webProcessCount() == 0; })) << webProcessCount();
  EXPECT_EQ(result("show(1, 'dialog.html')"), failure("showWebDialog", "Invalid WebDialogID"));
  // The other dialog is untouched.
  EXPECT_EQ(result("callAsync('evalWebDialog', 0, '1')"), "ok");
  ASSERT_TRUE(dialogView(0));
  EXPECT_EQ(result("closes.length"), "1");
}

TEST_F(WebDialogTest, APageThatFailsToLoadClosesTheDialogWithTheError) {
  ASSERT_EQ(result("call('createWebDialog')"), "0");
  ASSERT_EQ(result("callAsync('evalWebDialog', 0, 'window.ran = true')"), "ok");
  ASSERT_EQ(result("show(0, 'missing.html')"), "ok");
  ASSERT_TRUE(waitUntil([&] { return result("closes.length") == "1"; }));
  const std::string closed = result("closes[0]");
  EXPECT_EQ(closed.compare(0, 4, "0:1:"), 0) << closed;
  EXPECT_NE(closed, "0:1:closed");
  EXPECT_NE(closed.size(), std::string("0:1:").size()) << "the error has a message";
  EXPECT_EQ(result("show(0, 'dialog.html')"), failure("showWebDialog", "Invalid WebDialogID"));
  ASSERT_TRUE(waitUntil([&] { return !dialogView(0); }));
}

TEST_F(WebDialogTest, ArgumentsAreCheckedBeforeAnythingChanges) {
  ASSERT_EQ(result("call('createWebDialog')"), "0");
  // The expected failure's text (the start of it where the received type is
  // named: the argument checks' own business).
  struct Case {
    const char* call;
    const char* name;
    const char* error;
  };
  const Case cases[] = {
      {"callAsync('showWebDialog')", "showWebDialog",
       "Missing argument 0 ('WebDialogID'). Expected a 'Number' type argument."},
      {"callAsync('showWebDialog', '0', 'dialog.html')", "showWebDialog",
       "The argument 0 ('WebDialogID') type is not valid. Expected a 'Number' type argument but received a "},
      {"callAsync('showWebDialog', 0)", "showWebDialog", "Missing argument 1 ('url'). Expected a 'String' type argument."},
      {"callAsync('showWebDialog', 0, null)", "showWebDialog",
       "Null argument 1 ('url'). Expected a 'String' type argument."},
      {"callAsync('showWebDialog', 7, 'dialog.html')", "showWebDialog", "Invalid WebDialogID"},
      {"callAsync('evalWebDialog', 0)", "evalWebDialog",
       "Missing argument 1 ('jsCode'). Expected a 'String' type argument."},
      {"callAsync('evalWebDialog', 0, 5)", "evalWebDialog",
       "The argument 1 ('jsCode') type is not valid. Expected a 'String' type argument but received a "},
      {"callAsync('closeWebDialog', null)", "closeWebDialog",
       "Null argument 0 ('WebDialogID'). Expected a 'Number' type argument."},
      {"callAsync('closeWebDialog', -1)", "closeWebDialog", "Invalid WebDialogID"},
      // A page that would climb out of the game's storage.
      {"callAsync('showWebDialog', 0, '../../outside.html')", "showWebDialog",
       "The page '../../outside.html' is outside the page's storages"},
  };
  for (const Case& c : cases) {
    const std::string expected = failure(c.name, c.error);
    const std::string answer = result(c.call);
    if (expected.back() == ' ') {
      EXPECT_EQ(answer.substr(0, expected.size()), expected) << c.call;
    } else {
      EXPECT_EQ(answer, expected) << c.call;
    }
  }
  // Nothing was shown or queued, and dialog 0 is still open.
  ASSERT_TRUE(dialogView(0));
  EXPECT_FALSE(dialogView(0)->isVisible());
  EXPECT_EQ(result("callAsync('closeWebDialog', 0)"), "ok");
}

TEST_F(WebDialogTest, TheGamePageGoingAwayClosesItsDialogsWithoutCallingBack) {
  ASSERT_EQ(result("call('createWebDialog')"), "0");
  ASSERT_EQ(result("show(0, 'dialog.html')"), "ok");
  ASSERT_TRUE(dialogLoaded(0));
  bundleFile("next.js", "var next = true;");
  service->loadFromPath(io::FileSystem::APP_STORAGE, "next.js");
  ASSERT_EQ(result("String(window.next)"), "true");
  ASSERT_TRUE(waitUntil([&] { return !dialogView(0); }));
  ASSERT_TRUE(waitUntil([] { return webProcessCount() == 0; })) << webProcessCount();
  // The new page's extension counts on: an id is never given twice.
  EXPECT_EQ(result("ext.VREK_APP.makeCall('createWebDialog')"), "1");
}

// Without an X server.
class NoDisplayWebDialogTest : public WebDialogTest {};

TEST_F(NoDisplayWebDialogTest, DialogsFailThroughTheirCallbackAndTheGameGoesOn) {
  ASSERT_EQ(getenv("DISPLAY"), nullptr);
  EXPECT_EQ(result("call('createWebDialog')"), "0");
  EXPECT_EQ(result("callAsync('evalWebDialog', 0, 'window.ran = true')"), "ok");
  EXPECT_EQ(result("show(0, 'dialog.html')"), "ok");
  ASSERT_TRUE(waitUntil([&] { return result("closes.length") == "1"; }));
  const std::string closed = result("closes[0]");
  EXPECT_EQ(closed.compare(0, 4, "0:1:"), 0) << closed;
  EXPECT_NE(closed.find("no display"), std::string::npos) << closed;
  EXPECT_EQ(result("callAsync('closeWebDialog', 0)"), failure("closeWebDialog", "Invalid WebDialogID"));
  EXPECT_EQ(result("call('createWebDialog')"), "1");
  const int before = std::stoi(result("frames"));
  ASSERT_TRUE(waitUntil([&] { return std::stoi(result("frames")) > before + 2; }));
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
