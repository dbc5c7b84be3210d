/*
 * Turns an encoding value into a fixed name through one switch. The switch has no default case, so
 * a compiler that warns about unhandled enumerators can report one added to the enum without a
 * name here.
 */
#include "tarvo/StringEncoding.h"

namespace tarvo {

std::string stringEncodingToString(StringEncoding encoding) {
  switch (encoding) {
    case ASCII_STRING_ENCODING: return "ASCII";
    case NEXTSTEP_STRING_ENCODING: return "NEXTSTEP";
    case JAPANESE_EUC_STRING_ENCODING: return "JapaneseEUC";
    case UTF8_STRING_ENCODING: return "UTF-8";
    case ISO_LATIN1_STRING_ENCODING: return "ISO-LATIN-1";
    case SYMBOL_STRING_ENCODING: return "Symbol";
    case NON_LOSSY_ASCII_STRING_ENCODING: return "NonLossyASCII";
    case SHIFT_JIS_STRING_ENCODING: return "ShiftJIS";
    case ISO_LATIN2_STRING_ENCODING: return "ISO-LATIN-2";
    case UNICODE_STRING_ENCODING: return "Unicode";
    case WINDOWS_CP1251_STRING_ENCODING: return "WindowsCP1251";
    case WINDOWS_CP1252_STRING_ENCODING: return "WindowsCP1252";
    case WINDOWS_CP1253_STRING_ENCODING: return "WindowsCP1253";
    case WINDOWS_CP1254_STRING_ENCODING: return "WindowsCP1254";
    case WINDOWS_CP1250_STRING_ENCODING: return "WindowsCP1250";
    case ISO2022JP_STRING_ENCODING: return "ISO2022JP";
    case MAC_OS_ROMAN_STRING_ENCODING: return "MacOSRoman";
    case PROPRIETARY_STRING_ENCODING: return "Proprietary";
    case UTF32_STRING_ENCODING: return "UTF-32";
    case UTF16_BIG_ENDIAN_STRING_ENCODING: return "UTF-16BE";
    case UTF16_LITTLE_ENDIAN_STRING_ENCODING: return "UTF-16LE";
    case UTF32_BIG_ENDIAN_STRING_ENCODING: return "UTF-32BE";
    case UTF32_LITTLE_ENDIAN_STRING_ENCODING: return "UTF-32LE";
  }
  // The enum has a fixed 32-bit underlying type, so a number cast to it may match no enumerator.
  // For example, 16 lies between 15 and 21, matches no case and ends up here.
  return std::string();
}

}  // namespace tarvo
