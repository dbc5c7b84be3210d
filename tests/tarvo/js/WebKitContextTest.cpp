// The document context: life cycle, evaluation with exception reports,
// context-destroy listeners, protected values, pause and resume.
#include <gtest/gtest.h>

#include <memory>

#include "JSTestFixture.h"
#include "LogCapture.h"
#include "tarvo/Exception.h"
#include "tarvo/js/page/JSProtectedObject.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

using js::utils::JSUtilities;

// Adds nothing to JSContextTest, whose `context` and `ctx` the tests use: the page host and its
// current global context.
class WebKitContextTest : public JSContextTest {};

// Both misuses must raise and leave the state alone: the refused second start keeps the same
// global context, and after the refused second end there still is none.
TEST_F(WebKitContextTest, InitialisingTwiceAndEndingTwiceRaise) {
  try {
    context->initGlobalContext();
    // FAIL returns from the test instead of throwing, so the catch below cannot swallow it.
    FAIL() << "a second initGlobalContext must raise";
  } catch (const IllegalStateException& e) {
    EXPECT_NE(std::string(e.what()).find("Trying to initialize and already initialized JS Context"),
              std::string::npos);
  }
  EXPECT_EQ(context->getGlobalContext(), ctx);
  context->endGlobalContext();
  try {
    context->endGlobalContext();
    FAIL() << "a second endGlobalContext must raise";
  } catch (const IllegalStateException& e) {
    EXPECT_NE(std::string(e.what()).find("Trying to end a not initialized JS Context"), std::string::npos);
  }
  EXPECT_EQ(context->getGlobalContext(), nullptr);
}

TEST_F(WebKitContextTest, ExceptionsAreReportedWithFileLineAndTagNeverThrown) {
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  SPError error;
  const std::string result =
      context->evaluateJavaScriptAndGetResult("var a = 1;\nundefinedFunction();\n", "loader", "game.js", &error);
  EXPECT_EQ(result, "");
  // Fatal, because the next check indexes the first message.
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_EQ(errors.messages()[0],
            "JavaScript Exception (Line: 2 File: 'game.js' Tag: 'loader'): ReferenceError: Can't find variable: "
            "undefinedFunction");
  ASSERT_TRUE(error);
  EXPECT_NE(error->getMessage().find("ReferenceError"), std::string::npos);
  EXPECT_NE(error->getMessage().find("Line: 2"), std::string::npos);
}

TEST_F(WebKitContextTest, ResultsAreTheValuesText) {
  struct Row {
    const char* label;
    const char* script;
    const char* expected;
  };
  // A statement without a value gives the text "undefined" while a script that fails gives an
  // empty string, so the two can be told apart. The parentheses make `({})` an object; bare braces
  // would be an empty block.
  const Row rows[] = {
      {"number", "6 * 7", "42"},
      {"string", "'a' + 'b'", "ab"},
      {"object", "({})", "[object Object]"},
      {"no value", "var unused = 1;", "undefined"},
      {"syntax error", "var = ;", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(context->evaluateJavaScriptAndGetResult(row.script, "", ""), row.expected);
  }
}

// An error listener that itself throws must not be called for its own error, or the dispatch would
// never end.
TEST_F(WebKitContextTest, TheWindowErrorEventGetsExceptionFileAndLineAndNeverRecurses) {
  int dispatched = 0;
  std::string file;
  std::string line;
  context->getErrors().setErrorDispatcher([&](JSContextRef c, JSValueRef exception, const std::string& f, const std::string& l) {
    ++dispatched;
    file = f;
    line = l;
    // An "error" listener that throws itself: logged, not dispatched again.
    (void)exception;
    // Evaluating this just creates the function; the throw happens when CallJSFunction runs it,
    // inside the dispatch.
    JSStringRef source = JSStringCreateWithUTF8CString("(function(){ throw new Error('listener failed'); })");
    JSValueRef function = JSEvaluateScript(c, source, nullptr, nullptr, 0, nullptr);
    JSStringRelease(source);
    JSUtilities::CallJSFunction(c, JSValueToObject(c, function, nullptr), nullptr, 0, nullptr, "error listener");
  });
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  context->evaluateJavaScript("\n\nthrow new TypeError('bad');", "", "level.js");
  EXPECT_EQ(dispatched, 1);
  EXPECT_EQ(file, "level.js");
  EXPECT_EQ(line, "3");
  // One message for the TypeError and one for the listener's own error, which is logged though not
  // dispatched.
  ASSERT_EQ(errors.messages().size(), 2u);
  EXPECT_NE(errors.messages()[1].find("listener failed"), std::string::npos);
  // The guard is over once the dispatch ended.
  context->evaluateJavaScript("throw 1;", "", "");
  EXPECT_EQ(dispatched, 2);
}

TEST_F(WebKitContextTest, AListenerRemovedByAnotherIsNotTold) {
  // When told, each listener removes the other. Whichever is told first, the other must then be
  // skipped, so the test does not depend on the notification order.
  struct Listener : js::ContextDestroyListener {
    js::ContextDestroyListener* victim = nullptr;
    int told = 0;
    void contextDestroyed() override {
      ++told;
      if (victim != nullptr) js::PageHost::getInstance()->removeContextDestroyListener(victim);
    }
  };
  Listener first;
  Listener second;
  first.victim = &second;
  second.victim = &first;
  // The page's own nodes (the window, navigator.geolocation) listen too.
  const size_t pageListeners = context->getContextDestroyListenerCount();
  context->addContextDestroyListener(&first);
  // Adding the same listener again has no effect: three calls raise the count by 2.
  context->addContextDestroyListener(&first);
  context->addContextDestroyListener(&second);
  EXPECT_EQ(context->getContextDestroyListenerCount(), pageListeners + 2u);
  context->endGlobalContext();
  // The sum would be 2 if the notification walked a copy of the list without looking for removals.
  EXPECT_EQ(first.told + second.told, 1);
  // Ending the context empties the list, so no pointer to these stack objects stays behind.
  EXPECT_EQ(context->getContextDestroyListenerCount(), 0u);
}

// One object registers for the end of the context and must let go of its value then; the other
// does not register and is released while the context still lives.
TEST_F(WebKitContextTest, ProtectedValuesAreLetGoWhenTheContextEnds) {
  auto registered = std::make_shared<js::JSProtectedObject>(ctx, eval("({ kept: true })"));
  registered->registerContextDestroy();
  auto plain = std::make_shared<js::JSProtectedObject>(ctx, eval("[1, 2]"));
  EXPECT_TRUE(registered->isAlive());
  ASSERT_NE(registered->getObject(), nullptr);
  EXPECT_TRUE(JSUtilities::GetPropertyAsBool(ctx, registered->getObject(), "kept", false));
  // Released while the context lives: unprotected at once.
  plain.reset();
  context->endGlobalContext();
  EXPECT_FALSE(registered->isAlive());
  EXPECT_EQ(registered->getObject(), nullptr);
  // Its release afterwards does not reach the engine.
  registered.reset();
}

TEST_F(WebKitContextTest, ReloadClearsThePagesGlobals) {
  eval("var score = 10; window.level = 'one';");
  context->reload();
  // The fixture's `ctx` still names the context that reload ended, and eval and check run in
  // `ctx`, so it has to be fetched again.
  ctx = context->getGlobalContext();
  // `assert` was a property of the old global object and went with it.
  installAssert();
  check(R"(
    assert(typeof score === 'undefined' || score === null, 'score is gone');
    assert(typeof level === 'undefined' || level === null, 'level is gone');
    assert(typeof console.log === 'function', 'the classes are published again');
  )");
}

TEST_F(WebKitContextTest, FileURLsAreRefusedWhileNoFileSystemExists) {
  // No application is registered here: a file URL names no storage, so it is
  // refused as one outside every storage, not raised out of the resolver.
  context->setBasePath(io::FileSystem::APP_STORAGE, "www/game");
  for (const char* text : {"file:///tmp/level.json", "file:///ira{l/mit/imhttp:", "FILE://localhost/a"}) {
    // resolvePath changes its arguments, so each URL starts with fresh ones. The path must come
    // back empty, so that a caller ignoring the result is not left with the refused URL. The list
    // includes a malformed URL and one with an upper-case scheme.
    io::FileSystem::StorageType type = io::FileSystem::DOCUMENTS_STORAGE;
    std::string path = text;
    EXPECT_FALSE(context->getLocation().resolvePath(type, path)) << text;
    EXPECT_TRUE(path.empty()) << text;
    EXPECT_TRUE(context->getLocation().refusesFileURL(text)) << text;
  }
}

// Pausing is a state, not a count: one resume ends any number of pauses.
TEST_F(WebKitContextTest, PausesDoNotCount) {
  context->pause();
  context->pause();
  EXPECT_TRUE(context->isPaused());
  context->resume();
  EXPECT_FALSE(context->isPaused());
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
