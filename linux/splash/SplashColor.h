// The splash's colour rule: a CSS colour keyword from the splash's own
// table, or a hexadecimal colour, to an opaque colour.
//
// A name is looked up exactly (case-sensitive) in the table; any other text
// is read as hexadecimal after its leading "#" (one is assumed when absent):
// digits are read until the first character that is not one, as an unsigned
// 32-bit number of which the low 24 bits give red, green and blue. A short
// colour ("#fff", exactly three digits) is expanded first ("#ffffff"). Text
// that reads no digit gives black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo {
namespace splash {

struct SplashColor {
  // Each channel from 0 to 1.
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
};

struct SplashColorName {
  const char* name;
  // "#" and six lower-case hexadecimal digits.
  const char* value;
};

// The colour for text by the rule above; never fails.
SplashColor colorFromHTMLColor(const std::string& text);

// The same colour as 0xRRGGBB.
uint32_t rgbFromHTMLColor(const std::string& text);

// The colour-name table, in its order: 122 entries, 119 distinct names
// ("gray", "purple" and "yellow" appear twice with the same value).
const SplashColorName* splashColorNames(size_t& count);

}  // namespace splash
}  // namespace tarvo
