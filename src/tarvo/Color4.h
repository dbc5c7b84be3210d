// RGBA colours and the parser for CSS colour text.
//
// Color4<T> holds red, green, blue and alpha of type T. The system uses
// T = unsigned char (channels 0 to 255: the graphics state, node styles) and
// T = float (channels 0.0 to 1.0: gradient stops, clear colours). Colours are
// values copied by value.
//
// Parsing goes through a packed 32-bit value 0xRRGGBBAA. It understands the
// 118 colour names of the system's table and "transparent" (transparent
// black), case-insensitively ("grey" and the other keywords missing from the
// table are not names), "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", and the
// functional forms rgb(), rgba(), hsl() and hsla() (each pair the same
// function) in both their syntaxes: arguments separated by commas, or
// separated by blanks with the alpha after a "/" and "none" allowed for any
// argument (counting as zero). Blanks around the text and around each
// argument are ignored. rgb channels are numbers from 0 to 255 or
// percentages (all three alike when separated by commas), rounded and
// clamped; hsl takes a hue in degrees or with an angle unit (deg, rad, grad,
// turn; wrapped round the circle) and clamped percentages (plain numbers too
// in the blank-separated form); either form takes an optional alpha, from 0
// to 1 or a percentage, clamped, whose byte is alpha times 255 truncated.
// Text that is not wholly one of these forms is refused, leaving the colour
// as it was. The name table is built once, on the first parse, and may be
// used from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarvo {

// Reads a CSS colour text into packed (0xRRGGBBAA). False, with packed left
// untouched, when the text is not a colour. Never throws; allocates nothing
// for texts up to 96 characters.
bool parseColorRGBA(std::string_view text, uint32_t& packed);

// Converts HSL to a packed colour in the byte order 0xAABBGGRR (alpha in the
// top byte). hue is in turns, saturation, lightness and alpha are fractions;
// the hue is brought into [0, 1] by adding or subtracting one turn once only.
uint32_t hslToRGBA(double hue, double saturation, double lightness, double alpha);

template <class T>
class Color4 {
 public:
  T r;
  T g;
  T b;
  T a;

  Color4() : r(), g(), b(), a() {}
  Color4(T r, T g, T b, T a) : r(r), g(g), b(b), a(a) {}

  // Sets the channels from 0xRRGGBBAA: each byte as it is for 8-bit
  // channels, divided by 255 for floating-point ones.
  void setRGBA(uint32_t packed) {
    r = channel(packed >> 24);
    g = channel(packed >> 16);
    b = channel(packed >> 8);
    a = channel(packed);
  }

  // True and the channels set when text is a colour; false leaves the
  // colour unchanged.
  bool parseColor(std::string_view text) {
    uint32_t packed = 0;
    if (!parseColorRGBA(text, packed)) return false;
    setRGBA(packed);
    return true;
  }

 private:
  static T channel(uint32_t bits) {
    unsigned byte = bits & 0xFF;
    if constexpr (std::is_floating_point<T>::value) {
      return static_cast<T>(byte / 255.0);
    } else {
      return static_cast<T>(byte);
    }
  }
};

// The colour premultiplied by its alpha scaled by alphaScale, packed as the
// vertex colours of the 2D engine are: the bytes red, green, blue, alpha in
// memory order. Channels are truncated toward zero.
uint32_t packPremultipliedVertexColor(const Color4<uint8_t>& color, float alphaScale = 1.0f);

}  // namespace tarvo
