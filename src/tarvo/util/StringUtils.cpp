/*
 * Formats printf-style text, changes case, trims, and turns bytes of unknown encoding into UTF-8.
 * Decoding starts in dataToString, which tries candidate encodings in turn, using convertToUtf8 to
 * run iconv over a growing buffer and isUtf8 to repeat the strict sequence check over the input.
 * The functions share no state; a failed conversion leaves the output text untouched, so the next
 * candidate still starts from an empty one.
 */
#include "tarvo/util/StringUtils.h"

#include <glib.h>
#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace tarvo {
namespace util {

std::string StringUtils::format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // vsnprintf uses up the va_list it is given, so the first try works on a copy and the original
  // stays fresh for the second pass.
  va_list copy;
  va_copy(copy, arguments);
  char small[512];
  const int needed = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string result;
  // needed excludes the terminating NUL: 511 characters still fit, 512 need the second pass. A
  // negative result, an output error, leaves the empty string.
  if (needed >= 0 && static_cast<size_t>(needed) < sizeof small) {
    result.assign(small, static_cast<size_t>(needed));
  } else if (needed >= 0) {
    result.resize(static_cast<size_t>(needed) + 1);
    vsnprintf(&result[0], result.size(), format, arguments);
    result.resize(static_cast<size_t>(needed));
  }
  va_end(arguments);
  return result;
}

namespace {
bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

namespace {

// Applies GLib's Unicode case mapping to well-formed UTF-8, and the ASCII
// mapping byte by byte to anything else.
std::string changeCase(const std::string& text, gchar* (*mapUtf8)(const gchar*, gssize), int (*mapAscii)(int)) {
  // With an explicit length g_utf8_validate also rejects NUL bytes, so reading mapped up to its
  // terminator loses no text; a string holding a NUL takes the ASCII path.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    gchar* mapped = mapUtf8(text.data(), static_cast<gssize>(text.size()));
    std::string result(mapped);
    g_free(mapped);
    return result;
  }
  std::string result = text;
  for (char& c : result) {
    if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(mapAscii(static_cast<unsigned char>(c)));
  }
  return result;
}

}  // namespace

std::string StringUtils::toLowerCase(const std::string& text) { return changeCase(text, g_utf8_strdown, std::tolower); }

std::string StringUtils::toUpperCase(const std::string& text) { return changeCase(text, g_utf8_strup, std::toupper); }

std::string StringUtils::trim(const std::string& text) {
  // For "  a " end stops at 3 and begin at 2, giving one character; text of white space alone
  // brings end to 0, so the result is empty.
  std::string::size_type end = text.size();
  while (end > 0 && isWhiteSpace(text[end - 1])) --end;
  std::string::size_type begin = 0;
  while (begin < end && isWhiteSpace(text[begin])) ++begin;
  return text.substr(begin, end - begin);
}

size_t StringUtils::utf8SequenceLength(const uint8_t* bytes, size_t available, size_t* validPrefix) {
  if (validPrefix != nullptr) *validPrefix = 1;
  if (available == 0) return 0;
  const uint8_t lead = bytes[0];
  if (lead < 0x80) return 1;
  size_t length;
  // E0 80 would begin an overlong form and ED A0 a surrogate, so some leads narrow the second
  // byte's range; later bytes take 80 to BF.
  uint8_t low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    if (k >= available) return 0;
    const uint8_t min = k == 1 ? low : 0x80;
    const uint8_t max = k == 1 ? high : 0xBF;
    if (bytes[k] < min || bytes[k] > max) return 0;
    // E2 82 cut short there leaves 2 here before the next round returns 0; E0 80 fails earlier and
    // leaves 1.
    if (validPrefix != nullptr) *validPrefix = k + 1;
  }
  return length;
}

namespace {

bool isUtf8(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size;) {
    // Passing the remaining size makes a sequence cut off at the end count as malformed.
    const size_t length = StringUtils::utf8SequenceLength(bytes + i, size - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool isAscii(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] >= 0x80) return false;
  }
  return true;
}


}  // namespace

std::string StringUtils::dataToString(const SPData& data, StringEncoding* encoding) {
  if (!data) return std::string();
  const uint8_t* bytes = data->getData();
  const size_t size = data->getSize();
  std::string text;
  auto succeed = [&](StringEncoding found) {
    if (encoding != nullptr) *encoding = found;
    return text;
  };
  // Tested ahead of UTF-16 because FF FE 00 00 also starts with the UTF-16 mark; exactly those
  // four bytes fail the size test and are read as UTF-16, one NUL character.
  const bool utf32Mark = size > 4 && ((bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0 && bytes[3] == 0) ||
                                      (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0xFE && bytes[3] == 0xFF));
  const bool utf16Mark =
      size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
  if (utf32Mark && StringUtils::convertToUtf8("UTF-32", bytes, size, text) == StringUtils::Utf8Conversion::DONE) return succeed(UTF32_STRING_ENCODING);
  if (utf16Mark && StringUtils::convertToUtf8("UTF-16", bytes, size, text) == StringUtils::Utf8Conversion::DONE) return succeed(UNICODE_STRING_ENCODING);
  if (isUtf8(bytes, size)) {
    text.assign(reinterpret_cast<const char*>(bytes), size);
    return succeed(UTF8_STRING_ENCODING);
  }
  // An encoding name that iconv does not know counts like a failure here: the next candidate is
  // tried.
  if (StringUtils::convertToUtf8("MACINTOSH", bytes, size, text) == StringUtils::Utf8Conversion::DONE) return succeed(MAC_OS_ROMAN_STRING_ENCODING);
  if (StringUtils::convertToUtf8("CP1252", bytes, size, text) == StringUtils::Utf8Conversion::DONE) return succeed(WINDOWS_CP1252_STRING_ENCODING);
  if (isAscii(bytes, size)) {
    text.assign(reinterpret_cast<const char*>(bytes), size);
    return succeed(ASCII_STRING_ENCODING);
  }
  return std::string();
}

StringUtils::Utf8Conversion StringUtils::convertToUtf8(const char* from, const uint8_t* bytes, size_t size,
                                                       std::string& text) {
  iconv_t converter = iconv_open("UTF-8", from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return Utf8Conversion::UNKNOWN_ENCODING;
  // A first guess: 100 euro signs in CP1252 take 300 bytes of UTF-8, so the initial 216 fill up
  // and the buffer doubles to 432.
  std::string result(size * 2 + 16, '\0');
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t inLeft = size;
  size_t produced = 0;
  bool ok = true;
  bool flushed = false;
  while (ok && !flushed) {
    // Recomputed each round, since resize may move the buffer; in and inLeft carry the input
    // position across rounds.
    char* out = &result[produced];
    size_t outLeft = result.size() - produced;
    size_t status;
    if (inLeft > 0) {
      status = iconv(converter, &in, &inLeft, &out, &outLeft);
    } else {
      // With no input left, flushes what a stateful decoder holds.
      status = iconv(converter, nullptr, nullptr, &out, &outLeft);
      flushed = status != static_cast<size_t>(-1);
    }
    produced = result.size() - outLeft;
    if (status == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        result.resize(result.size() * 2);
      } else {
        ok = false;  // EILSEQ: an invalid sequence; EINVAL: an incomplete one at the end
      }
    }
  }
  iconv_close(converter);
  if (ok) {
    result.resize(produced);
    text.swap(result);
  }
  return ok ? Utf8Conversion::DONE : Utf8Conversion::FAILED;
}

}  // namespace util
}  // namespace tarvo
