// Conversions between framework values and GLib's, both ways: the value
// table, nesting, the null marker, the errors of unknown types, the
// dedicated operations and the replaceable converters.
#include "linux/platform/PlatformObjectUtils.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "linux/platform/VREKFunction.h"
#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "OwnedVariant.h"

// GDK's colour, as gdk/gdkrgba.h declares it (GTK's headers are kept out of
// the shared precompiled header).
struct _GdkRGBA {
  // fromColor4ToGdkRGBA fills this struct through a pointer, so the order and type of the fields
  // must agree with the layout that code was built with.
  double red;
  double green;
  double blue;
  double alpha;
};

namespace tarvo {
namespace {

// Variants a test owns, printed with their types.
struct Variant : testing::OwnedVariant {
  // Takes over one reference, which the base's destructor gives back. Null is allowed and prints
  // as "(null)".
  explicit Variant(GVariant* variant) : OwnedVariant(variant) {}
  // Types matter in the expected texts: they tell an empty array of variants, "@av []", from other
  // empty arrays.
  std::string print() const { return OwnedVariant::print(true); }
};

// The reason of a conversion's IllegalArgumentException, "" when none.
template <class Call>
std::string failureOf(Call call) {
  // Catches this one exception type; anything else passes through and fails the test.
  try {
    call();
  } catch (const IllegalArgumentException& e) {
    return Exception::reasonOf(e.what());
  }
  // The empty text means that the call returned normally, so a comparison with an expected message
  // fails as it should.
  return "";
}

// The message expected for every GVariant type that the default rules do not cover.
const char* const UNKNOWN_PLATFORM = "fromNSObjectToSPObject received an NSObject of unknown class type";

// Converts each row's value and compares the printed variant, so both the value and its GVariant
// type are checked.
TEST(PlatformObjectUtilsTest, FrameworkValuesBecomeGVariantsByTheTable) {
  struct Row {
    const char* label;
    SPObject value;
    const char* expected;  // g_variant_print with types
  };
  SPDictionary nested = Dictionary::New();
  nested->setValue("inner", Number::NewInt32(7));
  SPDictionary outer = Dictionary::New();
  // "b" goes in before "a", so the expected order in the printed text shows sorting by key rather
  // than by insertion.
  outer->setValue("b", nested);
  outer->setValue("a", String::New("x"));
  outer->setValue("none", SPObject());
  SPArray array = Array::New();
  // 1.5 is exact in 32 bits, so widening to a double leaves no stray digits in the printed text.
  array->add(Number::NewFloat32(1.5f));
  array->add(SPObject());
  array->add(Array::New());
  const Row rows[] = {
      {"null", SPObject(), "(null)"},
      {"string", String::New("héllo"), "'héllo'"},
      {"int32 as a double", Number::NewInt32(-3), "-3.0"},
      {"uint32 as a double", Number::NewUInt32(4000000000u), "4000000000.0"},
      {"boolean true as the number 1", Number::NewBoolean(true), "1.0"},
      {"boolean false as the number 0", Number::NewBoolean(false), "0.0"},
      {"nested dictionaries in key order, null as the marker", outer,
       "{'a': <'x'>, 'b': <{'inner': <7.0>}>, 'none': <@mv nothing>}"},
      {"array with a null element and an empty array", array, "[<1.5>, <@mv nothing>, <@av []>]"},
      {"empty dictionary", Dictionary::New(), "@a{sv} {}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Variant converted(PlatformObjectUtils::fromSPObjectToGVariant(row.value));
    // The null row gives no variant at all, and g_variant_is_floating must not be asked about
    // null.
    if (converted.variant) {
      // The caller must get a full reference: Variant releases exactly one, and a floating result
      // could be taken over by the next container it is put in.
      EXPECT_FALSE(g_variant_is_floating(converted.variant));
    }
    EXPECT_EQ(converted.print(), row.expected);
  }
}

// The reverse direction: each text is parsed to a variant, converted, and compared by its printed
// form.
TEST(PlatformObjectUtilsTest, GVariantsBecomeFrameworkValuesByTheTable) {
  struct Row {
    const char* label;
    const char* text;  // parsed with g_variant_parse
    const char* expected;  // toString of the result, "null" for none
  };
  const Row rows[] = {
      {"string", "'text'", "text"},
      {"boolean true as a double", "true", "1"},
      {"byte", "byte 200", "200"},
      {"int64", "int64 -9", "-9"},
      {"uint16", "uint16 65535", "65535"},
      {"double", "2.25", "2.25"},
      {"null marker", "@mv nothing", "null"},
      {"maybe holding a value", "@ms 'just'", "just"},
      {"variant", "<'boxed'>", "boxed"},
      {"array of strings", "['a', 'b']", "Array = [a, b]"},
      {"nested dictionary with the null marker",
       "{'k': <{'deep': <@mv nothing>, 'n': <int32 3>}>}",
       "Dictionary = [ 'k' : Dictionary = [ 'deep' : null, 'n' : 3]]"},
      {"dictionary with typed values", "{'x': 1.5}", "Dictionary = [ 'x' : 1.5]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    GError* error = nullptr;
    GVariant* parsed = g_variant_parse(nullptr, row.text, nullptr, nullptr, &error);
    // Stops the test on a mistyped row, with the parser's message, before the null is used below.
    ASSERT_TRUE(parsed) << (error ? error->message : "");
    Variant held(g_variant_ref_sink(parsed));
    SPObject converted = PlatformObjectUtils::fromGVariantToSPObject(held.variant);
    // elementToString is used because converted may be null, which the expected texts write as
    // "null".
    EXPECT_EQ(elementToString(converted), row.expected);
    // The text "1" does not show which number class came back, so this row also checks the type.
    if (converted && std::string(row.text) == "true") {
      EXPECT_TRUE(std::dynamic_pointer_cast<Float64>(converted)) << "booleans come back as Float64";
    }
  }
}

// Goes to GVariant and back. The null must survive as a stored entry, while the boolean returns as
// the number 1 and not as a boolean.
TEST(PlatformObjectUtilsTest, ABooleanAndANullValueRoundTrip) {
  SPDictionary dictionary = Dictionary::New();
  dictionary->setValue("flag", Number::NewBoolean(true));
  dictionary->setValue("nothing", SPObject());
  Variant platform(PlatformObjectUtils::fromSPDictionaryToGVariant(dictionary));
  // The lookup takes the value out of its variant box and returns a new reference, or null for a
  // missing key; hence the assertion and the unref.
  GVariant* marker = g_variant_lookup_value(platform.variant, "nothing", nullptr);
  ASSERT_TRUE(marker);
  EXPECT_TRUE(PlatformObjectUtils::isNullMarker(marker));
  g_variant_unref(marker);

  SPDictionary back = PlatformObjectUtils::fromGVariantToSPDictionary(platform.variant);
  ASSERT_TRUE(back);
  // hasKey tells a stored null from a missing key, which get alone would not show.
  EXPECT_TRUE(back->hasKey("nothing"));
  EXPECT_FALSE(back->get("nothing"));
  auto flag = std::dynamic_pointer_cast<Float64>(back->get("flag"));
  ASSERT_TRUE(flag);
  EXPECT_EQ(flag->getValue(), 1.0);
}

// Covers both directions. From the framework the message names the offending class; from GLib it
// is one fixed text.
TEST(PlatformObjectUtilsTest, UnknownTypesRaiseTheirTexts) {
  EXPECT_EQ(failureOf([] { PlatformObjectUtils::fromSPObjectToGVariant(Data::New("bytes")); }),
            "The given object is of an unknown type 'tarvo::Data'.");
  EXPECT_EQ(failureOf([] { PlatformObjectUtils::fromSPObjectToGVariant(Error::New("e")); }),
            "The given object is of an unknown type 'tarvo::Error'.");
  // A failing element abandons the whole container.
  SPArray array = Array::New();
  // The first element can be converted, so the failure comes halfway through the array. The
  // exception must still come out, rather than an array without the bad element.
  array->add(String::New("fine"));
  array->add(Data::New("x"));
  EXPECT_EQ(failureOf([&] { PlatformObjectUtils::fromSPObjectToGVariant(array); }),
            "The given object is of an unknown type 'tarvo::Data'.");

  // A byte string, a tuple, a dictionary with integer keys, a handle and an object path: each is a
  // valid GVariant outside the default rules.
  for (const char* text : {"b'bytes'", "(1, 'tuple')", "{1: 'int keys'}", "handle 0", "objectpath '/a'"}) {
    SCOPED_TRACE(text);
    Variant held(g_variant_ref_sink(g_variant_parse(nullptr, text, nullptr, nullptr, nullptr)));
    ASSERT_TRUE(held.variant);
    EXPECT_EQ(failureOf([&] { PlatformObjectUtils::fromGVariantToSPObject(held.variant); }), UNKNOWN_PLATFORM);
  }
  // Nested deep inside a dictionary too.
  Variant deep(g_variant_ref_sink(g_variant_parse(nullptr, "{'a': <[<b'x'>]>}", nullptr, nullptr, nullptr)));
  // The byte string sits inside a variant in an array in a variant in the dictionary, so the error
  // has to pass up through every level.
  EXPECT_EQ(failureOf([&] { PlatformObjectUtils::fromGVariantToSPObject(deep.variant); }), UNKNOWN_PLATFORM);
}

// The message expected is that of the depth limit: a cycle shows itself as nesting that goes past
// 128 levels.
TEST(PlatformObjectUtilsTest, ADictionaryHoldingItselfFailsInsteadOfOverflowingTheStack) {
  SPDictionary loop = Dictionary::New();
  loop->setValue("self", loop);
  EXPECT_EQ(failureOf([&] { PlatformObjectUtils::fromSPObjectToGVariant(loop); }),
            "The given value is nested deeper than 128 levels.");
  loop->clear();  // breaks the cycle so the dictionary is freed
}

TEST(PlatformObjectUtilsTest, DedicatedOperationsConvertBytesStringsErrorsDatesAndColours) {
  // The explicit length of 4 keeps the zero byte and what follows it; without it the string would
  // end after "a".
  const std::string bytes("a\0b\xff", 4);
  Variant data(PlatformObjectUtils::fromSPDataToGVariant(Data::New(bytes)));
  EXPECT_TRUE(g_variant_is_of_type(data.variant, G_VARIANT_TYPE_BYTESTRING));
  SPData back = PlatformObjectUtils::fromGVariantToSPData(data.variant);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->toString(), bytes);
  // Null input is an answer, not an error: the conversions to a single object give null, the
  // vector one an empty vector and the string one "".
  EXPECT_FALSE(PlatformObjectUtils::fromSPDataToGVariant(SPData()));
  EXPECT_FALSE(PlatformObjectUtils::fromGVariantToSPData(nullptr));
  EXPECT_FALSE(PlatformObjectUtils::fromSPDictionaryToGVariant(SPDictionary()));
  EXPECT_FALSE(PlatformObjectUtils::fromGVariantToSPArray(nullptr));
  EXPECT_TRUE(PlatformObjectUtils::fromGVariantToSPObjectVector(nullptr, SPPlatformObjectToObjectConverter()).empty());

  EXPECT_EQ(PlatformObjectUtils::fromGVariantToString(nullptr), "");
  Variant text(PlatformObjectUtils::fromStringToGVariant("ünïcode"));
  EXPECT_EQ(PlatformObjectUtils::fromGVariantToString(text.variant), "ünïcode");
  // GVariant holds valid UTF-8 only: invalid bytes become U+FFFD.
  Variant repaired(PlatformObjectUtils::fromStringToGVariant(std::string("a\xff" "b")));
  // The literals are split because a hex escape swallows every hex digit after it, and "b" is one.
  // The one bad byte becomes the three bytes EF BF BD, so 3 bytes turn into 5.
  EXPECT_EQ(PlatformObjectUtils::fromGVariantToString(repaired.variant), "a\xef\xbf\xbd" "b");
  // A floating argument is consumed.
  EXPECT_EQ(PlatformObjectUtils::fromGVariantToSPString(g_variant_new_string("floating"))->toString(), "floating");

  GError* error = g_error_new_literal(G_FILE_ERROR, 42, "broken pipe");
  SPError converted = PlatformObjectUtils::fromGErrorToSPError(error);
  // Freed before the checks, so the converted error must hold its own copy of the message.
  g_error_free(error);
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted->getCode(), 42);
  EXPECT_EQ(converted->getMessage(), "broken pipe");
  EXPECT_FALSE(PlatformObjectUtils::fromGErrorToSPError(nullptr));

  GDateTime* date = g_date_time_new_from_unix_utc(1767225600);  // 2026-01-01 00:00:00 UTC
  // g_date_time_add counts in microseconds, so 250000 is 0.25 s, and returns a new date; both are
  // released below.
  GDateTime* later = g_date_time_add(date, 250000);           // and a quarter second
  util::SPDateTime dateTime = PlatformObjectUtils::fromGDateTimeToSPDateTime(later);
  g_date_time_unref(later);
  g_date_time_unref(date);
  ASSERT_TRUE(dateTime);
  // The added fraction must not change the whole seconds.
  EXPECT_EQ(dateTime->getSecondsSince1970(), 1767225600);
  EXPECT_FALSE(PlatformObjectUtils::fromGDateTimeToSPDateTime(nullptr));

  GdkRGBA rgba;
  // Each channel is divided by 255: 51 gives 0.2 and 102 gives 0.4.
  PlatformObjectUtils::fromColor4ToGdkRGBA(Color4<uint8_t>(255, 0, 51, 102), &rgba);
  EXPECT_DOUBLE_EQ(rgba.red, 1.0);
  EXPECT_DOUBLE_EQ(rgba.green, 0.0);
  EXPECT_DOUBLE_EQ(rgba.blue, 0.2);
  EXPECT_DOUBLE_EQ(rgba.alpha, 0.4);
}

// Upper and lower case of "UTF-8" give the same result. "UTF-8X" shows that a matching beginning
// is not enough, and unknown or empty names fall to PROPRIETARY_STRING_ENCODING.
TEST(PlatformObjectUtilsTest, IconvNamesGiveTheirEncodings) {
  struct Row {
    const char* name;
    StringEncoding expected;
  };
  const Row rows[] = {
      {"UTF-8", UTF8_STRING_ENCODING},
      {"utf-8", UTF8_STRING_ENCODING},
      {"ISO-8859-1", ISO_LATIN1_STRING_ENCODING},
      {"ISO-8859-2", ISO_LATIN1_STRING_ENCODING},  // Latin 2 is read as Latin 1
      {"SHIFT_JIS", SHIFT_JIS_STRING_ENCODING},
      {"CP1250", WINDOWS_CP1250_STRING_ENCODING},
      {"UTF-16LE", UTF16_LITTLE_ENDIAN_STRING_ENCODING},
      {"UTF-32BE", UTF32_BIG_ENDIAN_STRING_ENCODING},
      {"KOI8-R", PROPRIETARY_STRING_ENCODING},
      {"", PROPRIETARY_STRING_ENCODING},
      {"UTF-8X", PROPRIETARY_STRING_ENCODING},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(PlatformObjectUtils::fromIconvNameToStringEncoding(row.name), row.expected);
  }
}

TEST(PlatformObjectUtilsTest, APixbufBecomesAPremultipliedImage) {
  // Two pixels in one row, 8 bits per channel with alpha: 8 bytes in all. With a single row,
  // padding between rows plays no part in the copy below.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 1);
  guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
  // The alpha is not yet multiplied in. In the second pixel 200 * 128 / 255 is about 100.4 and 100
  // * 128 / 255 about 50.2, hence the 100 and 50 expected below; the opaque pixel stays as it is.
  const guint8 straight[] = {255, 0, 0, 255, 200, 100, 0, 128};
  std::memcpy(pixels, straight, sizeof(straight));
  SPImage image = PlatformObjectUtils::fromPixbufToImage(pixbuf);
  // Released before the pixels are read, so the image may not depend on the test's reference.
  g_object_unref(pixbuf);
  // The size is asserted because the comparison below reads 8 bytes, which only a 2 by 1 image is
  // known to have.
  ASSERT_EQ(image->getWidth(), 2);
  ASSERT_EQ(image->getHeight(), 1);
  EXPECT_TRUE(image->isPremultiplied());
  const uint8_t* out = image->getPixels();
  // Compared as ints so that a failure prints numbers instead of characters.
  EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{255, 0, 0, 255, 100, 50, 0, 128}));
  // A null pixbuf gives an image object without pixels, not a null image.
  EXPECT_FALSE(PlatformObjectUtils::fromPixbufToImage(nullptr)->getPixels());
}

// Replaces every value with the same text, to show that a converter is
// asked before any type is looked at.
class ConstantConverter : public ObjectToPlatformObjectConverter, public PlatformObjectToObjectConverter {
 public:
  // The overloads differ only in their parameter type; both ignore the value they are given.
  GVariant* convert(const SPObject&) override { return g_variant_new_string("converted"); }
  SPObject convert(GVariant*) override { return String::New("back"); }
};

TEST(PlatformObjectUtilsTest, AConverterReplacesTheDefaultRulesAndAnEmptyOneChangesNothing) {
  auto converter = std::make_shared<ConstantConverter>();
  SPArray array = Array::New();
  // Data makes the default rules throw, so a result at all proves that the converter was asked
  // first.
  array->add(Data::New("unknown to the default rules"));
  Variant converted(PlatformObjectUtils::fromSPArrayToGVariant(array, converter));
  EXPECT_EQ(converted.print(), "[<'converted'>]");
  // One object serves both directions because it implements both interfaces.
  SPArray back = PlatformObjectUtils::fromGVariantToSPArray(converted.variant, converter);
  EXPECT_EQ(back->toString(), "Array = [back]");

  // An empty converter pointer must give the same result as leaving the argument out.
  Variant plain(PlatformObjectUtils::fromSPObjectToGVariant(Number::NewInt32(3), SPObjectToPlatformObjectConverter()));
  Variant oneArgument(PlatformObjectUtils::fromSPObjectToGVariant(Number::NewInt32(3)));
  EXPECT_TRUE(g_variant_equal(plain.variant, oneArgument.variant));
}

// A callable crosses as a pair of marker text and number. The number finds the function only while
// the value made by the conversion lives.
TEST(PlatformObjectUtilsTest, AFunctionCrossesAsACallableAndComesBackAsTheSameFunction) {
  SPFunction function = std::make_shared<Function>([](const std::vector<SPObject>&) { return SPObject(); });
  SPArray array = Array::New();
  array->add(function);
  Variant platform(PlatformObjectUtils::fromSPArrayToGVariant(array));
  SPArray back = PlatformObjectUtils::fromGVariantToSPArray(platform.variant);
  // Compares the pointers, so an equivalent wrapper around the function would not pass.
  EXPECT_EQ(back->get(0), function);

  // A made-up callable names nothing, and a callable whose value has been
  // freed names nothing any more.
  Variant forged(g_variant_ref_sink(g_variant_new("(st)", PlatformObjectUtils::CALLABLE_MARKER, guint64(1) << 60)));
  // The forged pair has the right type and marker, so it is the search for its number that must
  // fail.
  EXPECT_EQ(failureOf([&] { PlatformObjectUtils::fromGVariantToSPObject(forged.variant); }),
            "The callable is no longer held by any value.");
  // Held as a raw pointer, not in a Variant, because it has to be released in the middle of the
  // test.
  GVariant* single = PlatformObjectUtils::fromSPObjectToGVariant(function);
  // Duplicates the serialised bytes, so the copy shares no memory with the original and cannot
  // keep it alive.
  GBytes* bytes = g_bytes_new_take(g_memdup2(g_variant_get_data(single), g_variant_get_size(single)),
                                   g_variant_get_size(single));
  GVariant* copy = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(st)"), bytes, TRUE));
  // The new variant holds its own reference to the bytes.
  g_bytes_unref(bytes);
  // The copy carries only the number; while the original lives it still
  // names the function.
  EXPECT_EQ(PlatformObjectUtils::fromGVariantToSPObject(copy), function);
  g_variant_unref(single);
  // The variant in platform still holds an earlier conversion of the same function, yet this must
  // fail: the number belongs to one conversion, not to the function.
  EXPECT_EQ(failureOf([&] { PlatformObjectUtils::fromGVariantToSPObject(copy); }),
            "The callable is no longer held by any value.");
  g_variant_unref(copy);
}

}  // namespace
}  // namespace tarvo
