// Draws the splash: the built-in picture, laid out by SplashLayout, on the
// background colour, into a bitmap of the screen's size.
//
// The built-in picture is a PNG compiled into the program
// (resources/splash/splash.png) and decoded on each use.
#pragma once

#include <cairo.h>

#include "linux/splash/SplashSettings.h"

namespace tarvo {
namespace splash {

// A new image surface (ARGB32, not opaque) of ceil(width x scale) x
// ceil(height x scale) pixels with a device scale of scale, so that it
// measures width x height points: the screen's rectangle filled with the
// settings' background colour, the picture drawn where the layout puts it
// (a picture reaching beyond cairo's coordinate range, from an absurdly
// negative padding, is left out).
// Null when the size or the scale is not positive, or the bitmap would be
// larger than an image surface can be. The caller destroys the surface.
cairo_surface_t* drawSplash(const SplashSettings& settings, double width, double height, double scale);

// The built-in picture, newly decoded; the caller destroys it. Never null
// (the picture is part of the program).
cairo_surface_t* decodeSplashImage();

}  // namespace splash
}  // namespace tarvo
