// Values crossing without copies: float arrays filled by native code,
// native functions called from scripts, engine values carried through
// native code.
#include <gtest/gtest.h>

#include "JSTestFixture.h"
#include "tarvo/Exception.h"
#include "tarvo/Function.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/js/page/JSTypedArrayWrapper.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/js/utils/JSValueWrapper.h"

namespace tarvo {
namespace testing {
namespace {

using js::utils::JSUtilities;

// Checks values that cross between native code and scripts without being copied: float arrays
// written natively and read by a page, native functions called by a page, and engine values
// carried through a wrapper. A test publishes a native object as a global and then lets a script
// look at it from the other side. Two tests end the context to see what becomes of objects that
// depended on it; after that the fixture's ctx has to be fetched again before it is used.
class JSValueWrappersTest : public JSContextTest {
 protected:
  // The value is converted before the property is set, so a conversion that throws leaves no
  // global behind.
  void publish(const std::string& name, const SPObject& value) {
    JSUtilities::SetPropertyAsJSValue(ctx, JSContextGetGlobalObject(ctx), name,
                                      JSUtilities::SPObjectToJSValue(ctx, value), false);
  }
};

TEST_F(JSValueWrappersTest, FloatsWrittenByNativeCodeAreSeenInTheSameArray) {
  js::SPJSTypedArrayWrapper wrapper = js::makeFloat32ArrayWrapper(ctx, 6);
  // Six floats of 4 bytes each make 24; the length counts bytes, not elements.
  EXPECT_EQ(wrapper->getByteLength(), 24);
  publish("steps", wrapper);
  // Written after publishing on purpose: a copy taken at that moment would not show these values.
  // -0.5 is exact in a float, so the script can compare it strictly.
  wrapper->getData()[0] = 6;
  wrapper->getData()[5] = -0.5f;
  check(R"(
    assert(steps instanceof Float32Array && steps.length === 6, 'a Float32Array of 6');
    assert(steps[0] === 6 && steps[5] === -0.5, 'the native writes, without a copy');
  )");
  // Writes once more after the script has read the array, so the memory must still be shared.
  wrapper->getData()[1] = 2;
  EXPECT_EQ(evalText("steps[1]"), "2");

  js::SPJSTypedArrayWrapper empty = js::makeFloat32ArrayWrapper(ctx, 0);
  EXPECT_EQ(empty->getByteLength(), 0);
  publish("empty", empty);
  // The && yields the length, 0, only if the object really is a Float32Array; otherwise the text
  // would be "false".
  EXPECT_EQ(evalText("empty instanceof Float32Array && empty.length"), "0");
}

TEST_F(JSValueWrappersTest, AWrapperWithoutItsArrayIsRefused) {
  js::SPJSTypedArrayWrapper wrapper = js::makeFloat32ArrayWrapper(ctx, 2);
  // The array belonged to the context that ends here; the wrapper survives it with nothing left to
  // hand out.
  context->endGlobalContext();
  context->initGlobalContext();
  // The fixture's copy still names the old context, so it has to be replaced before the next call.
  ctx = context->getGlobalContext();
  EXPECT_THROW(JSUtilities::SPObjectToJSValue(ctx, wrapper), IllegalStateException);
}

TEST_F(JSValueWrappersTest, NativeFunctionsAreCallableFromScripts) {
  std::vector<SPObject> received;
  // Captures `received` by reference, so the vector must outlive every call a script makes.
  auto record = std::make_shared<Function>([&](const std::vector<SPObject>& arguments) -> SPObject {
    received = arguments;
    return String::New("done");
  });
  auto failing = std::make_shared<Function>([](const std::vector<SPObject>&) -> SPObject {
    throw IllegalStateException("the native side failed");
  });
  // The synchronous body is empty and only the asynchronous one is given, so a direct call from a
  // script has nothing to run and must throw.
  auto asyncOnly = std::make_shared<Function>(SyncFunctionWrapper(),
                                              [](const std::vector<SPObject>&, const FunctionCallback&) {});
  publish("record", record);
  publish("failing", failing);
  publish("asyncOnly", asyncOnly);
  // A native failure arrives as a plain string, not as an Error object, so pages compare the value
  // itself and find no message property on it.
  check(R"(
    assert(record(1, 'a', null) === 'done', 'the result comes back');
    var thrown;
    try { failing(); } catch (e) { thrown = e; }
    assert(thrown === 'the native side failed', 'a native failure is a string exception: ' + thrown);
    thrown = undefined;
    try { asyncOnly(); } catch (e) { thrown = e; }
    assert(typeof thrown === 'string' && thrown.length > 0, 'no synchronous body: ' + thrown);
  )");
  ASSERT_EQ(received.size(), 3u);
  ASSERT_TRUE(std::dynamic_pointer_cast<Float64>(received[0]));
  EXPECT_EQ(std::dynamic_pointer_cast<Float64>(received[0])->doubleValue(), 1);
  ASSERT_TRUE(std::dynamic_pointer_cast<String>(received[1]));
  EXPECT_EQ(received[1]->toString(), "a");
  // The script's null arrives as an empty pointer, and it still counts as the third argument.
  EXPECT_FALSE(received[2]);
}

TEST_F(JSValueWrappersTest, AFunctionObjectOutlivingTheContextIsFinalizedSafely) {
  // A weak pointer watches the function without keeping it alive. Once the inner block has dropped
  // the test's own pointer, only what publishing set up still owns it.
  std::weak_ptr<Function> watched;
  {
    auto function = std::make_shared<Function>([](const std::vector<SPObject>&) { return SPObject(); });
    watched = function;
    publish("kept", function);
  }
  EXPECT_FALSE(watched.expired());
  context->endGlobalContext();
  // The context's end dropped the native function; the object's later
  // finalization leaves the (emptied) listener set alone.
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(context->getContextDestroyListenerCount(), 0u);
  // Nothing is asserted after this; the test passes if tearing down the host does not touch what
  // is already gone.
  js::PageHost::destroyInstance();
}

TEST_F(JSValueWrappersTest, AValueWrapperCarriesTheValueUnchanged) {
  JSValueRef value = eval("({ id: 'image' })");
  auto wrapper = std::make_shared<js::JSValueWrapper>(value);
  // Compares the references themselves, so an equal copy of the object would fail.
  EXPECT_EQ(JSUtilities::SPObjectToJSValue(ctx, wrapper), value);
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
