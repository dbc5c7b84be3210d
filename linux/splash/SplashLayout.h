// Where the splash picture goes on a screen of W x H points.
//
// The padding text gives points, or a percentage of min(W, H) when it holds
// a "%" (the number before the first "%"). It is held below half the
// screen's shorter side, so that the padded box (W - 2p) x (H - 2p) keeps at
// least one point on each side; a negative padding widens the box beyond the
// screen (a box too large for a finite size leaves no picture). In the box
// the picture is
//   scaleAspectFit   as large as fits, aspect kept, centred on the screen;
//   scaleAspectFill  as small as covers the box, aspect kept, centred (it
//                    may overflow the box and the screen);
//   scaleToFill      stretched to the box.
// Mode names are compared without regard to case; an unknown mode lays out
// as scaleAspectFit.
#pragma once

#include <string>

namespace tarvo {
namespace splash {

struct SplashLayout {
  // The padding used, in points.
  double padding = 0;
  // The picture's rectangle, in points from the screen's top left corner.
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  // The layout of a picture of imageWidth x imageHeight on the screen. All
  // sizes must be positive; otherwise the layout is empty (all zero).
  static SplashLayout compute(double imageWidth, double imageHeight, double screenWidth, double screenHeight,
                              const std::string& scaleMode, const std::string& padding);

  // The padding in points that the text gives on the screen, before it is
  // held below half the shorter side.
  static double paddingFor(const std::string& padding, double screenWidth, double screenHeight);
};

}  // namespace splash
}  // namespace tarvo
