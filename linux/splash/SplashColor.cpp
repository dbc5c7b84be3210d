/*
 * Turns colour text into a packed number and then into channels. Text that matches a table keyword
 * is replaced by that entry's hexadecimal text, so keywords and literal colours pass through one
 * digit reader and obey the same rules. The colour with channels from 0 to 1 is derived from the
 * packed number, so the two forms agree. The constant table is the sole shared data.
 */
#include "linux/splash/SplashColor.h"

#include <cstring>
#include <iterator>

namespace tarvo {
namespace splash {

namespace {

// The CSS Color Module Level 3 keywords the splash knows, with their values.
const SplashColorName kColorNames[] = {
    {"aqua", "#00ffff"},
    {"black", "#000000"},
    {"blue", "#0000ff"},
    {"fuchsia", "#ff00ff"},
    {"green", "#008000"},
    {"gray", "#808080"},
    {"grey", "#808080"},
    {"lime", "#00ff00"},
    {"maroon", "#800000"},
    {"navy", "#000080"},
    {"olive", "#808000"},
    {"purple", "#800080"},
    {"red", "#ff0000"},
    {"silver", "#c0c0c0"},
    {"teal", "#008080"},
    {"white", "#ffffff"},
    {"yellow", "#ffff00"},
    {"aliceblue", "#f0f8ff"},
    {"antiquewhite", "#faebd7"},
    {"aquamarine", "#7fffd4"},
    {"azure", "#f0ffff"},
    {"beige", "#f5f5dc"},
    {"bisque", "#ffe4c4"},
    {"blanchedalmond", "#ffebcd"},
    {"blueviolet", "#8a2be2"},
    {"brown", "#a52a2a"},
    {"burlywood", "#deb887"},
    {"cadetblue", "#5f9ea0"},
    {"chartreuse", "#7fff00"},
    {"chocolate", "#d2691e"},
    {"coral", "#ff7f50"},
    {"cornflowerblue", "#6495ed"},
    {"cornsilk", "#fff8dc"},
    {"crimson", "#dc143c"},
    {"cyan", "#00ffff"},
    {"darkblue", "#00008b"},
    {"darkcyan", "#008b8b"},
    {"darkgoldenrod", "#b8860b"},
    {"darkgray", "#a9a9a9"},
    {"darkgreen", "#006400"},
    {"darkkhaki", "#bdb76b"},
    {"darkmagenta", "#8b008b"},
    {"darkolivegreen", "#556b2f"},
    {"darkorange", "#ff8c00"},
    {"darkorchid", "#9932cc"},
    {"darkred", "#8b0000"},
    {"darksalmon", "#e9967a"},
    {"darkseagreen", "#8fbc8f"},
    {"darkslateblue", "#483d8b"},
    {"darkslategray", "#2f4f4f"},
    {"darkturquoise", "#00ced1"},
    {"darkviolet", "#9400d3"},
    {"deeppink", "#ff1493"},
    {"deepskyblue", "#00bfff"},
    {"dimgray", "#696969"},
    {"dodgerblue", "#1e90ff"},
    {"firebrick", "#b22222"},
    {"floralwhite", "#fffaf0"},
    {"forestgreen", "#228b22"},
    {"gainsboro", "#dcdcdc"},
    {"ghostwhite", "#f8f8ff"},
    {"gold", "#ffd700"},
    {"goldenrod", "#daa520"},
    {"gray", "#808080"},
    {"greenyellow", "#adff2f"},
    {"honeydew", "#f0fff0"},
    {"hotpink", "#ff69b4"},
    {"indianred", "#cd5c5c"},
    {"indigo", "#4b0082"},
    {"ivory", "#fffff0"},
    {"khaki", "#f0e68c"},
    {"lavender", "#e6e6fa"},
    {"lavenderblush", "#fff0f5"},
    {"lawngreen", "#7cfc00"},
    {"lemonchiffon", "#fffacd"},
    {"lightblue", "#add8e6"},
    {"lightcoral", "#f08080"},
    {"lightcyan", "#e0ffff"},
    {"lightgoldenrodyellow", "#fafad2"},
    {"lightgreen", "#90ee90"},
    {"lightgrey", "#d3d3d3"},
    {"lightpink", "#ffb6c1"},
    {"lightsalmon", "#ffa07a"},
    {"lightseagreen", "#20b2aa"},
    {"lightskyblue", "#87cefa"},
    {"lightslategray", "#778899"},
    {"lightsteelblue", "#b0c4de"},
    {"lightyellow", "#ffffe0"},
    {"limegreen", "#32cd32"},
    {"linen", "#faf0e6"},
    {"magenta", "#ff00ff"},
    {"mediumblue", "#0000cd"},
    {"mediumorchid", "#ba55d3"},
    {"mediumpurple", "#9370db"},
    {"midnightblue", "#191970"},
    {"mistyrose", "#ffe4e1"},
    {"moccasin", "#ffe4b5"},
    {"oldlace", "#fdf5e6"},
    {"orange", "#ffa500"},
    {"orchid", "#da70d6"},
    {"peachpuff", "#ffdab9"},
    {"peru", "#cd853f"},
    {"pink", "#ffc0cb"},
    {"plum", "#dda0dd"},
    {"purple", "#800080"},
    {"rosybrown", "#bc8f8f"},
    {"royalblue", "#4169e1"},
    {"salmon", "#fa8072"},
    {"sandybrown", "#f4a460"},
    {"seagreen", "#2e8b57"},
    {"sienna", "#a0522d"},
    {"skyblue", "#87ceeb"},
    {"slateblue", "#6a5acd"},
    {"steelblue", "#4682b4"},
    {"tan", "#d2b48c"},
    {"thistle", "#d8bfd8"},
    {"tomato", "#ff6347"},
    {"violet", "#ee82ee"},
    {"wheat", "#f5deb3"},
    {"whitesmoke", "#f5f5f5"},
    {"yellow", "#ffff00"},
    {"yellowgreen", "#9acd32"},
};

// Gives the value of a hexadecimal digit in either case, so 'c' and 'C' give 12, or -1 for another
// character. Callers test the sign, because 0 is a valid digit.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Hands out the table itself, not a copy, so the pointer stays valid while the program runs and
// must not be freed. The value of count on entry is ignored.
const SplashColorName* splashColorNames(size_t& count) {
  count = std::size(kColorNames);
  return kColorNames;
}

// Brings a copy of the text to the form "#" plus digits, then reads it. "Red" misses the table
// because of its capital, becomes "#Red", yields no digit and gives 0.
uint32_t rgbFromHTMLColor(const std::string& text) {
  std::string hex = text;
  for (const SplashColorName& entry : kColorNames) {
    if (text == entry.name) {
      hex = entry.value;
      // The first match ends the search; keywords listed twice carry equal values, so it does not
      // matter which entry is found.
      break;
    }
  }
  // With "#" in place the digits start at index 1, whatever the input was. Empty text becomes "#"
  // alone and reads as 0.
  if (hex.empty() || hex[0] != '#') hex.insert(hex.begin(), '#');
  // "#rgb" stands for "#rrggbb".
  if (hex.size() == 4 && hexDigit(hex[1]) >= 0 && hexDigit(hex[2]) >= 0 && hexDigit(hex[3]) >= 0) {
    // "#1af" becomes "#11aaff". The condition wants three real digits, so "#12g" is not expanded
    // and reads as 0x000012.
    hex = std::string("#") + hex[1] + hex[1] + hex[2] + hex[2] + hex[3] + hex[3];
  }
  // An unsigned 32-bit number: digits beyond eight shift the first ones
  // out, as they would in a 32-bit register.
  uint32_t number = 0;
  for (size_t i = 1; i < hex.size(); ++i) {
    const int digit = hexDigit(hex[i]);
    // Stops instead of skipping, so digits after a stray character do not count: "#12x34" gives
    // 0x000012.
    if (digit < 0) break;
    // Moves the earlier digits up four bits. The nine digits of "#112233445" lose the first and
    // leave 0x12233445, of which the mask below keeps 0x233445.
    number = (number << 4) | static_cast<uint32_t>(digit);
  }
  return number & 0xffffffu;
}

SplashColor colorFromHTMLColor(const std::string& text) {
  const uint32_t rgb = rgbFromHTMLColor(text);
  SplashColor color;
  // Dividing by 255.0 keeps the fraction and maps 0xff to exactly 1. "#1c2023" gives 28/255,
  // 32/255 and 35/255, about 0.110, 0.125 and 0.137.
  color.red = ((rgb >> 16) & 0xff) / 255.0;
  color.green = ((rgb >> 8) & 0xff) / 255.0;
  color.blue = (rgb & 0xff) / 255.0;
  color.alpha = 1.0;
  return color;
}

}  // namespace splash
}  // namespace tarvo
