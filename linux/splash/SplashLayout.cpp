#include "linux/splash/SplashLayout.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "linux/splash/SplashSettings.h"

namespace tarvo {
namespace splash {

double SplashLayout::paddingFor(const std::string& padding, double screenWidth, double screenHeight) {
  const size_t percent = padding.find('%');
  if (percent == std::string::npos) return leadingNumber(padding);
  return std::min(screenWidth, screenHeight) * leadingNumber(padding.substr(0, percent)) / 100;
}

SplashLayout SplashLayout::compute(double imageWidth, double imageHeight, double screenWidth, double screenHeight,
                                   const std::string& scaleMode, const std::string& padding) {
  SplashLayout layout;
  if (!(imageWidth > 0 && imageHeight > 0 && screenWidth > 0 && screenHeight > 0)) return layout;
  if (!std::isfinite(screenWidth) || !std::isfinite(screenHeight)) return layout;

  // The box keeps at least one point on its shorter side (or all of a
  // screen smaller than that).
  const double shorter = std::min(screenWidth, screenHeight);
  const double largest = std::max(0.0, (shorter - 1) / 2);
  double p = paddingFor(padding, screenWidth, screenHeight);
  if (!std::isfinite(p)) p = 0;
  p = std::min(p, largest);
  layout.padding = p;

  const double boxWidth = screenWidth - 2 * p;
  const double boxHeight = screenHeight - 2 * p;
  const double boxAspect = boxWidth / boxHeight;
  const double imageAspect = imageWidth / imageHeight;

  if (strcasecmp(scaleMode.c_str(), "scaleToFill") == 0) {
    if (std::isfinite(boxWidth) && std::isfinite(boxHeight)) {
      layout.x = p;
      layout.y = p;
      layout.width = boxWidth;
      layout.height = boxHeight;
    }
    return layout;
  }
  const bool fill = strcasecmp(scaleMode.c_str(), "scaleAspectFill") == 0;
  // Fit takes the box's height when the box is wider than the picture; fill
  // takes it when the box is narrower.
  const bool byHeight = fill ? boxAspect < imageAspect : boxAspect > imageAspect;
  if (byHeight) {
    layout.height = boxHeight;
    layout.width = boxHeight / imageHeight * imageWidth;
  } else {
    layout.width = boxWidth;
    layout.height = boxWidth / imageWidth * imageHeight;
  }
  layout.x = screenWidth / 2 - layout.width / 2;
  layout.y = screenHeight / 2 - layout.height / 2;
  // A padding so negative that the box has no finite size leaves no
  // picture to draw.
  if (!std::isfinite(layout.x) || !std::isfinite(layout.y) || !std::isfinite(layout.width) ||
      !std::isfinite(layout.height)) {
    layout.x = layout.y = layout.width = layout.height = 0;
  }
  return layout;
}

}  // namespace splash
}  // namespace tarvo
