// Base64 text of bytes and back, in the standard alphabet of RFC 4648 with
// "=" padding. The JavaScript runtime uses it for data URLs, btoa and atob.
//
// Stateless; safe on any thread.
#pragma once

#include <string>

#include "tarvo/Data.h"

namespace tarvo {
namespace util {

class Base64 {
 public:
  // "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/".
  static const char* const ALPHABET;

  // Four characters for every three bytes; a final one or two bytes give
  // two or three characters and "==" or "=". No line breaks; empty data
  // gives an empty string. NullPointerException for null data.
  static std::string encode(const SPData& data);

  // The bytes of the whole text, in a new buffer. Line breaks (CR, LF) are
  // skipped anywhere; padding is optional but, when present, completes the
  // last group of four and ends the text. IllegalArgumentException for any
  // other character, for data after the padding, for wrong padding and for a
  // last group of a single character (which holds no whole byte).
  static SPData decode(const std::string& text);
};

}  // namespace util
}  // namespace tarvo
