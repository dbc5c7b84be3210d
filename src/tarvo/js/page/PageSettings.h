// What a host sets for one page (a document context, WebKitContext): it
// holds for every global context the page makes, so a reload keeps it,
// and another page alive at the same time has settings of its own.
#pragma once

#include <cstdint>

#include "tarvo/Color4.h"
#include "tarvo/graphics/RenderDefaults.h"
#include "tarvo/js/page/NodeLayoutMode.h"
#include "tarvo/util/MemoryBudget.h"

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
  // The 2D engine's defaults for the page's canvases and images
  // (GraphicsContext's and Texture2D's default entry points reach them
  // while the page is current); a new page starts from the process's.
  graphics::RenderDefaults render = graphics::RenderDefaults::process();
  // The colour the page's screen is cleared with (WebKitSceneRenderer).
  Color4<float> clearColor = Color4<float>(0.0f, 0.0f, 0.0f, 1.0f);
  // The bytes of native memory the page may hold (util::MemoryBudget); 0:
  // no limit.
  uint64_t memoryLimit = util::MemoryBudget::defaultLimit();
};

}  // namespace js
}  // namespace tarvo
