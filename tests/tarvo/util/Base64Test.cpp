/*
 * Checks Base64 in both directions with tables of texts. Decoding skips line breaks and accepts
 * missing padding, but refuses other foreign characters, incomplete groups and padding that does
 * not fit, each with its own reason in an IllegalArgumentException.
 */
#include "tarvo/util/Base64.h"

#include <gtest/gtest.h>

#include <string>

#include "MessageForm.h"
#include "tarvo/Exception.h"

namespace tarvo {
namespace util {
namespace {

// Three bytes become four characters of 6 bits each. One byte left over needs two characters and
// "==", two bytes need three characters and "=", as the rows for "M" and "Ma" show.
TEST(Base64Test, EncodesAndDecodesBack) {
  struct Row {
    const char* plain;
    const char* encoded;
  } rows[] = {
      {"", ""},
      {"M", "TQ=="},
      {"Ma", "TWE="},
      {"Man", "TWFu"},
      {"Many hands make light work.", "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu"},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.plain);
    EXPECT_EQ(Base64::encode(Data::New(row.plain)), row.encoded);
    EXPECT_EQ(Base64::decode(row.encoded)->toString(), row.plain);
  }

  std::string every;
  // The string starts with a zero byte, so this also shows that sizes are kept instead of stopping
  // at a terminator. 256 bytes are 85 groups and one byte over, so the text ends in "==".
  for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
  EXPECT_EQ(Base64::decode(Base64::encode(Data::New(every)))->toString(), every);
}

TEST(Base64Test, DecodeReadsWholeTextsWithLineBreaksAndOptionalPadding) {
  struct Row {
    const char* label;
    const char* text;
    const char* plain;
  } rows[] = {
      {"unpadded pair", "TWE", "Ma"},
      {"unpadded single", "TQ", "M"},
      {"line break after a group", "TWFu\nTWFu", "ManMan"},
      {"CRLF inside a group and at the end", "TW\r\nFuTQ==\r\n", "ManM"},
      {"line breaks only", "\r\n", ""},
  };
  // In the CRLF row the line breaks drop out first: "TW\r\nFuTQ==\r\n" is read as "TWFu" and
  // "TQ==", which give "Man" and "M".
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Base64::decode(row.text)->toString(), row.plain);
  }
}

TEST(Base64Test, DecodeRefusesInvalidText) {
  struct Row {
    const char* label;
    const char* text;
    const char* reason;
  } rows[] = {
      {"a character outside the alphabet", "TW!u", "The character at offset 2 of the given text is not a Base64 character."},
      {"a blank", "TWFu TWFu", "The character at offset 4 of the given text is not a Base64 character."},
      {"URL-safe alphabet", "-_-_", "The character at offset 0 of the given text is not a Base64 character."},
      {"a single final character", "TWFuT", "The given Base64 text ends with an incomplete group."},
      {"data after the padding", "TQ==TWFu", "The given Base64 text continues after its padding."},
      {"short padding", "TQ=", "The padding of the given Base64 text does not complete its last group."},
      {"too much padding", "TWE==", "The padding of the given Base64 text does not complete its last group."},
      {"padding alone", "==", "The padding of the given Base64 text does not complete its last group."},
  };
  // Offsets count from zero in the text as given. In "TWFuT" the last character carries only 6
  // bits, too few for a byte, so no padding could complete it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      Base64::decode(row.text);
      FAIL() << "decoded";
    } catch (const IllegalArgumentException& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException", row.reason));
    }
  }
}

// An SPData without an object is refused, whereas Data of size zero is valid and encodes to the
// empty text.
TEST(Base64Test, EncodeRefusesNullData) { EXPECT_THROW(Base64::encode(SPData()), NullPointerException); }

}  // namespace
}  // namespace util
}  // namespace tarvo
