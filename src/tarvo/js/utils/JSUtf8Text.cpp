#include "tarvo/js/utils/JSUtf8Text.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {
namespace utils {

namespace {

const JSChar REPLACEMENT = 0xFFFD;

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code units of UTF-8 text, in one pass. With surrogates, the three
// bytes of a surrogate code point give that code unit.
std::vector<JSChar> decode(const uint8_t* bytes, size_t size, bool surrogates) {
  std::vector<JSChar> units;
  units.reserve(size);
  size_t i = 0;
  while (i < size) {
    const uint8_t lead = bytes[i];
    if (lead < 0x80) {
      units.push_back(lead);
      ++i;
      continue;
    }
    size_t validPrefix = 1;
    const size_t length = util::StringUtils::utf8SequenceLength(bytes + i, size - i, &validPrefix);
    if (length == 0) {
      if (surrogates && lead == 0xED && i + 2 < size && bytes[i + 1] >= 0xA0 &&
          bytes[i + 1] <= 0xBF && (bytes[i + 2] & 0xC0) == 0x80) {
        units.push_back(static_cast<JSChar>(0xD000 | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F)));
        i += 3;
        continue;
      }
      // The longest start of a sequence is one replacement, as decoders do.
      units.push_back(REPLACEMENT);
      i += validPrefix;
      continue;
    }
    uint32_t code = lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (bytes[i + k] & 0x3F);
    i += length;
    if (code >= 0x10000) {
      code -= 0x10000;
      units.push_back(static_cast<JSChar>(0xD800 + (code >> 10)));
      units.push_back(static_cast<JSChar>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<JSChar>(code));
    }
  }
  return units;
}

JSValueRef valueOfUnits(JSContextRef ctx, const std::vector<JSChar>& units) {
  JSStringRef string = JSStringCreateWithCharacters(units.data(), units.size());
  JSValueRef value = JSValueMakeString(ctx, string);
  JSStringRelease(string);
  return value;
}

}  // namespace

JSValueRef Utf8TextToJSValue(JSContextRef ctx, const std::string& text) {
  return valueOfUnits(ctx, decode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false));
}

namespace {

// The code units that UTF-8 bytes stand for (one a sequence, two for a
// four-byte one: a pair), or SIZE_MAX when they hold U+FFFD (EF BF BD).
size_t unitsOfUtf8(const char* bytes, size_t size) {
  size_t units = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if ((byte & 0xC0) == 0x80) continue;
    if (byte == 0xEF && i + 2 < size && static_cast<uint8_t>(bytes[i + 1]) == 0xBF &&
        static_cast<uint8_t>(bytes[i + 2]) == 0xBD) {
      return SIZE_MAX;
    }
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace

void JSStringToWtf8(JSStringRef string, std::string& out) {
  if (string == nullptr) {
    out.clear();
    return;
  }
  const size_t length = JSStringGetLength(string);
  // The engine writes UTF-8 straight from its own storage, which for most
  // strings is one byte a character; asking for the code units instead
  // makes it widen such a string into a new buffer on every call. Its
  // answer is used when it stands for every code unit of the string and
  // holds no U+FFFD: a lone surrogate makes the engine stop short or write
  // U+FFFD, and such a string takes the unit-by-unit road below, which
  // writes the surrogate's own three bytes.
  out.resize(length * 3 + 1);
  const size_t written = JSStringGetUTF8CString(string, &out[0], out.size());
  if (written > 0) {
    const size_t size = written - 1;
    if (unitsOfUtf8(out.data(), size) == length) {
      out.resize(size);
      return;
    }
  }
  const JSChar* units = JSStringGetCharactersPtr(string);
  // At most three bytes a code unit (a pair's four bytes are two units').
  out.resize(length * 3);
  char* const start = length > 0 ? &out[0] : nullptr;
  char* p = start;
  for (size_t i = 0; i < length; ++i) {
    uint32_t code = units[i];
    if (code < 0x80) {
      *p++ = static_cast<char>(code);
      continue;
    }
    if (code < 0x800) {
      *p++ = static_cast<char>(0xC0 | (code >> 6));
      *p++ = static_cast<char>(0x80 | (code & 0x3F));
      continue;
    }
    if (isHighSurrogate(code) && i + 1 < length && isLowSurrogate(units[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
      *p++ = static_cast<char>(0xF0 | (code >> 18));
      *p++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (code & 0x3F));
      continue;
    }
    // Lone surrogates included.
    *p++ = static_cast<char>(0xE0 | (code >> 12));
    *p++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (code & 0x3F));
  }
  out.resize(static_cast<size_t>(p - start));
}

JSStringRef Wtf8ToJSString(const char* bytes, size_t size) {
  const std::vector<JSChar> units = decode(reinterpret_cast<const uint8_t*>(bytes), size, true);
  return JSStringCreateWithCharacters(units.data(), units.size());
}

JSValueRef Wtf8TextToJSValue(JSContextRef ctx, const std::string& text) {
  return valueOfUnits(ctx, decode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), true));
}

}  // namespace utils
}  // namespace js
}  // namespace tarvo
