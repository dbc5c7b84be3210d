// The accelerated runtime and the web-view runtime paired in one application
// (the framework configuration gives the web-view runtime to the accelerated
// one as its "bridgeJavaScriptService"), with a game page in the one and a
// real web page in the other, under an X server of the test's own: the
// web-view flavour of `ext.VREK_APP` (its commands, arguments and errors),
// forward both ways in both forms, the page-load events of each runtime in
// the other's page, and a synchronous forward back failing at once.
// NoDisplay* runs without a display.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "LogCapture.h"
#include "MainLoop.h"
#include "PageApplicationFixture.h"
#include "com/merovand/service/js/JavaScriptServiceWebView.h"
#include "linux/webview/LinuxWebView.h"
#include "linux/webview/LinuxWebViewHost.h"
#include "tarvo/framework/ApplicationContext.h"
#include "tarvo/framework/ServiceRegistry.h"
#include "tarvo/js/ext/ApplicationJSExtensionWebView.h"

namespace tarvo {
namespace testing {
namespace {

using com::merovand::service::js::JavaScriptServiceWebView;
using io::FileSystem;

const char* const GAME_PAGE = R"JS(
var app = ext.VREK_APP;
var page = 'game';
function call() {
  try {
    var result = app.makeCall.apply(app, arguments);
    return result === undefined ? 'undefined' : JSON.stringify(result);
  } catch (e) {
    return 'threw: ' + e;
  }
}
var events = [];
var answers = [];
['forwardpageload', 'forwardpagefail'].forEach(function(name) {
  app.addEventListener(name, function(value) { events.push(name + ':' + value); });
});
)JS";

// The web page: the same helpers once the bridge has published ext.
std::string webPage(const std::string& name) {
  return "<!DOCTYPE html><html><head><title>" + name +
         "</title></head><body><script>\n"
         "var page = '" +
         name +
         "';\n"
         "var events = [];\n"
         "var answers = [];\n"
         "function call() {\n"
         "  try {\n"
         "    var result = ext.VREK_APP.makeCall.apply(ext.VREK_APP, arguments);\n"
         "    return result === undefined ? 'undefined' : JSON.stringify(result);\n"
         "  } catch (e) {\n"
         "    return 'threw: ' + e;\n"
         "  }\n"
         "}\n"
         "function listen() {\n"
         "  if (!window.ext || !window.ext.VREK_APP) { setTimeout(listen, 10); return; }\n"
         "  ['forwardpageload', 'forwardpagefail'].forEach(function (name) {\n"
         "    ext.VREK_APP.addEventListener(name, function (value) { events.push(name + ':' + value); });\n"
         "  });\n"
         "  window.listening = true;\n"
         "}\n"
         "listen();\n"
         "</script></body></html>";
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

class PairedRuntimesTest : public PageApplicationTest {
 protected:
  // Both runtimes, the accelerated one given the web-view one as its bridge.
  static std::string pairedServices() {
    return javaScriptService(
               std::string(),
               "     <key>dependencies</key><dict><key>webviewService</key><dict>"
               "<key>attributeName</key><string>bridgeJavaScriptService</string></dict></dict>\n") +
           "    <key>webviewService</key><dict>\n"
           "     <key>serviceClassName</key><string>com::merovand::service::js::JavaScriptServiceWebView</string>\n"
           "     <key>mandatory</key><true/>\n"
           "    </dict>\n";
  }

  PairedRuntimesTest() : PageApplicationTest("paired", pairedServices()) {
    screenWidth = 64;
    screenHeight = 64;
  }

  void SetUp() override {
    PageApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    webView = std::dynamic_pointer_cast<JavaScriptServiceWebView>(
        application->getApplicationContext()->getServiceRegistry()->getServiceByName("webviewService"));
    ASSERT_TRUE(webView);
    webView->addServiceListener(webLoads);
    application->didFinishLaunching(SPObject());
    bundleFile("page.js", GAME_PAGE);
    bundleFile("web/index.html", webPage("store"));
    bundleFile("web/news.html", webPage("news"));
    service->loadFromPath(FileSystem::APP_STORAGE, "page.js");
    ASSERT_EQ(listener->finished, 1);
    if (loadsTheWebPage) loadWeb([this] { webView->loadFromPath(FileSystem::APP_STORAGE, "web"); });
  }

  // Runs start, which loads a page in the web view, and waits until the
  // page has loaded and listens to its events.
  void loadWeb(const std::function<void()>& start) {
    const int before = webLoads->finished;
    start();
    ASSERT_TRUE(iterateMainLoopUntil([&] { return webLoads->finished > before || !webLoads->failures.empty(); }));
    ASSERT_TRUE(webLoads->failures.empty()) << webLoads->failures[0]->getMessage();
    ASSERT_TRUE(webHolds("window.listening === true"));
  }

  // The web page's answer to a script.
  std::string web(const std::string& script) { return webView->evaluateJavaScriptAndGetResult(script); }

  bool webHolds(const std::string& condition) {
    return iterateMainLoopUntil([&] { return web(condition) == "true"; });
  }

  // Runs the main loop and the game's frames until the game page's
  // condition holds.
  bool gameHolds(const std::string& condition) {
    return iterateMainLoopUntil([&] {
      application->notifyApplicationTick(SPObject());
      return result(condition) == "true";
    });
  }

  std::string webURLOf(const std::string& path) {
    gchar* uri = g_filename_to_uri((bundle + "/" + path).c_str(), nullptr, nullptr);
    const std::string text = uri != nullptr ? uri : "";
    g_free(uri);
    return text;
  }

  bool loadsTheWebPage = true;
  std::shared_ptr<JavaScriptServiceWebView> webView;
  std::shared_ptr<PageLoadRecorder> webLoads = std::make_shared<PageLoadRecorder>();
};

TEST_F(PairedRuntimesTest, TheConfigurationPairsBothRuntimes) {
  EXPECT_EQ(service->getBridgeJavaScriptService(), webView);
  EXPECT_EQ(webView->getBridgeJavaScriptService(), service);
  EXPECT_EQ(result("call('forwardAvailable')"), "true");
  EXPECT_EQ(web("call('forwardAvailable')"), "true");
  // The web-view runtime publishes its own flavour of the extension.
  ASSERT_FALSE(webView->getWebViewExtensions().empty());
  EXPECT_TRUE(std::dynamic_pointer_cast<js::ApplicationJSExtensionWebView>(
      webView->getWebViewExtensions()[0]->getExtension()));
}

TEST_F(PairedRuntimesTest, ForwardEvaluatesInTheOtherRuntimeSynchronously) {
  EXPECT_EQ(result("call('forward', 'page + \" \" + document.title')"), quoted("store store"));
  EXPECT_EQ(web("call('forward', 'page + \" \" + (6 * 7)')"), quoted("game 42"));
  // Without a script it is not served by either flavour.
  EXPECT_EQ(result("call('forward')"),
            "threw: Exception calling 'VREK_APP' extension with 'forward' funtionName: Unknown functionName");
  LogCaptureScope log;
  EXPECT_EQ(web("call('forward')"), "undefined");
  EXPECT_TRUE(log.mentions("Unknown functionName"));

  // Only a Boolean sets the web page's log flag; then each synchronous
  // forward logs its script at info level, the asynchronous one none.
  log.clear();
  EXPECT_EQ(web("call('setLogForwardCalls', 1) + call('forward', '1 + 1')"), "null\"2\"");
  EXPECT_FALSE(log.mentions("LOGGING FORWARD CALL IN THE WEBVIEW"));
  EXPECT_EQ(web("call('setLogForwardCalls', true) + call('forward', '2 + 2')"), "null\"4\"");
  EXPECT_TRUE(log.has(1, "LOGGING FORWARD CALL IN THE WEBVIEW -> 2 + 2"));
  web("ext.VREK_APP.makeCallAsync('forward', '3 + 3', function (text) { answers.push(text); })");
  ASSERT_TRUE(webHolds("answers.length === 1"));
  EXPECT_FALSE(log.mentions("LOGGING FORWARD CALL IN THE WEBVIEW -> 3 + 3"));
  // Every page load of the web view clears the flag.
  loadWeb([this] { webView->reload(); });
  log.clear();
  web("call('forward', '5 + 5')");
  EXPECT_FALSE(log.mentions("LOGGING FORWARD CALL IN THE WEBVIEW"));
}

TEST_F(PairedRuntimesTest, ForwardAnswersACallbackWithTheTextAndTheError) {
  // From the web page to the game: the result text, or the game's error.
  web("ext.VREK_APP.makeCallAsync('forward', 'page + \"!\"', function (text, error) {"
      " answers.push(text + '|' + error); })");
  ASSERT_TRUE(webHolds("answers.length === 1"));
  EXPECT_EQ(web("answers[0]"), "game!|null");
  web("ext.VREK_APP.makeCallAsync('forward', 'undefinedFunction()', function (text, error) {"
      " answers.push(text + '|' + (error && error.message)); })");
  ASSERT_TRUE(webHolds("answers.length === 2"));
  EXPECT_NE(web("answers[1]").find("undefinedFunction"), std::string::npos) << web("answers[1]");

  // From the game to the web page.
  result("app.makeCallAsync('forward', 'page + \"?\"', function (text, error) { answers.push(text + '|' + error); })");
  ASSERT_TRUE(gameHolds("answers.length === 1"));
  EXPECT_EQ(result("answers[0]"), "store?|null");
  result("app.makeCallAsync('forward', 'undefinedFunction()', function (text, error) {"
         " answers.push(text + '|' + (error ? 'failed' : 'null')); })");
  ASSERT_TRUE(gameHolds("answers.length === 2"));
  EXPECT_EQ(result("answers[1]"), "|failed");
}

TEST_F(PairedRuntimesTest, ASynchronousForwardBackFailsAtOnce) {
  const std::string refusal =
      "A synchronous forward cannot wait on a runtime that is waiting on this one: the other runtime is in a "
      "synchronous forward to this page. Use makeCallAsync('forward', script, callback).";
  LogCaptureScope log;
  // The game waits on the web page, whose script forwards back: the inner
  // call fails (the web page's call gives nothing and the failure is
  // logged) and the outer one gets the page's answer, not a timeout's
  // empty text.
  EXPECT_EQ(result("call('forward', '\"outer \" + call(\"forward\", \"page\")')"), quoted("outer undefined"));
  EXPECT_TRUE(log.mentions(refusal));
  // The web page waits on the game, whose script forwards back: the game
  // page catches the failure.
  EXPECT_EQ(web("call('forward', 'call(\"forward\", \"page\")')"),
            quoted("threw: Exception calling 'VREK_APP' extension with 'forward' funtionName: " + refusal));
  // Once the outer forwards have returned, forwarding works again.
  EXPECT_EQ(result("call('forward', 'page')"), quoted("store"));
  EXPECT_EQ(web("call('forward', 'page')"), quoted("game"));
}

TEST_F(PairedRuntimesTest, PageLoadsOfEachRuntimeBecomeEventsOfTheOther) {
  // The game's loads reach the web page.
  service->loadFromPath(FileSystem::APP_STORAGE, "page.js");
  ASSERT_TRUE(webHolds("events.length === 1"));
  EXPECT_EQ(web("events[0]"), "forwardpageload:" + service->getURL());
  service->loadFromPath(FileSystem::APP_STORAGE, "missing.js");
  ASSERT_FALSE(listener->failures.empty());
  ASSERT_TRUE(webHolds("events.length === 2"));
  EXPECT_EQ(web("events[1]"), "forwardpagefail:" + listener->failures.back()->getMessage());

  // The web view's loads reach the game page, whichever runtime asks.
  service->loadFromPath(FileSystem::APP_STORAGE, "page.js");
  result("events = []");
  loadWeb([this] { result("call('loadInTheWebView', 'web/news.html', 'APP_STORAGE')"); });
  ASSERT_TRUE(gameHolds("events.length === 1"));
  EXPECT_EQ(result("events[0]"), "forwardpageload:" + webURLOf("web/news.html"));
  // A listener is added once however many pages either runtime loads.
  loadWeb([this] { webView->evaluateJavaScript("call('reload')"); });
  ASSERT_TRUE(gameHolds("events.length === 2"));
  EXPECT_EQ(result("events.length"), "2");
  const size_t failures = webLoads->failures.size();
  result("call('loadInTheWebView', 'web/missing.html', 'APP_STORAGE')");
  ASSERT_TRUE(iterateMainLoopUntil([&] { return webLoads->failures.size() > failures; }));
  ASSERT_TRUE(gameHolds("events.length === 3"));
  EXPECT_EQ(result("events[2]"), "forwardpagefail:" + webLoads->failures.back()->getMessage());
}

TEST_F(PairedRuntimesTest, TheWebPageLoadsAndReloadsItsWebView) {
  const std::string documents = application->getFileSystem()->getStoragePath(FileSystem::DOCUMENTS_STORAGE);
  ASSERT_EQ(system(("mkdir -p '" + documents + "/saved'").c_str()), 0);
  std::ofstream(documents + "/saved/page.html") << webPage("saved");
  struct Row {
    const char* call;
    std::string url;
    std::string page;
  };
  const Row rows[] = {
      // One argument: relative to the folder of the first page.
      {"call('loadPath', 'news.html')", webURLOf("web/news.html"), "news"},
      {"call('loadURL', 'index.html')", webURLOf("web/index.html"), "store"},
      // A path and a storage: beneath that storage's root.
      {"call('loadURL', 'web/news.html', 'APP_STORAGE')", webURLOf("web/news.html"), "news"},
      {"call('loadPath', 'saved/page.html', 'DOCUMENTS_STORAGE')", "", "saved"},
      {"call('reload')", "", "saved"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    web("page = 'replaced'");
    // The page that asks is replaced while it waits for its answer.
    loadWeb([&] { webView->evaluateJavaScript(row.call); });
    EXPECT_EQ(web("page"), row.page);
    if (!row.url.empty()) {
      EXPECT_EQ(webView->getURL(), row.url);
    }
  }
}

TEST_F(PairedRuntimesTest, LoadsThatLeaveTheirStorageAreRefused) {
  struct Row {
    const char* call;
    const char* error;
  };
  const Row rows[] = {
      {"call('loadPath')", "Unknown functionName"},
      {"call('loadURL', 'news.html', 'OTHER_STORAGE')", "unknown storage type: OTHER_STORAGE"},
      {"call('loadURL', '../1/secret.html', 'APP_STORAGE')", "The path '../1/secret.html' climbs out of APP_STORAGE"},
      {"call('loadURL', '/etc/passwd', 'TEMPORARY_STORAGE')", "The path '/etc/passwd' climbs out of TEMPORARY_STORAGE"},
      {"call('loadPath', '../../1/secret.html')", "climbs out of APP_STORAGE"},
      {"call('loadPath', 'secret.html', 'INTERNAL_STORAGE')", "INTERNAL_STORAGE keeps the runtime's own files"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    LogCaptureScope log;
    const int started = webLoads->finished;
    EXPECT_EQ(web(row.call), "undefined");
    EXPECT_TRUE(log.mentions(row.error));
    EXPECT_EQ(web("page"), "store");
    EXPECT_EQ(webLoads->finished, started);
  }
}

TEST_F(PairedRuntimesTest, TheWebPageShowsAndHidesItsWebView) {
  const gui::SPWebView& view = webView->getWebView();
  struct Row {
    const char* call;
    bool visible;
    // The frame's origin when shown: 1, 2 in the asked rectangle, 0, 0 full
    // screen.
    float x;
  };
  const Row rows[] = {
      {"call('show', 1, 2, 30, 40)", true, 1},
      {"call('hide')", false, 1},
      {"call('show', 1, 2, 30)", true, 0},
      {"call('show', 1, 2, 30, 40)", true, 1},
      {"call('show', 1, 2, '30', 40)", true, 0},
      {"call('hide') + call('show')", true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(web(row.call).find("undefined"), std::string::npos);
    EXPECT_EQ(view->isVisible(), row.visible);
    EXPECT_EQ(view->getFrame().x, row.x);
  }
  EXPECT_EQ(view->getFrame().y, 0);
  web("call('show', 1, 2, 30, 40)");
  const Rect frame = view->getFrame();
  EXPECT_EQ(frame.y, 2);
  EXPECT_EQ(frame.width, 30);
  EXPECT_EQ(frame.height, 40);
  // The game drives the same web view.
  result("call('showTheWebView', 5, 6, 70, 80)");
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->getFrame().x, 5);
}

// The web view the game loads and shows is the game page's: it is handed
// the game's host (where it shows), whatever host it had before.
TEST_F(PairedRuntimesTest, TheWebViewTheGameDrivesShowsInTheGamesHost) {
  const auto webViewOf = [this] { return std::dynamic_pointer_cast<gui::LinuxWebView>(webView->getWebView()); };
  ASSERT_TRUE(webViewOf());
  const auto first = std::make_shared<gui::LinuxWebViewHost>();
  const auto second = std::make_shared<gui::LinuxWebViewHost>();
  service->setWebViewHost(first);
  result("call('showTheWebView')");
  EXPECT_EQ(webViewOf()->getHost(), first);
  service->setWebViewHost(second);
  loadWeb([this] { result("call('loadInTheWebView', 'web/news.html', 'APP_STORAGE')"); });
  EXPECT_EQ(webViewOf()->getHost(), second);
  EXPECT_EQ(web("page"), "news");
}

TEST_F(PairedRuntimesTest, WithoutABridgeForwardIsUnknown) {
  // The web-view side takes an empty bridge as no bridge, without an error.
  webView->set("bridgeJavaScriptService", SPObject());
  LogCaptureScope log;
  EXPECT_EQ(web("call('forwardAvailable')"), "false");
  EXPECT_EQ(web("call('forward', 'page')"), "undefined");
  EXPECT_TRUE(log.mentions("Unknown functionName"));
  log.clear();
  web("ext.VREK_APP.makeCallAsync('forward', 'page', function (text, error) {"
      " answers.push(String(text) + '|' + (error && error.message)); })");
  ASSERT_TRUE(webHolds("answers.length === 1"));
  EXPECT_EQ(web("answers[0]"), "null|Unknown functionName");
  // The game still reaches the web page.
  EXPECT_EQ(result("call('forward', 'page')"), quoted("store"));
}

TEST_F(PairedRuntimesTest, BothRuntimesAreReleasedWhenTheApplicationEnds) {
  const std::weak_ptr<JavaScriptServiceWebView> webRuntime = webView;
  const std::weak_ptr<com::merovand::service::js::JavaScriptServiceJSCore> gameRuntime = service;
  webView.reset();
  service.reset();
  application->end();
  framework::Application::setInstance(framework::SPApplication());
  application.reset();
  iterateMainLoopUntil([&] { return webRuntime.expired() && gameRuntime.expired(); });
  EXPECT_TRUE(webRuntime.expired());
  EXPECT_TRUE(gameRuntime.expired());
}

// Without a display the web view loads nothing: its loads fail, and the
// game hears of it and keeps running.
class NoDisplayPairedRuntimesTest : public PairedRuntimesTest {
 protected:
  NoDisplayPairedRuntimesTest() { loadsTheWebPage = false; }
};

TEST_F(NoDisplayPairedRuntimesTest, WebViewLoadsFailAsEventsOfTheGame) {
  ASSERT_EQ(getenv("DISPLAY"), nullptr);
  bundleFile("web/index.html", webPage("store"));
  EXPECT_EQ(result("call('loadInTheWebView', 'web/index.html') + call('showTheWebView')"), "nullnull");
  ASSERT_TRUE(gameHolds("events.length === 1"));
  EXPECT_EQ(result("events[0].indexOf('forwardpagefail:The web view cannot load')"), "0");
  EXPECT_NE(result("events[0]").find("no display"), std::string::npos);
  EXPECT_EQ(result("call('forward', 'page')"), quoted(""));
  EXPECT_EQ(result("page"), "game");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
