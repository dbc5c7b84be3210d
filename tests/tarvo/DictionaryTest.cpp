/*
 * Exercises Dictionary as a string-keyed map of shared objects, from plain lookup to typed access
 * and key validation. Most tests build their input with make and compare lookups, equality, text
 * or exception messages. Keys come out in byte order whatever the order of insertion, and several
 * expected texts here depend on that. A null value is still an entry: it counts in comparisons, in
 * printing and in the key check.
 */
#include "tarvo/Dictionary.h"

#include <gtest/gtest.h>

#include "MessageForm.h"
#include "tarvo/Array.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"

namespace tarvo {
namespace {

// Sets the entries one after the other, so a key given twice would end up with its later value. A
// nullptr value is stored under its key, not skipped.
SPDictionary make(std::initializer_list<std::pair<const char*, SPObject>> entries) {
  SPDictionary dictionary = Dictionary::New();
  for (const auto& entry : entries) dictionary->setValue(entry.first, entry.second);
  return dictionary;
}

TEST(DictionaryTest, BasicOperations) {
  SPDictionary dictionary = make({{"b", String::New("2")}, {"a", String::New("1")}});
  EXPECT_TRUE(dictionary->hasKey("a"));
  EXPECT_FALSE(dictionary->hasKey("c"));
  EXPECT_EQ(dictionary->get("a")->toString(), "1");
  EXPECT_EQ(dictionary->get("c"), nullptr);
  SPObject asObject = dictionary;
  EXPECT_EQ(asObject->get("b")->toString(), "2");  // the virtual lookup
  dictionary->setValue("a", String::New("one"));
  EXPECT_EQ(dictionary->get("a")->toString(), "one");
  EXPECT_EQ(dictionary->removeValue("a"), 1u);
  EXPECT_EQ(dictionary->removeValue("a"), 0u);
  EXPECT_EQ(dictionary->size(), 1u);
  dictionary->clear();
  EXPECT_EQ(dictionary->size(), 0u);
}

TEST(DictionaryTest, IteratesInByteWiseKeyOrder) {
  // Bytes compare as unsigned: 'B' (0x42) comes before 'a' (0x61), and the two-byte letter
  // starting with 0xc3 comes last. A signed comparison would put that letter first.
  SPDictionary dictionary = make({{"b", nullptr}, {"B", nullptr}, {"a", nullptr}, {"\xc3\xa9", nullptr}});
  std::string keys;
  for (const auto& entry : *dictionary) keys += entry.first + ",";
  EXPECT_EQ(keys, "B,a,b,\xc3\xa9,");
}

TEST(DictionaryTest, Equals) {
  struct Row {
    const char* label;
    SPDictionary a, b;
    bool equal;
  } rows[] = {
      {"empty", make({}), make({}), true},
      {"same entries", make({{"a", String::New("x")}}), make({{"a", String::New("x")}}), true},
      {"different keys", make({{"a", String::New("x")}}), make({{"b", String::New("x")}}), false},
      {"different values", make({{"a", String::New("x")}}), make({{"a", String::New("y")}}), false},
      {"different sizes", make({{"a", String::New("x")}}), make({{"a", String::New("x")}, {"b", nullptr}}), false},
      {"both null", make({{"a", nullptr}}), make({{"a", nullptr}}), true},
      {"null against value", make({{"a", nullptr}}), make({{"a", String::New("x")}}), false},
      {"nested", make({{"d", make({{"n", Int32::New(1)}})}}), make({{"d", make({{"n", Int32::New(1)}})}}), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Both directions are asked because a one-sided check could pass wrongly: with {a} against {a,
    // b}, each entry of the first is found in the second, and just the size or the reverse look-up
    // shows the difference.
    EXPECT_EQ(row.a->equals(row.b.get()), row.equal);
    EXPECT_EQ(row.b->equals(row.a.get()), row.equal);
  }
  // Two empty containers of different types are not equal, so the type counts and not just the
  // content.
  EXPECT_FALSE(make({})->equals(Array::New().get()));
}

TEST(DictionaryTest, ToString) {
  EXPECT_EQ(make({})->toString(), "Dictionary = [ ]");
  // Entries go in as b, a, c and print as a, b, c. A null value prints as the word null, and no
  // blank stands before the closing bracket, unlike in the empty form.
  EXPECT_EQ(make({{"b", Int32::New(2)}, {"a", String::New("x")}, {"c", nullptr}})->toString(),
            "Dictionary = [ 'a' : x, 'b' : 2, 'c' : null]");
}

TEST(DictionaryTest, CheckedValueReturnsTypedEntries) {
  SPDictionary dictionary = make({{"name", String::New("x")}, {"size", Float64::New(2.5)}});
  SPString name = dictionary->getCheckedValue<String>("name", true);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->toString(), "x");
  // The entry is a Float64 but is asked for as Number: a base type satisfies the check, so it does
  // not demand the exact class.
  EXPECT_EQ(dictionary->getCheckedValue<Number>("size", true)->doubleValue(), 2.5);
  // With false as the second argument a missing key gives null instead of an exception.
  EXPECT_EQ(dictionary->getCheckedValue<String>("absent", false), nullptr);
}

TEST(DictionaryTest, CheckedValueRefusesWrongTypesAndMissingKeys) {
  SPDictionary dictionary = make({{"count", Int32::New(3)}});
  try {
    // Passing false excuses a missing key but not a wrong type: the key exists with an Int32, so
    // asking for a String still throws.
    dictionary->getCheckedValue<String>("count", false);
    FAIL() << "no exception";
  } catch (const IllegalArgumentException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException",
                                        "Dictionary key 'count' is not of type tarvo::Object"));
  }
  try {
    dictionary->getCheckedValue<String>("name", true);
    FAIL() << "no exception";
  } catch (const IllegalArgumentException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException", "Key name does not exist in dictionary"));
  }
  // The default stands in for a missing key, not for a value of the wrong type, so this throws
  // instead of hiding the Int32.
  EXPECT_THROW(dictionary->getCheckedDefaultValue<Boolean>("count", Boolean(true)), IllegalArgumentException);
  EXPECT_EQ(dictionary->size(), 1u);
}

TEST(DictionaryTest, CheckedDefaultValueMakesAFreshObject) {
  SPDictionary dictionary = make({{"flag", Boolean::New(false)}});
  // The fallback lives on the stack, so the dictionary must not hand out a shared pointer to it;
  // the result has to be a separate heap object with the same value.
  Boolean fallback(true);
  SPBoolean absent = dictionary->getCheckedDefaultValue<Boolean>("missing", fallback);
  ASSERT_NE(absent, nullptr);
  EXPECT_TRUE(absent->getValue());
  EXPECT_NE(absent.get(), &fallback);
  EXPECT_EQ(absent->getSPThis<Boolean>(), absent);  // owned, with its own weak self
  EXPECT_FALSE(dictionary->getCheckedDefaultValue<Boolean>("flag", fallback)->getValue());
  // Asking with a default leaves the dictionary as it was: the made object is returned but not
  // stored under the key.
  EXPECT_FALSE(dictionary->hasKey("missing"));
}

TEST(DictionaryTest, CheckValidKeys) {
  const std::string allowed[] = {"a", "b"};
  // A count of 0 allows no key at all, which an empty dictionary still meets.
  EXPECT_NO_THROW(make({})->checkValidKeys(allowed, 0, "Empty"));
  EXPECT_NO_THROW(make({{"a", nullptr}, {"b", nullptr}})->checkValidKeys(allowed, 2, "Services"));

  struct Row {
    const char* label;
    SPDictionary dictionary;
    uint32_t count;
    const char* reason;
  } rows[] = {
      {"unknown key", make({{"a", nullptr}, {"c", nullptr}}), 2,
       "The 'Services' dictionary has a key 'c' that is not inside its valid keys ['a', 'b']"},
      {"first offending key only", make({{"d", nullptr}, {"c", nullptr}}), 2,
       "The 'Services' dictionary has a key 'c' that is not inside its valid keys ['a', 'b']"},
      {"no allowed keys", make({{"a", nullptr}}), 0,
       "The 'Services' dictionary has a key 'a' that is not inside its valid keys []"},
  };
  // Keys are checked in the dictionary's own order, so with d and c inserted in that order the
  // message names c. The last row passes the same two-element array with count 0 and expects an
  // empty list, which shows that the count, not the array, sets what is allowed.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      row.dictionary->checkValidKeys(allowed, row.count, "Services");
      FAIL() << "no exception";
    } catch (const InvalidDictionaryKeyException& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), "InvalidDictionaryKeyException", row.reason));
    }
  }
  try {
    // The null array is refused even though the empty dictionary has no key to look up in it, so
    // the argument check comes before the loop over keys.
    make({})->checkValidKeys(nullptr, 2, "Services");
    FAIL() << "no exception";
  } catch (const NullPointerException& e) {
    EXPECT_TRUE(
        testing::HasMessageForm(e.what(), "NullPointerException", "The given valid keys array cannot be null."));
  }
}

}  // namespace
}  // namespace tarvo
