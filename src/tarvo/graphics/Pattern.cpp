/*
 * Stores the frame and repeat mode as given; a null frame is accepted.
 */
#include "tarvo/graphics/Pattern.h"

namespace tarvo {
namespace graphics {

Pattern::Pattern() : repeat(GraphicsContext::PATTERN_REPEAT) {}

Pattern::Pattern(const SPTextureFrame& frame, GraphicsContext::PatternRepeat repeat) : frame(frame), repeat(repeat) {}

}  // namespace graphics
}  // namespace tarvo
