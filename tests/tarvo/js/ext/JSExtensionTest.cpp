// Extensions published as `ext.<name>` in a real JavaScript context: calls
// with their arguments, results and failures, events before and after the
// page has loaded, and the argument checks of the extension base.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "JSTestFixture.h"
// The extension proxies are the page's own (WebKitContext).
#include "tarvo/js/WebKitContext.h"
#include "tarvo/Array.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Exception.h"
#include "tarvo/Function.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/js/ext/AbstractJavaScriptExtensionService.h"
#include "tarvo/js/ext/JSExtensionInjected.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

// Answers by function name and records what reached it.
class RecordingExtension : public js::AbstractJavaScriptExtension {
 public:
  explicit RecordingExtension(const std::string& name) : name(name) {}
  std::string getName() override { return name; }
  void initialize(const js::SPJavaScriptService&) override { ++initialized; }
  void finalize(const js::SPJavaScriptService&) override { ++finalized; }
  // Four endings are covered: a value, a thrown native exception, a failure stored in error, and a
  // null result for names with no branch here, such as 'nothing'.
  SPObject makeCall(const std::string& functionName, const std::vector<SPObject>& arguments,
                    SPError& error) override {
    // Recorded before a branch is chosen, so a call that throws or fails is counted too. The tests
    // read this list to tell whether a script call got as far as native code.
    calls.push_back(functionName);
    // Hands back the argument pointer itself, so a script value passes through both conversions,
    // in and out. Without arguments the result is null.
    if (functionName == "echo") return arguments.empty() ? SPObject() : arguments[0];
    if (functionName == "yes") return Number::NewBoolean(true);
    if (functionName == "throw") throw IllegalStateException("the text T");
    // Unlike 'throw', this failure travels in the out parameter while the method returns normally.
    // The page must see an exception in both cases.
    if (functionName == "store") {
      error = Error::New("stored failure");
      return SPObject();
    }
    if (functionName == "describe") return String::New(describe(arguments));
    return SPObject();
  }

  // Turns converted arguments into one comparable line: 1, 'a' and null give
  // "Number:1,String:a,null". The null check has to come first, because the later branches call
  // methods on the argument. The casts are tried in order, so a value matching several types is
  // reported as the first of them.
  static std::string describe(const std::vector<SPObject>& arguments) {
    std::string text;
    for (const SPObject& argument : arguments) {
      if (!text.empty()) text += ",";
      if (!argument) {
        text += "null";
      } else if (dynamic_cast<Boolean*>(argument.get())) {
        text += "Boolean:" + argument->toString();
      } else if (auto* number = dynamic_cast<Number*>(argument.get())) {
        text += "Number:" + std::to_string(number->int32Value());
      } else if (dynamic_cast<String*>(argument.get())) {
        text += "String:" + argument->toString();
      } else if (auto* array = dynamic_cast<Array*>(argument.get())) {
        // Containers are reported by size alone; their elements are not looked at.
        text += "Array:" + std::to_string(array->size());
      } else if (dynamic_cast<Function*>(argument.get())) {
        text += "Function";
      } else if (auto* dictionary = dynamic_cast<Dictionary*>(argument.get())) {
        text += "Dictionary:" + std::to_string(dictionary->size());
      } else {
        text += "other";
      }
    }
    return text;
  }

  std::string name;
  std::vector<std::string> calls;
  // Counters rather than flags, so that a repeated initialization shows: the count stays 1 after a
  // second publishing and reaches 2 after a reload.
  int initialized = 0;
  int finalized = 0;
};

class JSExtensionTest : public JSContextTest {
 protected:
  // Adds the extension before publishing, since publishing works on what the context already
  // holds. A second call in one test publishes again with the first extension still present. The
  // returned pointer lets the test raise events and read the counters.
  std::shared_ptr<RecordingExtension> publish(const std::string& name) {
    auto extension = std::make_shared<RecordingExtension>(name);
    context->addExtension(extension);
    context->publishExtensions();
    return extension;
  }
  // The text the script threw, or "no exception".
  std::string thrown(const std::string& script) {
    // The script is pasted into a try block inside a function, so it must be made of statements
    // and its variables stay local. The typeof prefix separates a thrown string, "string:...",
    // from a thrown Error, "object:...".
    return evalText("(function(){ try { " + script + "; return 'no exception'; } catch (e) { return typeof e + ':' + e; } })()");
  }
};

TEST_F(JSExtensionTest, PublishedExtensionsAppearUnderTheirNames) {
  auto first = publish("FIRST");
  auto second = publish("SECOND");
  // Object.keys lists such names in the order they were added, so this checks the publishing order
  // as well as the names.
  EXPECT_EQ(evalText("Object.keys(ext).join()"), "FIRST,SECOND");
  EXPECT_EQ(first->initialized, 1);
  // Publishing registers the page's proxy as a delegate of the extension; that is the way events
  // reach the page.
  EXPECT_EQ(first->getExtensionDelegates().size(), 1u);
  // Publishing again makes no second proxy.
  context->publishExtensions();
  EXPECT_EQ(static_cast<js::WebKitContext*>(context)->getExtensionProxies().size(), 2u);
  EXPECT_EQ(first->initialized, 1);
  // A page may delete and re-assign it: the properties carry no attributes.
  EXPECT_EQ(evalText("delete ext.SECOND; typeof ext.SECOND"), "undefined");
}

TEST_F(JSExtensionTest, AnExistingExtObjectIsKept) {
  // Has to run before publish, so that publishing meets a global ext that the page made itself.
  eval("var ext = {mine: 1};");
  publish("APP");
  EXPECT_EQ(evalText("ext.mine + ':' + typeof ext.APP.makeCall"), "1:function");
}

TEST_F(JSExtensionTest, SynchronousCallsConvertArgumentsAndResults) {
  auto extension = publish("APP");
  // One argument of each kind in a single call. JavaScript null and undefined both arrive as a
  // null pointer, hence the two "null" entries at the end.
  EXPECT_EQ(evalText("ext.APP.makeCall('describe', 1, 'a', true, [1, 2], {k: 1}, function(){}, null, undefined)"),
            "Number:1,String:a,Boolean:true,Array:2,Dictionary:1,Function,null,null");
  check("assert(ext.APP.makeCall('yes') === true, 'Boolean true');"
        "assert(ext.APP.makeCall('nothing') === null, 'no result is null');"
        "assert(ext.APP.makeCall('echo', 'x') === 'x', 'a string comes back');"
        "assert(ext.APP.makeCall() === ext.APP, 'no argument answers the object');");
  // The call without arguments reached nothing.
  EXPECT_EQ(extension->calls.size(), 4u);
}

TEST_F(JSExtensionTest, FailuresBecomePageExceptionsHoldingText) {
  publish("APP");
  // The page receives a plain string, not an Error object. A native exception's text is wrapped
  // with the extension and function names, and the whole message is compared letter for letter.
  EXPECT_EQ(thrown("ext.APP.makeCall('throw')"),
            "string:Exception calling 'APP' extension with 'throw' funtionName: the text T");
  // A stored error arrives with its own text alone, without the wrapping that a thrown one gets.
  EXPECT_EQ(thrown("ext.APP.makeCall('store')"), "string:stored failure");
}

TEST_F(JSExtensionTest, AFunctionTakenOffItsObjectReachesNoNativeCode) {
  auto extension = publish("APP");
  // Called through a bare variable, the function has no extension object as its this value. The
  // next check passes an ordinary object as this, which must be refused in the same way.
  EXPECT_EQ(thrown("var f = ext.APP.makeCall; f('echo', 1)"),
            "string:TypeError: the function was not called on an extension object");
  EXPECT_EQ(thrown("ext.APP.makeCall.call({}, 'echo')"),
            "string:TypeError: the function was not called on an extension object");
  // 'echo' is a name the extension answers, so an empty list shows that the refusal came before
  // the native call.
  EXPECT_TRUE(extension->calls.empty());
}

TEST_F(JSExtensionTest, EventsWaitForThePageAndKeepTheirOrder) {
  auto extension = publish("APP");
  // The listeners differ in what they expect: 'ready' is raised without data and gets an event
  // object carrying the type, while 'data' gets its values as separate arguments.
  eval("var seen = [];"
       "ext.APP.addEventListener('ready', function(e) { seen.push('ready:' + typeof e + ':' + e.type); });"
       "ext.APP.addEventListener('data', function(n, s) { seen.push('data:' + n + ':' + s); });"
       "ext.APP.addEventListenerOnce('data', function() { seen.push('once'); });");
  // Both events are raised before the page counts as loaded, so they have to be queued and not
  // delivered or lost.
  extension->notifyEvent("ready", SPObject());
  extension->notifyEvent("data", std::vector<SPObject>{Number::NewFloat64(1), String::New("s")});
  EXPECT_EQ(evalText("seen.join('|')"), "");
  // Events are counted, not deliveries: two are pending although three listener calls will follow.
  EXPECT_EQ(static_cast<js::WebKitContext*>(context)->getExtensionProxies()[0]->getPendingEventCount(), 2u);
  context->notifyExtensionsPageLoaded();
  // Events come out in the order they were raised, and the listeners of one event in the order
  // they were added.
  EXPECT_EQ(evalText("seen.join('|')"), "ready:object:ready|data:1:s|once");
  // Once the page has loaded, events go out at once; the once-listener is
  // gone.
  eval("seen = [];");
  // A single value becomes the first argument, so the second parameter reads as undefined. The
  // missing 'once' entry shows that the one-time listener went with its first delivery.
  extension->notifyEvent("data", Number::NewFloat64(2));
  EXPECT_EQ(evalText("seen.join('|')"), "data:2:undefined");
}

TEST_F(JSExtensionTest, AnEndingContextFinalizesTheProxiesAndANewOnePublishesAgain) {
  auto extension = publish("APP");
  // This listener belongs to the context about to end and must not outlive it.
  eval("ext.APP.addEventListener('late', function() { throw 'must not run'; });");
  context->reload();
  // The fixture's ctx still names the context that reload ended, so it is fetched anew, and the
  // assert function is installed in the new global object.
  ctx = context->getGlobalContext();
  installAssert();
  // One extension object serves both contexts: finalized once for the old one, initialized a
  // second time for the new one.
  EXPECT_EQ(extension->finalized, 1);
  EXPECT_EQ(extension->initialized, 2);
  // The old proxy left the delegates; the new one is there.
  ASSERT_EQ(extension->getExtensionDelegates().size(), 1u);
  // The cast brings the proxy to the delegate type, so that the two pointers can be compared for
  // identity.
  EXPECT_EQ(extension->getExtensionDelegates()[0].get(),
            static_cast<js::JavaScriptExtensionDelegate*>(static_cast<js::WebKitContext*>(context)->getExtensionProxies()[0].get()));
  EXPECT_EQ(evalText("typeof ext.APP.makeCall"), "function");
  // With the page marked as loaded, the event below goes out at once. Left in the queue, it would
  // not show whether the old listener survived.
  context->notifyExtensionsPageLoaded();
  extension->notifyEvent("late", SPObject());
}

TEST(AbstractJavaScriptExtension, ArgumentChecksNameWhatIsWrong) {
  typedef js::AbstractJavaScriptExtension Base;
  const std::vector<SPObject> empty;
  // Index 0 holds a number and index 1 a null pointer. With the empty list this gives the three
  // cases: missing, null and wrong type.
  const std::vector<SPObject> values{Number::NewFloat64(1), SPObject()};
  struct Row {
    const char* label;
    std::function<void()> call;
    // A null message means that the text is not compared whole; the row then asks only that the
    // long name appears in it.
    const char* message;
  };
  const Row rows[] = {
      {"missing Object", [&] { Base::getCheckedValue<Dictionary>(empty, "def", 0); },
       "Missing argument 0 ('def'). Expected a 'Object' type argument."},
      {"null Function", [&] { Base::getCheckedValue<Function>(values, "callback", 1); },
       "Null argument 1 ('callback'). Expected a 'Function' type argument."},
      {"a number for a Boolean", [&] { Base::getCheckedValue<Boolean>(values, "flag", 0); },
       "The argument 0 ('flag') type is not valid. Expected a 'Boolean' type argument but received a Object type."},
      {"a long name", [&] { Base::getCheckedValue<String>(empty, std::string(5000, 'n'), 3); },
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      row.call();
      // FAIL returns from the test function, so the rows after a failing one are not run.
      FAIL() << "no exception";
    } catch (const IllegalArgumentException& e) {
      if (row.message != nullptr) {
        EXPECT_EQ(std::string(e.what()), row.message);
      } else {
        // The 5000 characters must be found unbroken, so a message cut to a fixed length would
        // fail here.
        EXPECT_NE(std::string(e.what()).find(std::string(5000, 'n')), std::string::npos);
      }
    }
  }
  // A value of the right type comes back as the same object, not as a copy.
  EXPECT_EQ(Base::getCheckedValue<Number>(values, "n", 0), values[0]);
  // The typed default makes a new object of the default; the text form
  // takes any value's text.
  EXPECT_EQ(Base::getCheckedDefaultValue<String>(values, 0, String("d"))->toString(), "d");
  EXPECT_EQ(Base::getCheckedDefaultValue(values, 0, std::string("d")), values[0]->toString());
  // A null argument counts as absent, so the default text is used.
  EXPECT_EQ(Base::getCheckedDefaultValue(values, 1, std::string("d")), "d");
  SPNumber fallback = Number::NewInt32(7);
  // The number form returns the very default object it was given, unlike the typed form above,
  // which makes a new one.
  EXPECT_EQ(Base::getCheckedDefaultValueNumber(values, 1, fallback), fallback);
}

TEST(AbstractJavaScriptExtension, DelegatesAreHeldOnceAndNullIsRefused) {
  auto extension = std::make_shared<RecordingExtension>("X");
  auto other = std::make_shared<RecordingExtension>("Y");
  EXPECT_THROW(extension->addExtensionDelegate(js::SPJavaScriptExtensionDelegate()), IllegalArgumentException);
  // An extension can itself be a delegate, so the second extension serves as one here. Adding it
  // twice must leave a single entry.
  extension->addExtensionDelegate(other);
  extension->addExtensionDelegate(other);
  EXPECT_EQ(extension->getExtensionDelegates().size(), 1u);
  // Removing a delegate that was never added does nothing and does not raise.
  extension->removeExtensionDelegate(extension);
  extension->removeExtensionDelegate(other);
  EXPECT_TRUE(extension->getExtensionDelegates().empty());
}

// Two unrelated types, so that a type check on the service can tell them apart.
class Service : public Object {};
class OtherService : public Object {};

TEST(AbstractJavaScriptExtensionService, TheServiceIsTakenByTypeUnderAnyKey) {
  class Extension : public js::AbstractJavaScriptExtensionService<Service> {
   public:
    std::string getName() override { return "S"; }
    SPObject makeCall(const std::string&, const std::vector<SPObject>&, SPError&) override { return SPObject(); }
  };
  auto extension = std::make_shared<Extension>();
  auto service = std::make_shared<Service>();
  // The key is arbitrary: a value of the service type is accepted whatever the attribute is
  // called.
  extension->set("physics", service);
  EXPECT_EQ(extension->getService(), service);
  try {
    // Under a key other than 'service', a value of another type is reported as an unknown
    // attribute; under 'service' the message speaks of the type instead.
    extension->set("physics", String::New("no"));
    FAIL() << "a value of another type must raise";
  } catch (const IllegalArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("The given 'physics' attributeName is unknown."), std::string::npos);
  }
  try {
    extension->set("service", std::make_shared<OtherService>());
    FAIL() << "another type under 'service' must raise";
  } catch (const IllegalArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("does not inherit from a valid ServiceType JavaScript Extension."),
              std::string::npos);
  }
  // The service set at the start is no longer held after the two failed attempts, so a caller
  // cannot count on the earlier one remaining.
  EXPECT_FALSE(extension->getService());
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
