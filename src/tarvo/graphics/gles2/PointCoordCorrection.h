// The correction of point sprite coordinates on multisampled targets.
//
// Some drivers (Mesa's llvmpipe among them) evaluate gl_PointCoord half a
// pixel away from the pixel centres when the target is multisampled, which
// moves the texture of every point sprite by half a pixel. A probe measures
// that shift once per sample count (measurePointCoordShift: a known sprite
// drawn into a small multisampled target and read back), and where it is
// not zero the page's fragment shaders that read gl_PointCoord are compiled
// with each read corrected by a hidden uniform (correctPointCoord), which
// each draw sets to the shift of its target (zero for a single-sampled
// one). The correction is exact: gl_PointCoord is linear across the sprite,
// so its screen-space derivatives give one pixel's step in its own units.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {
namespace graphics {
namespace gles2 {

// How far gl_PointCoord is evaluated from the pixel centre, in pixels along
// its own axes (x to the right, y downwards); zero where it is right.
struct PointCoordShift {
  float x = 0;
  float y = 0;
  bool isZero() const { return x == 0 && y == 0; }
};

// The hidden uniform (a vec2 holding a PointCoordShift) that corrected
// shaders declare. The prefix is reserved for the implementation in WebGL,
// so no page's name meets it.
extern const char POINT_COORD_SHIFT_UNIFORM[];

// Measures the shift on a target of samples samples with the GL context
// current on the thread (OpenGL ES 3 entry points), leaving every GL state it
// touches as it found it and making no GL error. Zero below 2 samples or when
// the probe cannot be drawn.
PointCoordShift measurePointCoordShift(int32_t samples);

// A GLSL ES 1.00 fragment shader's source, as OpenGL ES is to compile it,
// with each read of gl_PointCoord corrected by the hidden uniform; source
// itself when it reads none. The correction needs the standard derivatives,
// enabled on a line of its own that a #line directive follows, so the
// compiler's line numbers stay the page's; the uniform is declared on the
// line of the first declaration. Unless source enables the derivatives
// itself, its own uses of dFdx, dFdy and fwidth are renamed, so a shader
// that could not use them still cannot.
std::string correctPointCoord(const std::string& source);

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
