// The JavaScript service inside a Linux application started from a
// framework configuration that names it.
#include <gtest/gtest.h>
#include <glib.h>

#include <memory>

#include "LogCapture.h"
#include "PageApplicationFixture.h"
#include "linux/util/LinuxGLContext.h"
#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/js/WebKitContext.h"

namespace tarvo {
namespace testing {
namespace {

class JavaScriptServiceJSCoreTest : public PageApplicationTest {
 protected:
  JavaScriptServiceJSCoreTest()
      : PageApplicationTest("js", javaScriptService("<key>clearColor</key><string>#ff0000</string>" +
                                                    decipherEntry("page-key") +
                                                    "<key>webglEnabled</key><false/>")) {}

  js::WebKitContext* context() { return js::WebKitContext::getExistingInstance(); }
};

TEST_F(JavaScriptServiceJSCoreTest, TheConfigurationStartsTheServiceInsideTheApplication) {
  EXPECT_TRUE(service->isInitialized());
  EXPECT_FALSE(service->isPageLoaded());
  ASSERT_NE(context(), nullptr);
  EXPECT_NE(context()->getGlobalContext(), nullptr);
  EXPECT_EQ(context()->getDecipherKey(), "page-key");
  EXPECT_FALSE(service->isWebGLEnabled());
  EXPECT_EQ(service->getClearColor().r, 1.0f);
  EXPECT_EQ(service->getClearColor().g, 0.0f);
  bool listening = false;
  for (const auto& each : application->getApplicationListeners()) listening |= each.get() == service.get();
  EXPECT_TRUE(listening);
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("typeof console.log + typeof performance.now()"),
            "functionnumber");
  application->end();
  EXPECT_EQ(context(), nullptr);
  EXPECT_THROW(service->end(), IllegalStateException);
}

TEST_F(JavaScriptServiceJSCoreTest, AScriptFileRunsWithItsFileNameInReports) {
  bundleFile("game.js", "var loaded = 'yes';\nnotDefined();\n");
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  service->loadFromPath(io::FileSystem::APP_STORAGE, "game.js");
  EXPECT_TRUE(service->isPageLoaded());
  EXPECT_EQ(listener->finished, 1);
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("loaded"), "yes");
  EXPECT_EQ(service->getURL(), "game.js");
  ASSERT_EQ(errors.messages().size(), 1u);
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
    listener->failures.clear();
    service->loadFromPath(io::FileSystem::APP_STORAGE, row.path);
    ASSERT_EQ(listener->failures.size(), 1u);
    EXPECT_EQ(listener->failures[0]->getMessage().rfind(row.expected, 0), 0u) << listener->failures[0]->getMessage();
  }
  EXPECT_EQ(listener->finished, 0);
}

TEST_F(JavaScriptServiceJSCoreTest, ALoadWhileAPageRunsStartsAFreshContext) {
  bundleFile("one.js", "var first = 1;");
  bundleFile("two.js", "var second = typeof first;");
  service->loadFromPath(io::FileSystem::APP_STORAGE, "one.js");
  service->loadFromPath(io::FileSystem::APP_STORAGE, "two.js");
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("second"), "undefined");
  service->reload();
  EXPECT_EQ(listener->finished, 3);
}

TEST_F(JavaScriptServiceJSCoreTest, AttributesAreCheckedByName) {
  service->set("debugType", Number::NewInt32(1));
  EXPECT_EQ(service->getDebugType(), 1u);
  service->set("debugType", String::New("no"));
  EXPECT_EQ(service->getDebugType(), 1u);
  service->set("webglEnabled", Number::NewInt32(1));
  EXPECT_TRUE(service->isWebGLEnabled());
  service->set("decipher", String::New("other-key"));
  EXPECT_EQ(context()->getDecipherKey(), "other-key");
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

TEST_F(JavaScriptServiceJSCoreTest, AnAsynchronousEvaluationAnswersOnALaterTurn) {
  std::string result = "not called";
  service->evaluateJavaScriptAsync("6 * 7", [&](const std::string& text, const SPError& error) {
    result = error ? "error" : text;
  });
  EXPECT_EQ(result, "not called");
  for (int i = 0; i < 100 && result == "not called"; ++i) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(result, "42");
}

TEST_F(JavaScriptServiceJSCoreTest, ThePageDecidesWhetherTheApplicationFinishes) {
  struct Row {
    const char* label;
    const char* handler;
    bool expected;
  };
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

TEST_F(JavaScriptServiceJSCoreTest, TicksBeforeALoadDoNothingAndExceptionsNeverLeave) {
  application->notifyApplicationTick(SPObject());
  EXPECT_FALSE(service->isPageLoaded());
  application->notifyApplicationEvent(framework::MEMORY_WARNING, SPObject());
  bundleFile("tick.js", "var frames = 0;");
  service->loadFromPath(io::FileSystem::APP_STORAGE, "tick.js");
  for (int i = 0; i < 3; ++i) application->notifyApplicationTick(SPObject());
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("frames"), "0");
}

TEST_F(JavaScriptServiceJSCoreTest, ALoadedPageDrawsAndRunsItsTimersOnEachFrameTick) {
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
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("log.join()"), "frame,interval,timeout,interval");
  // The frame was cleared with the configured clear colour.
  auto gl = std::dynamic_pointer_cast<util::LinuxGLContext>(application->getGLContext());
  ASSERT_TRUE(gl);
  const std::vector<uint8_t> pixels = gl->readPixels();
  ASSERT_GE(pixels.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));

  // A native failure inside the frame ends that frame only.
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  context()->getVirtualTimeline()->addDeferredCall([]() { throw IllegalStateException("broken"); });
  application->notifyApplicationTick(SPObject());
  EXPECT_TRUE(errors.has(VREK_LOG_LEVEL_ERROR, "Native Exception in render tick:"));
  application->notifyApplicationTick(SPObject());
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("log.length"), "5");
}

TEST_F(JavaScriptServiceJSCoreTest, SizeAndOrientationChangesReachTheLoadedPage) {
  application->didFinishLaunching(SPObject());
  // Before a page has loaded nothing is dispatched.
  application->notifyApplicationEvent(framework::SIZE_CHANGED, SPObject());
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
  const Row rows[] = {
      {"the same size: resize only", framework::SIZE_CHANGED, 320, 240, "resize 320"},
      {"a new size: resize, then orientationchange", framework::SIZE_CHANGED, 240, 320,
       "resize 240,orientationchange"},
      {"an orientation change", framework::ORIENTATION_CHANGED, 240, 320, "orientationchange"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    service->evaluateJavaScriptAndGetResult("events = [];");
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
