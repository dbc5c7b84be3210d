// The splash's four settings, read from the container's settings (keys in
// lower case), and the reading of their values.
//
//   defaultmirethsplashscalemode       "scaleAspectFit", "scaleAspectFill" or
//                                      "scaleToFill" (exact); anything else
//                                      gives "scaleAspectFit"
//   defaultmirethsplashbackgroundcolor any text, read by the colour rule
//                                      (SplashColor.h); "#1c2023" when absent
//   defaultmirethsplashdelay           whole seconds: the integer the text
//                                      starts with, times 1000 ("1.5" gives
//                                      1000 ms); 3000 ms when absent
//   defaultmirethsplashpadding         any text, read by the layout
//                                      (SplashLayout.h); "0" when absent
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarvo {
namespace splash {

struct SplashSettings {
  static const char* const kScaleModeKey;
  static const char* const kBackgroundColorKey;
  static const char* const kDelayKey;
  static const char* const kPaddingKey;

  std::string scaleMode = "scaleAspectFit";
  std::string backgroundColor = "#1c2023";
  // Milliseconds; a negative delay hides the splash at the next turn of the
  // main loop.
  int32_t delay = 3000;
  std::string padding = "0";

  // The value of a setting by its lower-case key, or nothing when the
  // settings do not have it.
  typedef std::function<std::optional<std::string>(const std::string& key)> Lookup;

  // The four settings by the rules above.
  static SplashSettings read(const Lookup& lookup);
};

// The integer that text starts with, after white space and an optional sign
// (0 when none), saturated to the range of a 64-bit integer.
int64_t leadingInteger(const std::string& text);

// The decimal number that text starts with, after white space: an optional
// sign, digits with an optional fraction, an optional exponent. 0 when the
// text starts with no number; a number beyond the range of a double gives
// the largest finite double of its sign.
double leadingNumber(const std::string& text);

}  // namespace splash
}  // namespace tarvo
