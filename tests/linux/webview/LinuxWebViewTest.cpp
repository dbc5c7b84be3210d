// The web view on WebKitGTK with real pages, under an X server of the
// test's own (Xvfb); NoDisplay* runs without one.
#include <gtest/gtest.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "MainLoop.h"
#include "PageFolder.h"
#include "TestApplication.h"
#include "com/merovand/service/js/JavaScriptServiceWebView.h"
#include "com/merovand/service/js/WebViewExtension.h"
#include "gui/RecordingExtension.h"
#include "linux/io/LinuxFileSystem.h"
#include "linux/util/LinuxScheduler.h"
#include "linux/webview/LinuxWebView.h"
#include "linux/webview/LinuxWebViewHost.h"
#include "linux/window/LinuxWindow.h"
#include "tarvo/Dictionary.h"
#include "tarvo/framework/ServiceContext.h"
#include "tarvo/util/MessageBox.h"

namespace tarvo {
namespace testing {
namespace {

// GTK's accessibility bridge opens a session-bus connection with the first
// display and keeps it, and strings of its own, for the process's life; a
// sanitizer build's leak checker would report those blocks at exit. No test
// here depends on it.
struct WithoutAccessibilityBridge {
  // The constructor of the namespace-scope object below runs before a test body can open a
  // display, so the bridge sees the variable in time. The last argument 1 overwrites a value that
  // is already in the environment.
  WithoutAccessibilityBridge() { setenv("NO_AT_BRIDGE", "1", 1); }
} withoutAccessibilityBridge;

using com::merovand::service::js::JavaScriptServiceWebView;
using com::merovand::service::js::WebViewExtension;
using gui::SPWebView;
using gui::WebView;
using io::FileSystem;

// Counts the requests to finish instead of acting on them, so a test can answer the exit question
// and go on to check the count.
class FinishingApplication : public TestApplication {
 public:
  void forceToFinish() override { ++finishes; }
  int finishes = 0;
};

// Records what the view reports. Nothing resets the counts or the failures within a test, so waits
// compare finished with a value taken before the load, and one recorded failure makes later waits
// on failures end at once.
class PageLoads : public gui::WebViewListener {
 public:
  void onPageStarted(const SPWebView&) override { ++started; }
  void onPageFinished(const SPWebView&) override { ++finished; }
  void onPageFailed(const SPWebView&, const SPError& error) override { failures.push_back(error); }
  int started = 0;
  int finished = 0;
  std::vector<SPError> failures;
};

// A message box the test answers.
class AnsweredBox : public util::MessageBox {
 public:
  AnsweredBox(const std::string& title, const std::string& message, const std::string& cancel,
              const std::vector<std::string>& others)
      : MessageBox(title, message, cancel, others) {}
  // Shows nothing and returns at once; the callback is kept so that the test can later call it as
  // the user's answer.
  void show(const Callback& value) override { callback = value; }
  // Returns a default Reply without waiting, so a caller that takes this path cannot hang the
  // test.
  Reply showAndWait(bool, const std::string&) override { return Reply(); }
  void dismiss() override {}
  Callback callback;
};

// Gives each test an installed application, a folder that stands for APP_STORAGE, and one web view
// with a listener. Tests write pages into the folder, publish bridges, load a page, and then
// question it through page() and pageHolds().
class LinuxWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here ends SetUp and skips the test body, but TearDown still runs. That is
    // one reason why TearDown checks view before it uses it.
    ASSERT_FALSE(pages.getPath().empty());
    auto files = std::make_shared<io::LinuxFileSystem>();
    // Names given to loadURL with APP_STORAGE are resolved under this folder, so "index.html"
    // means the file written below.
    files->setStoragePath(FileSystem::APP_STORAGE, pages.getPath());
    application = std::make_shared<FinishingApplication>();
    application->setFileSystem(files);
    scheduler = std::make_shared<util::LinuxScheduler>();
    application->setScheduler(scheduler);
    // The application is installed with its file system and scheduler already set, and before the
    // first view is made.
    framework::Application::setInstance(application);
    pages.write("index.html", "<html><body>page</body></html>");
    view = WebView::New();
    ASSERT_TRUE(view);
    loads = std::make_shared<PageLoads>();
    view->addWebViewListener(loads);
  }

  void TearDown() override {
    // An extension holds its bridge until the bridge is unbound.
    for (const auto& bridge : bridges) bridge->unbind();
    bridges.clear();
    if (view) view->end();
    view.reset();
    // The runtime fixture's maker captures its fixture by pointer, so it must not stay installed
    // once that fixture is gone.
    util::MessageBox::setMaker(util::MessageBox::Maker());
    framework::Application::setInstance(framework::SPApplication());
  }

  // Loads a page of the test's folder and waits until it has loaded.
  void load(const std::string& name) {
    // Taken before loadURL, so the wait looks for a load that finishes after this call and not for
    // an earlier one.
    const int before = loads->finished;
    view->loadURL(name, FileSystem::APP_STORAGE);
    // A failure ends the wait too, so the next line can show its message. An ASSERT in this helper
    // returns only from load(); the calling test carries on.
    ASSERT_TRUE(iterateMainLoopUntil([&] { return loads->finished > before || !loads->failures.empty(); }));
    ASSERT_TRUE(loads->failures.empty()) << loads->failures[0]->getMessage();
  }

  // Publishes extension into the view.
  std::shared_ptr<WebViewExtension> publish(const std::shared_ptr<RecordingExtension>& extension) {
    auto bridge = std::make_shared<WebViewExtension>(extension, view);
    bridge->bind();
    // Kept for TearDown, which has to unbind the bridge even when the test body stops early at a
    // failed ASSERT.
    bridges.push_back(bridge);
    return bridge;
  }

  // The page's answer to a script.
  std::string page(const std::string& script) { return view->evaluateJavaScriptAndGetResult(script); }

  // Waits until the page's script answers "true".
  bool pageHolds(const std::string& condition) {
    // The script is evaluated again on each poll, so a condition should only read the page's state
    // and not change it.
    return iterateMainLoopUntil([&] { return page(condition) == "true"; });
  }

  // Declared first, so it is built before the other members and destroyed after them; the folder
  // object is there for as long as the view is.
  PageFolder pages{"pages-XXXXXX"};
  std::shared_ptr<FinishingApplication> application;
  std::shared_ptr<util::LinuxScheduler> scheduler;
  SPWebView view;
  std::shared_ptr<PageLoads> loads;
  std::vector<std::shared_ptr<WebViewExtension>> bridges;
};

TEST_F(LinuxWebViewTest, ValuesRoundTripThroughTheBridge) {
  auto extension = std::make_shared<RecordingExtension>();
  auto bridge = publish(extension);
  load("index.html");
  // After C++ unescaping, the third value is a JavaScript string holding a quote, a backslash, a
  // double quote, a newline, U+2028 and an accented letter. Both arrays are compared as JSON text,
  // and on a mismatch the answer is the returned array, so the failure message shows what changed.
  const std::string answer = page(
      "(function () { var values = [1, 2.5, \"' \\\\ \\\" \\n \\u2028 \\u00e9\", {a: {b: [1, null, true]}}, [], -0.125];"
      " var back = values.map(function (v) { return ext.TEST.makeCall('echo', v); });"
      " return JSON.stringify(back) === JSON.stringify(values) ? 'same' : JSON.stringify(back); })()");
  EXPECT_EQ(answer, "same");
  ASSERT_EQ(extension->calls.size(), 6u);
  // The number's form picks the native type: 1 arrives as Int32 and 2.5 as Float64.
  EXPECT_TRUE(std::dynamic_pointer_cast<Int32>(extension->calls[0].arguments[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<Float64>(extension->calls[1].arguments[0]));
  EXPECT_EQ(extension->calls[2].arguments[0]->toString(), "' \\ \" \n \u2028 \u00e9");
  // Nothing returned is null; a failure is undefined.
  EXPECT_EQ(page("ext.TEST.makeCall('unknown') === null"), "true");
  EXPECT_EQ(page("ext.TEST.makeCall('throw') === undefined"), "true");
  EXPECT_EQ(page("ext.TEST.makeCall('error') === undefined"), "true");
  // An asynchronous call gives undefined as well, so the page cannot tell it from a failed
  // synchronous call by the value alone.
  EXPECT_EQ(page("ext.TEST.makeCallAsync('count') === undefined"), "true");
}

TEST_F(LinuxWebViewTest, PageFunctionsTravelAsNumberedPlaceholders) {
  // The method below holds this local by reference, so the page may call record only while the
  // test body runs.
  std::vector<std::string> received;
  view->registerJSObjectBinding(
      "probe",
      {std::make_shared<WebView::JSObjectBindingMethod>(
           "record",
           [&](const std::string& json, const SPData&, SPError&) {
             received.push_back(json);
             return SPString();
           },
           false),
       std::make_shared<WebView::JSObjectBindingMethod>(
           "nothing", [](const std::string&, const SPData&, SPError&) { return SPString(); }, false)},
      "");
  load("index.html");
  // The functions are numbered by their order among functions, not by argument position: positions
  // 1 and 3 get the numbers 0 and 1.
  EXPECT_EQ(page("probe.record(1, function () {}, 'x', function () {}) === undefined"), "true");
  page("probe.record(function () {})");
  ASSERT_EQ(received.size(), 2u);
  // All arguments of a call arrive as one JSON array, with plain values left as they are.
  EXPECT_EQ(received[0], "[1,{\"mirethjsSPFunction\":0},\"x\",{\"mirethjsSPFunction\":1}]");
  // The count goes on across calls: after 0 and 1 in the first call, this function gets 2.
  EXPECT_EQ(received[1], "[{\"mirethjsSPFunction\":2}]");
  // An empty result leaves the page's call undefined.
  EXPECT_EQ(page("probe.nothing() === undefined"), "true");
}

TEST_F(LinuxWebViewTest, AOneShotCallbackIsReleasedAfterItsCall) {
  auto extension = std::make_shared<RecordingExtension>();
  auto bridge = publish(extension);
  load("index.html");
  // The closing 1 gives the script a plain value of its own, whatever makeCall returned.
  page("window.hits = 0; ext.TEST.makeCall('keep', function (x) { window.hits++; window.got = x; return 'r'; }); 1");
  ASSERT_TRUE(extension->kept);
  // A separate reference to the first function, since the second 'keep' call below replaces
  // extension->kept.
  SPFunction once = extension->kept;
  once->invokeAsync({String::New("v")}, FunctionCallback());
  // The first call has used up the function, so this one must not reach the page: got stays 'v'
  // and hits stays 1.
  once->invokeAsync({String::New("w")}, FunctionCallback());
  EXPECT_TRUE(pageHolds("window.hits === 1 && window.got === 'v'"));
  // The page's table of functions is empty again, so the entry is gone and not merely disabled.
  EXPECT_EQ(page("Object.keys(ext.TEST.mirethjsFunctions).length"), "0");

  // The MirethJSDontDelete mark exempts a function from the release after one call, so it can be
  // invoked repeatedly.
  page("var f = function () { window.hits++; return {n: window.hits}; }; f.MirethJSDontDelete = true;"
       " ext.TEST.makeCall('keep', f); 1");
  // Called synchronously: the page's result comes back.
  const SPDictionary first = std::dynamic_pointer_cast<Dictionary>(extension->kept->invokeSync({}));
  ASSERT_TRUE(first);
  // One hit came from the one-shot callback, so this call makes it 2. Had the second asynchronous
  // call also got through, the value would be 3.
  EXPECT_EQ(first->get("n")->toString(), "2");
  extension->kept->invokeSync({});
  EXPECT_EQ(page("window.hits"), "3");
}

TEST_F(LinuxWebViewTest, EventsReachThePagesListeners) {
  auto extension = std::make_shared<RecordingExtension>();
  auto bridge = publish(extension);
  load("index.html");
  // The same listener is added twice and removed once. Two notifications must then give two
  // records: adds count separately and a removal takes off one. If repeated adds were merged there
  // would be none, and without the removal there would be four.
  page("window.events = []; var l = function () { window.events.push(Array.prototype.slice.call(arguments)); };"
       " ext.TEST.addEventListener('ping', l); ext.TEST.addEventListener('ping', l);"
       " ext.TEST.removeEventListener('ping', l); 1");
  SPDictionary data = Dictionary::New();
  // Both kinds of quote, a newline and U+2028 would break a script that carried the text
  // unescaped.
  data->setValue("text", String::New("it's \"x\"\n\u2028"));
  extension->notifyEvent("ping", data);
  // A null object means no data: the listener is called with no arguments, which is recorded as
  // [].
  extension->notifyEvent("ping", SPObject());
  EXPECT_TRUE(pageHolds("window.events.length === 2"));
  // JSON.stringify escapes the newline but leaves U+2028 as it is, so the expected text holds its
  // three UTF-8 bytes E2 80 A8.
  EXPECT_EQ(page("JSON.stringify(window.events)"), "[[{\"text\":\"it's \\\"x\\\"\\n\xE2\x80\xA8\"}],[]]");
}

TEST_F(LinuxWebViewTest, EveryLoadedPageGetsTheObjectsAgain) {
  auto extension = std::make_shared<RecordingExtension>();
  auto bridge = publish(extension);
  pages.write("second.html", "<html><body>second</body></html>");
  load("index.html");
  // A mark on this page's global object. It is undefined after the second load, which shows that
  // the objects found there were published anew and not left over.
  page("window.marker = 1; 1");
  EXPECT_EQ(page("typeof ext.TEST.makeCall"), "function");
  load("second.html");
  EXPECT_EQ(page("typeof window.marker"), "undefined");
  EXPECT_EQ(page("typeof ext.TEST.makeCall + typeof ext.TEST.addEventListener"), "functionfunction");
  EXPECT_EQ(page("ext.TEST.makeCall('echo', 'again')"), "again");
}

TEST_F(LinuxWebViewTest, NavigationsOutsideTheAllowedOriginsAreRefused) {
  LogCaptureScope log(VREK_LOG_LEVEL_WARNING);
  load("index.html");
  // The script only starts the navigation and returns; the refusal comes later, so the test waits
  // for the log line.
  page("window.location.href = 'http://elsewhere.invalid/game.html'; 1");
  EXPECT_TRUE(iterateMainLoopUntil([&] { return log.mentions("refused to go to 'http://elsewhere.invalid/game.html'"); }));
  // Nor does a frame of another origin load.
  page("var f = document.createElement('iframe'); f.src = 'http://elsewhere.invalid/frame.html';"
       " document.body.appendChild(f); 1");
  EXPECT_TRUE(iterateMainLoopUntil([&] { return log.mentions("refused to go to 'http://elsewhere.invalid/frame.html'"); }));
  // A page opens no windows of its own.
  EXPECT_EQ(page("window.open('https://elsewhere.invalid/popup.html') === null"), "true");
  // The refused navigation left the view on its page and, as the next line checks, was not
  // reported as a failed load.
  EXPECT_NE(view->getURL().find("/index.html"), std::string::npos);
  EXPECT_TRUE(loads->failures.empty());
}

TEST_F(LinuxWebViewTest, PagesOfOriginsNotAllowedGetNoObjectsAndNoAnswers) {
  auto extension = std::make_shared<RecordingExtension>();
  auto bridge = publish(extension);
  // Set before the load. The page comes from the test's folder, so its origin is not the one
  // listed here.
  view->setAllowedOrigins({"http://127.0.0.1:8080"});
  LogCaptureScope log(VREK_LOG_LEVEL_WARNING);
  load("index.html");
  EXPECT_EQ(page("typeof window.ext"), "undefined");
  // The page calls prompt by itself with a message in the bridge's form. The message must not
  // reach the extension, and a warning is logged.
  EXPECT_EQ(page("prompt('mirethjs://100[\"echo\",1]')"), "");
  EXPECT_TRUE(extension->calls.empty());
  EXPECT_TRUE(log.mentions("was ignored"));
}

TEST_F(LinuxWebViewTest, ALoadThatFailsIsReportedAsFailed) {
  // load() cannot be used here, because it treats a failure as a failed test.
  view->loadURL("missing/page.html", FileSystem::APP_STORAGE);
  ASSERT_TRUE(iterateMainLoopUntil([&] { return !loads->failures.empty(); }));
  EXPECT_FALSE(loads->failures[0]->getMessage().empty());
  // A failed load counts only as failed; it does not report a finish as well.
  EXPECT_EQ(loads->finished, 0);
}

TEST_F(LinuxWebViewTest, ASynchronousEvaluationInsideABridgeCallFailsAtOnce) {
  // Starts with a text the evaluation does not give, so the check below also proves that the
  // native method ran.
  std::string inner = "unset";
  view->registerJSObjectBinding("probe",
                                {std::make_shared<WebView::JSObjectBindingMethod>(
                                    "reenter",
                                    [&](const std::string&, const SPData&, SPError&) {
                                      // The page is blocked in reenter() until this method
                                      // returns, so it could not run another script. The
                                      // evaluation has to give up at once, since waiting for it
                                      // would never end.
                                      inner = view->evaluateJavaScriptAndGetResult("1 + 1");
                                      // The result is JSON text, so a string needs its own quotes;
                                      // the page receives back without them.
                                      return String::New("\"back\"");
                                    },
                                    false)},
                                "");
  LogCaptureScope log(VREK_LOG_LEVEL_ERROR);
  load("index.html");
  // The same script works outside a bridge call, so the failure inside comes from the nesting.
  EXPECT_EQ(page("1 + 1"), "2");
  EXPECT_EQ(page("probe.reenter()"), "back");
  EXPECT_EQ(inner, "");
  EXPECT_TRUE(log.mentions("a page is waiting inside a native call"));
}

TEST_F(LinuxWebViewTest, TimersHoldStillWhileASynchronousEvaluationWaits) {
  load("index.html");
  bool ran = false;
  // With a delay of 0 the call is due long before the 50 ms script ends. If ran is still false
  // after the evaluation, the wait did not dispatch it.
  scheduler->scheduleFunctionCallAfterDelay([&] { ran = true; }, 0);
  EXPECT_EQ(page("var t = Date.now(); while (Date.now() - t < 50) {} 'done'"), "done");
  EXPECT_FALSE(ran);
  // The call is held back, not lost. Waiting for it also matters because it writes to the local
  // ran.
  EXPECT_TRUE(iterateMainLoopUntil([&] { return ran; }));
}

// Each web view shows in the overlay of its own host: setting or clearing a
// host's overlay moves only that host's shown web views; a web view given
// no host belongs to the default host (setHostOverlay), where it shows
// offscreen until that host has an overlay; a hidden web view stays
// offscreen; a shown one given another host moves there at once.
TEST_F(LinuxWebViewTest, AShownWebViewIsPlacedInItsOwnHostsOverlay) {
  std::string error;
  ASSERT_TRUE(window::LinuxWindow::openDisplay(error)) << error;
  GtkWidget* overlays[3];
  // A new GTK widget has a floating reference. Sinking it makes the test the owner, so the
  // overlays stay valid without a parent until the unref at the end.
  for (GtkWidget*& overlay : overlays) overlay = GTK_WIDGET(g_object_ref_sink(gtk_overlay_new()));
  const auto first = std::make_shared<gui::LinuxWebViewHost>(overlays[0]);
  const auto second = std::make_shared<gui::LinuxWebViewHost>(overlays[1]);
  const auto webView = [](const SPWebView& made) { return std::static_pointer_cast<gui::LinuxWebView>(made); };
  // Where a web view's WebKit view is: an overlay, or offscreen (null).
  const auto placeOf = [&](const SPWebView& made) -> GtkWidget* {
    // A view without a parent gives null too, as the GTK type check is false for null.
    GtkWidget* parent = gtk_widget_get_parent(webView(made)->getWidget());
    return GTK_IS_OFFSCREEN_WINDOW(parent) ? nullptr : parent;
  };
  view->setHost(first);
  const SPWebView other = WebView::New();
  other->setHost(second);
  const SPWebView unhosted = WebView::New();
  // Each loads a page (its WebKit view is made by the load) and is shown;
  // the loads end before the test does, their web processes with them.
  const auto otherLoads = std::make_shared<PageLoads>();
  other->addWebViewListener(otherLoads);
  unhosted->addWebViewListener(otherLoads);
  // The widget is checked directly after loadURL, without running the main loop: it has to exist
  // by the time the call returns.
  for (const SPWebView& made : {view, other, unhosted}) {
    made->loadURL("index.html", FileSystem::APP_STORAGE);
    ASSERT_NE(webView(made)->getWidget(), nullptr);
    made->show();
  }
  // view reports to the fixture's listener, while the other two share one, hence one finish here
  // and two there.
  ASSERT_TRUE(iterateMainLoopUntil([&] { return loads->finished == 1 && otherLoads->finished == 2; }));
  EXPECT_EQ(placeOf(view), overlays[0]);
  EXPECT_EQ(placeOf(other), overlays[1]);
  EXPECT_EQ(placeOf(unhosted), nullptr) << "the default host has no overlay yet";

  second->setOverlay(nullptr);
  EXPECT_EQ(placeOf(other), nullptr) << "its host's overlay went";
  EXPECT_EQ(placeOf(view), overlays[0]);
  second->setOverlay(overlays[1]);
  EXPECT_EQ(placeOf(other), overlays[1]);

  gui::LinuxWebView::setHostOverlay(overlays[2]);
  EXPECT_EQ(placeOf(unhosted), overlays[2]);
  EXPECT_EQ(placeOf(view), overlays[0]) << "the default host's overlay takes no web view of another host";
  EXPECT_EQ(placeOf(other), overlays[1]);
  // The default host is not owned by this test, so the overlay is taken from it before being
  // destroyed below.
  gui::LinuxWebView::setHostOverlay(nullptr);
  EXPECT_EQ(placeOf(unhosted), nullptr);

  view->hide();
  EXPECT_EQ(placeOf(view), nullptr) << "hidden";
  view->show();
  // The view was shown before, so it moves without another show().
  view->setHost(second);
  EXPECT_EQ(placeOf(view), overlays[1]) << "moved with its new host";
  // A null host stands for the default host. That one has no overlay at this point, so the view
  // goes offscreen although it is still shown.
  view->setHost(gui::SPWebViewHost());
  EXPECT_EQ(webView(view)->getHost(), gui::LinuxWebViewHost::getDefault());
  EXPECT_EQ(placeOf(view), nullptr);

  // The views end before the overlays that may hold them are destroyed. TearDown ends view once
  // more, so end() has to bear a second call.
  other->end();
  unhosted->end();
  view->end();
  for (GtkWidget* overlay : overlays) {
    gtk_widget_destroy(overlay);
    g_object_unref(overlay);
  }
}

// Runs the same checks through JavaScriptServiceWebView. The inherited view then points to the
// runtime's own web view, so page() and pageHolds() question the page that the runtime loaded.
class LinuxWebViewRuntimeTest : public LinuxWebViewTest {
 protected:
  void SetUp() override {
    // The base sets up the application, the folder and the listener that are needed here too; only
    // its web view is dropped, in favour of the runtime's.
    LinuxWebViewTest::SetUp();
    view->end();
    view.reset();
    // Every message box made from here on is an AnsweredBox, kept in boxes so that a test can see
    // whether the user was asked and can answer.
    util::MessageBox::setMaker([this](const std::string& title, const std::string& message,
                                      const std::string& cancel, const std::vector<std::string>& others) {
      boxes.push_back(std::make_shared<AnsweredBox>(title, message, cancel, others));
      return std::static_pointer_cast<util::MessageBox>(boxes.back());
    });
    runtime = std::make_shared<JavaScriptServiceWebView>();
    framework::SPServiceContext context = std::make_shared<framework::ServiceContext>();
    context->init(std::make_shared<framework::ModuleContext>(), SPDictionary());
    runtime->init(context);
    // The runtime's web view is fetched only after init and dependenciesSolved, in that order.
    runtime->dependenciesSolved(context);
    view = runtime->getWebView();
    view->addWebViewListener(loads);
  }

  void TearDown() override {
    // Cleared first, so that the base TearDown does not end a view that belongs to the runtime.
    // The runtime ends while the application is still installed.
    view.reset();
    runtime->end();
    runtime.reset();
    LinuxWebViewTest::TearDown();
  }

  void loadFolder(const std::string& folder) {
    const int before = loads->finished;
    // Names only a folder; the runtime picks the start page in it.
    runtime->loadFromPath(FileSystem::APP_STORAGE, folder);
    ASSERT_TRUE(iterateMainLoopUntil([&] { return loads->finished > before || !loads->failures.empty(); }));
    ASSERT_TRUE(loads->failures.empty()) << loads->failures[0]->getMessage();
  }

  std::shared_ptr<JavaScriptServiceWebView> runtime;
  std::vector<std::shared_ptr<AnsweredBox>> boxes;
};

TEST_F(LinuxWebViewRuntimeTest, LoadsTheStartPageAndPublishesTheApplicationExtension) {
  // Neither name is an index page, and b.html is written first, so the choice of a.htm does not
  // follow the order of writing.
  pages.write("game/b.html", "<html><body>b</body></html>");
  pages.write("game/a.htm", "<html><body>a</body></html>");
  loadFolder("game");
  EXPECT_NE(runtime->getURL().find("/game/a.htm"), std::string::npos) << runtime->getURL();
  // The test publishes nothing itself; this extension comes from the runtime.
  EXPECT_EQ(page("typeof ext.VREK_APP.makeCall"), "function");
  EXPECT_EQ(runtime->getBasePath(), "game");
}

TEST_F(LinuxWebViewRuntimeTest, TheExitQuestionFollowsThePagesHookAndHistory) {
  pages.write("hook/index.html",
            "<html><script>window.onvrekappfinish = function () { window.asked = (window.asked || 0) + 1;"
            " return false; };</script></html>");
  loadFolder("hook");
  // False means that the application must not finish now. The hook's effect is waited for below,
  // since it need not have run when this returns.
  EXPECT_FALSE(runtime->shouldAppFinish());
  EXPECT_TRUE(pageHolds("window.asked === 1"));
  EXPECT_TRUE(boxes.empty());

  // No hook, a page in the history: the exit question goes back.
  pages.write("history/index.html", "<html><body>first</body></html>");
  pages.write("history/next.html", "<html><body>next</body></html>");
  loadFolder("history");
  const int before = loads->finished;
  page("window.location.href = 'next.html'; 1");
  ASSERT_TRUE(iterateMainLoopUntil([&] { return loads->finished > before; }));
  ASSERT_TRUE(view->canGoBack());
  // Again false, but this time the page does not decide: the view goes back from next.html to
  // index.html, and no box is made.
  EXPECT_FALSE(runtime->shouldAppFinish());
  ASSERT_TRUE(iterateMainLoopUntil([&] { return runtime->getURL().find("/history/index.html") != std::string::npos; }));
  EXPECT_TRUE(boxes.empty());

  // No hook and no history: the user is asked; Yes finishes.
  loadFolder("history");
  // The folder loaded anew leaves nothing to go back to, despite the pages visited before. Without
  // this the question would go back again instead of asking.
  ASSERT_FALSE(view->canGoBack());
  // The box may be made only once the main loop runs, so the test waits for it and does not look
  // at the return value.
  runtime->shouldAppFinish();
  ASSERT_TRUE(iterateMainLoopUntil([&] { return !boxes.empty(); }));
  EXPECT_EQ(boxes[0]->getTitle(), "Exit");
  // Answers in the user's place with button index 1, the one that finishes the application.
  boxes[0]->callback(1, false);
  EXPECT_EQ(application->finishes, 1);
}

// In a process of its own: WebKit reads the inspector's address once.
TEST(RemoteInspectionTest, ListensOnLoopbackWhenAskedForBeforeTheFirstLoad) {
  // A port the system picks.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(probe, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, which makes the system choose a free one; getsockname then writes
  // the chosen port into address.
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  socklen_t length = sizeof(address);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // Frees the port so that the inspector can listen on it; address keeps the number.
  close(probe);
  SPWebView view = WebView::New();
  auto loads = std::make_shared<PageLoads>();
  view->addWebViewListener(loads);
  // Must come before loadURL, as the address is read once. The port in address is in network byte
  // order, so it is converted.
  view->setRemoteDebugEnabled(true, ntohs(address.sin_port));
  view->loadURL("about:blank");
  ASSERT_TRUE(iterateMainLoopUntil([&] { return loads->finished > 0; }));
  bool listening = false;
  ASSERT_TRUE(iterateMainLoopUntil([&] {
    // Each poll uses a new socket and closes it, since the server may not be listening yet and a
    // socket whose connect failed should not be used again.
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    listening = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(client);
    return listening;
  }));
  view->end();
}

TEST(NoDisplayWebViewTest, LoadsFailWithAClearError) {
  // With both variables gone, GTK finds neither an X server nor a Wayland compositor, even when
  // the tests run inside a desktop session.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  SPWebView view = WebView::New();
  // Making a view needs no display; the lack of one shows only when a page is loaded.
  ASSERT_TRUE(view);
  auto loads = std::make_shared<PageLoads>();
  view->addWebViewListener(loads);
  view->loadURL("file:///nowhere/index.html");
  EXPECT_EQ(view->evaluateJavaScriptAndGetResult("1"), "");
  // The failure arrives through the listener once the main loop runs, as for other failed loads,
  // and its message has to name the cause.
  ASSERT_TRUE(iterateMainLoopUntil([&] { return !loads->failures.empty(); }));
  EXPECT_NE(loads->failures[0]->getMessage().find("there is no display"), std::string::npos);
  view->end();
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
