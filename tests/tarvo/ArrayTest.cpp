/*
 * Checks an array of shared object pointers: sized construction, bounds-checked access,
 * element-wise equality and the text form. Each test builds its own arrays, so the tests share no
 * state and need no order. Null is a legal element, and the expectations fix how it compares and
 * prints.
 */
#include "tarvo/Array.h"

#include <gtest/gtest.h>

#include "MessageForm.h"
#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"

namespace tarvo {
namespace {

TEST(ArrayTest, CountConstructorMakesNullElements) {
  SPArray array = Array::New(3);
  // Asserted first, because the loop below would check nothing on an empty array and still pass.
  ASSERT_EQ(array->size(), 3u);
  for (const SPObject& element : *array) EXPECT_EQ(element, nullptr);
}

TEST(ArrayTest, GetIsBoundsChecked) {
  SPArray array = Array::New();
  array->add(String::New("a"));
  EXPECT_EQ(array->get(0)->toString(), "a");
  // With one element only index 0 is valid. 1 is the first index past the end, and UINT32_MAX
  // would wrap to 0 in a bounds check that added one before comparing.
  for (uint32_t index : {1u, 2u, UINT32_MAX}) {
    try {
      array->get(index);
      FAIL() << "no exception for " << index;
    } catch (const IllegalArgumentException& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException",
                                          "The index " + std::to_string(index) +
                                              " is out of the array's bounds [0, 1)"));
    }
  }
}

TEST(ArrayTest, EqualsComparesElementByElement) {
  auto make = [](std::vector<SPObject> elements) { return std::make_shared<Array>(elements); };
  struct Row {
    const char* label;
    SPArray a, b;
    bool equal;
  } rows[] = {
      {"empty", make({}), make({}), true},
      {"equal strings", make({String::New("x"), Int32::New(1)}), make({String::New("x"), Int32::New(1)}), true},
      {"order matters", make({String::New("x"), String::New("y")}), make({String::New("y"), String::New("x")}),
       false},
      {"sizes differ", make({String::New("x")}), make({String::New("x"), String::New("x")}), false},
      {"number classes differ", make({Int32::New(1)}), make({Int64::New(1)}), false},
      {"both null", make({SPObject(), String::New("x")}), make({SPObject(), String::New("x")}), true},
      {"null against value", make({SPObject()}), make({String::New("x")}), false},
      {"value against null", make({String::New("x")}), make({SPObject()}), false},
      {"nested", make({make({Int32::New(2)})}), make({make({Int32::New(2)})}), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Both directions are needed: a comparison that walked only its own elements would accept [x]
    // against [x, x] when called on the shorter array.
    EXPECT_EQ(row.a->equals(row.b.get()), row.equal);
    EXPECT_EQ(row.b->equals(row.a.get()), row.equal);
  }
  SPArray array = make({});
  // The string equals the empty array's own text, so an equality built on toString would answer
  // true.
  EXPECT_FALSE(array->equals(String::New("Array = []").get()));
  EXPECT_FALSE(array->equals(nullptr));
}

TEST(ArrayTest, ToStringListsElements) {
  SPArray array = Array::New();
  EXPECT_EQ(array->toString(), "Array = []");
  array->add(String::New("a"));
  EXPECT_EQ(array->toString(), "Array = [a]");
  array->add(SPObject());
  array->add(Int32::New(3));
  EXPECT_EQ(array->toString(), "Array = [a, null, 3]");
}

}  // namespace
}  // namespace tarvo
