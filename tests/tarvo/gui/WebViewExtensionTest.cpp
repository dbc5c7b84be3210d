/*
 * Tests the bridge that publishes one extension to a page, with a fake web view in place of the
 * browser. Messages in the page's own format are fed to the view, which routes them to the bridge
 * and on to a recording extension; in the other direction, callbacks and events come out as
 * scripts the tests search for expected text. The bridge has to be bound before messages or events
 * pass through it and unbound before it can be released.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakeWebView.h"
#include "LogCapture.h"
#include "RecordingExtension.h"
#include "com/merovand/service/js/WebViewExtension.h"
#include "tarvo/Dictionary.h"

namespace tarvo {
namespace testing {
namespace {

using com::merovand::service::js::WebViewExtension;

// Starts each test with one bridge already bound to a page. It is the view's first object, number
// 1, which is why the messages below call method 100.
class WebViewExtensionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_shared<FakeWebView>();
    view->url = "file:///game/index.html";
    extension = std::make_shared<RecordingExtension>("TEST");
    bridge = std::make_shared<WebViewExtension>(extension, view);
    bridge->bind();
  }

  // The extension holds its bridge until the bridge is unbound.
  void TearDown() override {
    // The extension and the bridge refer to each other while bound, so without this they would
    // outlive the test. One test resets the bridge itself, hence the check.
    if (bridge) bridge->unbind();
  }

  std::shared_ptr<FakeWebView> view;
  std::shared_ptr<RecordingExtension> extension;
  std::shared_ptr<WebViewExtension> bridge;
};

TEST_F(WebViewExtensionTest, PublishesMakeCallAndMakeCallAsyncAsExtName) {
  EXPECT_EQ(bridge->getObjectName(), "ext.TEST");
  EXPECT_EQ(view->getObjectNumber("ext.TEST"), 1);
  bool sync = false;
  bool async = false;
  // The stubs show how numbers are given: object 1 has makeCall as 100 and makeCallAsync as 101,
  // the second one built as asynchronous.
  for (const std::string& script : view->scripts) {
    if (script.find("[\"makeCall\"] = STUB(100,sync)") != std::string::npos) sync = true;
    if (script.find("[\"makeCallAsync\"] = STUB(101,async)") != std::string::npos) async = true;
  }
  EXPECT_TRUE(sync);
  EXPECT_TRUE(async);
  ASSERT_EQ(extension->getExtensionDelegates().size(), 1u);
}

TEST_F(WebViewExtensionTest, ReadsTheFunctionNameAndTheArguments) {
  // The recording extension returns a null object for a name it does not know, and that reaches
  // the page as the JSON text null.
  EXPECT_EQ(view->processMessage("mirethjs://100[\"getDeviceInfo\"]"), "null");
  ASSERT_EQ(extension->calls.size(), 1u);
  EXPECT_EQ(extension->calls[0].name, "getDeviceInfo");
  EXPECT_TRUE(extension->calls[0].arguments.empty());

  // Number types are told apart by their value: 1 arrives as Int32 and 2.5 as Float64. The
  // function name is taken off the front, so two arguments remain.
  EXPECT_EQ(view->processMessage("mirethjs://100[\"echo\",1,2.5]"), "1");
  const std::vector<SPObject>& arguments = extension->calls[1].arguments;
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<Int32>(arguments[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<Float64>(arguments[1]));
  EXPECT_EQ(view->processMessage("mirethjs://100[\"echo\",\"it's\"]"), "\"it\\u0027s\"");
  EXPECT_EQ(view->processMessage("mirethjs://100[\"echo\",{\"a\":[true,null]}]"), "{\"a\":[true,null]}");
}

// A well-formed array without a string in front is answered with null quietly: no call and no log
// entry, unlike the broken JSON in the next test.
TEST_F(WebViewExtensionTest, CallsThatAreNotAFunctionNameFirstAnswerNull) {
  LogCaptureScope log;
  for (const char* message : {"mirethjs://100[]", "mirethjs://100[1]", "mirethjs://100[null,\"echo\"]"}) {
    EXPECT_EQ(view->processMessage(message), "null") << message;
  }
  EXPECT_TRUE(extension->calls.empty());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(WebViewExtensionTest, FailuresAreLoggedAndThePageGetsNothing) {
  LogCaptureScope log(VREK_LOG_LEVEL_ERROR);
  // An empty answer stands for failure and differs from the text null, which is a valid result.
  EXPECT_EQ(view->processMessage("mirethjs://100[\"echo\","), "");
  EXPECT_TRUE(log.has(VREK_LOG_LEVEL_ERROR,
                      "Exception calling 'TEST' extension from WebView with '[\"echo\",' arguments: "));
  EXPECT_EQ(view->processMessage("mirethjs://100[\"throw\"]"), "");
  EXPECT_TRUE(log.mentions("bad argument"));
  // The extension both stores an error and returns 1; the error wins and the 1 is not sent.
  EXPECT_EQ(view->processMessage("mirethjs://100[\"error\"]"), "");
  EXPECT_TRUE(log.has(VREK_LOG_LEVEL_ERROR, "callMethod Error: stored failure"));
  // A result the page could not parse is a failure too.
  EXPECT_EQ(view->processMessage("mirethjs://100[\"errorResult\"]"), "");
}

TEST_F(WebViewExtensionTest, PageFunctionsBecomeFunctionsThatCallTheirPageBack) {
  // An object of this form is how a page passes a function. The 3 is the page's own number for it
  // and comes back in each notifyCallback script below.
  view->processMessage("mirethjs://100[\"keep\",{\"mirethjsSPFunction\":3}]");
  ASSERT_TRUE(extension->kept);

  // Asynchronously without a result callback: the page's notifyCallback,
  // result not wanted.
  view->scripts.clear();
  // The last argument of notifyCallback tells the page whether a result is wanted: false here, as
  // there is nobody to receive it.
  extension->kept->invokeAsync({String::New("done"), Int32::New(7)}, FunctionCallback());
  ASSERT_EQ(view->scripts.size(), 1u);
  EXPECT_NE(view->scripts[0].find("o.notifyCallback([\"done\",7],3, false)"), std::string::npos) << view->scripts[0];
  EXPECT_NE(view->scripts[0].find("window.ext[\"TEST\"]"), std::string::npos);

  // With a result callback: the text as it comes, not parsed.
  SPObject received;
  extension->kept->invokeAsync({}, [&](const SPObject& result, const SPError&) { received = result; });
  ASSERT_EQ(view->pending.size(), 1u);
  EXPECT_NE(view->pending[0].first.find("o.notifyCallback([],3, true)"), std::string::npos);
  // The asynchronous result is handed over as a String holding the JSON text, whereas invokeSync
  // below parses its answer into an Array.
  view->answer("{\"x\":1}");
  ASSERT_TRUE(std::dynamic_pointer_cast<String>(received));
  EXPECT_EQ(received->toString(), "{\"x\":1}");

  // Synchronously: the page's answer read as JSON.
  view->syncAnswer = "[1,\"two\"]";
  const SPArray result = std::dynamic_pointer_cast<Array>(extension->kept->invokeSync({Float64::New(0.5)}));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->size(), 2u);
  ASSERT_EQ(view->syncScripts.size(), 1u);
  EXPECT_NE(view->syncScripts[0].find("o.notifyCallback([0.5],3,true)"), std::string::npos);
}

TEST_F(WebViewExtensionTest, FunctionsOfAPageThatHasGoneAwayAreNotCalled) {
  // Number 0 is a valid function, so it must not be mistaken for a missing one.
  view->processMessage("mirethjs://100[\"keep\",{\"mirethjsSPFunction\":0}]");
  ASSERT_TRUE(extension->kept);
  // A new page makes the kept function stale. Its number could belong to a different function
  // there, so neither way of invoking it may run a script, and the synchronous one returns null.
  view->finishPage("file:///game/other.html");
  view->scripts.clear();
  extension->kept->invokeAsync({}, FunctionCallback());
  EXPECT_EQ(extension->kept->invokeSync({}), nullptr);
  EXPECT_TRUE(view->scripts.empty());
  EXPECT_TRUE(view->syncScripts.empty());
}

TEST_F(WebViewExtensionTest, EventsReachTheListenersWithTheirNameAndDataAsJSON) {
  view->scripts.clear();
  // Without data the listeners get an empty argument list; with data they get a list of one
  // element.
  extension->notifyEvent("onsuspending", SPObject());
  SPDictionary data = Dictionary::New();
  // The apostrophe, the line feed and U+2028 must all be escaped. U+2028 is allowed raw in JSON
  // but older JavaScript treats it as a line end, which would break the script's string literal.
  data->setValue("text", String::New("a'b\n\u2028"));
  extension->notifyEvent("it's", data);
  ASSERT_EQ(view->scripts.size(), 2u);
  EXPECT_NE(view->scripts[0].find("o.notifyEventListeners(\"onsuspending\",[]);"), std::string::npos);
  EXPECT_NE(view->scripts[1].find("o.notifyEventListeners(\"it\\u0027s\",[{\"text\":\"a\\u0027b\\n\\u2028\"}]);"),
            std::string::npos)
      << view->scripts[1];
}

TEST_F(WebViewExtensionTest, UnbindingLetsGoOfTheExtensionAndThePage) {
  bridge->unbind();
  EXPECT_TRUE(extension->getExtensionDelegates().empty());
  view->scripts.clear();
  extension->notifyEvent("onsuspending", SPObject());
  EXPECT_TRUE(view->scripts.empty());
  // The method number is no longer known to the view, so the call fails with an empty answer
  // instead of 1.
  EXPECT_EQ(view->processMessage("mirethjs://100[\"echo\",1]"), "");
  EXPECT_TRUE(extension->calls.empty());
  // A later page must not publish the object again; number 0 means the view has no object of that
  // name.
  view->finishPage("file:///game/other.html");
  EXPECT_EQ(view->getObjectNumber("ext.TEST"), 0);
  // Neither the extension nor the web view keeps it alive any more.
  const std::weak_ptr<WebViewExtension> unbound = bridge;
  bridge.reset();
  EXPECT_TRUE(unbound.expired());
}

TEST_F(WebViewExtensionTest, StaticArraysAreArraysOfNulls) {
  LogCaptureScope log(VREK_LOG_LEVEL_WARNING);
  // The length is real and every slot is present: index 2 is the last one and reads as null.
  const SPArray array = bridge->createStaticArray(3);
  ASSERT_EQ(array->size(), 3u);
  EXPECT_EQ(array->get(2), nullptr);
  EXPECT_TRUE(log.has(VREK_LOG_LEVEL_WARNING, "createStaticArray method not implemented correctly for WebView"));
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
