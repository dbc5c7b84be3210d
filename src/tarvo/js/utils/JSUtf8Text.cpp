/*
 * Converts between UTF-8 or WTF-8 bytes and the engine's UTF-16 strings. Each road from bytes goes
 * through decode, whose flag alone separates strict UTF-8 from WTF-8; the units it gives are then
 * made into an engine string. JSStringToWtf8 is the way back: it joins a surrogate pair into four
 * bytes and writes a lone surrogate as three, so Wtf8ToJSString gives the same units again.
 */
#include "tarvo/js/utils/JSUtf8Text.h"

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
  // Enough for any input: no byte gives more than one unit, and a four-byte sequence gives only
  // two.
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
      // ED A0 80 gives 0xD000 | 0x20 << 6 = 0xD800, and ED BF BF gives 0xDFFF. The bound on i
      // keeps both trailing bytes inside the text.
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
    // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. Each following byte then adds six bits.
    uint32_t code = lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (bytes[i + k] & 0x3F);
    i += length;
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
      // 0x200, give 0xDE00.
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

void JSStringToWtf8(JSStringRef string, std::string& out) {
  if (string == nullptr) {
    out.clear();
    return;
  }
  const size_t length = JSStringGetLength(string);
  const JSChar* units = JSStringGetCharactersPtr(string);
  // At most three bytes a code unit (a pair's four bytes are two units').
  out.resize(length * 3);
  // An empty string has no first byte to point at; start and p are then both null and the length
  // computed at the end is 0.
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
  // Cuts the worst-case size down to the bytes written; a shrinking resize keeps the capacity for
  // the next call.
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
