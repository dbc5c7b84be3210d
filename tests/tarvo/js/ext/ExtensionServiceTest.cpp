// Extensions inside a Linux application started from a framework
// configuration: the physics extension handed to the runtime as its
// attribute "extension", host extensions published by the extension
// service, asynchronous calls on the main loop, and events that wait for the
// page's load.
#include <gtest/gtest.h>
#include <glib.h>

#include <memory>
#include <string>

#include "PageApplicationFixture.h"
#include "com/merovand/service/box2d/Box2DServiceJSExtension.h"
#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/framework/ApplicationContext.h"
#include "tarvo/framework/ServiceRegistry.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/ext/ExtensionService.h"

namespace tarvo {
namespace testing {
namespace {

// The physics extension and the extension service beside the JavaScript
// service, which gets the physics extension as its attribute "extension".
const char* const SERVICES =
    "    <key>box2d</key><dict>\n"
    "     <key>serviceClassName</key><string>com::merovand::service::box2d::Box2DServiceJSExtension</string>\n"
    "     <key>mandatory</key><true/>\n"
    "    </dict>\n"
    "    <key>extensions</key><dict>\n"
    "     <key>serviceClassName</key><string>tarvo::ExtensionService</string>\n"
    "     <key>mandatory</key><true/>\n"
    "    </dict>\n";
const char* const DEPENDENCIES =
    "     <key>dependencies</key><dict>\n"
    "      <key>box2d</key><dict><key>attributeName</key><string>extension</string></dict>\n"
    "     </dict>\n";

// A host extension: echoes, fails on request, and decides when told to.
class HostExtension : public AbstractExtension, public framework::ApplicationDecisionMaker {
 public:
  HostExtension(const std::string& name, bool decides) : name(name), decides(decides) {}
  std::string getName() override { return name; }
  void initialize() override { ++initialized; }
  void finalize() override {}
  void pause() override {}
  void resume() override {}
  SPObject makeCall(const std::string& functionName, const std::vector<SPObject>& arguments, SPError&) override {
    if (functionName == "fail") {
      js::AbstractJavaScriptExtension::getCheckedValue<Number>(arguments, "count", 1);
    }
    return arguments.empty() ? SPObject() : arguments[0];
  }
  framework::SPApplicationDecisionMakerResponse makeADecision(const framework::SPApplicationDecisionMakerData&) override {
    return std::make_shared<framework::ApplicationDecisionMakerResponse>(decides, String::New(name));
  }
  std::string name;
  bool decides;
  int initialized = 0;
};

class ExtensionServiceTest : public PageApplicationTest {
 protected:
  ExtensionServiceTest()
      : PageApplicationTest("ext", SERVICES + javaScriptService(std::string(), DEPENDENCIES)) {
    launch = true;
  }

  void SetUp() override {
    ExtensionService::registerExtension(second);
    ExtensionService::registerExtension(first);
    PageApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    extensions = std::dynamic_pointer_cast<ExtensionService>(
        application->getApplicationContext()->getServiceRegistry()->getServiceByName("extensions"));
    ASSERT_TRUE(extensions);
  }
  // Runs the main loop until the script's condition holds (at most 100
  // turns).
  void runUntil(const std::string& condition) {
    for (int i = 0; i < 100 && service->evaluateJavaScriptAndGetResult(condition) != "true"; ++i) {
      g_main_context_iteration(nullptr, TRUE);
    }
  }

  std::shared_ptr<ExtensionService> extensions;
  std::shared_ptr<HostExtension> first = std::make_shared<HostExtension>("AHOST", false);
  std::shared_ptr<HostExtension> second = std::make_shared<HostExtension>("BHOST", true);
};

TEST_F(ExtensionServiceTest, EveryExtensionIsPublishedHostsFirstInNameOrder) {
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("Object.keys(ext).join()"), "AHOST,BHOST,VREK_APP,VREK_SRV_BOX2D");
  EXPECT_EQ(extensions->getJavaScriptExtensions().size(), 2u);
  EXPECT_EQ(first->initialized, 1);
  // A name is registered once; the first keeps it.
  try {
    ExtensionService::registerExtension(std::make_shared<HostExtension>("AHOST", false));
    FAIL() << "a taken name must raise";
  } catch (const IllegalStateException& e) {
    EXPECT_EQ(std::string(e.what()), "The given extension name 'AHOST' has already been registered.");
  }
  EXPECT_EQ(ExtensionService::getRegisteredExtensions().at("AHOST"), first);
  EXPECT_THROW(ExtensionService::registerExtension(SPExtension()), NullPointerException);
  // The first decided response, in name order.
  auto response = extensions->makeADecision(std::make_shared<framework::ApplicationDecisionMakerData>(0, SPObject()));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->getValue()->toString(), "BHOST");
}

TEST_F(ExtensionServiceTest, AsynchronousCallsAnswerTheCallbackOnALaterTurn) {
  service->evaluateJavaScript(
      "var results = [];"
      "ext.AHOST.makeCallAsync('echo', 5, function(r, f) { results.push('echo:' + r + ':' + f); });"
      "ext.AHOST.makeCallAsync('fail', function(r, f) { results.push(r + ':' + f.message + ':' + f.code); });"
      "ext.AHOST.makeCallAsync('echo', 'no callback');"
      "results.push('returned');");
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("results.join('|')"), "returned");
  runUntil("results.length == 3");
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("results.join('|')"),
            "returned|echo:5:undefined|"
            "null:Missing argument 1 ('count'). Expected a 'Number' type argument.:0");
  // The physics extension answers the same way.
  service->evaluateJavaScript(
      "var world = -1;"
      "ext.VREK_SRV_BOX2D.makeCallAsync('createWorld', 0, -10, true, function(id) { world = id; });");
  runUntil("world == 0");
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("world"), "0");
}

TEST_F(ExtensionServiceTest, HostEventsWaitForTheLoadAndReachThePage) {
  bundleFile("game.js",
             "var seen = [];"
             "ext.AHOST.addEventListener('hello', function(a, b) { seen.push(a + ':' + b); });");
  first->notifyEvent("hello", std::vector<SPObject>{Number::NewFloat64(1), String::New("early")});
  service->loadFromPath(io::FileSystem::APP_STORAGE, "game.js");
  // Raised before the page's script ran: held, then delivered once the
  // script had registered its listener.
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("seen.join('|')"), "1:early");
  first->notifyEvent("hello", std::vector<SPObject>{Number::NewFloat64(2), String::New("late")});
  EXPECT_EQ(service->evaluateJavaScriptAndGetResult("seen.join('|')"), "1:early|2:late");
  // Without a wired adapter an event cannot be raised.
  auto unwired = std::make_shared<HostExtension>("UNWIRED", false);
  EXPECT_THROW(unwired->notifyEvent("x", {}), IllegalStateException);
}

TEST_F(ExtensionServiceTest, EndingTheServiceEmptiesTheRegistry) {
  application->end();
  EXPECT_TRUE(ExtensionService::getRegisteredExtensions().empty());
  ExtensionService::registerExtension(first);
  ExtensionService::registerExtension(second);
  EXPECT_EQ(ExtensionService::getRegisteredExtensions().size(), 2u);
  extensions->end();
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
