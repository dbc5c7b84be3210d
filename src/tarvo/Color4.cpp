#include "tarvo/Color4.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarvo {
namespace {

// Keyed by views of the names themselves, which live as long as the program,
// so that a lookup needs no string of its own.
typedef std::unordered_map<std::string_view, uint32_t> ColorTable;

// The table is built by the first caller; the initialisation of a
// function-local static is thread-safe.
const ColorTable& namedColors() {
  static const ColorTable table = {
      {"aliceblue", 0xF0F8FFFF},
      {"antiquewhite", 0xFAEBD7FF},
      {"aqua", 0x00FFFFFF},
      {"aquamarine", 0x7FFFD4FF},
      {"azure", 0xF0FFFFFF},
      {"beige", 0xF5F5DCFF},
      {"bisque", 0xFFE4C4FF},
      {"black", 0x000000FF},
      {"blanchedalmond", 0xFFEBCDFF},
      {"blue", 0x0000FFFF},
      {"blueviolet", 0x8A2BE2FF},
      {"brown", 0xA52A2AFF},
      {"burlywood", 0xDEB887FF},
      {"cadetblue", 0x5F9EA0FF},
      {"chartreuse", 0x7FFF00FF},
      {"chocolate", 0xD2691EFF},
      {"coral", 0xFF7F50FF},
      {"cornflowerblue", 0x6495EDFF},
      {"cornsilk", 0xFFF8DCFF},
      {"crimson", 0xDC143CFF},
      {"cyan", 0x00FFFFFF},
      {"darkblue", 0x00008BFF},
      {"darkcyan", 0x008B8BFF},
      {"darkgoldenrod", 0xB8860BFF},
      {"darkgray", 0xA9A9A9FF},
      {"darkgreen", 0x006400FF},
      {"darkkhaki", 0xBDB76BFF},
      {"darkmagenta", 0x8B008BFF},
      {"darkolivegreen", 0x556B2FFF},
      {"darkorange", 0xFF8C00FF},
      {"darkorchid", 0x9932CCFF},
      {"darkred", 0x8B0000FF},
      {"darksalmon", 0xE9967AFF},
      {"darkseagreen", 0x8FBC8FFF},
      {"darkslateblue", 0x483D8BFF},
      {"darkslategray", 0x2F4F4FFF},
      {"darkturquoise", 0x00CED1FF},
      {"darkviolet", 0x9400D3FF},
      {"deeppink", 0xFF1493FF},
      {"deepskyblue", 0x00BFFFFF},
      {"dimgray", 0x696969FF},
      {"dodgerblue", 0x1E90FFFF},
      {"firebrick", 0xB22222FF},
      {"floralwhite", 0xFFFAF0FF},
      {"forestgreen", 0x228B22FF},
      {"fuchsia", 0xFF00FFFF},
      {"gainsboro", 0xDCDCDCFF},
      {"ghostwhite", 0xF8F8FFFF},
      {"gold", 0xFFD700FF},
      {"goldenrod", 0xDAA520FF},
      {"gray", 0x808080FF},
      {"green", 0x008000FF},
      {"greenyellow", 0xADFF2FFF},
      {"honeydew", 0xF0FFF0FF},
      {"hotpink", 0xFF69B4FF},
      {"indianred", 0xCD5C5CFF},
      {"indigo", 0x4B0082FF},
      {"ivory", 0xFFFFF0FF},
      {"khaki", 0xF0E68CFF},
      {"lavender", 0xE6E6FAFF},
      {"lavenderblush", 0xFFF0F5FF},
      {"lawngreen", 0x7CFC00FF},
      {"lemonchiffon", 0xFFFACDFF},
      {"lightblue", 0xADD8E6FF},
      {"lightcoral", 0xF08080FF},
      {"lightcyan", 0xE0FFFFFF},
      {"lightgoldenrodyellow", 0xFAFAD2FF},
      {"lightgreen", 0x90EE90FF},
      {"lightgrey", 0xD3D3D3FF},
      {"lightpink", 0xFFB6C1FF},
      {"lightsalmon", 0xFFA07AFF},
      {"lightseagreen", 0x20B2AAFF},
      {"lightskyblue", 0x87CEFAFF},
      {"lightslategray", 0x778899FF},
      {"lightsteelblue", 0xB0C4DEFF},
      {"lightyellow", 0xFFFFE0FF},
      {"lime", 0x00FF00FF},
      {"limegreen", 0x32CD32FF},
      {"linen", 0xFAF0E6FF},
      {"magenta", 0xFF00FFFF},
      {"maroon", 0x800000FF},
      {"mediumblue", 0x0000CDFF},
      {"mediumorchid", 0xBA55D3FF},
      {"mediumpurple", 0x9370DBFF},
      {"midnightblue", 0x191970FF},
      {"mistyrose", 0xFFE4E1FF},
      {"moccasin", 0xFFE4B5FF},
      {"navy", 0x000080FF},
      {"oldlace", 0xFDF5E6FF},
      {"olive", 0x808000FF},
      {"orange", 0xFFA500FF},
      {"orchid", 0xDA70D6FF},
      {"peachpuff", 0xFFDAB9FF},
      {"peru", 0xCD853FFF},
      {"pink", 0xFFC0CBFF},
      {"plum", 0xDDA0DDFF},
      {"purple", 0x800080FF},
      {"red", 0xFF0000FF},
      {"rosybrown", 0xBC8F8FFF},
      {"royalblue", 0x4169E1FF},
      {"salmon", 0xFA8072FF},
      {"sandybrown", 0xF4A460FF},
      {"seagreen", 0x2E8B57FF},
      {"sienna", 0xA0522DFF},
      {"silver", 0xC0C0C0FF},
      {"skyblue", 0x87CEEBFF},
      {"slateblue", 0x6A5ACDFF},
      {"steelblue", 0x4682B4FF},
      {"tan", 0xD2B48CFF},
      {"teal", 0x008080FF},
      {"thistle", 0xD8BFD8FF},
      {"tomato", 0xFF6347FF},
      {"violet", 0xEE82EEFF},
      {"wheat", 0xF5DEB3FF},
      {"white", 0xFFFFFFFF},
      {"whitesmoke", 0xF5F5F5FF},
      {"yellow", 0xFFFF00FF},
      {"yellowgreen", 0x9ACD32FF},
  };
  return table;
}

// The low 8 bits of value truncated toward zero. Values beyond the 64-bit
// integer range saturate to its limits and NaN counts as 0, so that any
// number converts without undefined behaviour.
uint32_t lowByteOfTruncated(double value) {
  if (std::isnan(value)) return 0;
  int64_t whole;
  if (value >= 9.2e18) {
    whole = std::numeric_limits<int64_t>::max();
  } else if (value <= -9.2e18) {
    whole = std::numeric_limits<int64_t>::min();
  } else {
    whole = static_cast<int64_t>(value);
  }
  return static_cast<uint32_t>(whole & 0xFF);
}

double hueToRGB(double p, double q, double t) {
  if (t < 0) {
    t += 1;
  } else if (t > 1) {
    t -= 1;
  }
  if (6 * t < 1) return p + (q - p) * 6 * t;
  if (2 * t < 1) return q;
  if (3 * t < 2) return p + (q - p) * (2.0 / 3.0 - t) * 6;
  return p;
}

uint32_t reverseBytes(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

double clamp(double value, double low, double high) { return value < low ? low : (value > high ? high : value); }

// One argument of a functional colour form: a number with its unit, or the
// keyword "none" (which counts as zero).
struct Argument {
  enum Unit { NUMBER, PERCENT, DEGREES, RADIANS, GRADIANS, TURNS, NONE };
  double value;
  Unit unit;
};

// The arguments of a functional form: at most four count. modern is true
// for the blank-separated form, where a fourth argument (the alpha) follows
// a "/" and "none" may stand for any argument; false for the older
// comma-separated form.
struct Arguments {
  Argument items[4];
  size_t count = 0;
  bool modern = false;
};

// The unit written at at, if any: "%" or an angle. The angle units are read
// for hues only; other arguments refuse them.
Argument::Unit readUnit(std::string_view text, size_t& at) {
  static const struct {
    const char* name;
    Argument::Unit unit;
  } units[] = {{"%", Argument::PERCENT},
               {"deg", Argument::DEGREES},
               {"grad", Argument::GRADIANS},
               {"rad", Argument::RADIANS},
               {"turn", Argument::TURNS}};
  for (const auto& unit : units) {
    const std::string_view name(unit.name);
    if (text.substr(at, name.size()) == name) {
      at += name.size();
      return unit.unit;
    }
  }
  return Argument::NUMBER;
}

// The value of text, an optional sign and digits with an optional fraction
// (already checked), when its digits make an integer below 2^53 and the
// fraction has at most 22 digits: both the integer and the power of ten are
// then exact doubles, and their quotient is the correctly rounded value.
bool exactDecimal(std::string_view text, double& value) {
  static const double POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  uint64_t digits = 0;
  size_t fraction = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.') {
      point = true;
      continue;
    }
    if (!isDigit(c)) return false;
    if (digits >= (uint64_t(1) << 53) / 10) return false;
    digits = digits * 10 + static_cast<uint64_t>(c - '0');
    if (point) ++fraction;
  }
  if (fraction >= sizeof(POWERS) / sizeof(POWERS[0])) return false;
  value = static_cast<double>(digits) / POWERS[fraction];
  if (negative) value = -value;
  return true;
}

// Reads one argument at at: "none", or a number in the CSS grammar (an
// optional sign, digits with an optional fraction or a fraction alone, an
// optional exponent) with an optional unit. False when there is none.
bool readArgument(std::string_view text, size_t& at, Argument& argument) {
  const size_t n = text.size();
  if (text.substr(at, 4) == "none") {
    at += 4;
    argument = Argument{0, Argument::NONE};
    return true;
  }
  const size_t start = at;
  if (at < n && (text[at] == '+' || text[at] == '-')) ++at;
  size_t digits = 0;
  while (at < n && isDigit(text[at])) ++at, ++digits;
  if (at < n && text[at] == '.') {
    ++at;
    size_t fraction = 0;
    while (at < n && isDigit(text[at])) ++at, ++fraction;
    if (fraction == 0) return false;
    digits += fraction;
  }
  if (digits == 0) return false;
  if (at < n && text[at] == 'e') {
    size_t e = at + 1;
    if (e < n && (text[e] == '+' || text[e] == '-')) ++e;
    if (e >= n || !isDigit(text[e])) return false;
    while (e < n && isDigit(text[e])) ++e;
    at = e;
  }
  // The number's text, checked above. Without an exponent, digits that fit
  // a double exactly divided by the exact power of ten of the fraction give
  // the correctly rounded value, as strtod does, without its cost; other
  // numbers are converted from a terminated copy.
  char number[64];
  const size_t length = at - start;
  double value;
  if (!exactDecimal(text.substr(start, length), value)) {
    if (length < sizeof number) {
      std::memcpy(number, text.data() + start, length);
      number[length] = '\0';
      value = std::strtod(number, nullptr);
    } else {
      value = std::strtod(std::string(text.substr(start, length)).c_str(), nullptr);
    }
  }
  if (!std::isfinite(value)) return false;
  argument = Argument{value, readUnit(text, at)};
  return true;
}

// Reads the arguments of a functional form from text just after its "(" up
// to ")" and the end of the text, blanks allowed around each argument; the
// end of the text closes a bracket left open, as CSS reads it.
// Either three or four arguments separated by commas, none of them "none";
// or three separated by blanks, then optionally "/" and the alpha. False on
// anything else.
bool readArguments(std::string_view text, size_t at, Arguments& arguments) {
  const size_t n = text.size();
  bool slash = false;
  while (at < n && isBlank(text[at])) ++at;
  for (;;) {
    if (arguments.count == 4) return false;
    Argument argument;
    if (!readArgument(text, at, argument)) return false;
    arguments.items[arguments.count++] = argument;
    const size_t end = at;
    while (at < n && isBlank(text[at])) ++at;
    const bool spaced = at > end;
    if (at >= n) break;
    const char next = text[at];
    if (next == ')') break;
    if (arguments.count == 1) arguments.modern = next != ',';
    if (!arguments.modern) {
      if (next != ',') return false;
    } else if (next == '/') {
      // The modern form's alpha follows its third argument.
      if (arguments.count != 3) return false;
      slash = true;
    } else if (next == ',' || !spaced) {
      // Its other arguments are separated by blanks only.
      return false;
    }
    if (next == ',' || next == '/') {
      ++at;
      while (at < n && isBlank(text[at])) ++at;
    }
  }
  if (at < n && at + 1 != n) return false;
  if (arguments.count != 3 && arguments.count != 4) return false;
  if (arguments.modern && (arguments.count == 4) != slash) return false;
  if (!arguments.modern) {
    for (size_t i = 0; i < arguments.count; ++i) {
      if (arguments.items[i].unit == Argument::NONE) return false;
    }
  }
  return true;
}

bool isAngle(Argument::Unit unit) {
  return unit == Argument::DEGREES || unit == Argument::RADIANS || unit == Argument::GRADIANS ||
         unit == Argument::TURNS;
}

// The alpha argument (a number from 0 to 1 or a percentage; "none" is 0) as
// a byte, or opaque when there is none. Out-of-range values clamp; the byte
// is the fraction times 255 truncated toward zero.
bool alphaByte(const Arguments& arguments, uint32_t& byte) {
  if (arguments.count < 4) {
    byte = 255;
    return true;
  }
  const Argument& alpha = arguments.items[3];
  if (isAngle(alpha.unit)) return false;
  const double fraction = alpha.unit == Argument::PERCENT ? alpha.value / 100 : alpha.value;
  byte = static_cast<uint32_t>(clamp(fraction, 0, 1) * 255);
  return true;
}

// rgb() and rgba() after the "(" at: three channels, numbers (0 to 255) or
// percentages, rounded to the nearest integer and clamped; an optional
// alpha. The comma-separated form takes all three channels alike; the
// blank-separated form may mix them.
bool parseRGB(std::string_view text, size_t at, uint32_t& packed) {
  Arguments arguments;
  if (!readArguments(text, at, arguments)) return false;
  const Argument* items = arguments.items;
  uint32_t result = 0;
  for (int i = 0; i < 3; ++i) {
    if (isAngle(items[i].unit)) return false;
    const bool percent = items[i].unit == Argument::PERCENT;
    if (!arguments.modern && percent != (items[0].unit == Argument::PERCENT)) return false;
    const double value = percent ? items[i].value * 255 / 100 : items[i].value;
    result |= static_cast<uint32_t>(std::floor(clamp(value, 0, 255) + 0.5)) << (24 - 8 * i);
  }
  uint32_t alpha;
  if (!alphaByte(arguments, alpha)) return false;
  packed = result | alpha;
  return true;
}

// hsl() and hsla() after the "(" at: a hue, a number of degrees or an angle,
// taken round the circle; saturation and lightness as percentages (the
// blank-separated form also takes plain numbers, read as percentages),
// clamped to 0 to 100; an optional alpha.
bool parseHSL(std::string_view text, size_t at, uint32_t& packed) {
  Arguments arguments;
  if (!readArguments(text, at, arguments)) return false;
  const Argument* items = arguments.items;
  double degrees = items[0].value;
  switch (items[0].unit) {
    case Argument::NUMBER:
    case Argument::DEGREES:
    case Argument::NONE:
      break;
    case Argument::RADIANS:
      degrees = degrees * 180 / 3.14159265358979323846;
      break;
    case Argument::GRADIANS:
      degrees = degrees * 0.9;
      break;
    case Argument::TURNS:
      degrees = degrees * 360;
      break;
    case Argument::PERCENT:
      return false;
  }
  for (int i = 1; i < 3; ++i) {
    if (isAngle(items[i].unit)) return false;
    if (!arguments.modern && items[i].unit != Argument::PERCENT) return false;
  }
  double hue = std::fmod(degrees, 360.0);
  if (!std::isfinite(hue)) return false;
  if (hue < 0) hue += 360;
  const double saturation = clamp(items[1].value, 0, 100) / 100;
  const double lightness = clamp(items[2].value, 0, 100) / 100;
  uint32_t alpha;
  if (!alphaByte(arguments, alpha)) return false;
  const uint32_t rgb = reverseBytes(hslToRGBA(hue / 360, saturation, lightness, 1.0));
  packed = (rgb & 0xFFFFFF00u) | alpha;
  return true;
}

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" in full; every character after
// "#" a hexadecimal digit. Without an alpha digit the colour is opaque.
bool parseHex(std::string_view text, uint32_t& packed) {
  const size_t digits = text.size() - 1;
  if (digits != 3 && digits != 4 && digits != 6 && digits != 8) return false;
  const size_t perChannel = digits <= 4 ? 1 : 2;
  const size_t channelCount = digits / perChannel;
  uint32_t result = 0;
  for (size_t i = 0; i < channelCount; ++i) {
    uint32_t channel;
    if (perChannel == 1) {
      const int d = hexValue(text[1 + i]);
      if (d < 0) return false;
      channel = static_cast<uint32_t>(d * 17);
    } else {
      const int high = hexValue(text[1 + 2 * i]);
      const int low = hexValue(text[2 + 2 * i]);
      if (high < 0 || low < 0) return false;
      channel = static_cast<uint32_t>(high * 16 + low);
    }
    result |= channel << (24 - 8 * i);
  }
  packed = channelCount == 3 ? result | 0xFF : result;
  return true;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The parse of lower, the text already trimmed and in lower case.
bool parseLower(std::string_view lower, uint32_t& packed) {
  const ColorTable& table = namedColors();
  auto named = table.find(lower);
  if (named != table.end()) {
    packed = named->second;
    return true;
  }
  if (lower == "transparent") {
    packed = 0x00000000;
    return true;
  }
  if (!lower.empty() && lower[0] == '#') return parseHex(lower, packed);
  if (startsWith(lower, "rgb(")) return parseRGB(lower, 4, packed);
  if (startsWith(lower, "rgba(")) return parseRGB(lower, 5, packed);
  if (startsWith(lower, "hsl(")) return parseHSL(lower, 4, packed);
  if (startsWith(lower, "hsla(")) return parseHSL(lower, 5, packed);
  return false;
}

}  // namespace

uint32_t hslToRGBA(double hue, double saturation, double lightness, double alpha) {
  uint32_t red, green, blue;
  if (saturation == 0) {
    uint32_t grey;
    if (lightness < 0) {
      grey = 0;
    } else if (lightness >= 1) {
      grey = 255;
    } else {
      grey = static_cast<uint32_t>(lightness * 65536) >> 8;
    }
    red = green = blue = grey;
  } else {
    double q = lightness < 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    double p = 2 * lightness - q;
    red = lowByteOfTruncated(hueToRGB(p, q, hue + 1.0 / 3.0) * 255 + 0.5);
    green = lowByteOfTruncated(hueToRGB(p, q, hue) * 255 + 0.5);
    blue = lowByteOfTruncated(hueToRGB(p, q, hue - 1.0 / 3.0) * 255 + 0.5);
  }
  return (lowByteOfTruncated(alpha * 255) << 24) | (blue << 16) | (green << 8) | red;
}

bool parseColorRGBA(std::string_view text, uint32_t& packed) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  const size_t length = end - begin;
  // Colour texts are short: the lower-case copy lives on the stack, and
  // only a longer text (never a name) takes a heap copy.
  char local[96];
  std::string heap;
  char* lower = local;
  if (length > sizeof local) {
    heap.resize(length);
    lower = &heap[0];
  }
  for (size_t i = 0; i < length; ++i) {
    const char c = text[begin + i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return parseLower(std::string_view(lower, length), packed);
}

uint32_t packPremultipliedVertexColor(const Color4<uint8_t>& color, float alphaScale) {
  const int alpha = static_cast<int>(color.a * alphaScale);
  const double f = alpha / 255.0;
  const unsigned char bytes[4] = {static_cast<unsigned char>(static_cast<int>(color.r * f)),
                                  static_cast<unsigned char>(static_cast<int>(color.g * f)),
                                  static_cast<unsigned char>(static_cast<int>(color.b * f)),
                                  static_cast<unsigned char>(alpha)};
  uint32_t packed;
  std::memcpy(&packed, bytes, sizeof(packed));
  return packed;
}

}  // namespace tarvo
