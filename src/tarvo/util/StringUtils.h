// Formatting, number <-> text conversion and trimming of byte strings.
// Stateless; safe on any thread.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>

#include "tarvo/Data.h"
#include "tarvo/Exception.h"
#include "tarvo/StringEncoding.h"

namespace tarvo {
namespace util {

class StringUtils {
 public:
  // printf-style formatting into a string of any length.
  static std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

  // The value as a default-configured standard stream writes it: integers in
  // decimal, floating-point values with at most 6 significant digits, pointers
  // in hexadecimal after "0x".
  template <class T>
  static std::string toString(const T& value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
  }

  // Reads value from text as a formatted stream extraction does: leading
  // white space is skipped and reading stops at the first character that
  // cannot continue the number. NumberFormatException ("Cannot convert '<text>'.")
  // when no number could be read, when it does not fit T, or when an unsigned
  // T is given a negative number.
  template <class T>
  static void convert(const std::string& text, T& value) {
    std::istringstream stream(text);
    if (std::is_unsigned<T>::value) {
      stream >> std::ws;
      if (stream.peek() == '-') throw NumberFormatException("Cannot convert '" + text + "'.");
    }
    T read;
    stream >> read;
    if (stream.fail() || stream.bad()) throw NumberFormatException("Cannot convert '" + text + "'.");
    value = read;
  }

  // The length (1 to 4) of the well-formed UTF-8 sequence (RFC 3629: no
  // overlong forms, no surrogates, nothing above U+10FFFF) that starts at
  // bytes, of which available bytes may be read; 0 when it is malformed or
  // cut short. With 0, a given validPrefix receives how many bytes (at least
  // 1) form the longest prefix that could begin a well-formed sequence: the
  // bytes a decoder replaces together with one replacement character.
  static size_t utf8SequenceLength(const uint8_t* bytes, size_t available, size_t* validPrefix = nullptr);

  // UTF-8 text with Unicode's full lower- or upper-case mapping (not tied to
  // the process's locale). They never fail: text that is not well-formed
  // UTF-8 has its ASCII letters converted and every other byte kept.
  static std::string toLowerCase(const std::string& text);
  static std::string toUpperCase(const std::string& text);

  // A copy without leading and trailing blanks, tabs, line feeds, vertical
  // tabs, form feeds and carriage returns.
  static std::string trim(const std::string& text);

  // What convertToUtf8 made of its input.
  enum class Utf8Conversion { DONE, UNKNOWN_ENCODING, FAILED };
  // Converts the whole input from the encoding named for iconv into UTF-8,
  // stored in text only on DONE. UNKNOWN_ENCODING when no converter exists
  // for the name, FAILED when any byte is invalid or a sequence is cut
  // short at the end.
  static Utf8Conversion convertToUtf8(const char* from, const uint8_t* bytes, size_t size, std::string& text);

  // Decodes bytes into UTF-8 text. Data that begins with a UTF-32 byte-order
  // mark (FF FE 00 00 or 00 00 FE FF) and holds more than the mark is read
  // as UTF-32, data that begins with a UTF-16 mark (FF FE or FE FF) as
  // UTF-16; the mark is dropped. Otherwise, or when that fails, UTF-8, Mac
  // Roman, Windows-1252 and ASCII are tried in that order. The encoding that
  // succeeded is stored through encoding when it is not null (UTF-16 as
  // UNICODE_STRING_ENCODING). Null data, and bytes that no encoding accepts,
  // give the empty string and leave encoding alone; empty data is empty
  // UTF-8 text.
  static std::string dataToString(const SPData& data, StringEncoding* encoding);
};

}  // namespace util
}  // namespace tarvo
