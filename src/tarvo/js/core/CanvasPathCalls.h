// The path-building calls (beginPath, moveTo, lineTo, bezierCurveTo,
// quadraticCurveTo, arc, arcTo, rect, closePath) as every road into a path
// makes them: each call's code, its name on the page, the count of numbers
// it takes and how those numbers, already converted and narrowed to floats,
// reach a path. The 2D context's methods and the Math functions (through
// the binding's entry point), the page's path command buffer (whose codes
// these are) and Path objects all call makePathCall; each road keeps only
// its own way of reading arguments. The path itself ignores points that are
// not finite and applies the transform.
#pragma once

#include <cmath>
#include <cstddef>

#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/path/Path.h"

namespace tarvo {
namespace js {
namespace core {

enum class PathCall {
  BEGIN_PATH = 1,          // (none)
  BEGIN_PATH_AT = 2,       // x, y
  MOVE_TO = 3,             // x, y
  LINE_TO = 4,             // x, y
  BEZIER_CURVE_TO = 5,     // cp1x, cp1y, cp2x, cp2y, x, y
  QUADRATIC_CURVE_TO = 6,  // cpx, cpy, x, y
  ARC = 7,                 // x, y, radius, start, end, anticlockwise
  ARC_TO = 8,              // x1, y1, x2, y2, radius
  RECT = 9,                // x, y, w, h
  CLOSE_PATH = 10,         // (none)
};

constexpr int LAST_PATH_CALL = static_cast<int>(PathCall::CLOSE_PATH);
// The most numbers a call takes.
constexpr size_t MAX_PATH_CALL_NUMBERS = 6;

struct PathCallInfo {
  // The method's name on the page; the two forms of beginPath share it.
  const char* name;
  // The count of numbers the call takes.
  size_t numbers;
  // The profiler's scope of the call through the binding's entry point.
  const char* profile;
};

// Indexed by the code; entry 0 is no call.
inline constexpr PathCallInfo PATH_CALLS[] = {
    {nullptr, 0, nullptr},
    {"beginPath", 0, "VREKCanvasBeginPath2"},
    {"beginPath", 2, "VREKCanvasBeginPath1"},
    {"moveTo", 2, "VREKCanvasMoveTo"},
    {"lineTo", 2, "VREKCanvasLineTo"},
    {"bezierCurveTo", 6, "VREKCanvasBezierCurveTo"},
    {"quadraticCurveTo", 4, "VREKCanvasQuadraticCurveTo"},
    {"arc", 6, "VREKCanvasArc"},
    {"arcTo", 5, "VREKCanvasArcTo"},
    {"rect", 4, "VREKCanvasRect"},
    {"closePath", 0, "VREKCanvasClosePath"},
};
static_assert(sizeof PATH_CALLS / sizeof PATH_CALLS[0] == LAST_PATH_CALL + 1, "a row for each call");

constexpr const PathCallInfo& pathCallInfo(PathCall call) { return PATH_CALLS[static_cast<int>(call)]; }

// A path starting at (x, y), on either kind of path.
inline void beginPathAt(graphics::GraphicsContext& sink, float x, float y) { sink.beginPath(x, y); }
inline void beginPathAt(path::Path& sink, float x, float y) {
  sink.beginPath();
  sink.moveTo(x, y);
}

// Makes call on sink (a graphics context or a path) with its numbers, as
// many as pathCallInfo(call).numbers, each narrowed to a float. The arc is
// anticlockwise when its sixth number, as a float, is neither 0 nor NaN, so
// a missing flag (NaN) draws clockwise.
template <class Sink, class Number>
inline void makePathCall(Sink& sink, PathCall call, const Number* numbers) {
  auto a = [numbers](size_t i) { return static_cast<float>(numbers[i]); };
  switch (call) {
    case PathCall::BEGIN_PATH:
      sink.beginPath();
      break;
    case PathCall::BEGIN_PATH_AT:
      beginPathAt(sink, a(0), a(1));
      break;
    case PathCall::MOVE_TO:
      sink.moveTo(a(0), a(1));
      break;
    case PathCall::LINE_TO:
      sink.lineTo(a(0), a(1));
      break;
    case PathCall::BEZIER_CURVE_TO:
      sink.bezierCurveTo(a(0), a(1), a(2), a(3), a(4), a(5));
      break;
    case PathCall::QUADRATIC_CURVE_TO:
      sink.quadraticCurveTo(a(0), a(1), a(2), a(3));
      break;
    case PathCall::ARC: {
      const float anticlockwise = a(5);
      sink.arc(!(anticlockwise != 0 && !std::isnan(anticlockwise)), a(0), a(1), a(2), a(3), a(4));
      break;
    }
    case PathCall::ARC_TO:
      sink.arcTo(a(0), a(1), a(2), a(3), a(4));
      break;
    case PathCall::RECT:
      sink.rect(a(0), a(1), a(2), a(3));
      break;
    case PathCall::CLOSE_PATH:
      sink.closePath();
      break;
  }
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
