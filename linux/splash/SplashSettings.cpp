/*
 * Reads the splash settings through a lookup function, and parses numbers from the start of free
 * text. Both parsers skip white space, take a sign, stop at the first character that does not fit
 * and saturate instead of failing. The delay is converted here, while colour and padding remain
 * text for the code that draws. A missing key leaves the default in place.
 */
#include "linux/splash/SplashSettings.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace tarvo {
namespace splash {

const char* const SplashSettings::kScaleModeKey = "defaultmirethsplashscalemode";
const char* const SplashSettings::kBackgroundColorKey = "defaultmirethsplashbackgroundcolor";
const char* const SplashSettings::kDelayKey = "defaultmirethsplashdelay";
const char* const SplashSettings::kPaddingKey = "defaultmirethsplashpadding";

namespace {

// Gives the index of the first character that is not white space, or the size when there is none.
// The cast matters because isspace is undefined for negative char values.
size_t skipSpace(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int64_t leadingInteger(const std::string& text) {
  size_t i = skipSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulated as a negative number, whose range is one larger.
  int64_t value = 0;
  const int64_t lowest = std::numeric_limits<int64_t>::min();
  bool saturated = false;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    const int digit = text[i] - '0';
    // Tests before multiplying, since signed overflow is undefined. After 922337203685477580 a
    // next digit 8 still fits and reaches lowest exactly, while a 9 saturates.
    if (saturated || value < (lowest + digit) / 10) {
      saturated = true;
      continue;
    }
    value = value * 10 - digit;
  }
  if (saturated) return negative ? lowest : std::numeric_limits<int64_t>::max();
  if (negative) return value;
  // Lowest has no positive counterpart, so "9223372036854775808" gives the maximum. "5" was
  // gathered as -5 and is negated here.
  return value == lowest ? std::numeric_limits<int64_t>::max() : -value;
}

// Finds the extent of the number by hand, then converts just that range, so "12.5px" gives 12.5.
double leadingNumber(const std::string& text) {
  const size_t start = skipSpace(text);
  size_t i = start;
  bool negative = false;
  // The sign is taken off here because from_chars does not accept a leading "+"; it is applied
  // again at the end.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t numberStart = i;
  size_t digits = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
  }
  // Digits on either side of the point suffice, so ".5" and "5." are numbers, but "." and "-" give
  // 0.
  if (digits == 0) return 0;
  // An exponent counts only when it has digits ("2e" is 2).
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // Looks ahead with j and moves i only once a digit is found, so "2e+x" still ends after the 2.
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) ++j;
      i = j;
    }
  }
  double value = 0;
  const char* first = text.data() + numberStart;
  const char* last = text.data() + i;
  // from_chars ignores the locale, so the decimal separator is a point on any system.
  const std::from_chars_result result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large, or too small to be anything but zero: tell them apart by
    // the exponent's sign.
    const std::string number(first, last);
    const size_t e = number.find_first_of("eE");
    // "1e-999" counts as tiny and gives 0; "1e999" gives the largest double.
    const bool tiny = e != std::string::npos && e + 1 < number.size() && number[e + 1] == '-';
    value = tiny ? 0 : std::numeric_limits<double>::max();
  } else if (result.ec != std::errc()) {
    value = 0;
  }
  return negative ? -value : value;
}

SplashSettings SplashSettings::read(const Lookup& lookup) {
  SplashSettings settings;
  if (std::optional<std::string> mode = lookup(kScaleModeKey)) {
    // An unknown mode is ignored and the default stays.
    if (*mode == "scaleAspectFit" || *mode == "scaleAspectFill" || *mode == "scaleToFill") {
      settings.scaleMode = *mode;
    }
  }
  if (std::optional<std::string> color = lookup(kBackgroundColorKey)) settings.backgroundColor = *color;
  if (std::optional<std::string> delay = lookup(kDelayKey)) {
    // Seconds to milliseconds, held within the 32-bit field.
    const int64_t seconds = leadingInteger(*delay);
    // The limit is 2147483 seconds. That gives 2147483000 ms, which fits, while 2147484 seconds
    // would not and becomes 2147483647 ms.
    const int64_t limit = std::numeric_limits<int32_t>::max() / 1000;
    if (seconds > limit) {
      settings.delay = std::numeric_limits<int32_t>::max();
    } else if (seconds < -limit) {
      settings.delay = std::numeric_limits<int32_t>::min();
    } else {
      settings.delay = static_cast<int32_t>(seconds * 1000);
    }
  }
  // Kept as text, because a percentage can be resolved only once the screen size is known.
  if (std::optional<std::string> padding = lookup(kPaddingKey)) settings.padding = *padding;
  return settings;
}

}  // namespace splash
}  // namespace tarvo
