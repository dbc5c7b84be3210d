// What a host sets for one page (a document context, WebKitContext): it
// holds for every global context the page makes, so a reload keeps it,
// and another page alive at the same time has settings of its own.
#pragma once

#include <cstdint>

#include "tarvo/js/NodeLayoutMode.h"

namespace tarvo {
namespace js {

struct PageSettings {
  // Whether the page's canvases may make WebGL contexts; getContext answers
  // null for "webgl" and "experimental-webgl" when not.
  bool webGLEnabled = true;
  // Where the page's WebGL canvases draw: 0 to the screen unless their
  // "screencanvas" attribute says otherwise, 2 always to the screen, 3
  // always offscreen, any other value to the screen only with the attribute
  // "true" or "1".
  int32_t webGLScreenCanvasMode = 0;
  // The layout mode of the page's new texture nodes (canvases, textures of
  // extensions; images are laid out absolutely).
  NodeLayoutMode defaultLayoutMode = NODE_LAYOUT_ABSOLUTE;
};

}  // namespace js
}  // namespace tarvo
