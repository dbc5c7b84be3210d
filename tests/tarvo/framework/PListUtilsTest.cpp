/*
 * Pins down how PListUtils writes a dictionary as property-list XML and reads it back. The helpers
 * build small dictionaries and wrap fragments into whole documents, so a case can state only the
 * part it is about. Some tests compare the exact text written, some send values through writer and
 * reader together, and some feed the reader hand-made text. The last two walk through tables of
 * refused input and check the exception type and, except for number errors, the wording of the
 * message.
 */
#include "tarvo/framework/PListUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "MessageForm.h"
#include "tarvo/Array.h"
#include "tarvo/Data.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"

namespace tarvo {
namespace framework {
namespace {

// WritesTheCompactDocument compares the writer's output with this byte for byte, so a line break
// added between these parts would make it fail.
const std::string HEADER =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"
    "<plist version=\"1.0\">";

std::string document(const std::string& dictContent) { return HEADER + "<dict>" + dictContent + "</dict></plist>"; }

SPDictionary one(const std::string& key, const SPObject& value) {
  SPDictionary dictionary = Dictionary::New();
  dictionary->setValue(key, value);
  return dictionary;
}

// depth arrays, each inside the one before, the innermost empty.
std::string nestedArrays(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<array>";
  for (int i = 0; i < depth; ++i) text += "</array>";
  return text;
}

// A mistake that writer and reader share would cancel out here; the tests on exact text and on
// hand-made documents look at each side alone.
SPDictionary roundTrip(const SPDictionary& dictionary) {
  return PListUtils::parsePList(PListUtils::toPListString(dictionary));
}

TEST(PListUtilsTest, WritesTheCompactDocument) {
  SPDictionary root = Dictionary::New();
  // Added as b, a, c, d but expected as a, b, c, d: the output follows the order of the keys, not
  // that of insertion.
  root->setValue("b", Int32::New(-7));
  root->setValue("a", String::New("x y"));
  SPArray list = Array::New();
  list->add(Boolean::New(true));
  list->add(Boolean::New(false));
  list->add(Float64::New(0.5));
  root->setValue("c", list);
  root->setValue("d", Dictionary::New());
  EXPECT_EQ(PListUtils::toPListString(root),
            document("<key>a</key><string><![CDATA[x y]]></string>"
                     "<key>b</key><integer>-7</integer>"
                     "<key>c</key><array><true/><false/><real>0.5</real></array>"
                     "<key>d</key><dict></dict>"));
}

// The format has one integer and one real element, so the width of a number is lost: Int32 and
// UInt8 come back as Int64, Float32 as Float64. The expectations therefore compare with the wide
// types, not with what was put in.
TEST(PListUtilsTest, RoundTripNarrowsNumbers) {
  SPDictionary root = Dictionary::New();
  root->setValue("string", String::New("two words"));
  root->setValue("int32", Int32::New(7));
  root->setValue("uint8", UInt8::New(200));
  root->setValue("float64", Float64::New(0.5));
  root->setValue("float32", Float32::New(0.1f));
  root->setValue("boolean", Boolean::New(true));
  root->setValue("empty", Array::New());
  // The lowest Int64 is an edge case: its magnitude, 9223372036854775808, is one more than the
  // highest Int64, so reading the digits into an Int64 first and negating afterwards would
  // overflow.
  root->setValue("nested", one("inner", Int64::New(std::numeric_limits<int64_t>::min())));

  const SPDictionary back = roundTrip(root);
  EXPECT_EQ(back->size(), root->size());
  EXPECT_EQ(back->get("string")->toString(), "two words");
  EXPECT_TRUE(back->get("int32")->equals(Int64::New(7).get()));
  EXPECT_TRUE(back->get("uint8")->equals(Int64::New(200).get()));
  EXPECT_TRUE(back->get("float64")->equals(Float64::New(0.5).get()));
  // The exact value of the float, not its six-digit text.
  EXPECT_TRUE(back->get("float32")->equals(Float64::New(static_cast<double>(0.1f)).get()));
  EXPECT_TRUE(back->get("boolean")->equals(Boolean::New(true).get()));
  EXPECT_TRUE(back->get("empty")->equals(Array::New().get()));
  EXPECT_TRUE(back->get("nested")->equals(one("inner", Int64::New(std::numeric_limits<int64_t>::min())).get()));
}

TEST(PListUtilsTest, RealsReadBackExactly) {
  // The values strain the text form in different ways: 1/3 would be lost at six digits, 123456.0
  // and 1e6 are whole numbers that must still come back as reals, 5e-324 is the smallest subnormal
  // double and max the largest finite one.
  const double values[] = {0.1,    1.0 / 3.0, 123456.0, 1e6, 3.14159265358979, -2.5e-310,
                           5e-324, -0.0,      1e300,    std::numeric_limits<double>::max()};
  for (double value : values) {
    SCOPED_TRACE(value);
    const SPDictionary back = roundTrip(one("r", Float64::New(value)));
    const SPFloat64 real = std::dynamic_pointer_cast<Float64>(back->get("r"));
    // Ends the test before the dereferences below if the value came back as another type, such as
    // an Int64 for 1e6.
    ASSERT_NE(real, nullptr);
    // -0.0 compares equal to 0.0, so this check alone would miss a lost minus sign; the next one
    // catches it.
    EXPECT_EQ(real->getValue(), value);
    EXPECT_EQ(std::signbit(real->getValue()), std::signbit(value));
  }
}

// Keys and strings that the writer must escape or split to read them back.
TEST(PListUtilsTest, KeysAndStringsReadBackUnchanged) {
  // Each text serves as key and as value, so both have to survive. "]]>" would close a CDATA
  // section early, "&amp;" must come back as these five characters and not as one, and a carriage
  // return must escape the line-end normalisation of XML. The byte-order mark is a literal of its
  // own because the b after it would otherwise count as another hex digit of the escape.
  const char* texts[] = {
      "",
      "plain",
      "a<b&c>d",
      "]]>",
      "x]]>y]]]>z]]>]]>",
      "<![CDATA[",
      "  leading and trailing  ",
      " ",
      "tab\tline\nreturn\r\ncrlf",
      "\r",
      "\r\n",
      " \rx\r ",
      "a\r]]>\r<b>&amp;",
      "&amp; &#65;",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
      "\xef\xbb\xbf" "byte-order mark first",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const SPDictionary back = roundTrip(one(text, String::New(text)));
    // The checks below dereference begin, so an empty result has to end the test here.
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ(back->begin()->first, text);
    EXPECT_EQ(back->begin()->second->toString(), text);
  }
}

// A carriage return in CDATA is read as a line feed by XML readers: the
// writer writes it as a character reference.
TEST(PListUtilsTest, WritesCarriageReturnsAsReferences) {
  const std::string written = PListUtils::toPListString(one("k\rey", String::New("line\r\nnext")));
  EXPECT_EQ(written.find('\r'), std::string::npos) << written;
  // The value is expected without a CDATA section, unlike in WritesTheCompactDocument, because a
  // character reference is not expanded inside one. The line feed after the carriage return stays
  // a plain byte.
  EXPECT_NE(written.find("<key>k&#13;ey</key><string>line&#13;\nnext</string>"), std::string::npos) << written;
}

TEST(PListUtilsTest, TextKeepsItsWhiteSpaceAndEmptyKeysRead) {
  // White space in keys and strings belongs to the text, so " spaced key " is looked up with its
  // blanks. The empty key is spelled both ways, as a pair of tags and as a self-closing one. The
  // numbers show forms the reader has to accept: a leading plus, and reals with no digit before or
  // after the point.
  const SPDictionary root = PListUtils::parsePList(
      document("<key>tabbed</key><string>a\tb\nc</string>"
               "<key>padded</key><string>  x  y  </string>"
               "<key></key><string>empty key</string>"
               "<key/><integer>7</integer>"
               "<key> spaced key </key><true/>"
               "<key>signed</key><integer>-12</integer>"
               "<key>plus</key><integer>+12</integer>"
               "<key>fraction</key><real>.5</real>"
               "<key>point</key><real>2.</real>"));
  EXPECT_EQ(root->get("tabbed")->toString(), "a\tb\nc");
  EXPECT_EQ(root->get("padded")->toString(), "  x  y  ");
  EXPECT_TRUE(root->get("")->equals(Int64::New(7).get()));  // the later of the two empty keys
  EXPECT_TRUE(root->get(" spaced key ")->equals(Boolean::New(true).get()));
  EXPECT_TRUE(root->get("signed")->equals(Int64::New(-12).get()));
  EXPECT_TRUE(root->get("plus")->equals(Int64::New(12).get()));
  EXPECT_TRUE(root->get("fraction")->equals(Float64::New(0.5).get()));
  EXPECT_TRUE(root->get("point")->equals(Float64::New(2.0).get()));
  EXPECT_TRUE(roundTrip(one("", String::New("v")))->get("")->equals(String::New("v").get()));
}

// Documents written by hand or by the earlier writer.
TEST(PListUtilsTest, ReadsOtherWritersDocuments) {
  // Line breaks and indentation between elements are skipped, unlike white space in a string. The
  // integer " 3 " has to parse despite its blanks, even though the later "level" replaces it, and
  // the real in exponent form has no decimal point.
  const std::string pretty =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "  <dict>\n"
      "    <key>level</key>\n"
      "    <integer> 3 </integer>\n"
      "    <key>big</key>\n"
      "    <real>1e+06</real>\n"
      "    <key>name</key>\n"
      "    <string>a &amp; b</string>\n"
      "    <key>empty</key>\n"
      "    <string/>\n"
      "    <key>list</key>\n"
      "    <array>\n"
      "      <string><![CDATA[ spaced ]]></string>\n"
      "      <false/>\n"
      "    </array>\n"
      "    <key>level</key>\n"
      "    <integer>4</integer>\n"
      "  </dict>\n"
      "</plist>\n";
  const SPDictionary root = PListUtils::parsePList(pretty);
  // Six keys are written, but "level" occurs twice, which leaves five entries.
  EXPECT_EQ(root->size(), 5u);
  EXPECT_TRUE(root->get("level")->equals(Int64::New(4).get()));  // a repeated key keeps its last value
  EXPECT_TRUE(root->get("big")->equals(Float64::New(1e6).get()));
  EXPECT_EQ(root->get("name")->toString(), "a & b");
  EXPECT_EQ(root->get("empty")->toString(), "");
  SPArray list = Array::New();
  list->add(String::New(" spaced "));
  list->add(Boolean::New(false));
  EXPECT_TRUE(root->get("list")->equals(list.get()));

  // The compact form reads the same.
  EXPECT_TRUE(PListUtils::parsePList(HEADER + "<dict><key>level</key><integer>3</integer></dict></plist>")
                  ->equals(one("level", Int64::New(3)).get()));
}

TEST(PListUtilsTest, WriterRefusesWhatCannotBeReadBack) {
  // Puts the null one level down, to show that array elements are checked as well as the
  // dictionary's own values.
  SPArray withNull = Array::New();
  withNull->add(SPObject());
  // The byte in a message counts from 0 and names where the bad character starts, not where
  // decoding breaks off: "\xc3(" gives 0, the place of its lead byte, and the surrogate after x
  // gives 1. The key with a zero byte is built with an explicit length of 3, since a plain literal
  // would end at the zero.
  struct Row {
    const char* label;
    SPDictionary root;
    const char* reason;
  } rows[] = {
      {"null value", one("k", SPObject()), "A null value cannot be processed as a plist node."},
      {"null array element", one("k", withNull), "A null value cannot be processed as a plist node."},
      {"data value", one("k", Data::New("bytes")), "Unknown object class 'tarvo::Object' to be processed as a plist node"},
      {"control character in a string", one("k", String::New("a\x01")),
       "The string to be processed as a plist node holds, at byte 1, a character that is not valid UTF-8 or that XML "
       "1.0 cannot hold."},
      {"zero byte in a key", one(std::string("a\0b", 3), String::New("v")),
       "The dictionary key to be processed as a plist node holds, at byte 1, a character that is not valid UTF-8 or "
       "that XML 1.0 cannot hold."},
      {"invalid UTF-8", one("k", String::New("\xc3(")),
       "The string to be processed as a plist node holds, at byte 0, a character that is not valid UTF-8 or that XML "
       "1.0 cannot hold."},
      {"encoded surrogate", one("k", String::New("x\xed\xa0\x80")),
       "The string to be processed as a plist node holds, at byte 1, a character that is not valid UTF-8 or that XML "
       "1.0 cannot hold."},
      {"U+FFFF", one("k", String::New("\xef\xbf\xbf")),
       "The string to be processed as a plist node holds, at byte 0, a character that is not valid UTF-8 or that XML "
       "1.0 cannot hold."},
      {"not a number", one("k", Float64::New(std::numeric_limits<double>::quiet_NaN())),
       "The real nan to be processed as a plist node is not a finite number."},
      {"infinite float", one("k", Float32::New(-std::numeric_limits<float>::infinity())),
       "The real -inf to be processed as a plist node is not a finite number."},
      {"unsigned beyond Int64", one("k", UInt64::New(std::numeric_limits<uint64_t>::max())),
       "The unsigned integer 18446744073709551615 to be processed as a plist node is beyond the 64-bit signed range."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      PListUtils::toPListString(row.root);
      // FAIL returns from the test, so the rows after a wrongly accepted one are not tried. An
      // exception of an unrelated type is not caught below and fails the test too.
      FAIL() << "written";
    } catch (const IllegalArgumentException& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException", row.reason));
    }
  }

  // The root has its own rules: a null one raises NullPointerException, where a null inside raises
  // IllegalArgumentException, and an array is refused here although it is accepted as a value.
  EXPECT_THROW(PListUtils::toPListString(SPObject()), NullPointerException);
  EXPECT_THROW(PListUtils::toPListString(Array::New()), IllegalArgumentException);
  // The largest unsigned value that fits is written.
  EXPECT_TRUE(roundTrip(one("k", UInt64::New(std::numeric_limits<int64_t>::max())))
                  ->get("k")
                  ->equals(Int64::New(std::numeric_limits<int64_t>::max()).get()));
}

TEST(PListUtilsTest, ReaderRefusesMalformedDocuments) {
  // A marker planted in some of the documents; finding it in a message shows that document content
  // got into it.
  const std::string SECRET = "s3cr3t";
  // reasonStart holds just the beginning of a message, because the rest can vary with the
  // document, such as a byte position. The 300 nested arrays exceed the limit of 256 whatever the
  // enclosing elements add. Rows for number errors leave the reason empty, as their type alone is
  // checked.
  struct Row {
    const char* label;
    std::string text;
    const char* className;
    std::string reasonStart;
  } rows[] = {
      {"empty text", "", "IllegalArgumentException", "Could not parse the given string: "},
      {"not XML", "<plist><dict><key>" + SECRET + "</dict>", "IllegalArgumentException",
       "Could not parse the given string: "},
      {"no plist element", "<other/>", "IllegalArgumentException", "There is no 'root' node inside the "},
      {"a comment after plist", HEADER + "<dict/></plist><!-- " + SECRET + " -->", "IllegalArgumentException",
       "The 'plist' node seems to have '1' siblings"},
      {"array at the top", HEADER + "<array/></plist>", "IllegalArgumentException",
       "The found 'array' root node when dict'plist' was expected"},
      {"a second element after dict", HEADER + "<dict/><dict/></plist>", "IllegalArgumentException",
       "The 'dict' node seems to have '1' siblings"},
      {"key without value", document("<key>" + SECRET + "</key>"), "IllegalArgumentException",
       "There is no value node for '" + SECRET + "' dictionary key inside the "},
      {"value without key", document("<string>" + SECRET + "</string>"), "IllegalArgumentException",
       "The found 'string' root node when key'plist' was expected"},
      {"unknown entity", document("<key>k</key><string>&bogus;</string>"), "IllegalArgumentException",
       "Could not parse the given string: There is a malformed or unknown reference at byte "},
      {"reference to NUL", document("<key>k</key><string>a&#0;b</string>"), "IllegalArgumentException",
       "Could not parse the given string: There is a malformed or unknown reference at byte "},
      {"reference beyond U+10FFFF", document("<key>k</key><string>&#x110000;</string>"), "IllegalArgumentException",
       "Could not parse the given string: There is a malformed or unknown reference at byte "},
      {"junk after plist", document("<key>k</key><string>v</string>") + "junk", "IllegalArgumentException",
       "Could not parse the given string: There is text outside the root element at byte "},
      {"element after plist", document("") + "<plist/>", "IllegalArgumentException",
       "Could not parse the given string: There is an element after the root element at byte "},
      {"cut-off UTF-8", document("<key>k</key><string>\xc4") + "a", "IllegalArgumentException",
       "Could not parse the given string: The text is not valid UTF-8 at byte "},
      {"nested too deep", document("<key>k</key>" + nestedArrays(300)), "IllegalArgumentException",
       "Could not parse the given string: Elements are nested deeper than 256 levels at byte "},
      {"data element", document("<key>k</key><data>AAAA</data>"), "IllegalArgumentException",
       "Unknown node name 'data' (or type) to be processed as Object inside the "},
      {"comment in an array", document("<key>k</key><array><!-- c --></array>"), "IllegalArgumentException",
       "The given node to be processed as Object is not of ELEMENT type."},
      {"empty integer", document("<key>k</key><integer/>"), "IllegalArgumentException",
       "There is no 'integer text' node inside the "},
      {"integer text", document("<key>k</key><integer>seven</integer>"), "NumberFormatException", ""},
      {"integer with a tail", document("<key>k</key><integer>12abc</integer>"), "NumberFormatException", ""},
      {"integer with a fraction", document("<key>k</key><integer>1.5</integer>"), "NumberFormatException", ""},
      {"integer of a sign", document("<key>k</key><integer>-</integer>"), "NumberFormatException", ""},
      {"real text", document("<key>k</key><real>x</real>"), "NumberFormatException", ""},
      {"real with a tail", document("<key>k</key><real>1.5x</real>"), "NumberFormatException", ""},
      {"real without exponent digits", document("<key>k</key><real>1e</real>"), "NumberFormatException", ""},
      {"real in hexadecimal", document("<key>k</key><real>0x10</real>"), "NumberFormatException", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      PListUtils::parsePList(row.text);
      FAIL() << "parsed";
    } catch (const Exception& e) {
      const std::string message = e.what();
      // The clause catches the base class, so the cast has to find out the real type. The continue
      // skips both message checks below.
      if (std::string(row.className) == "NumberFormatException") {
        EXPECT_NE(dynamic_cast<const NumberFormatException*>(&e), nullptr) << message;
        continue;
      }
      // A search from the end that starts at position 0 can match only there, so this tests for a
      // prefix and never scans the rest of the message.
      EXPECT_EQ(message.rfind(std::string(row.className) + ": " + row.reasonStart, 0), 0u) << message;
      // The document is named by its size; its content stays out of messages
      // (but for the key a failure is about).
      if (row.reasonStart.find(SECRET) == std::string::npos) {
        // Not reached for the row "key without value", whose expected message quotes the key and
        // so contains the marker.
        EXPECT_EQ(message.find(SECRET), std::string::npos) << message;
      }
    }
  }
}

}  // namespace
}  // namespace framework
}  // namespace tarvo
