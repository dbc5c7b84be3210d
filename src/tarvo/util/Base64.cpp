/*
 * Converts between bytes and text by way of a 24-bit group that holds three bytes or four 6-bit
 * characters. Encoding cuts whole groups first and then pads the one or two bytes left over.
 * Decoding collects characters until a group is full, and judges an incomplete last group and its
 * padding only after the whole text has been read.
 */
#include "tarvo/util/Base64.h"

#include <cstdint>
#include <limits>

#include "tarvo/Exception.h"

namespace tarvo {
namespace util {

const char* const Base64::ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

const char PAD = '=';

// The 6-bit value of an alphabet character, or -1.
int valueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64::encode(const SPData& data) {
  if (!data) VREK_THROW(NullPointerException, "The given data cannot be null.");
  const uint8_t* bytes = data->getData();
  const size_t size = data->getSize();
  std::string text;
  text.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // The first byte lands in the top bits, so the characters come out from the highest six bits
    // down: 4D 61 6E becomes 19, 22, 5, 46, which is "TWFu".
    const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    text += ALPHABET[group >> 18 & 63];
    text += ALPHABET[group >> 12 & 63];
    text += ALPHABET[group >> 6 & 63];
    text += ALPHABET[group & 63];
  }
  // One byte fills the first character and two bits of the second, the rest being zero: 4D gives
  // 19 and 16, hence "TQ==".
  if (size - i == 1) {
    const uint32_t group = uint32_t(bytes[i]) << 16;
    text += ALPHABET[group >> 18 & 63];
    text += ALPHABET[group >> 12 & 63];
    text += "==";
  } else if (size - i == 2) {
    const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
    text += ALPHABET[group >> 18 & 63];
    text += ALPHABET[group >> 12 & 63];
    text += ALPHABET[group >> 6 & 63];
    text += PAD;
  }
  return text;
}

SPData Base64::decode(const std::string& text) {
  std::string bytes;
  // The extra 2 covers the bytes of a last group written without padding.
  bytes.reserve(text.size() / 4 * 3 + 2);
  uint32_t group = 0;
  size_t inGroup = 0;  // characters of the current group of four
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (c == PAD) {
      ++padding;
      continue;
    }
    const int value = valueOf(c);
    if (value < 0) {
      VREK_THROW(IllegalArgumentException, "The character at offset " + std::to_string(i) +
                                               " of the given text is not a Base64 character.");
    }
    if (padding > 0) {
      VREK_THROW(IllegalArgumentException, "The given Base64 text continues after its padding.");
    }
    group = group << 6 | uint32_t(value);
    if (++inGroup == 4) {
      bytes += char(group >> 16 & 0xFF);
      bytes += char(group >> 8 & 0xFF);
      bytes += char(group & 0xFF);
      group = 0;
      inGroup = 0;
    }
  }
  // This check must come before the padding sum: "A===" would add up to four there.
  if (inGroup == 1) VREK_THROW(IllegalArgumentException, "The given Base64 text ends with an incomplete group.");
  if (padding > 0 && inGroup + padding != 4) {
    VREK_THROW(IllegalArgumentException, "The padding of the given Base64 text does not complete its last group.");
  }
  if (inGroup == 2) {
    // Two characters hold 12 bits, of which the low four are dropped: "TQ" is 1232, and 1232 >> 4
    // is 4D again.
    bytes += char(group >> 4 & 0xFF);
  } else if (inGroup == 3) {
    // Three characters hold 18 bits: two bytes above two dropped bits.
    bytes += char(group >> 10 & 0xFF);
    bytes += char(group >> 2 & 0xFF);
  }
  // Data takes a 32-bit size, so a longer result would be cut by the cast below.
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
    VREK_THROW(IllegalArgumentException, "The given Base64 text decodes to more than 4 GiB.");
  }
  return std::make_shared<Data>(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
}

}  // namespace util
}  // namespace tarvo
