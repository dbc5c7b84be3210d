/*
 * Gives a drawing state its starting values and leaves copying to the members themselves.
 */
#include "tarvo/graphics/GraphicsContextState.h"

#include <memory>

namespace tarvo {
namespace graphics {

// Members not listed, such as transform, the gradients and clip, start from their own default
// constructors. A new plain number or enum field needs an entry here, or its value is
// indeterminate.
GraphicsContextState::GraphicsContextState()
    : fillStyleType(GraphicsContext::FILL_STYLE_COLOR),
      strokeStyleType(GraphicsContext::FILL_STYLE_COLOR),
      strokeColor(0, 0, 0, 0),
      fillColor(0, 0, 0, 0),
      shadowColor(0, 0, 0, 0),
      lineWidth(1.0f),
      lineCap(GraphicsContext::LINE_CAP_BUTT),
      lineJoin(GraphicsContext::LINE_JOIN_MITER),
      miterLimit(DEFAULT_MITER_LIMIT),
      globalAlpha(1.0f),
      stateInt(0),
      globalCompositeOperation(GraphicsContext::BLEND_SOURCE_OVER),
      textAlign(GraphicsContext::TEXT_ALIGN_START),
      textBaseline(GraphicsContext::TEXT_BASELINE_ALPHABETIC),
      font(std::make_shared<Font>("Sans-Serif", 0, 10.0f)) {}

// Defaulted, so a field added to the class is copied without a change here.
GraphicsContextState::GraphicsContextState(const GraphicsContextState& other) = default;

GraphicsContextState& GraphicsContextState::operator=(const GraphicsContextState& other) = default;

GraphicsContextState::~GraphicsContextState() {}

}  // namespace graphics
}  // namespace tarvo
