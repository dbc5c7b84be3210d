// The text encodings the system handles; the values are those of the phone
// platform's string-encoding constants, which stored data may carry.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

enum StringEncoding : uint32_t {
  ASCII_STRING_ENCODING = 1,
  NEXTSTEP_STRING_ENCODING = 2,
  JAPANESE_EUC_STRING_ENCODING = 3,
  UTF8_STRING_ENCODING = 4,
  ISO_LATIN1_STRING_ENCODING = 5,
  SYMBOL_STRING_ENCODING = 6,
  NON_LOSSY_ASCII_STRING_ENCODING = 7,
  SHIFT_JIS_STRING_ENCODING = 8,
  ISO_LATIN2_STRING_ENCODING = 9,
  UNICODE_STRING_ENCODING = 10,
  WINDOWS_CP1251_STRING_ENCODING = 11,
  WINDOWS_CP1252_STRING_ENCODING = 12,
  WINDOWS_CP1253_STRING_ENCODING = 13,
  WINDOWS_CP1254_STRING_ENCODING = 14,
  WINDOWS_CP1250_STRING_ENCODING = 15,
  ISO2022JP_STRING_ENCODING = 21,
  MAC_OS_ROMAN_STRING_ENCODING = 30,
  PROPRIETARY_STRING_ENCODING = 0x10000,
  UTF32_STRING_ENCODING = 0x8C000100,
  UTF16_BIG_ENDIAN_STRING_ENCODING = 0x90000100,
  UTF16_LITTLE_ENDIAN_STRING_ENCODING = 0x94000100,
  UTF32_BIG_ENDIAN_STRING_ENCODING = 0x98000100,
  UTF32_LITTLE_ENDIAN_STRING_ENCODING = 0x9C000100,
};

// The encoding's name ("UTF-8" for 4, ...); an empty string for a value that
// is not an encoding.
std::string stringEncodingToString(StringEncoding encoding);

}  // namespace tarvo
