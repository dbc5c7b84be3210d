#include "tarvo/Color4.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace tarvo {
namespace {

typedef std::unordered_map<std::string, uint32_t> ColorTable;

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
// scanned number converts without undefined behaviour.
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

uint32_t packRGB(int red, int green, int blue, uint32_t alpha) {
  return (static_cast<uint32_t>(red & 0xFF) << 24) | (static_cast<uint32_t>(green & 0xFF) << 16) |
         (static_cast<uint32_t>(blue & 0xFF) << 8) | (alpha & 0xFF);
}

uint32_t reverseBytes(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

bool startsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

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

bool parseColorRGBA(const std::string& text, uint32_t& packed) {
  const ColorTable& table = namedColors();
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }

  auto named = table.find(lower);
  if (named != table.end()) {
    packed = named->second;
    return true;
  }

  const char* s = lower.c_str();
  if (lower.size() == 4 && lower[0] == '#') {
    unsigned int v[3] = {0, 0, 0};
    if (std::sscanf(s, "#%1x%1x%1x", &v[0], &v[1], &v[2]) < 1) return false;
    packed = packRGB(v[0] * 17, v[1] * 17, v[2] * 17, 255);
    return true;
  }
  if (lower.size() == 7 && lower[0] == '#') {
    unsigned int v[3] = {0, 0, 0};
    if (std::sscanf(s, "#%2x%2x%2x", &v[0], &v[1], &v[2]) < 1) return false;
    packed = packRGB(v[0], v[1], v[2], 255);
    return true;
  }
  if (startsWith(lower, "rgb(")) {
    int v[3] = {0, 0, 0};
    if (std::sscanf(s, "rgb(%d,%d,%d)", &v[0], &v[1], &v[2]) < 1) return false;
    packed = packRGB(v[0], v[1], v[2], 255);
    return true;
  }
  if (startsWith(lower, "rgba")) {
    int v[3] = {0, 0, 0};
    float alpha = 1.0f;
    if (std::sscanf(s, "rgba(%d,%d,%d,%f)", &v[0], &v[1], &v[2], &alpha) < 1) return false;
    packed = packRGB(v[0], v[1], v[2], lowByteOfTruncated(alpha * 255));
    return true;
  }
  if (startsWith(lower, "hsl(")) {
    int v[3] = {0, 0, 0};
    if (std::sscanf(s, "hsl(%d,%d%%,%d%%)", &v[0], &v[1], &v[2]) < 1) return false;
    packed = reverseBytes(hslToRGBA(v[0] / 360.0, v[1] / 100.0, v[2] / 100.0, 1.0));
    return true;
  }
  if (startsWith(lower, "hsla")) {
    int v[3] = {0, 0, 0};
    float alpha = 1.0f;
    if (std::sscanf(s, "hsla(%d,%d%%,%d%%,%f)", &v[0], &v[1], &v[2], &alpha) < 1) return false;
    packed = reverseBytes(hslToRGBA(v[0] / 360.0, v[1] / 100.0, v[2] / 100.0, alpha));
    return true;
  }
  return false;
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
