/*
 * Checks who owns the bytes behind a Data object: copied bytes belong to it and wrapped bytes stay
 * with the caller. The tests build objects from raw buffers, strings and sizes, then look at
 * pointer, size, ownership flag and text. The last test covers the small value types Error,
 * VoidPointer and ValueHolder.
 */
#include "tarvo/Data.h"

#include <gtest/gtest.h>

#include "tarvo/Error.h"
#include "tarvo/Exception.h"
#include "tarvo/ValueHolder.h"
#include "tarvo/VoidPointer.h"

namespace tarvo {
namespace {

TEST(DataTest, CopyOwnsItsBytes) {
  char source[] = {'a', '\0', 'b'};
  Data data(source, 3, true);
  // Changing the source after construction separates a copy from a wrap: the text read below must
  // still start with 'a'.
  source[0] = 'z';
  EXPECT_TRUE(data.isOwned());
  EXPECT_NE(static_cast<void*>(data.getData()), static_cast<void*>(source));
  EXPECT_EQ(data.toString(), std::string("a\0b", 3));  // zero bytes kept
}

TEST(DataTest, WrappedBytesAreNeitherCopiedNorFreed) {
  uint8_t buffer[4] = {1, 2, 3, 4};
  {
    Data data(buffer, 4, false);
    EXPECT_FALSE(data.isOwned());
    EXPECT_EQ(data.getData(), buffer);
    // A write through the wrapper must land in the caller's array, so buffer[0] reads 9 after the
    // wrapper is gone.
    data.getData()[0] = 9;
  }  // freeing a stack buffer here would crash under the sanitizers
  EXPECT_EQ(buffer[0], 9);
}

TEST(DataTest, ConstructorsAndRelease) {
  SPData text = Data::New(std::string("hi\0!", 4));
  EXPECT_EQ(text->getSize(), 4u);
  EXPECT_EQ(text->toString(), std::string("hi\0!", 4));
  text->release();
  EXPECT_EQ(text->getData(), nullptr);
  EXPECT_EQ(text->getSize(), 0u);
  EXPECT_FALSE(text->isOwned());
  EXPECT_EQ(text->toString(), "");
  text->release();  // twice is harmless

  Data sized(16);
  EXPECT_EQ(sized.getSize(), 16u);
  EXPECT_TRUE(sized.isOwned());
  Data empty(0);
  EXPECT_EQ(empty.toString(), "");
  // With parentheses instead of braces, std::string() here would declare a function rather than
  // build an object.
  Data emptyText(std::string{});
  EXPECT_EQ(emptyText.getSize(), 0u);
}

TEST(DataTest, NullBytesWithSizeAreRefused) {
  EXPECT_THROW(Data(nullptr, 4, true), NullPointerException);
  EXPECT_THROW(Data(nullptr, 4, false), NullPointerException);
  // Null is accepted when the size is 0, since there is nothing to read.
  EXPECT_NO_THROW(Data(nullptr, 0, true));
}

TEST(ValueTypesTest, ErrorVoidPointerAndValueHolder) {
  SPError error = Error::New("failed");
  EXPECT_EQ(error->getCode(), 0);
  EXPECT_EQ(error->getMessage(), "failed");
  error->setCode(-3);
  EXPECT_EQ(error->getCode(), -3);

  int target = 0;
  VoidPointer pointer(&target);
  EXPECT_EQ(pointer.getPointer(), &target);

  ValueHolder<std::pair<float, float>> holder({320.f, 240.5f});
  EXPECT_EQ(holder.getValue().second, 240.5f);
}

}  // namespace
}  // namespace tarvo
