// The entries that the shared macros define for a class's members, called
// the way the engine calls them: on an object of the class and on any other
// value, with each form of native the macros accept, with too few arguments
// and with natives that throw.
#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"

// The engine's synchronous full collection; exported, not in its headers.
extern "C" JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace tarvo {
namespace js {
namespace utils {
namespace {

// What a probe object carries, and what its natives saw.
struct Probe {
  double number = 7;
  int calls = 0;
  JSObjectRef object = nullptr;
};

JSClassRef probeClass() {
  static const JSClassRef clazz = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "Probe";
    return JSClassCreate(&definition);
  }();
  return clazz;
}

Probe* probeOf(JSContextRef ctx, JSValueRef value) {
  if (value == nullptr || !JSValueIsObjectOfClass(ctx, value, probeClass())) return nullptr;
  return static_cast<Probe*>(JSObjectGetPrivate(JSValueToObject(ctx, value, nullptr)));
}

JSValueRef GetNumber(JSContextRef ctx, Probe& probe) {
  ++probe.calls;
  return JSValueMakeNumber(ctx, probe.number);
}

JSValueRef GetObject(JSContextRef, Probe& probe, JSObjectRef object) {
  ++probe.calls;
  return object;
}

JSValueRef GetFailing(JSContextRef, Probe&) { throw BindingError("cannot be read"); }

void SetNumber(JSContextRef ctx, Probe& probe, JSValueRef value) {
  ++probe.calls;
  probe.number = JSValueToNumber(ctx, value, nullptr);
}

void SetObject(JSContextRef, Probe& probe, JSObjectRef object, JSValueRef) {
  ++probe.calls;
  probe.object = object;
}

void SetFailing(JSContextRef, Probe&, JSValueRef) { throw std::bad_alloc(); }

JSValueRef Sum(JSContextRef ctx, Probe& probe, size_t argc, const JSValueRef argv[], JSValueRef*) {
  ++probe.calls;
  double sum = 0;
  for (size_t i = 0; i < argc; ++i) sum += JSValueToNumber(ctx, argv[i], nullptr);
  return JSValueMakeNumber(ctx, sum);
}

JSValueRef This(JSContextRef, Probe& probe, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*) {
  ++probe.calls;
  return thisObject;
}

// Takes the record by value: the call works on a copy.
JSValueRef Bump(JSContextRef ctx, Probe probe, size_t, const JSValueRef[], JSValueRef*) {
  probe.number += 1;
  return JSValueMakeNumber(ctx, probe.number);
}

JSValueRef Nothing(JSContextRef, Probe& probe, size_t, const JSValueRef[], JSValueRef*) {
  ++probe.calls;
  return nullptr;
}

JSValueRef Failing(JSContextRef, Probe&, size_t, const JSValueRef[], JSValueRef*) { throw BindingError("went wrong"); }

VREK_JS_GETTER(GetNumberEntry, Probe, probeOf, number, GetNumber)
VREK_JS_GETTER(GetObjectEntry, Probe, probeOf, object, GetObject)
VREK_JS_GETTER(GetFailingEntry, Probe, probeOf, failing, GetFailing)
VREK_JS_SETTER(SetNumberEntry, Probe, probeOf, number, SetNumber)
VREK_JS_SETTER(SetObjectEntry, Probe, probeOf, object, SetObject)
VREK_JS_SETTER(SetFailingEntry, Probe, probeOf, failing, SetFailing)
VREK_JS_FUNCTION(SumEntry, Probe, probeOf, sum, Sum, 2, SILENT)
VREK_JS_FUNCTION(StrictSumEntry, Probe, probeOf, strictSum, Sum, 2, NOT_ENOUGH)
VREK_JS_FUNCTION(ThisEntry, Probe, probeOf, self, This, 0, SILENT)
VREK_JS_FUNCTION(BumpEntry, Probe, probeOf, bump, Bump, 0, SILENT)
VREK_JS_FUNCTION_ANSWERING(NothingEntry, Probe, probeOf, nothing, Nothing, 1, SILENT, JSValueMakeNull)
VREK_JS_FUNCTION(FailingEntry, Probe, probeOf, failing, Failing, 0, SILENT)

class JSBindingEntryTest : public ::testing::Test {
 protected:
  // The objects the fixture keeps live on the heap, where the engine's
  // collector does not look. Each is protected as it is made, before the
  // next call into the engine: a value held only in the fixture between its
  // making and its protection can be collected by a collection in that call
  // (the sanitizer build runs the engine's collector continuously), and the
  // protection then keeps a destroyed object that the next collection
  // visits. The collection at the end of SetUp is that next collection.
  void SetUp() override {
    ctx = JSGlobalContextCreate(nullptr);
    owner = kept(JSObjectMake(ctx, probeClass(), &probe));
    plain = kept(JSObjectMake(ctx, nullptr, nullptr));
    two[0] = JSValueMakeNumber(ctx, 2);
    two[1] = JSValueMakeNumber(ctx, 3);
    JSSynchronousGarbageCollectForDebugging(ctx);
  }
  void TearDown() override {
    JSValueUnprotect(ctx, owner);
    JSValueUnprotect(ctx, plain);
    JSGlobalContextRelease(ctx);
  }

  // Protects an object the engine has just returned, while it is still
  // held where the collector looks (the caller's registers and stack).
  JSObjectRef kept(JSObjectRef made) const {
    JSValueProtect(ctx, made);
    return made;
  }

  std::string text(JSValueRef value) const { return JSUtilities::ValueToString(ctx, value); }

  JSGlobalContextRef ctx = nullptr;
  Probe probe;
  JSObjectRef owner = nullptr;
  JSObjectRef plain = nullptr;
  JSValueRef two[2] = {nullptr, nullptr};
};

TEST_F(JSBindingEntryTest, AccessorsReachTheirNativeOnlyOnAnObjectOfTheClass) {
  JSValueRef exception = nullptr;
  EXPECT_EQ(JSValueToNumber(ctx, GetNumberEntry(ctx, owner, nullptr, &exception), nullptr), 7);
  EXPECT_EQ(GetObjectEntry(ctx, owner, nullptr, &exception), owner) << "a getter may take the object";
  EXPECT_TRUE(SetNumberEntry(ctx, owner, nullptr, two[0], &exception));
  EXPECT_EQ(probe.number, 2);
  EXPECT_TRUE(SetObjectEntry(ctx, owner, nullptr, two[0], &exception));
  EXPECT_EQ(probe.object, owner) << "a setter may take the object";
  EXPECT_EQ(probe.calls, 4);
  EXPECT_EQ(exception, nullptr);

  // Another object: getters read undefined, setters take the assignment and
  // change nothing, and no native runs.
  for (JSObjectRef foreign : {plain, JSObjectMake(ctx, probeClass(), nullptr)}) {
    EXPECT_TRUE(JSValueIsUndefined(ctx, GetNumberEntry(ctx, foreign, nullptr, &exception)));
    EXPECT_TRUE(JSValueIsUndefined(ctx, GetObjectEntry(ctx, foreign, nullptr, &exception)));
    EXPECT_TRUE(SetNumberEntry(ctx, foreign, nullptr, two[1], &exception));
    EXPECT_TRUE(SetObjectEntry(ctx, foreign, nullptr, two[1], &exception));
  }
  EXPECT_EQ(probe.calls, 4);
  EXPECT_EQ(probe.number, 2);
  EXPECT_EQ(exception, nullptr);
}

TEST_F(JSBindingEntryTest, FunctionsCheckThisAndTheArgumentCount) {
  struct Row {
    const char* what;
    JSObjectCallAsFunctionCallback entry;
    bool own;     // called on the probe, else on a plain object
    size_t argc;  // of {2, 3}
    const char* answer;
    const char* raised;  // the exception's text, or null for none
    int calls;           // how often a native ran
  };
  const Row rows[] = {
      {"enough arguments", SumEntry, true, 2, "5", nullptr, 1},
      {"too few, silent", SumEntry, true, 1, "undefined", nullptr, 0},
      {"too few, refused", StrictSumEntry, true, 1, "undefined", "TypeError: Not enough arguments", 0},
      {"foreign this, refused rule", StrictSumEntry, false, 0, "undefined", nullptr, 0},
      {"foreign this", SumEntry, false, 2, "undefined", nullptr, 0},
      {"nothing answered", NothingEntry, true, 2, "null", nullptr, 1},
      {"too few, answering null", NothingEntry, true, 0, "null", nullptr, 0},
      {"foreign this, answering null", NothingEntry, false, 2, "null", nullptr, 0},
      {"record by value", BumpEntry, true, 0, "8", nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    probe = Probe();
    JSValueRef exception = nullptr;
    JSValueRef answer = row.entry(ctx, nullptr, row.own ? owner : plain, row.argc, two, &exception);
    EXPECT_EQ(text(answer), row.answer);
    EXPECT_EQ(exception != nullptr ? text(exception) : std::string("none"), row.raised ? row.raised : "none");
    EXPECT_EQ(probe.calls, row.calls);
  }
  EXPECT_EQ(probe.number, 7) << "a native that takes the record by value changes a copy";

  JSValueRef exception = nullptr;
  EXPECT_EQ(ThisEntry(ctx, nullptr, owner, 0, nullptr, &exception), owner) << "a function may take `this`";
}

TEST_F(JSBindingEntryTest, AnExceptionOfTheNativeBecomesTheScriptsNamedError) {
  JSValueRef exception = nullptr;
  EXPECT_TRUE(JSValueIsUndefined(ctx, GetFailingEntry(ctx, owner, nullptr, &exception)));
  EXPECT_EQ(text(exception), "Probe.failing cannot be read");

  exception = nullptr;
  EXPECT_TRUE(SetFailingEntry(ctx, owner, nullptr, two[0], &exception));
  EXPECT_EQ(text(exception), "Probe.failing std::bad_alloc");

  exception = nullptr;
  EXPECT_TRUE(JSValueIsUndefined(ctx, FailingEntry(ctx, nullptr, owner, 0, nullptr, &exception)));
  EXPECT_EQ(text(exception), "Probe.failing went wrong");

  // The engine may pass no slot for the exception.
  EXPECT_TRUE(JSValueIsUndefined(ctx, FailingEntry(ctx, nullptr, owner, 0, nullptr, nullptr)));
}

}  // namespace
}  // namespace utils
}  // namespace js
}  // namespace tarvo
