// Native bytes shown to scripts without a copy.
#include <gtest/gtest.h>

#include <memory>

#include "JSTestFixture.h"
#include "tarvo/graphics/ImageData.h"
#include "tarvo/js/core/JSExternalArray.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

// Each test wraps the bytes of an ImageData in a script object and compares what scripts see with
// what the native buffer holds. publish makes the object and hangs it on the global object,
// scripts then index it by name, and the raw pointer shows the effect. The array gets a pointer
// and a length plus a shared owner, whose lifetime the last test follows.
typedef js::JSExternalArray<unsigned char, graphics::ImageData> ByteArray;

class JSExternalArrayTest : public JSContextTest {
 protected:
  void publish(const char* name, uint8_t* data, int32_t length, const graphics::SPImageData& owner) {
    js::utils::JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), name,
                                                  ByteArray::JSClass()->makeObject(ctx, data, length, owner), false);
  }
};

TEST_F(JSExternalArrayTest, IndicesReadAndWriteTheNativeBytes) {
  auto owner = std::make_shared<graphics::ImageData>(1, 1, new uint8_t[4]{10, 20, 30, 40}, true);
  uint8_t* bytes = owner->getData();
  // Two of the four bytes are published, so index 2 is outside the array although the native
  // buffer goes on.
  publish("pixels", bytes, 2, owner);
  struct Row {
    const char* expression;
    const char* expected;
  };
  // A string index is read by its leading digits, so '1x' reaches byte 1, but '00' is no index.
  const Row reads[] = {
      {"pixels.length", "2"},
      {"pixels[0]", "10"},
      {"pixels['1x']", "20"},
      {"pixels[2]", "undefined"},
      {"pixels['00']", "undefined"},
      {"typeof pixels.toString", "function"},
      {"pixels.foo", "undefined"},
  };
  for (const Row& row : reads) {
    SCOPED_TRACE(row.expression);
    EXPECT_EQ(evalText(row.expression), row.expected);
  }
  // Values are cut to whole numbers and wrap modulo 256: 300 - 256 = 44 and -1 + 256 = 255. Text
  // that is no number stores 0.
  const Row writes[] = {
      {"pixels[0] = 300", "44"},
      {"pixels[0] = -1", "255"},
      {"pixels[0] = 3.7", "3"},
      {"pixels[0] = 'text'", "0"},
      {"pixels[0] = true", "1"},
  };
  for (const Row& row : writes) {
    SCOPED_TRACE(row.expression);
    eval(row.expression);
    EXPECT_EQ(std::to_string(bytes[0]), row.expected);
  }
  // Outside the buffer the set is an ordinary property of the object.
  eval("pixels[5] = 9;");
  EXPECT_EQ(evalText("pixels[5]"), "9");
  EXPECT_EQ(bytes[2], 30);
}

TEST_F(JSExternalArrayTest, AnEmptyArrayHandlesOnlyItsLength) {
  auto owner = std::make_shared<graphics::ImageData>(0, 0, nullptr, false);
  publish("empty", nullptr, 0, owner);
  EXPECT_EQ(evalText("empty.length"), "0");
  EXPECT_EQ(evalText("empty[0]"), "undefined");
}

TEST_F(JSExternalArrayTest, TheArrayKeepsItsOwnerAliveUntilFinalized) {
  std::weak_ptr<graphics::ImageData> watched;
  {
    // The local pointer ends with this block, leaving the script object as the only holder.
    auto owner = std::make_shared<graphics::ImageData>(1, 1, new uint8_t[4](), true);
    watched = owner;
    publish("kept", owner->getData(), 4, owner);
  }
  EXPECT_FALSE(watched.expired());
  context->endGlobalContext();
  js::PageHost::destroyInstance();
  // The engine let the object go with the context's group.
  EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
