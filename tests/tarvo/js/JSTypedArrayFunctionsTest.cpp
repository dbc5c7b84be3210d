// The typed-array functions for native code: the bytes each reader answers
// for each kind of object, views over part of a buffer, and DataView
// objects made and recognised whatever the page did to the global DataView.
#include <gtest/gtest.h>

#include <cstring>

#include "JSTestFixture.h"
#include "tarvo/js/engine/JSTypedArrayFunctions.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

// The signature the readers share, so that a table row can name the one to call.
typedef bool (*Reader)(JSContextRef, JSObjectRef, uint32_t*, void**);

class JSTypedArrayFunctionsTest : public JSContextTest {
 protected:
  JSObjectRef object(const std::string& script) { return JSValueToObject(ctx, eval(script), nullptr); }
};

TEST_F(JSTypedArrayFunctionsTest, ReadersAnswerOnlyForTheirKinds) {
  struct Row {
    const char* label;
    const char* script;
    Reader reader;
    bool answers;
    uint32_t byteLength;
  };
  // The lengths are in bytes, not elements: three Float64 values make 24. The DataView row expects
  // the view's own 8 bytes, not the 16 of its buffer. Where a reader must refuse, the length is
  // unused.
  const Row rows[] = {
      {"empty Float32Array as Float32", "new Float32Array(0)", JSTypedArrayGetFloat32Bytes, true, 0},
      {"Float64Array as Float32", "new Float64Array(3)", JSTypedArrayGetFloat32Bytes, false, 0},
      {"Float64Array as any view", "new Float64Array(3)", JSTypedArrayGetBytes, true, 24},
      {"Uint8Array as Uint8", "new Uint8Array(5)", JSTypedArrayGetUint8Bytes, true, 5},
      {"Uint8ClampedArray as Uint8", "new Uint8ClampedArray(5)", JSTypedArrayGetUint8Bytes, false, 0},
      {"Uint8ClampedArray as clamped", "new Uint8ClampedArray(5)", JSTypedArrayGetUint8ClampedBytes, true, 5},
      {"Int32Array as Int32", "new Int32Array(4)", JSTypedArrayGetInt32Bytes, true, 16},
      {"Uint32Array as Int32", "new Uint32Array(4)", JSTypedArrayGetInt32Bytes, false, 0},
      {"ArrayBuffer as any", "new ArrayBuffer(12)", JSTypedArrayGetBytes, true, 12},
      {"ArrayBuffer as Uint8", "new ArrayBuffer(12)", JSTypedArrayGetUint8Bytes, false, 0},
      {"DataView as any", "new DataView(new ArrayBuffer(16), 4, 8)", JSTypedArrayGetBytes, true, 8},
      {"plain array as any", "[1, 2, 3]", JSTypedArrayGetBytes, false, 0},
      {"object with a length", "({ length: 4, byteLength: 4 })", JSTypedArrayGetBytes, false, 0},
      {"object posing as a DataView", "Object.create(DataView.prototype)", JSTypedArrayGetBytes, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Both outputs start with values no reader would produce here: 999 is no row's length, and
    // data points at a local variable. A refusing reader that writes to either is caught below.
    uint32_t byteLength = 999;
    void* data = &byteLength;
    EXPECT_EQ(row.reader(ctx, object(row.script), &byteLength, &data), row.answers);
    if (row.answers) {
      EXPECT_EQ(byteLength, row.byteLength);
    } else {
      EXPECT_EQ(byteLength, 999u) << "outputs must stay untouched";
      EXPECT_EQ(data, &byteLength);
    }
  }
}

// Both views start inside the buffer, the floats at byte 8 and the DataView at byte 4, so a reader
// that returned the start of the buffer would be noticed.
TEST_F(JSTypedArrayFunctionsTest, AViewOverPartOfABufferReadsItsOwnBytes) {
  eval("var buffer = new ArrayBuffer(32); var view = new Float32Array(buffer, 8, 2);"
       "var bytes = new DataView(buffer, 4, 8);");
  uint32_t byteLength = 0;
  void* data = nullptr;
  ASSERT_TRUE(JSTypedArrayGetFloat32Bytes(ctx, object("view"), &byteLength, &data));
  EXPECT_EQ(byteLength, 8u);
  const float values[] = {1.5f, -2.25f};
  // Written through the returned pointer, so the script sees the values only if that is the view's
  // real storage. Byte 8 is element 2 of a Float32Array over the whole buffer.
  std::memcpy(data, values, sizeof values);
  check(R"(
    assert(view[0] === 1.5 && view[1] === -2.25, 'the view sees what native code wrote: ' + view[0] + ', ' + view[1]);
    var whole = new Float32Array(buffer);
    assert(whole[0] === 0 && whole[1] === 0 && whole[2] === 1.5, 'at byte 8 of the buffer, not at its start');
  )");
  ASSERT_TRUE(JSTypedArrayGetBytes(ctx, object("bytes"), &byteLength, &data));
  EXPECT_EQ(byteLength, 8u);
  // The DataView's first byte is byte 4 of the buffer, and 0x5a reads as 90 in decimal.
  static_cast<uint8_t*>(data)[0] = 0x5a;
  EXPECT_EQ(evalText("new Uint8Array(buffer)[4]"), "90");
}

TEST_F(JSTypedArrayFunctionsTest, MadeArraysAreZeroedAndOfTheirKind) {
  // The position in this list is the kind number passed to JSTypedArrayMake, so the order must
  // match the function's numbering.
  const char* const kinds[] = {"Int8Array",  "Uint8Array",   "Uint8ClampedArray", "Int16Array", "Uint16Array",
                               "Int32Array", "Uint32Array",  "Float32Array",      "Float64Array"};
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSStringRef name = JSStringCreateWithUTF8CString("made");
  for (uint32_t kind = 0; kind < 9; ++kind) {
    SCOPED_TRACE(kinds[kind]);
    JSObjectRef array = JSTypedArrayMake(ctx, kind, 3);
    ASSERT_NE(array, nullptr);
    JSObjectSetProperty(ctx, global, name, array, 0, nullptr);
    // The expected text joins three parts: the class name, the length 3 and the elements "0,0,0".
    // That is why "]30,0,0" follows the kind.
    EXPECT_EQ(evalText("Object.prototype.toString.call(made) + made.length + made.join()"),
              std::string("[object ") + kinds[kind] + "]30,0,0");
  }
  JSStringRelease(name);
  // Kind 9 makes a DataView, whose size is given in bytes. The general reader accepts it, the
  // Uint8 reader does not.
  JSObjectRef view = JSTypedArrayMake(ctx, 9, 16);
  uint32_t byteLength = 0;
  void* data = nullptr;
  EXPECT_TRUE(JSTypedArrayGetBytes(ctx, view, &byteLength, &data));
  EXPECT_EQ(byteLength, 16u);
  EXPECT_FALSE(JSTypedArrayGetUint8Bytes(ctx, view, &byteLength, &data));
  // A negative length gives null instead of a buffer.
  EXPECT_EQ(JSArrayBufferMake(ctx, -1), nullptr);
  JSObjectRef buffer = JSArrayBufferMake(ctx, 6);
  ASSERT_TRUE(JSTypedArrayGetBytes(ctx, buffer, &byteLength, &data));
  EXPECT_EQ(byteLength, 6u);
  // Kind 8 has eight-byte elements, so 0x20000000 of them need exactly 2^32 bytes, one more than a
  // uint32_t can hold. The answer must be null and not an array of a wrapped-around size.
  EXPECT_TRUE(JSTypedArrayIsViewOrBuffer(ctx, buffer));
  // Beyond 2^32 - 1 bytes.
  EXPECT_EQ(JSTypedArrayMake(ctx, 8, 0x20000000u), nullptr);
}

TEST_F(JSTypedArrayFunctionsTest, APageReplacedDataViewChangesNothing) {
  // The replacement returns a plain object but shares the real prototype. A native function that
  // looked up the global DataView now would get the fake object, which is no instance of original.
  eval("var original = DataView; DataView = function() { return { fake: true }; };"
       "DataView.prototype = original.prototype;");
  JSObjectRef view = JSTypedArrayMake(ctx, 9, 4);
  ASSERT_NE(view, nullptr);
  js::utils::JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "native", view, false);
  check(R"(
    assert(native instanceof original, 'a real DataView');
    assert(native.byteLength === 4 && native.getUint8(3) === 0, 'over four zero bytes');
  )");
  EXPECT_TRUE(JSTypedArrayIsViewOrBuffer(ctx, view));
  // Here the script itself calls the replaced constructor, so the value is the plain { fake: true
  // } object and must not be taken for a view.
  EXPECT_FALSE(JSTypedArrayIsViewOrBuffer(ctx, object("new DataView(new ArrayBuffer(2))")));
}

TEST_F(JSTypedArrayFunctionsTest, ArraysAndTheirLengths) {
  struct Row {
    const char* label;
    const char* script;
    bool isArray;
    uint32_t length;
    bool isViewOrBuffer;
  };
  // JSArrayGetLength answers 0 for whatever is not an array, even when the object has a length of
  // its own, as the plain object (3) and the typed array (2) do. An instance of an Array subclass
  // counts as an array.
  const Row rows[] = {
      {"array literal", "[1, 2, 3]", true, 3, false},
      {"plain object with a length", "({ length: 3 })", false, 0, false},
      {"subclass of Array", "class Row extends Array {}; Row.of(4, 5)", true, 2, false},
      {"typed array", "new Int16Array(2)", false, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    JSObjectRef value = object(row.script);
    EXPECT_EQ(JSArrayIsArray(ctx, value), row.isArray);
    EXPECT_EQ(JSArrayGetLength(ctx, value), row.length);
    EXPECT_EQ(JSTypedArrayIsViewOrBuffer(ctx, value), row.isViewOrBuffer);
  }
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
