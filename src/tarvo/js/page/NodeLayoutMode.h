#pragma once

#include <cstdint>

namespace tarvo {
namespace js {

// How a node is laid out in its container; the first three scale it.
enum NodeLayoutMode : int32_t {
  NODE_LAYOUT_SCALE_TO_FILL = 0,
  NODE_LAYOUT_SCALE_ASPECT_FIT = 1,
  NODE_LAYOUT_SCALE_ASPECT_FILL = 2,
  NODE_LAYOUT_ABSOLUTE = 3,
  NODE_LAYOUT_RELATIVE = 4,
  NODE_LAYOUT_FIXED = 5,
};

}  // namespace js
}  // namespace tarvo
