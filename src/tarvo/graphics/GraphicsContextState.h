// One canvas drawing state: transform, styles, line and text settings,
// composite operation, shadow and the clip of its save level.
//
// A graphics context keeps one state per save level and copies the current
// one on save (copy assignment into a pooled state, so that a level reached
// before allocates nothing). Copies duplicate the vectors (gradient stops,
// dash segments) and share what shared pointers hold (pattern frames, clip,
// font). The fields are public: the context and its back end read and write
// them directly. Main thread only.
#pragma once

#include <cstdint>

#include "tarvo/Color4.h"
#include "tarvo/Font.h"
#include "tarvo/Geometry.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/Gradient.h"
#include "tarvo/graphics/Pattern.h"
#include "tarvo/path/Path.h"

namespace tarvo {
namespace graphics {

class GraphicsContextState {
 public:
  // The miter limit a state starts with, as a canvas starts with.
  static constexpr float DEFAULT_MITER_LIMIT = 10.0f;

  // The canvas defaults: identity transform, colour styles of transparent
  // black, line width 1, butt caps, miter joins, no dash, global alpha 1,
  // source-over, no shadow, no clip, start / alphabetic text, and a new font
  // "Sans-Serif" of size 10 without style flags.
  GraphicsContextState();
  GraphicsContextState(const GraphicsContextState& other);
  GraphicsContextState& operator=(const GraphicsContextState& other);
  ~GraphicsContextState();

  TransformationMatrix transform;
  GraphicsContext::FillStyleType fillStyleType;
  GraphicsContext::FillStyleType strokeStyleType;
  Color4<uint8_t> strokeColor;
  Color4<uint8_t> fillColor;
  Color4<uint8_t> shadowColor;
  Gradient fillGradient;
  Gradient strokeGradient;
  float lineWidth;
  GraphicsContext::LineCap lineCap;
  GraphicsContext::LineJoin lineJoin;
  GraphicsContext::LineDash lineDash;
  float miterLimit;
  float globalAlpha;
  int32_t stateInt;
  GraphicsContext::BlendMode globalCompositeOperation;
  Point2D shadowOffset;
  Pattern strokePattern;
  Pattern fillPattern;
  // The clip path set while this state was current; it belongs to this
  // save level only (save starts the new level without one).
  path::SPPath clip;
  GraphicsContext::TextAlign textAlign;
  GraphicsContext::TextBaseline textBaseline;
  SPFont font;
};

}  // namespace graphics
}  // namespace tarvo
