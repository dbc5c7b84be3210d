// The JavaScript service inside a Linux application started from a
// framework configuration that names it.
#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <memory>
#include <regex>
#include <thread>

#include "LogCapture.h"
#include "PageApplicationFixture.h"
#include "debug/RecordingDebugService.h"
#include "linux/util/LinuxGLContext.h"
#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/dom/WebKitSceneRenderer.h"
#include "tarvo/js/dom/WebKitTexture.h"
#include "tarvo/js/dom/WebKitVirtualTimeline.h"

namespace tarvo {
namespace testing {
namespace {

// Drives a configured JavaScript service from start to end and checks what can be observed around
// it: attributes read back, log text, listener counts, pixels and values computed by page scripts.
// Most tests write a script with bundleFile, load it through the service, then evaluate a short
// expression in the same page to see what it did. Frames advance only when a test sends a tick,
// and deferred answers arrive only when it turns the GLib main context. The fixture's service,
// application and listener are shared by all steps of a test, so rows in a table build on the
// state left by earlier rows.
class JavaScriptServiceJSCoreTest : public PageApplicationTest {
 protected:
  // These values are chosen so that the tests can tell them from defaults or trace them onward:
  // "#ff0000" must come back as red 1.0 and green 0.0, and as the bytes 255, 0, 0, 255 in a drawn
  // frame.
  JavaScriptServiceJSCoreTest()
      : PageApplicationTest("js", javaScriptService("<key>clearColor</key><string>#ff0000</string>" +
                                                    decipherEntry("page-key") +
                                                    "<key>webglEnabled</key><false/>")) {}

  // Looked up on each call instead of being kept, because the instance is gone once the
  // application has ended and the result is then null.
  js::PageHost* context() { return js::PageHost::getExistingInstance(); }

  // Counts the requests to finish instead of finishing.
  class FinishCountingApplication : public ServicedApplication {
   public:
    using ServicedApplication::ServicedApplication;
    // Only counting keeps the application alive, so one test can go through several answers and
    // read the number of requests after each.
    void forceToFinish() override { ++finishRequests; }
    int finishRequests = 0;
  };
  // The object is returned under its base type and also kept under its own type, because
  // finishRequests cannot be reached through ServicedApplication.
  std::shared_ptr<ServicedApplication> makeApplication(const std::string& root) override {
    finishing = std::make_shared<FinishCountingApplication>(root);
    return finishing;
  }
  // Null until makeApplication runs; afterwards it shares ownership of the application that was
  // handed to the fixture.
  std::shared_ptr<FinishCountingApplication> finishing;
};

TEST_F(JavaScriptServiceJSCoreTest, TheConfigurationStartsTheServiceInsideTheApplication) {
  EXPECT_TRUE(service->isInitialized());
  EXPECT_FALSE(service->isPageLoaded());
  ASSERT_NE(context(), nullptr);
  EXPECT_NE(context()->getGlobalContext(), nullptr);
  EXPECT_EQ(context()->getResourceLoader().getDecipherKey(), "page-key");
  EXPECT_FALSE(service->isWebGLEnabled());
  EXPECT_EQ(service->getClearColor().r, 1.0f);
  EXPECT_EQ(service->getClearColor().g, 0.0f);
  // The service must be registered as the very same object, so the listeners are compared by
  // address.
  bool listening = false;
  for (const auto& each : application->getApplicationListeners()) listening |= each.get() == service.get();
  EXPECT_TRUE(listening);
  // typeof binds tighter than +, so the two type names are joined: "function" + "number". This
  // shows that both console and performance exist before any page is loaded.
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("typeof console.log + typeof performance.now()"),
            "functionnumber");
  // Ending the application ends the service and removes the page host. The service refuses a
  // second end with an exception, so code that owns the application must not end the service
  // again.
  application->end();
  EXPECT_EQ(context(), nullptr);
  EXPECT_THROW(service->end(), IllegalStateException);
}

TEST_F(JavaScriptServiceJSCoreTest, AScriptFileRunsWithItsFileNameInReports) {
  // The first line leaves a value behind and the second one throws, so the test can tell a script
  // that stopped halfway from one that never ran.
  bundleFile("game.js", "var loaded = 'yes';\nnotDefined();\n");
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  service->loadFromPath(io::FileSystem::APP_STORAGE, "game.js");
  EXPECT_TRUE(service->isPageLoaded());
  // An uncaught script exception goes to the log and the load still counts as finished; loads that
  // fail outright are covered by the next test.
  EXPECT_EQ(listener->finished, 1);
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("loaded"), "yes");
  EXPECT_EQ(service->getURL(), "game.js");
  ASSERT_EQ(errors.messages().size(), 1u);
  // The report names the file by its absolute path, while getURL answers the path as it was given
  // to the load.
  const std::string file = application->getFileSystem()->getAbsolutePath(io::FileSystem::APP_STORAGE, "game.js");
  EXPECT_EQ(errors.messages()[0], "JavaScript Exception (Line: 2 File: '" + file +
                                      "'): ReferenceError: Can't find variable: notDefined");
}

TEST_F(JavaScriptServiceJSCoreTest, WhatCannotRunIsReportedAsAFailedLoad) {
  struct Row {
    const char* label;
    const char* path;
    const char* expected;
  };
  const Row rows[] = {
      {"missing script", "missing.js", "Native Exception evaluating javascript: "},
      {"missing page", "index.html", "Cannot open the html file 'index.html': "},
      {"neither page nor script", "notes.txt", "Could not find anything to be executed."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Emptied for each row so that the size check below counts the failures of this load alone.
    listener->failures.clear();
    service->loadFromPath(io::FileSystem::APP_STORAGE, row.path);
    ASSERT_EQ(listener->failures.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this compares a prefix and
    // leaves the rest of the message free. The full message is printed when it differs.
    EXPECT_EQ(listener->failures[0]->getMessage().rfind(row.expected, 0), 0u) << listener->failures[0]->getMessage();
  }
  EXPECT_EQ(listener->finished, 0);
}

TEST_F(JavaScriptServiceJSCoreTest, AFolderScriptThatCannotRunIsLoggedByNameAndTheLaterOnesRun) {
  // Creates the array that c.js appends to, so the result "a,c" proves three things: the scripts
  // share one context, a.js ran before c.js, and the failure between them stopped neither.
  bundleFile("game/a.js", "var order = ['a'];");
  // A ciphered twin that does not decipher with the service's key.
  bundleFile("game/b.js.cdf", "not ciphered");
  bundleFile("game/c.js", "order.push('c');");
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  service->loadFromPath(io::FileSystem::APP_STORAGE, "game");
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("order.join(',')"), "a,c");
  // One script failing inside a folder does not fail the folder: the listener hears a single
  // finish and no failure, and only the log names the script, without its .cdf suffix.
  EXPECT_EQ(listener->finished, 1);
  EXPECT_TRUE(listener->failures.empty());
  EXPECT_TRUE(errors.has(VREK_LOG_LEVEL_ERROR,
                         "The script 'b.js' did not run: Native Exception evaluating javascript: Could not decipher"));
}

TEST_F(JavaScriptServiceJSCoreTest, ALoadWhileAPageRunsStartsAFreshContext) {
  bundleFile("one.js", "var first = 1;");
  // typeof does not throw for an undeclared name, so this script runs to its end in either case
  // and records whether the global of one.js is still there.
  bundleFile("two.js", "var second = typeof first;");
  service->loadFromPath(io::FileSystem::APP_STORAGE, "one.js");
  service->loadFromPath(io::FileSystem::APP_STORAGE, "two.js");
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("second"), "undefined");
  service->reload();
  // Two loads and the reload each report one finish.
  EXPECT_EQ(listener->finished, 3);
}

TEST_F(JavaScriptServiceJSCoreTest, AttributesAreCheckedByName) {
  service->set("debugType", Number::NewInt32(1));
  EXPECT_EQ(service->getDebugType(), 1u);
  // A value of the wrong type is ignored for this attribute, so the 1 set before stays. Unknown
  // names and a wrong bridge service raise instead.
  service->set("debugType", String::New("no"));
  EXPECT_EQ(service->getDebugType(), 1u);
  // The configuration switched WebGL off, so reading true here can only come from this call; it
  // also shows that a number is accepted for a flag.
  service->set("webglEnabled", Number::NewInt32(1));
  EXPECT_TRUE(service->isWebGLEnabled());
  // The new key reaches the resource loader of the running page host directly, without another
  // load.
  service->set("decipher", String::New("other-key"));
  EXPECT_EQ(context()->getResourceLoader().getDecipherKey(), "other-key");
  try {
    service->set("colour", String::New("red"));
    FAIL() << "an unknown attribute must raise";
  } catch (const IllegalArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("The given 'colour' attributeName is unknown."), std::string::npos);
  }
  try {
    service->set("bridgeJavaScriptService", SPObject());
    FAIL() << "an empty bridge must raise";
  } catch (const IllegalArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "The given 'bridgeJavaScriptService' attributeName does not inherit from JavaScriptService."),
              std::string::npos);
  }
  EXPECT_FALSE(service->getBridgeJavaScriptService());
}

TEST_F(JavaScriptServiceJSCoreTest, TheDebugServiceAttributeTakesADebugServiceOrNothing) {
  auto recorder = std::make_shared<RecordingDebugService>();
  service->set("debugService", recorder);
  // The recorder is cast to the interface first so that both sides are pointers to the same base;
  // the addresses of a derived object and its base may differ.
  EXPECT_EQ(service->getDebugService().get(), static_cast<tarvo::debug::DebugService*>(recorder.get()));
  service->set("debugService", SPObject());
  EXPECT_FALSE(service->getDebugService());

  // Set again because the empty value above removed it; otherwise the last check could not show
  // that the refused value clears the attribute.
  service->set("debugService", recorder);
  try {
    service->set("debugService", String::New("not a service"));
    FAIL() << "a value of another type must raise";
  } catch (const IllegalArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("The given 'debugService' attributeName does not inherit from DebugService."),
              std::string::npos);
  }
  EXPECT_FALSE(service->getDebugService()) << "cleared by the refused value";
}

// Frames of about 20 ms until the application's frame times make a second:
// the debug service then hears the frame rate in the form of the debug type.
TEST_F(JavaScriptServiceJSCoreTest, ADebugServiceHearsTheFrameRateOnceASecondOfFramesPassed) {
  struct Row {
    const char* label;
    uint32_t debugType;
    const char* pattern;
  };
  // Type 0 gives a time with two decimals, such as "3.25ms", and type 1 a whole number, such as
  // "48". The patterns check the form only, since the figures depend on the machine.
  const Row rows[] = {
      {"mean drawing time", 0, "[0-9]+\\.[0-9][0-9]ms"},
      {"frames a second", 1, "[0-9]+"},
  };
  bundleFile("game.js", "var frames = 0; function step() { frames++; requestAnimationFrame(step); } step();");
  const framework::ApplicationEvent tick(framework::APPLICATION_TICK, SPObject());
  auto recorder = std::make_shared<RecordingDebugService>();
  service->set("debugService", recorder);
  // No page, no measurement.
  application->getTimer()->update();
  // The tick goes straight to the service, so the test updates the timer itself before each one to
  // give the frame a duration.
  service->applicationTick(tick);
  EXPECT_EQ(recorder->propertyUpdates, 0);

  service->loadFromPath(io::FileSystem::APP_STORAGE, "game.js");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    service->set("debugType", Number::NewUInt32(row.debugType));
    const int before = recorder->propertyUpdates;
    int ticks = 0;
    // At 20 ms or more a frame, a second takes at most about 50 ticks. The limit of 500 turns a
    // missing report into a failed check instead of an endless loop.
    while (recorder->propertyUpdates == before && ticks < 500) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      application->getTimer()->update();
      service->applicationTick(tick);
      ++ticks;
    }
    ASSERT_EQ(recorder->propertyUpdates, before + 1);
    // A report on the very first tick would mean that the service does not wait for the frame
    // times to add up.
    EXPECT_GE(ticks, 2) << "not before the frames make a second";
    EXPECT_TRUE(std::regex_match(recorder->properties["fps"], std::regex(row.pattern))) << recorder->properties["fps"];
  }
}

TEST_F(JavaScriptServiceJSCoreTest, TheScaleModeAttributeSetsTheDefaultLayoutMode) {
  struct Row {
    int32_t value;
    js::NodeLayoutMode mode;
    int32_t readBack;
  };
  // 1 to 3 map to the scaling modes. 0 and the unknown 7 both fall back to absolute layout, and 7
  // then reads back as 0, so the value given is not preserved.
  const Row rows[] = {
      {1, js::NODE_LAYOUT_SCALE_TO_FILL, 1},
      {2, js::NODE_LAYOUT_SCALE_ASPECT_FILL, 2},
      {3, js::NODE_LAYOUT_SCALE_ASPECT_FIT, 3},
      {7, js::NODE_LAYOUT_ABSOLUTE, 0},
      {0, js::NODE_LAYOUT_ABSOLUTE, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    service->set("scaleMode", Number::NewInt32(row.value));
    EXPECT_EQ(js::WebKitTexture::getDefaultLayoutMode(), row.mode);
    const auto value = std::dynamic_pointer_cast<Number>(service->get("scaleMode"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->int32Value(), row.readBack);
  }
  // A value that is no Number changes nothing.
  service->set("scaleMode", Number::NewInt32(3));
  // If the text were parsed as a number, the mode would become SCALE_ASPECT_FILL; it has to stay
  // at the 3 set just before.
  service->set("scaleMode", String::New("2"));
  EXPECT_EQ(js::WebKitTexture::getDefaultLayoutMode(), js::NODE_LAYOUT_SCALE_ASPECT_FIT);
  // The default mode is static and outlives this test's service, so it is put back for the tests
  // that follow in the same process.
  js::WebKitTexture::setDefaultLayoutMode(js::NODE_LAYOUT_ABSOLUTE);
}

TEST_F(JavaScriptServiceJSCoreTest, AnAsynchronousEvaluationAnswersOnALaterTurn) {
  std::string result = "not called";
  service->evaluateJavaScriptAsync("6 * 7", [&](const std::string& text, const SPError& error) {
    result = error ? "error" : text;
  });
  // The callback must not run inside the call itself; it runs when the main context is turned
  // below.
  EXPECT_EQ(result, "not called");
  // TRUE lets each turn wait for an event source to become ready, so the loop does not spin. It
  // stops at the first answer or after 100 turns.
  for (int i = 0; i < 100 && result == "not called"; ++i) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(result, "42");
}

TEST_F(JavaScriptServiceJSCoreTest, ThePageDecidesWhetherTheApplicationFinishes) {
  struct Row {
    const char* label;
    const char* handler;
    bool expected;
  };
  // Only an explicit false-like answer such as 0 keeps the application open. A handler that
  // returns nothing or throws lets it finish, so a broken page cannot block the exit. Without a
  // handler the result is false because the user has to be asked first.
  const Row rows[] = {
      {"no handler", "onvrekappfinish = undefined", false},
      {"handler answering 0", "onvrekappfinish = function() { return 0; }", false},
      {"handler answering nothing", "onvrekappfinish = function() {}", true},
      {"handler that throws", "onvrekappfinish = function() { throw new Error('no'); }", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    service->evaluateJavaScript(row.handler);
    EXPECT_EQ(service->shouldAppFinish(), row.expected);
  }
}

TEST_F(JavaScriptServiceJSCoreTest, WithoutAHandlerTheUserIsAskedAndTheAnswerDecides) {
  const std::string question =
      "Dialog \"Exit\": Are you sure you want to exit? [No] [Yes], answered headless with ";
  struct Row {
    const char* label;
    bool yes;
    bool pausedBefore;  // the application was suspended already
    int finishRequests;
    bool pausedAfter;
  };
  // The third row separates restoring from resuming: after "No" the page returns to the state it
  // had before the question, so a page suspended earlier must not start running.
  const Row rows[] = {
      {"Yes finishes the application; the page stays paused", true, false, 1, true},
      {"No resumes the page", false, false, 0, false},
      {"No leaves a page that was paused before paused", false, true, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    finishing->finishRequests = 0;
    util::HeadlessDialogResponder::Answer answer;
    // Cancelling the dialog stands for "No", and this is the answer recorded as "[No]".
    answer.cancel = !row.yes;
    application->getDialogResponder()->setAnswer(answer);
    application->getDialogResponder()->clearRecord();
    service->evaluateJavaScript("onvrekappfinish = undefined");
    if (row.pausedBefore) context()->pause();

    // False here means "not yet": the question is open, the page is paused meanwhile, and a "Yes"
    // arrives later as a call to forceToFinish.
    EXPECT_FALSE(service->shouldAppFinish());
    EXPECT_TRUE(context()->isPaused()) << "the page runs while the user decides";
    EXPECT_FALSE(service->shouldAppFinish()) << "asked again while the question is open";
    EXPECT_EQ(0, finishing->finishRequests) << "finished before the answer";
    // Delivers the pending answer. FALSE keeps each turn from blocking, as nothing may be left to
    // wait for once the answer is in.
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(row.finishRequests, finishing->finishRequests);
    EXPECT_EQ(row.pausedAfter, context()->isPaused());
    // Two requests were made above but only one question is recorded, so the second request joined
    // the open one.
    EXPECT_EQ((std::vector<std::string>{question + (row.yes ? "[Yes]" : "[No]")}),
              application->getDialogResponder()->getRecord())
        << "one question per request while none is open";
    // Two of the rows end with the page paused; the next row expects to start with it running.
    context()->resume();
  }
  // A page with a handler is asked instead of the user.
  application->getDialogResponder()->clearRecord();
  service->evaluateJavaScript("onvrekappfinish = function() { return true; }");
  EXPECT_TRUE(service->shouldAppFinish());
  EXPECT_TRUE(application->getDialogResponder()->getRecord().empty());
}

TEST_F(JavaScriptServiceJSCoreTest, TicksBeforeALoadDoNothingAndExceptionsNeverLeave) {
  application->notifyApplicationTick(SPObject());
  EXPECT_FALSE(service->isPageLoaded());
  application->notifyApplicationEvent(framework::MEMORY_WARNING, SPObject());
  bundleFile("tick.js", "var frames = 0;");
  service->loadFromPath(io::FileSystem::APP_STORAGE, "tick.js");
  // The script registers no frame callback, so ticks have nothing to run in it and the counter
  // stays at 0.
  for (int i = 0; i < 3; ++i) application->notifyApplicationTick(SPObject());
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("frames"), "0");
}

TEST_F(JavaScriptServiceJSCoreTest, ALoadedPageDrawsAndRunsItsTimersOnEachFrameTick) {
  // The scene renderer is checked right after launching and before any page is loaded; its width
  // is the 320 of the application.
  application->didFinishLaunching(SPObject());
  const js::SPWebKitSceneRenderer renderer = context()->getSceneRenderer();
  ASSERT_TRUE(renderer);
  EXPECT_TRUE(renderer->isInitialized());
  EXPECT_EQ(renderer->getWidth(), 320);
  bundleFile("timers.js",
             "var log = [];\n"
             "setInterval(function() { log.push('interval'); }, 16);\n"
             "setTimeout(function() { log.push('timeout'); }, 0);\n"
             "requestAnimationFrame(function() { log.push('frame'); });\n");
  service->loadFromPath(io::FileSystem::APP_STORAGE, "timers.js");
  for (int i = 0; i < 2; ++i) application->notifyApplicationTick(SPObject());
  // The frame callback comes first although it was registered last, and once only because it does
  // not request another frame. The interval precedes the timeout, as registered, and runs again
  // for the second tick.
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("log.join()"), "frame,interval,timeout,interval");
  // The frame was cleared with the configured clear colour.
  auto gl = std::dynamic_pointer_cast<util::LinuxGLContext>(application->getGLContext());
  ASSERT_TRUE(gl);
  const std::vector<uint8_t> pixels = gl->readPixels();
  // Has to hold before the first four bytes, one RGBA pixel, are taken from the vector.
  ASSERT_GE(pixels.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));

  // A native failure inside the frame ends that frame only.
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  // The deferred call runs during the next tick, which puts a native exception in the middle of a
  // frame. It must be caught and logged there, not passed on to the caller of the tick.
  context()->getVirtualTimeline()->addDeferredCall([]() { throw IllegalStateException("broken"); });
  application->notifyApplicationTick(SPObject());
  EXPECT_TRUE(errors.has(VREK_LOG_LEVEL_ERROR, "Native Exception in render tick:"));
  application->notifyApplicationTick(SPObject());
  // One more entry than the four above: of the last two ticks only one let the interval run, so
  // the broken frame cost its callback but the timer lives on.
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("log.length"), "5");
}

TEST_F(JavaScriptServiceJSCoreTest, SizeAndOrientationChangesReachTheLoadedPage) {
  application->didFinishLaunching(SPObject());
  // Before a page has loaded nothing is dispatched.
  application->notifyApplicationEvent(framework::SIZE_CHANGED, SPObject());
  // The resize listener records innerWidth, which shows that the window already has the new size
  // when the event is dispatched.
  bundleFile("sizes.js",
             "var events = [];\n"
             "addEventListener('resize', function(e) { events.push('resize ' + innerWidth); });\n"
             "addEventListener('orientationchange', function(e) { events.push('orientationchange'); });\n");
  service->loadFromPath(io::FileSystem::APP_STORAGE, "sizes.js");
  struct Row {
    const char* label;
    int32_t event;
    uint32_t width;
    uint32_t height;
    const char* events;
  };
  // The rows run in order: the second changes 320x240 to 240x320 and gets both events, and the
  // third keeps that size, so its orientationchange comes from the application's event alone.
  const Row rows[] = {
      {"the same size: resize only", framework::SIZE_CHANGED, 320, 240, "resize 320"},
      {"a new size: resize, then orientationchange", framework::SIZE_CHANGED, 240, 320,
       "resize 240,orientationchange"},
      {"an orientation change", framework::ORIENTATION_CHANGED, 240, 320, "orientationchange"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Empties the page's own list, so that each row compares only the events it caused.
    service->evaluateJavaScriptAndGetResult("events = [];");
    // The size is changed before the notification, since the event itself carries none; the
    // renderer must have followed it by the time the call returns.
    application->width = row.width;
    application->height = row.height;
    application->notifyApplicationEvent(row.event, SPObject());
    EXPECT_EQ(service->evaluateJavaScriptAndGetResult("events.join()"), row.events);
    EXPECT_EQ(context()->getSceneRenderer()->getWidth(), static_cast<int32_t>(row.width));
  }
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
