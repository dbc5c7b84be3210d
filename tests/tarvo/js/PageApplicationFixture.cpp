/*
 * Starts an application in a temporary folder with a generated configuration, and takes it down
 * again. SetUp() builds a property list from the service entries, makes the application the
 * process-wide instance and initialises it. DocumentContextTest adds the page host on top, which
 * has to go before the application does. Fields such as drop and launch are read during SetUp(),
 * so tests set them before it.
 */
#include "PageApplicationFixture.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TemporaryFolder.h"
#include "tarvo/Data.h"
#include "tarvo/Log.h"
#include "tarvo/framework/ApplicationContext.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/framework/ServiceRegistry.h"
#include "tarvo/util/Cipher.h"

namespace tarvo {
namespace testing {

namespace {

using com::merovand::service::js::JavaScriptServiceJSCore;
using framework::Application;

// Answers at once with false and an empty object, whatever it is asked.
class Undecided : public framework::ApplicationDecisionMaker {
 public:
  framework::SPApplicationDecisionMakerResponse makeADecision(const framework::SPApplicationDecisionMakerData&) override {
    return std::make_shared<framework::ApplicationDecisionMakerResponse>(false, SPObject());
  }
};

}  // namespace

PageApplicationTest::PageApplicationTest(const std::string& name, const std::string& services)
    : name(name), services(services) {}

PageApplicationTest::PageApplicationTest(const std::string& name) : PageApplicationTest(name, javaScriptService()) {}

// Evaluates through JavaScriptCore directly instead of the page's own evaluate methods. A thrown
// exception is returned as its text, just like a result.
std::string evaluateWithoutMakingCurrent(js::PageHost* page, const std::string& script) {
  JSGlobalContextRef pageCtx = page->getGlobalContext();
  JSStringRef text = JSStringCreateWithUTF8CString(script.c_str());
  JSValueRef exception = nullptr;
  JSValueRef value = JSEvaluateScript(pageCtx, text, nullptr, nullptr, 0, &exception);
  JSStringRelease(text);
  JSStringRef answer = JSValueToStringCopy(pageCtx, exception != nullptr ? exception : value, nullptr);
  std::string copied(JSStringGetMaximumUTF8CStringSize(answer), '\0');
  // The buffer has the largest size the text could need. The call returns the bytes written with
  // the closing zero, so "abc" gives 4 and is cut to 3.
  copied.resize(JSStringGetUTF8CString(answer, &copied[0], copied.size()) - 1);
  JSStringRelease(answer);
  return copied;
}

// The data goes inside the service's context and is left out if empty; more is added to the
// service's own entry as it stands.
std::string PageApplicationTest::javaScriptService(const std::string& data, const std::string& more) {
  std::string entry =
      "    <key>jsService</key><dict>\n"
      "     <key>serviceClassName</key><string>com::merovand::service::js::JavaScriptServiceJSCore</string>\n"
      "     <key>mandatory</key><true/>\n";
  if (!data.empty()) entry += "     <key>ServiceContext</key><dict><key>data</key><dict>\n" + data + "     </dict></dict>\n";
  return entry + more + "    </dict>\n";
}

std::string PageApplicationTest::configuration(const std::string& services, int logMinimumLevel) {
  const std::string modules =
      services.empty() ? std::string("<dict/>")
                       : "<dict>\n   <key>MirethJS</key><dict><key>Services</key><dict>\n" + services +
                             "   </dict></dict>\n  </dict>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<plist version=\"1.0\"><dict>\n"
         " <key>ApplicationContext</key><dict>\n"
         "  <key>logMinimumLevel</key><integer>" +
         std::to_string(logMinimumLevel) +
         "</integer>\n"
         "  <key>Modules</key>" +
         modules +
         "\n"
         " </dict>\n"
         "</dict></plist>\n";
}

// The configuration, the instance and the decision maker are in place before init(), and the
// listener is added before the launch, so it hears what the launch sets off.
void PageApplicationTest::SetUp() {
  savedLevel = Log::getMinimumLevel();
  ASSERT_NO_FATAL_FAILURE(root = makeTemporaryFolder("mirethjs-" + name));
  Application::frameworkConfigurationData =
      util::Cipher::cipher(std::make_shared<Data>(configuration(services, logMinimumLevel)), "");
  application = makeApplication(root);
  application->drop = drop;
  Application::setInstance(application);
  application->setApplicationDecisionMaker(std::make_shared<Undecided>());
  application->init(screenWidth, screenHeight);
  if (!services.empty()) {
    service = std::dynamic_pointer_cast<JavaScriptServiceJSCore>(
        application->getApplicationContext()->getServiceRegistry()->getServiceByName("jsService"));
    // The cast gives null if the service is missing or of another class.
    ASSERT_TRUE(service);
    service->addServiceListener(listener);
  }
  if (launch) application->didFinishLaunching(SPObject());
  bundle = application->getFileSystem()->getStoragePath(io::FileSystem::APP_STORAGE);
}

// Also runs after a SetUp() that stopped halfway, hence the checks of application and root.
void PageApplicationTest::TearDown() {
  if (application && application->isInitialized()) application->end();
  Application::setInstance(framework::SPApplication());
  Application::frameworkConfigurationData.reset();
  Log::setMinimumLevel(savedLevel);
  if (!root.empty()) {
    ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
  }
}

void PageApplicationTest::bundleFile(const std::string& name, const std::string& content) {
  const std::string path = bundle + "/" + name;
  ASSERT_EQ(system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()), 0);
  std::ofstream(path, std::ios::binary) << content;
}

// Gives up silently after 200 turns that do not block, so callers check the result themselves.
void PageApplicationTest::turnUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 200 && !done(); ++i) g_main_context_iteration(nullptr, FALSE);
}

// A file that cannot be opened reads as empty text.
std::string PageApplicationTest::fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void DocumentContextTest::SetUp() {
  PageApplicationTest::SetUp();
  // A failed assertion in the base only leaves the base's SetUp(), so it is checked here before
  // the page host is used.
  if (HasFatalFailure()) return;
  context = js::PageHost::getInstance();
}

void DocumentContextTest::TearDown() {
  endDocumentContext();
  PageApplicationTest::TearDown();
}

// A test may call this early; the second call from TearDown() then finds no context and does
// nothing.
void DocumentContextTest::endDocumentContext() {
  if (context == nullptr) return;
  if (context->isInitialised()) context->endGlobalContext();
  js::PageHost::destroyInstance();
  context = nullptr;
}

// A script error fails the test but does not stop it, and the result is returned all the same.
std::string DocumentContextTest::text(const std::string& script) {
  SPError error;
  const std::string result = context->evaluateJavaScriptAndGetResult(script, std::string(), std::string(), &error);
  EXPECT_FALSE(error) << script << ": " << (error ? error->getMessage() : std::string());
  return result;
}

}  // namespace testing
}  // namespace tarvo
