/*
 * Exercises JSONUtils in both directions: JSON text read into object trees, and object trees
 * written back as JSON. The tests are mostly tables whose rows run under SCOPED_TRACE, so a
 * failure names its row and the rows after it usually still run. The reading tests cover accepted
 * values, refused text and the form of the error messages, and a recording validator shows which
 * dictionaries the reader hands out and in what order. The writing tests compare exact text.
 * RoundTrips joins the halves by writing a tree, reading the text and comparing the result with
 * the original.
 */
#include "tarvo/util/JSONUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "MessageForm.h"
#include "tarvo/Array.h"
#include "tarvo/Data.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Error.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"

namespace tarvo {
namespace util {
namespace {

// A null SPObject is allowed as a value and stands for JSON null, as in {"a", nullptr}, which is
// written as "a":null.
SPDictionary makeDictionary(std::initializer_list<std::pair<std::string, SPObject>> entries) {
  SPDictionary dictionary = Dictionary::New();
  for (const auto& entry : entries) dictionary->setValue(entry.first, entry.second);
  return dictionary;
}

// Null elements are kept in their place, so {Int32 1, nullptr, "a"} makes an array of three that
// is written as [1,null,"a"].
SPArray makeArray(std::initializer_list<SPObject> elements) { return std::make_shared<Array>(elements); }

// Serves the failure messages only. The class name goes in front of the text because numbers of
// different classes can print the same digits. The null check has to come first, as the next line
// dereferences the object; typeid then gives its runtime class, in the compiler's own spelling.
std::string describe(const SPObject& object) {
  if (!object) return "null";
  return std::string(typeid(*object).name()) + " " + object->toString();
}

// Records the dictionaries it is shown, as their JSON, and optionally
// replaces each with a String naming the order in which it was seen.
class RecordingValidator : public JSONUtils::JSONObjectValidator {
 public:
  explicit RecordingValidator(bool replace) : replace(replace) {}

  // The JSON is recorded before the object is replaced, so seen holds what the reader passed in.
  // The object comes by reference, so assigning to it changes what the reader puts into the tree.
  // The number is taken after push_back and therefore starts at 1: the first dictionary becomes
  // "replaced 1".
  void validate(SPObject& object) override {
    seen.push_back(JSONUtils::SPObjectToJSON(object));
    if (replace) object = String::New("replaced " + std::to_string(seen.size()));
  }

  // When false, the validator only watches and the tree must come out unchanged.
  bool replace;
  // One JSON text for each call of validate, in call order; the tests compare the whole vector, so
  // a missing, extra or reordered call fails.
  std::vector<std::string> seen;
};

// One array mixes the kinds, so a single read covers numbers, string, boolean, null and nested
// containers. The null validator means that no dictionary is shown to anyone.
TEST(JSONUtilsTest, ReadsEveryKindOfValue) {
  SPObject result = JSONUtils::JSONToSPObject("[1, 2.5, \"a\", true, null, {\"k\": []}]", nullptr);
  SPArray array = std::dynamic_pointer_cast<Array>(result);
  // This and the size check are ASSERTs because the lines below dereference the array and index up
  // to 5.
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->size(), 6u);
  EXPECT_TRUE(array->get(0)->equals(Int32::New(1).get()));
  EXPECT_TRUE(array->get(1)->equals(Float64::New(2.5).get()));
  EXPECT_TRUE(array->get(2)->equals(String::New("a").get()));
  EXPECT_TRUE(array->get(3)->equals(Boolean::New(true).get()));
  // A JSON null is a null pointer in the array and not an object, so it is compared directly
  // instead of through equals.
  EXPECT_EQ(array->get(4), nullptr);
  EXPECT_TRUE(array->get(5)->equals(makeDictionary({{"k", Array::New()}}).get()));
}

// The integer rows sit on the borders where the class changes: 2147483647 is still an Int32,
// 2147483648 an Int64, 18446744073709551615 a UInt64, and one more becomes a Float64.
// 9007199254740993 is 2^53 + 1, which a double cannot hold; read by way of a double it would come
// back as 9007199254740992.
TEST(JSONUtilsTest, ReadsScalars) {
  struct Row {
    const char* label;
    std::string text;
    // Null means that the read must give a null pointer.
    SPObject expected;
  } rows[] = {
      {"null at the top", "null", nullptr},
      {"int32 lower bound", "-2147483648", Int32::New(INT32_MIN)},
      {"int32 upper bound", "2147483647", Int32::New(INT32_MAX)},
      // Past the 32-bit range an integer stays whole instead of failing.
      {"just past int32", "2147483648", Int64::New(2147483648LL)},
      {"int64 lower bound", "-9223372036854775808", Int64::New(INT64_MIN)},
      {"2^53 + 1", "9007199254740993", Int64::New(9007199254740993LL)},
      {"past int64", "18446744073709551615", UInt64::New(UINT64_MAX)},
      {"past uint64 is real", "18446744073709551616", Float64::New(18446744073709551616.0)},
      {"fraction makes a real", "1.0", Float64::New(1.0)},
      {"exponent makes a real", "1e2", Float64::New(100.0)},
      {"false", "false", Boolean::New(false)},
      {"escapes decoded to UTF-8", "\"\\u00e9\\ud83d\\ude00\\n\"", String::New("\xc3\xa9\xf0\x9f\x98\x80\n")},
      {"escaped zero byte kept", "\"a\\u0000b\"", String::New(std::string("a\0b", 3))},
      {"comments allowed", "/* lead */ 7 // tail", Int32::New(7)},
      {"numbers in comments are not read", "/* 01 */ 7 // +1", Int32::New(7)},
      {"zero, negative zero, exponents", "[0, -0, 0.5e-1, 1E+2]",
       makeArray({Int32::New(0), Int32::New(0), Float64::New(0.05), Float64::New(100.0)})},
      {"number-like text in a string", "\"01 +1 1. \\\" -\"", String::New("01 +1 1. \" -")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SPObject got = JSONUtils::JSONToSPObject(row.text.c_str(), nullptr);
    // equals is called on the expected object, which is null in the first row; that row asks for a
    // null result instead.
    EXPECT_TRUE(row.expected ? row.expected->equals(got.get()) : got == nullptr)
        << "input " << row.text << ", expected " << describe(row.expected) << ", got " << describe(got);
  }
}

// Each row must throw IllegalArgumentException. An exception of another type is not caught here
// and would end the test as a failure, which is how the deep nesting row checks that the reader's
// own exception does not escape.
TEST(JSONUtilsTest, RefusesTextThatIsNotJSON) {
  struct Row {
    const char* label;
    std::string text;
  } rows[] = {
      {"empty", ""},
      {"blank", "  "},
      {"unclosed object", "{"},
      {"trailing comma in an array", "[1,]"},
      {"trailing comma in an object", "{\"a\":1,}"},
      // Text after the value would otherwise be dropped without a word.
      {"text after the value", "[1] xyz"},
      {"two values", "5 6"},
      {"NaN", "NaN"},
      {"single quotes", "'a'"},
      {"unquoted key", "{a:1}"},
      {"lone surrogate", "\"\\ud800\""},
      {"number out of range", "1e400"},
      // Numbers and strings outside JSON's grammar.
      {"leading zero", "01"},
      {"leading zero in an array", "[1, -01]"},
      {"a minus alone", "-"},
      {"a point without digits after it", "1."},
      {"a point without digits before it", ".5"},
      {"a plus sign", "+1"},
      {"an exponent without digits", "[1e]"},
      {"an exponent sign without digits", "1e+"},
      {"two points", "1.2.3"},
      {"a number as a key's value", "{\"a\":2-1}"},
      {"raw tab in a string", "\"a\tb\""},
      {"raw line feed in a key", "{\"a\nb\":1}"},
      // The reader throws on deep nesting; it must still be a parse failure.
      {"nesting too deep", std::string(5000, '[')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      SPObject got = JSONUtils::JSONToSPObject(row.text.c_str(), nullptr);
      // ADD_FAILURE notes the failure without leaving the function, so the remaining rows are
      // still tried.
      ADD_FAILURE() << "input " << row.text << " gave " << describe(got);
    } catch (const IllegalArgumentException& e) {
      const std::string message = e.what();
      // The message must quote the whole input unchanged, including the empty text and the 5000
      // brackets.
      EXPECT_NE(message.find("JSONToSPObject received a JSON string that could not be parsed. Text:\"" + row.text +
                             "\"\nErrors found:"),
                std::string::npos)
          << message;
      // 15 is the length of the searched marker: the closing quote, the line feed and the 13
      // characters of "Errors found:". The sum is the position right after the colon, where the
      // reader's errors begin.
      const size_t errors = message.find("\"\nErrors found:") + 15;
      // Text that goes straight on with " at " after the colon would mean that the list of errors
      // was empty.
      EXPECT_NE(message.compare(errors, 4, " at "), 0) << "no reader error in " << message;
    }
  }
}

TEST(JSONUtilsTest, ParseErrorCarriesTheReadersMessages) {
  try {
    JSONUtils::JSONToSPObject("[1,]", nullptr);
    FAIL() << "no exception";
  } catch (const IllegalArgumentException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException",
                                        "JSONToSPObject received a JSON string that could not be parsed. "
                                        "Text:\"[1,]\"\nErrors found:* Line 1, Column 4\n"
                                        "  Syntax error: value, object or array expected.\n"));
  }
}

// A null pointer is a different error from empty text, which is a parse failure with
// IllegalArgumentException.
TEST(JSONUtilsTest, NullTextIsRefused) {
  try {
    JSONUtils::JSONToSPObject(nullptr, nullptr);
    FAIL() << "no exception";
  } catch (const NullPointerException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "NullPointerException", "The given JSON text cannot be null."));
  }
}

// The order follows from two rules: members are visited in key order, and a dictionary is shown
// after the ones inside it. "list" sorts before "outer", so {"y":2} comes first although it stands
// later in the text; then come {"x":1}, the dictionary around it, and the root last.
TEST(JSONUtilsTest, ValidatorSeesEveryDictionaryInnermostFirst) {
  const char* text = "{\"outer\": {\"inner\": {\"x\": 1}}, \"list\": [{\"y\": 2}], \"n\": 3}";

  RecordingValidator recorder(false);
  SPObject kept = JSONUtils::JSONToSPObject(text, &recorder);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"{\"y\":2}", "{\"x\":1}", "{\"inner\":{\"x\":1}}",
                                                     "{\"list\":[{\"y\":2}],\"n\":3,\"outer\":{\"inner\":{\"x\":1}}}"}));
  // A validator that leaves its argument alone must leave the tree alone. The keys come out
  // sorted, not in the order of the text.
  EXPECT_EQ(JSONUtils::SPObjectToJSON(kept), "{\"list\":[{\"y\":2}],\"n\":3,\"outer\":{\"inner\":{\"x\":1}}}");

  // Each dictionary is shown after its members were replaced.
  RecordingValidator replacer(true);
  SPObject replaced = JSONUtils::JSONToSPObject(text, &replacer);
  // The numbers tie each replacement to its place: {"x":1} was seen second, so its parent is shown
  // with "inner":"replaced 2", and that parent, seen third, appears in the root as "replaced 3".
  EXPECT_EQ(replacer.seen, (std::vector<std::string>{"{\"y\":2}", "{\"x\":1}", "{\"inner\":\"replaced 2\"}",
                                                     "{\"list\":[\"replaced 1\"],\"n\":3,\"outer\":\"replaced 3\"}"}));
  // The root goes through the validator too, so the result of the whole read can be something
  // other than a dictionary.
  EXPECT_TRUE(replaced->equals(String::New("replaced 4").get())) << describe(replaced);

  // Only dictionaries are shown.
  RecordingValidator none(true);
  // The replacing validator is used so that a wrong call would show twice, in seen and in the
  // written text. The empty array inside counts as no dictionary either.
  SPObject array = JSONUtils::JSONToSPObject("[1, \"a\", [], null]", &none);
  EXPECT_TRUE(none.seen.empty());
  EXPECT_EQ(JSONUtils::SPObjectToJSON(array), "[1,\"a\",[],null]");
}

// Strings that hold a zero byte are built with an explicit length, since a plain literal would end
// there. The rows with bad bytes fix how many marks appear: the cut-off E2 82 before "z" gives one
// U+FFFD, while ED A0 80, C0 AF and 80 BF give one for each byte. An Error has a form of its own
// with unquoted keys, which the reader refuses in other text, so RoundTrips holds no Error.
TEST(JSONUtilsTest, WritesEveryKindOfValue) {
  struct Row {
    const char* label;
    SPObject object;
    // Compared character by character, so blanks, key order and the case of the hex digits all
    // count.
    std::string expected;
  } rows[] = {
      {"null", nullptr, "null"},
      {"true", Boolean::New(true), "true"},
      {"false", Boolean::New(false), "false"},
      {"int32", Int32::New(-5), "-5"},
      {"uint32", UInt32::New(4000000000u), "4000000000"},
      {"int64 past a double's precision", Int64::New(9007199254740993LL), "9007199254740993"},
      {"int64 lower bound", Int64::New(INT64_MIN), "-9223372036854775808"},
      {"uint64 upper bound", UInt64::New(UINT64_MAX), "18446744073709551615"},
      {"real 0.1", Float64::New(0.1), "0.1"},
      // The value's own text has six significant digits; JSON needs all.
      {"real beyond six digits", Float64::New(1234567.0), "1234567.0"},
      {"real with seventeen digits", Float64::New(0.30000000000000004), "0.30000000000000004"},
      {"huge real", Float64::New(1e300), "1e+300"},
      {"smallest subnormal", Float64::New(5e-324), "5e-324"},
      {"integral real stays real", Float64::New(5.0), "5.0"},
      {"negative zero", Float64::New(-0.0), "-0.0"},
      {"NaN has no JSON form", Float64::New(std::nan("")), "null"},
      {"infinity has no JSON form", Float64::New(-std::numeric_limits<double>::infinity()), "null"},
      {"float32 shortest form", Float32::New(0.1f), "0.1"},
      {"string with apostrophe", String::New("it's"), "\"it\\u0027s\""},
      {"string escapes", String::New(std::string("q\"b\\n\n\t\x01z\0", 10)), "\"q\\\"b\\\\n\\n\\t\\u0001z\\u0000\""},
      {"DEL is a control character", String::New("a\x7f" "b"), "\"a\\u007fb\""},
      {"string non-ASCII", String::New("\xc3\xa9\xf0\x9f\x98\x80\xe2\x80\xa8"), "\"\\u00e9\\ud83d\\ude00\\u2028\""},
      // Each sequence that is not UTF-8 becomes U+FFFD; the rest stays.
      {"string with a Latin-1 byte", String::New("caf\xe9 au lait"), "\"caf\\ufffd au lait\""},
      {"string with a cut-off sequence", String::New("a\xe2\x82z"), "\"a\\ufffdz\""},
      {"string ending in a lead byte", String::New("a\xf0\x9f\x98"), "\"a\\ufffd\""},
      {"string with stray continuation bytes", String::New("\x80\xbf!"), "\"\\ufffd\\ufffd!\""},
      {"string with an encoded surrogate", String::New("\xed\xa0\x80."), "\"\\ufffd\\ufffd\\ufffd.\""},
      {"string with an overlong form", String::New("\xc0\xaf"), "\"\\ufffd\\ufffd\""},
      {"key with a bad byte", makeDictionary({{"k\xff", Int32::New(1)}}), "{\"k\\ufffd\":1}"},
      {"empty array", Array::New(), "[]"},
      {"array without blanks", makeArray({Int32::New(1), nullptr, String::New("a")}), "[1,null,\"a\"]"},
      {"empty dictionary", Dictionary::New(), "{}"},
      {"dictionary in key order", makeDictionary({{"b", Int32::New(2)}, {"a", nullptr}}), "{\"a\":null,\"b\":2}"},
      {"keys escaped like strings", makeDictionary({{"a\"b'c\\", Boolean::New(true)}}),
       "{\"a\\\"b\\u0027c\\\\\":true}"},
      {"error", Error::New("failed", 3), "{ message:\"failed\", code: 3 }"},
      {"error message escaped", Error::New("say \"hi\"\n'now'", -1),
       "{ message:\"say \\\"hi\\\"\\n\\u0027now\\u0027\", code: -1 }"},
      {"nested", makeDictionary({{"l", makeArray({makeDictionary({{"e", Error::New("x", 0)}}), Array::New()})}}),
       "{\"l\":[{\"e\":{ message:\"x\", code: 0 }},[]]}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(JSONUtils::SPObjectToJSON(row.object), row.expected);
    // The String variant must give the same text as the std::string one; the ASSERT below guards
    // the dereference.
    SPString asString = JSONUtils::SPObjectToJSONString(row.object);
    ASSERT_NE(asString, nullptr);
    EXPECT_EQ(asString->toString(), row.expected);
  }
}

// A single object without a JSON form refuses the whole tree: in the last row the Data sits in an
// array inside a dictionary, next to a valid number, and no partial text is returned.
TEST(JSONUtilsTest, RefusesObjectsWithoutJSONForm) {
  struct Row {
    const char* label;
    SPObject object;
  } rows[] = {
      {"data", Data::New("bytes")},
      {"plain object", std::make_shared<Object>()},
      {"data inside a dictionary", makeDictionary({{"a", makeArray({Int32::New(1), Data::New("x")})}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      std::string text = JSONUtils::SPObjectToJSON(row.object);
      ADD_FAILURE() << "wrote " << text;
    } catch (const IllegalArgumentException& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException",
                                          "SPObjectToJSON received an object it doesn't know how to translate to "
                                          "JSON. Object is of class tarvo::Object"));
    }
  }
}

// The integers use the class the reader picks for their size, such as Int64 for 2^53 + 1 and
// UInt64 only above the Int64 range. The reals are finite, because NaN and infinity are written as
// null and would come back as null pointers. 2.0 is written as "2.0", and that point is what makes
// it a real again.
TEST(JSONUtilsTest, RoundTrips) {
  struct Row {
    const char* label;
    SPObject object;
  } rows[] = {
      {"nested dictionaries and arrays",
       makeDictionary({{"a", makeArray({makeArray({}), makeDictionary({{"x", makeArray({Int32::New(1)})}})})},
                       {"b", makeDictionary({{"c", makeDictionary({})}})}})},
      {"unicode", makeArray({String::New("\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xe2\x80\xa8"),
                             makeDictionary({{"\xc3\xa9", String::New("\xe2\x82\xac")}})})},
      {"control characters", String::New(std::string("\x01\x1f\b\f\n\r\t\x7f\0end", 12))},
      {"quotes, backslashes and apostrophes",
       makeDictionary({{"k\"'\\/", String::New("</script>'\"\\")}, {"", String::New("")}})},
      {"large integers", makeArray({Int64::New(INT64_MAX), Int64::New(INT64_MIN), Int64::New(9007199254740993LL),
                                    UInt64::New(UINT64_MAX), Int32::New(INT32_MIN)})},
      {"doubles", makeArray({Float64::New(0.1), Float64::New(1e300), Float64::New(-1e-300), Float64::New(5e-324),
                             Float64::New(std::numeric_limits<double>::max()), Float64::New(2.0),
                             Float64::New(1.0 / 3.0), Float64::New(123456789012345678.0)})},
      {"null elements and values", makeArray({nullptr, makeDictionary({{"n", nullptr}}), makeArray({nullptr})})},
      {"booleans", makeArray({Boolean::New(true), Boolean::New(false)})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string text = JSONUtils::SPObjectToJSON(row.object);
    EXPECT_EQ(text.find('\''), std::string::npos) << text;
    SPObject back = JSONUtils::JSONToSPObject(text.c_str(), nullptr);
    // No row holds a null object at the top, so equals can be called without a check.
    EXPECT_TRUE(row.object->equals(back.get()))
        << "wrote " << text << ", read back " << JSONUtils::SPObjectToJSON(back);
  }
}

}  // namespace
}  // namespace util
}  // namespace tarvo
