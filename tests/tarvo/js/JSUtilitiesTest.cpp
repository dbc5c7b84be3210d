// The value utilities and argument helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "JSTestFixture.h"
#include "LogCapture.h"
#include "tarvo/Array.h"
#include "tarvo/Color4.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Exception.h"
#include "tarvo/Function.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/js/utils/JSClosure.h"
#include "tarvo/js/utils/JSNumberReader.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {
namespace {

using js::utils::JSNumberReader;
using js::utils::JSUtilities;

// Checks the conversions between script values and native ones in a live context. A test evaluates
// a small script, hands the resulting value to a helper and compares the native answer, or sends a
// native value out and lets a script judge it. Many tests are tables walked by one loop, with a
// trace that names the row that failed. Switches that outlive a test, such as the number reader's,
// must be put back before it ends. Where errors are expected, the log capture is opened after the
// setup scripts, so that it holds the messages of the tested calls.
class JSUtilitiesTest : public JSContextTest {
 protected:
  // Evaluates a script and takes its result as an object. The null last argument drops any
  // conversion error, so the script must not yield null or undefined. An object literal needs its
  // round brackets, because a leading brace would start a block.
  JSObjectRef object(const std::string& script) { return JSValueToObject(ctx, eval(script), nullptr); }
};

// Asked on its own because a reader that is switched off would not show elsewhere: ValueToNumber
// must give the same answers with it and without it.
TEST_F(JSUtilitiesTest, TheNumberReaderPassedItsSelfCheck) { EXPECT_TRUE(JSNumberReader::isEnabled()); }

// Only false and true read as booleans (0 and 1); numbers, other values and
// texts that look like them do not.
TEST_F(JSUtilitiesTest, TheNumberReaderReadsFalseAndTrueAndNothingElseAsBooleans) {
  struct Row {
    const char* script;
    bool decodes;
    // Compared only when the row decodes; the 0 of a refused row means nothing.
    double number;
  };
  // `!0` and `1 > 2` are computed rather than written, and must give the same 1 and 0 as the
  // literals. `new Boolean(true)` is an object, so it is refused although it holds true.
  const Row rows[] = {
      {"false", true, 0}, {"true", true, 1}, {"!0", true, 1},     {"1 > 2", true, 0},     {"0", false, 0},
      {"1", false, 0},    {"null", false, 0}, {"undefined", false, 0}, {"'true'", false, 0}, {"({})", false, 0},
      {"new Boolean(true)", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    // No row expects -1, so a reader that accepts a value without writing the number is caught:
    // for `false` the check would compare -1 with 0.
    double number = -1;
    EXPECT_EQ(JSNumberReader::tryDecodeBoolean(eval(row.script), number), row.decodes);
    if (row.decodes) {
      EXPECT_EQ(number, row.number);
    }
  }
}

// The last argument of ValueToNumber is the answer for values it does not take, here -1. Texts and
// arrays are not coerced: '5' and [7] give -1, where the script's own Number() would give 5 and 7.
// Of the booleans true gives 1, but false gives the fallback and not 0.
TEST_F(JSUtilitiesTest, ValueToNumberTakesNumbersAndTrueOnly) {
  struct Row {
    const char* script;
    double expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 2147483648 is 2 to the power 31, one more than a signed 32-bit integer can hold, so this row
  // needs the number to be read as a double. `-0` and `1/0` check that the sign of zero and
  // infinity come through.
  const Row rows[] = {
      {"5", 5},       {"-3.25", -3.25},   {"2147483648", 2147483648.0}, {"-0", -0.0}, {"1/0", INFINITY},
      {"NaN", nan},   {"true", 1},        {"false", -1},                {"'5'", -1},  {"null", -1},
      {"undefined", -1}, {"({})", -1},    {"[7]", -1},
  };
  // Each row is read both directly and through the engine, and the two must agree. The switch is
  // static, so it applies to every read until it is set again.
  for (bool fast : {true, false}) {
    JSNumberReader::setEnabled(fast);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.script) + (fast ? " (direct)" : " (engine)"));
      const double got = JSUtilities::ValueToNumber(ctx, eval(row.script), -1);
      // NaN is unequal to everything, itself included, so EXPECT_EQ could not pass for this row.
      if (std::isnan(row.expected)) {
        EXPECT_TRUE(std::isnan(got));
      } else {
        EXPECT_EQ(got, row.expected);
        // 0.0 == -0.0 holds, so the comparison above would accept a zero that lost its sign; only
        // the sign bit tells them apart.
        EXPECT_EQ(std::signbit(got), std::signbit(row.expected));
      }
    }
  }
  // The last pass left the reader off, and the setting would carry over into later tests.
  JSNumberReader::setEnabled(true);
}

// The self-check also confirms the immediate of undefined that callbacks
// return without the engine's lock: it is what scripts see as undefined.
TEST_F(JSUtilitiesTest, TheUndefinedOfTheReaderIsTheScriptsUndefined) {
  // Asked in two ways: the engine must classify the value as undefined, and it must be strictly
  // equal to what a script evaluates to.
  JSValueRef value = JSNumberReader::undefinedValue(ctx);
  EXPECT_TRUE(JSValueIsUndefined(ctx, value));
  EXPECT_TRUE(JSValueIsStrictEqual(ctx, value, eval("undefined")));
}

// Colour texts keep their parse in a small cache: every text, however many
// come and in whatever order, still gets its own colour, refused texts stay
// refused, and texts too long for the cache parse as well. Each round runs
// twice, cold and warm, and is checked against the parser itself.
TEST_F(JSUtilitiesTest, ValueToColorAnswersEachTextItsOwnColourThroughTheCache) {
  // The list mixes different spellings, malformed texts and an empty one. No expected colour is
  // written here, since the parser decides below what each text means. The last entry has 4 + 60 +
  // 6 = 70 characters. The generated texts all differ: i = 43 gives rgb(43,21,7) and i = 299 gives
  // rgb(43,149,7), because the second number separates values that share the remainder.
  std::vector<std::string> texts = {"red", "RED", " #0f0 ", "#00ff00", "rgba(10, 20, 30, 0.5)", "hsl(120, 50%, 50%)",
                                    "transparent", "no colour", "", "#12", "rgb(1,2,3",
                                    "rgba(   10 ,   20 ,   30 ,   0.25   )      ",
                                    "rgb(" + std::string(60, '0') + "7,8,9)"};
  // More texts than the cache has slots, so that slots are taken over.
  for (int i = 0; i < 300; ++i) texts.push_back("rgb(" + std::to_string(i % 256) + "," + std::to_string(i / 2) + ",7)");
  // The whole list is finished before it repeats, so the second round meets whatever the first one
  // left in the slots, and not just the text that was parsed a moment ago.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(text + (round == 0 ? " (cold)" : " (warm)"));
      uint32_t packed = 0;
      const bool parses = parseColorRGBA(text, packed);
      // Starts at the same 1, 2, 3, 4 as the expected colour below. For a refused text both must
      // still hold these values, so the helper has to return false and leave the caller's colour
      // untouched.
      Color4<unsigned char> color(1, 2, 3, 4);
      // The text goes through a script string first, as a page's would, and the result must match
      // the parser's verdict.
      EXPECT_EQ(JSUtilities::ValueToColor(ctx, JSUtilities::StringToJSValue(ctx, text), color), parses);
      Color4<unsigned char> expected(1, 2, 3, 4);
      if (parses) expected.setRGBA(packed);
      EXPECT_EQ(color.r, expected.r);
      EXPECT_EQ(color.g, expected.g);
      EXPECT_EQ(color.b, expected.b);
      EXPECT_EQ(color.a, expected.a);
    }
  }
}

// ValueToStringInto converts as ValueToString does, keeps its buffer's
// capacity, and leaves the buffer empty when the conversion throws.
TEST_F(JSUtilitiesTest, ValueToStringIntoConvertsIntoAKeptBuffer) {
  // Longer than any text in the table, so no row needs more room. A capacity that drops below the
  // first one therefore means the buffer was given up or replaced.
  std::string out = "previous text that is long enough to live on the heap";
  const size_t capacity = out.capacity();
  struct Row {
    const char* script;
    bool converts;
    const char* expected;
  };
  // The expected texts are UTF-8: the u with two dots is the two bytes C3 BC, the snowman the
  // three bytes E2 98 83. Numbers and null take the text a script would give them, and an object
  // is asked through its own toString, which may throw.
  const Row rows[] = {
      {"'short'", true, "short"},
      {"'gr\u00fc\u00df \u2603'", true, "gr\xc3\xbc\xc3\x9f \xe2\x98\x83"},
      {"12.5", true, "12.5"},
      {"null", true, "null"},
      {"({ toString: function () { return 'made'; } })", true, "made"},
      {"({ toString: function () { throw new Error('no'); } })", false, ""},
      {"''", true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    // Opened anew for each row, so the check for an empty log at the end speaks of this row alone.
    LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
    JSValueRef value = eval(row.script);
    if (row.converts) {
      EXPECT_TRUE(JSUtilities::ValueToStringInto(ctx, value, out));
      EXPECT_EQ(JSUtilities::ValueToStringQuietly(ctx, value, "fallback"), row.expected);
    } else {
      // A throwing conversion raises the page's own exception, for the
      // binding's entry to hand back; nothing is printed.
      JSValueRef thrown = nullptr;
      // Only ScriptException is caught. If nothing is thrown, `thrown` stays null and the
      // assertion after the block stops the test.
      try {
        JSUtilities::ValueToStringInto(ctx, value, out);
      } catch (const js::utils::ScriptException& exception) {
        thrown = exception.value();
      }
      ASSERT_NE(thrown, nullptr);
      // The exception carries the very Error object the script threw, so its message property can
      // still be read.
      EXPECT_EQ(JSUtilities::GetPropertyAsString(ctx, JSValueToObject(ctx, thrown, nullptr), "message"), "no");
      // The quiet form meets the same throwing toString, but answers the fallback instead of
      // raising.
      EXPECT_EQ(JSUtilities::ValueToStringQuietly(ctx, value, "fallback"), "fallback");
    }
    // The row before the throwing one leaves "made" in the buffer, so the empty text expected
    // after the throw shows that the buffer was cleared and not merely left alone.
    EXPECT_EQ(out, row.expected);
    EXPECT_TRUE(errors.messages().empty());
    EXPECT_GE(out.capacity(), capacity);
  }
}

// Page strings cross into native text and back without losing a code unit:
// lone surrogates are kept (as WTF-8), so strings that differ only after one
// stay different.
TEST_F(JSUtilitiesTest, StringsWithLoneSurrogatesCrossIntoNativeTextWhole) {
  struct Row {
    const char* script;
    std::string wtf8;
  };
  // A lone surrogate becomes three bytes: D800 splits into the bits 1101, 100000 and 000000, which
  // gives ED A0 80. A proper pair is one character instead, so D83D DE00 becomes the four bytes F0
  // 9F 98 80, while the reversed order stays two groups of three. The literals are split before
  // "A" and "B" because these letters would otherwise be read as further hex digits. The text with
  // a NUL needs its length of 8, or it would end after "nul".
  const Row rows[] = {
      {"'k\\ud800A'", "k\xED\xA0\x80" "A"},
      {"'k\\ud800B'", "k\xED\xA0\x80" "B"},
      {"'\\udc00 low first'", "\xED\xB0\x80 low first"},
      {"'reversed \\udc00\\ud800'", "reversed \xED\xB0\x80\xED\xA0\x80"},
      {"'pair \\ud83d\\ude00'", "pair \xF0\x9F\x98\x80"},
      {"'high at the end \\udbff'", "high at the end \xED\xAF\xBF"},
      {"'nul\\u0000kept'", std::string("nul\0kept", 8)},
      {"'plain'", "plain"},
      // Strings held a byte a character, and the replacement character as
      // the page wrote it, beside a lone surrogate and alone.
      {"'caf\\u00e9 \\u00ff\\u0080'", "caf\xC3\xA9 \xC3\xBF\xC2\x80"},
      {"'\\ufffd'", "\xEF\xBF\xBD"},
      {"'\\ufffd\\ud800\\ufffd'", "\xEF\xBF\xBD\xED\xA0\x80\xEF\xBF\xBD"},
      {"'\\u00e9\\udfff'", "\xC3\xA9\xED\xBF\xBF"},
  };
  // One buffer serves all rows, so anything left over from a longer text would show in the next
  // row.
  std::string into;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    const std::string& expected = row.wtf8;
    EXPECT_EQ(JSUtilities::ValueToString(ctx, eval(row.script)), expected);
    ASSERT_TRUE(JSUtilities::ValueToStringInto(ctx, eval(row.script), into));
    EXPECT_EQ(into, expected);
    // And back: the same code units as the page's string.
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    // Stored as a global so that the script in the next step can compare it with the literal it
    // came from.
    JSUtilities::SetPropertyAsJSValue(ctx, global, "back", JSUtilities::StringToJSValue(ctx, expected), false);
    // The engine compares the strings unit by unit, so a surrogate replaced on the way would make
    // this false. On failure escape() prints the text in plain ASCII, which shows the units that a
    // terminal could not.
    EXPECT_EQ(evalText("back === " + std::string(row.script)), "true") << evalText("escape(back)");
  }
}

TEST_F(JSUtilitiesTest, TypedPropertyReadsFallBackToTheirDefaults) {
  JSObjectRef o = object("({ n: 3.9, m: -3.9, s: '3', b: true, nul: null, big: 1e12 })");
  struct Row {
    const char* label;
    // Every answer is turned into text so that integers, booleans, doubles and strings fit one
    // table. That is why true is expected as "1" and 0.5 as "0.500000", the six decimals
    // std::to_string writes.
    std::string got;
    std::string expected;
  };
  // Integers are cut towards zero: -3.9 gives -3, where rounding down would give -4. 1e12 is
  // beyond 2147483647 and gives the default 9, not a wrapped number, and the text '3' is not
  // parsed. For strings the default stands in for a missing property only: a null property is
  // present and reads as "null", and without a default a missing one reads as "undefined".
  const Row rows[] = {
      {"int32 of 3.9", std::to_string(JSUtilities::GetPropertyAsInt32(ctx, o, "n", 0)), "3"},
      {"int32 of -3.9", std::to_string(JSUtilities::GetPropertyAsInt32(ctx, o, "m", 0)), "-3"},
      {"int32 of a string", std::to_string(JSUtilities::GetPropertyAsInt32(ctx, o, "s", 9)), "9"},
      {"int32 beyond 32 bits", std::to_string(JSUtilities::GetPropertyAsInt32(ctx, o, "big", 9)), "9"},
      {"bool of true", std::to_string(JSUtilities::GetPropertyAsBool(ctx, o, "b", false)), "1"},
      {"bool of a number", std::to_string(JSUtilities::GetPropertyAsBool(ctx, o, "n", false)), "0"},
      {"double of a string", std::to_string(JSUtilities::GetPropertyAsDouble(ctx, o, "s", 0.5)), "0.500000"},
      {"string of a missing property", JSUtilities::GetPropertyAsString(ctx, o, "missing"), "undefined"},
      {"string with default, missing", JSUtilities::GetPropertyAsStringWithDefault(ctx, o, "missing", "d"), "d"},
      {"string with default, null", JSUtilities::GetPropertyAsStringWithDefault(ctx, o, "nul", "d"), "null"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.got, row.expected);
  }
  // Null and a missing property give the same null pointer, so callers cannot tell them apart and
  // must check before using the object.
  EXPECT_EQ(JSUtilities::GetPropertyAsJSObject(ctx, o, "nul"), nullptr);
  EXPECT_EQ(JSUtilities::GetPropertyAsJSObject(ctx, o, "missing"), nullptr);
}

TEST_F(JSUtilitiesTest, IsArrayLooksAtTheConstructorsName) {
  struct Row {
    const char* script;
    bool expected;
  };
  // The accepted constructors are called Array, Float32Array and MyArray. A true answer therefore
  // does not promise a length or array methods: the MyArray instance has neither. A constructor
  // property that is a text, not a function, does not count, even when the text is 'Array'.
  const Row rows[] = {
      {"[1]", true},
      {"new Float32Array(2)", true},
      {"(function(){ function MyArray() {} return new MyArray(); })()", true},
      {"({})", false},
      {"'Array'", false},
      {"({ constructor: 'Array' })", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    EXPECT_EQ(JSUtilities::IsArray(ctx, eval(row.script)), row.expected);
  }
}

TEST_F(JSUtilitiesTest, ValuesBecomeFrameworkObjectsAndBack) {
  // Covers nesting in one value: the object becomes a Dictionary, and the list inside it an Array
  // whose elements are converted in turn.
  SPObject converted = JSUtilities::JSValueToSPObject(ctx, eval("({ a: 1, b: [true, 'x'], c: null })"));
  auto dictionary = std::dynamic_pointer_cast<Dictionary>(converted);
  ASSERT_TRUE(dictionary);
  // Script numbers carry no integer type, so even a whole 1 arrives as a Float64, and native code
  // has to cast to that.
  auto a = std::dynamic_pointer_cast<Float64>(dictionary->get("a"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->doubleValue(), 1);
  auto b = std::dynamic_pointer_cast<Array>(dictionary->get("b"));
  ASSERT_TRUE(b);
  ASSERT_EQ(b->size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<Boolean>(b->get(0u)));
  EXPECT_EQ(b->get(1u)->toString(), "x");
  // A null property keeps its key with an empty pointer as its value, so only hasKey tells it from
  // a property that was never there.
  EXPECT_TRUE(dictionary->hasKey("c"));
  EXPECT_FALSE(dictionary->get("c"));

  SPDictionary back = Dictionary::New();
  // Made by Number's own factory, yet it must reach the script as a boolean. The strict comparison
  // with true below would fail for a 1.
  back->setValue("flag", Number::NewBoolean(true));
  back->setValue("count", Number::NewInt32(3));
  back->setValue("name", String::New("n"));
  back->setValue("error", Error::New("broken", 7));
  JSUtilities::SetPropertyAsJSValue(ctx, JSContextGetGlobalObject(ctx), "back",
                                    JSUtilities::SPObjectToJSValue(ctx, back), false);
  // Strict equality throughout, since == would also accept 1 for true and '3' for 3.
  check(R"(
    assert(back.flag === true, 'a Boolean is a boolean, not a number');
    assert(back.count === 3 && back.name === 'n', 'numbers and strings');
    assert(back.error.message === 'broken' && back.error.code === 7, 'errors carry message and code');
  )");
  // The counterpart of property c above: an empty pointer goes out as null, not as undefined.
  EXPECT_TRUE(JSValueIsNull(ctx, JSUtilities::SPObjectToJSValue(ctx, SPObject())));
}

TEST_F(JSUtilitiesTest, AnArrayElementWhoseReadThrowsIsLoggedAndLeftOutOrNull) {
  // A getter on index 1 makes just this element unreadable; the array keeps its length of 3 and
  // its other elements.
  eval("var odd = [1, 2, 3]; Object.defineProperty(odd, 1, { get: function() { throw new Error('no element'); } });");
  JSObjectRef odd = object("odd");
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  // Left out of a vector of values.
  std::vector<JSValueRef> values;
  JSUtilities::JSArrayToVector(ctx, odd, values);
  // Leaving the element out shifts those behind it: values[1] holds the 3 that stood at index 2.
  // Callers must not take positions in the vector for indices of the array.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(JSUtilities::ValueToNumber(ctx, values[0], 0), 1);
  EXPECT_EQ(JSUtilities::ValueToNumber(ctx, values[1], 0), 3);
  // One failed read gives one message. The capture goes on collecting, so the second conversion
  // below raises the count to 2 and its message is found at position 1.
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_NE(errors.messages()[0].find("Get 1 index from JSArray"), std::string::npos) << errors.messages()[0];
  // Null in a framework array, so the later elements keep their indices.
  auto array = std::dynamic_pointer_cast<Array>(JSUtilities::JSValueToSPObject(ctx, odd));
  ASSERT_TRUE(array);
  ASSERT_EQ(array->size(), 3u);
  // The gap is an empty pointer, the same as a null element would give; only the log shows that
  // the read failed.
  EXPECT_FALSE(array->get(1u));
  auto last = std::dynamic_pointer_cast<Float64>(array->get(2u));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->doubleValue(), 3);
  ASSERT_EQ(errors.messages().size(), 2u);
  EXPECT_NE(errors.messages()[1].find("Get 1 index from JSArray"), std::string::npos) << errors.messages()[1];
}

TEST_F(JSUtilitiesTest, CSSDeclarationsKeepTheLastOfEachName) {
  // Three declarations give two entries, because the second color replaces the first. The last one
  // counts although no semicolon follows it.
  const auto declarations = JSUtilities::ParseCSSDeclarations("color: red ; width:10px;color:blue");
  ASSERT_EQ(declarations.size(), 2u);
  EXPECT_EQ(declarations.at("color"), "blue");
  EXPECT_EQ(declarations.at("width"), "10px");
}

TEST_F(JSUtilitiesTest, CSSLengthsReadTheLeadingNumber) {
  struct Row {
    const char* text;
    float reference;
    float expected;
  };
  // Units are ignored except the percent sign, which takes its share of the reference: 50% of 200
  // is 100, and "+3 %" of 10 is 0.3 in spite of the space. An exponent counts only with digits, so
  // "1e" is 1. "0x10" stops at the x and gives 0, and "inf" and "nan" are no numbers here, though
  // strtod would take all three. Results too large for a float give 0: 1e30% of 1e30 would be
  // 1e58.
  const Row rows[] = {
      {"10px", 200, 10},   {"  -2.5em", 200, -2.5}, {"50%", 200, 100}, {"1e2", 0, 100},
      {"auto", 200, 0},    {".5", 0, 0.5},          {"5.", 0, 5},      {"e5", 0, 0},
      {"1e", 0, 1},        {"0x10", 0, 0},          {"inf", 0, 0},     {"nan", 0, 0},
      {"1e999", 0, 0},     {"1e30%", 1e30f, 0},     {"", 0, 0},        {"+3 %", 10, 0.3f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_FLOAT_EQ(JSUtilities::ParseCSSLength(row.text, row.reference), row.expected);
  }
}

TEST_F(JSUtilitiesTest, CSSTransformsNeedAFunctionCall) {
  const Dimension2D size(100, 100);
  // No entry, an empty text and "none" all answer an empty pointer, which callers must check for
  // before mapping anything.
  EXPECT_FALSE(JSUtilities::ParseCSSTransform({}, size));
  EXPECT_FALSE(JSUtilities::ParseCSSTransform({{"transform", ""}}, size));
  EXPECT_FALSE(JSUtilities::ParseCSSTransform({{"transform", "none"}}, size));
  // transform wins over -webkit-transform even when it does nothing.
  SPTransformationMatrix matrix =
      JSUtilities::ParseCSSTransform({{"transform", "rotate(1deg)"}, {"-webkit-transform", "scale(2)"}}, size);
  ASSERT_TRUE(matrix);
  // An identity matrix is still a matrix, unlike the empty pointer for "none". Had the prefixed
  // entry been used, scale(2) would show here.
  EXPECT_TRUE(matrix->isIdentity());
  matrix = JSUtilities::ParseCSSTransform(
      {{"-webkit-transform", "translate(3px,4px)"}, {"-webkit-transform-origin", "right bottom"}}, size);
  ASSERT_TRUE(matrix);
  // The origin "right bottom" is (100, 100) for this size, but moving there and back cancels out
  // for a pure translation, so the corner at 0, 0 lands on 3, 4.
  const Rect mapped = matrix->mapRect(Rect(0, 0, 10, 10));
  EXPECT_FLOAT_EQ(mapped.x, 3);
  EXPECT_FLOAT_EQ(mapped.y, 4);
}

TEST_F(JSUtilitiesTest, StrictArgumentChecksRaiseTheirTexts) {
  // The rows refer to these values by index, so a new one belongs at the end.
  JSValueRef args[] = {eval("5"), eval("'true'"), eval("null"), eval("undefined"), eval("(function(){})"),
                       eval("true"), eval("'text'")};
  const size_t count = sizeof args / sizeof args[0];
  struct Row {
    const char* label;
    // The call is kept for later so that it runs inside the try block of the loop and not while
    // the table is being built.
    std::function<void()> call;
    const char* expected;
  };
  // The first row claims only 2 arguments although the array holds more, so index 2 must be
  // refused because of the count, whatever stands there. Types are checked without conversion: the
  // text 'true' is no boolean. Null and undefined are both refused as objects, but with different
  // texts.
  const Row rows[] = {
      {"index past the arguments", [&] { JSUtilities::ArgToBoolCheckType(ctx, 2, args, 2); },
       "TypeError: Not enough arguments"},
      {"string of a number", [&] { JSUtilities::ArgToStringCheckType(ctx, count, args, 0); },
       "Illegal argument: The argument is not a string"},
      {"bool of a string", [&] { JSUtilities::ArgToBoolCheckType(ctx, count, args, 1); },
       "Illegal argument: The argument is not a boolean"},
      {"object of null", [&] { JSUtilities::ArgToObjectCheckType(ctx, count, args, 2); },
       "Illegal argument: The argument is a null object"},
      {"object of undefined", [&] { JSUtilities::ArgToObjectCheckType(ctx, count, args, 3); },
       "Illegal argument: The argument is not an Object"},
      {"object of a number", [&] { JSUtilities::ArgToObjectCheckType(ctx, count, args, 0); },
       "Illegal argument: The argument is not an Object"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      row.call();
      // Records the failure without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException& e) {
      // All rows expect the same C++ type; the "TypeError:" of the first one is only part of its
      // text.
      EXPECT_STREQ(e.what(), row.expected);
    }
  }
  // An object converts to itself, so the same reference must come back.
  EXPECT_EQ(JSUtilities::ArgToObjectCheckType(ctx, count, args, 4), JSValueToObject(ctx, args[4], nullptr));
  EXPECT_TRUE(JSUtilities::ArgToBoolCheckType(ctx, count, args, 5));
  EXPECT_EQ(JSUtilities::ArgToStringCheckType(ctx, count, args, 6), "text");
  EXPECT_EQ(JSUtilities::ArgToNumber(ctx, count, args, 0), 5);
  // The lenient form does not throw for a missing argument: index 9 is past the 7 given, so the
  // default 4 is returned.
  EXPECT_EQ(JSUtilities::ArgToNumber(ctx, count, args, 9, 4), 4);
}

// A function made of parameter names and a body is called once with the
// values in the names' order; a body that does not compile, or that throws,
// answers null and hands over the exception (also to a caller that takes
// none).
TEST_F(JSUtilitiesTest, ANewFunctionRunsWithItsValuesOrAnswersItsException) {
  const char* const names[] = {"a", "b", "c"};
  const JSValueRef values[] = {JSValueMakeNumber(ctx, 1), JSValueMakeNumber(ctx, 2),
                               JSUtilities::StringToJSValue(ctx, "x")};
  struct Row {
    const char* body;
    // How many of the names and values are passed; both arrays must hold at least this many.
    size_t count;
    const char* expected;  // null: an exception with this text in `thrown`
    const char* thrown;
  };
  // With a count of 0 the body has no parameter `a` at all, so typeof gives "undefined" and
  // arguments is empty. The last body fails while it is compiled, the one before it while it runs,
  // and both are reported in the same way.
  const Row rows[] = {
      {"'use strict'; return a + '/' + b + '/' + c + '/' + arguments.length;", 3, "1/2/x/3", nullptr},
      {"return typeof a + '/' + arguments.length;", 0, "undefined/0", nullptr},
      {"throw 'from the body';", 3, nullptr, "from the body"},
      {"return (;", 3, nullptr, "SyntaxError"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    JSValueRef exception = nullptr;
    JSValueRef result = js::utils::callNewFunction(ctx, names, values, row.count, row.body, &exception);
    if (row.expected != nullptr) {
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(exception, nullptr);
      EXPECT_EQ(JSUtilities::ValueToString(ctx, result), row.expected);
    } else {
      EXPECT_EQ(result, nullptr);
      ASSERT_NE(exception, nullptr);
      EXPECT_NE(JSUtilities::ValueToString(ctx, exception).find(row.thrown), std::string::npos);
      // Runs the same failing body once more without a place for the exception; the null answer is
      // then the only sign of failure.
      EXPECT_EQ(js::utils::callNewFunction(ctx, names, values, row.count, row.body, nullptr), nullptr);
    }
  }
}

TEST_F(JSUtilitiesTest, AThrowingCallbackIsLoggedOnceAndTheNextStillRuns) {
  int errorEvents = 0;
  // Counts the error events, so that the event and the log entry can each be shown to happen
  // exactly once.
  context->getErrors().setErrorDispatcher([&](JSContextRef, JSValueRef, const std::string&, const std::string&) { ++errorEvents; });
  eval("var ran = 0;");
  JSObjectRef throwing = object("(function(){ throw new Error('first failed'); })");
  JSObjectRef counting = object("(function(){ ran++; return 5; })");
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  // A callback that throws answers a null pointer, so callers must check before they use the
  // result.
  EXPECT_EQ(JSUtilities::CallJSFunction(ctx, throwing, nullptr, 0, nullptr, "listener"), nullptr);
  JSValueRef result = JSUtilities::CallJSFunction(ctx, counting, nullptr, 0, nullptr, "listener");
  EXPECT_EQ(JSUtilities::ValueToNumber(ctx, result, 0), 5);
  EXPECT_EQ(evalText("ran"), "1");
  ASSERT_EQ(errors.messages().size(), 1u);
  // rfind with position 0 tests only the beginning of the message, which leaves open what follows
  // the error's text.
  EXPECT_EQ(errors.messages()[0].rfind("JavaScript Exception (Line: 1 Tag: 'listener'): Error: first failed", 0), 0u)
      << errors.messages()[0];
  EXPECT_EQ(errorEvents, 1);
}

TEST_F(JSUtilitiesTest, AConvertedFunctionIsDeadAfterTheContextEnds) {
  auto function = std::dynamic_pointer_cast<Function>(
      JSUtilities::JSValueToSPObject(ctx, eval("(function(a, b){ return a + b; })")));
  ASSERT_TRUE(function);
  // Shows that the function works while its context lives, so the refusals further down can only
  // come from the context's end.
  SPObject sum = function->invokeSync({Number::NewInt32(2), Number::NewInt32(3)});
  ASSERT_TRUE(std::dynamic_pointer_cast<Number>(sum));
  EXPECT_EQ(std::dynamic_pointer_cast<Number>(sum)->doubleValue(), 5);
  // From here on ctx must not be used: the context behind it has ended, while the native function
  // object lives on.
  context->endGlobalContext();
  LogCaptureScope errors(VREK_LOG_LEVEL_ERROR);
  // The synchronous call has no channel for an error, so it logs and answers an empty pointer.
  EXPECT_FALSE(function->invokeSync({}));
  SPError reported;
  // The asynchronous call hands an error to its callback. The callback has already run when
  // invokeAsync returns, since `reported` is read without waiting.
  function->invokeAsync({}, [&](const SPObject&, const SPError& error) { reported = error; });
  // One message for each of the two calls.
  ASSERT_EQ(errors.messages().size(), 2u);
  EXPECT_EQ(errors.messages()[0], "Ignored call to a dead JS Function Object");
  ASSERT_TRUE(reported);
  EXPECT_EQ(reported->getMessage(), "JS function object is dead: the context was destroyed");
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
