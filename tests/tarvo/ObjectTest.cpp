/*
 * Checks the base object's default behaviour: equality by identity, a text form with class and
 * address, and properties that ignore writes. It also checks how an object hands out shared
 * pointers to itself, which works just while a shared pointer owns it. The last test covers two
 * vector helpers that compare elements by pointer.
 */
#include "tarvo/Object.h"

#include <gtest/gtest.h>

#include <regex>

#include "tarvo/Class.h"
#include "tarvo/String.h"

namespace tarvo {
namespace {

TEST(ObjectTest, EqualsIsIdentity) {
  SPObject a = std::make_shared<Object>();
  SPObject b = std::make_shared<Object>();
  EXPECT_TRUE(a->equals(a.get()));
  EXPECT_FALSE(a->equals(b.get()));
  EXPECT_FALSE(a->equals(nullptr));
}

TEST(ObjectTest, ToStringNamesClassAndAddress) {
  SPObject object = std::make_shared<Object>();
  const std::string text = object->toString();
  EXPECT_TRUE(std::regex_match(text, std::regex("tarvo::Object@0x[0-9a-f]+"))) << text;
  // The first object is still alive here, so the second must have another address and so another
  // text.
  EXPECT_NE(text, std::make_shared<Object>()->toString());
}

TEST(ObjectTest, SetIsIgnoredAndGetIsNull) {
  SPObject object = std::make_shared<Object>();
  object->set("key", String::New("value"));
  EXPECT_EQ(object->get("key"), nullptr);
}

TEST(ObjectTest, GetSPThisSharesOwnership) {
  SPString text = String::New("x");
  std::shared_ptr<String> self = text->getSPThis<String>();
  EXPECT_EQ(self.get(), text.get());
  // The two owners are text and self; a separate control block would leave this count at 1.
  EXPECT_EQ(text.use_count(), 2);
  std::shared_ptr<const Object> constSelf = static_cast<const String&>(*text).getSPThis<Object>();
  EXPECT_EQ(constSelf.get(), text.get());
}

TEST(ObjectTest, GetSPThisToOtherTypeIsNull) {
  SPObject object = std::make_shared<Object>();
  EXPECT_EQ(object->getSPThis<String>(), nullptr);
}

TEST(ObjectTest, GetSPThisWithoutOwnerThrowsBadWeakPtr) {
  Object onStack;
  EXPECT_THROW(onStack.getSPThis(), std::bad_weak_ptr);
  // A copy of an owned object starts with an empty weak self.
  SPString owned = String::New("x");
  // The copy lives on the stack with no shared owner, and the ownership of its source does not
  // carry over to it.
  String copy(*owned);
  EXPECT_THROW(copy.getSPThis(), std::bad_weak_ptr);
}

TEST(ObjectTest, VectorAddUniqueAndRemoveByIdentity) {
  std::vector<SPObject> listeners;
  SPObject a = String::New("same");
  SPObject b = String::New("same");
  vector_add_unique(listeners, a);
  vector_add_unique(listeners, a);
  ASSERT_EQ(listeners.size(), 1u);
  vector_add_unique(listeners, b);  // equal value, other object
  ASSERT_EQ(listeners.size(), 2u);

  SPObject c = std::make_shared<Object>();
  vector_add_unique(listeners, c);
  // Removes b although a holds an equal string, and keeps the order of the rest.
  vector_remove_if_exists(listeners, b);
  ASSERT_EQ(listeners.size(), 2u);
  EXPECT_EQ(listeners[0], a);
  EXPECT_EQ(listeners[1], c);
  vector_remove_if_exists(listeners, b);  // absent: nothing happens
  EXPECT_EQ(listeners.size(), 2u);
}

}  // namespace
}  // namespace tarvo
