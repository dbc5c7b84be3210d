// A canvas pattern as a description: the image frame it repeats and how.
//
// A plain value type; copies share the frame (and so its texture). A
// default pattern has no frame and repeats in both directions.
#pragma once

#include <memory>

#include "tarvo/graphics/GraphicsContext.h"

namespace tarvo {
namespace graphics {

class Pattern {
 public:
  Pattern();
  Pattern(const SPTextureFrame& frame, GraphicsContext::PatternRepeat repeat);

  const SPTextureFrame& getFrame() const { return frame; }
  GraphicsContext::PatternRepeat getRepeat() const { return repeat; }

 private:
  SPTextureFrame frame;
  GraphicsContext::PatternRepeat repeat;
};

}  // namespace graphics
}  // namespace tarvo
