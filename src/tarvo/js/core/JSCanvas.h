// The JavaScript class "HTMLCanvasElement": the canvas element. Its parent
// class is Image's (and so Node's); its private data is the heap-held
// SPWebKitNode of a WebKitTexture with the tag "canvas", 300 x 150 until the
// page sizes it. Its own members do nothing for a `this` that is not a
// canvas (an image included) and answer undefined.
//
// The element hands out one drawing context for its lifetime (a
// CanvasRenderingContext2D or a WebGLRenderingContext), kept in its
// property "__context2d"; the context's "canvas" property is the element.
// An offscreen canvas's context draws into a render texture of the
// canvas's size, which the node's frame shows; a screen canvas's draws
// straight into the scene's graphics context.
//
// Sizes follow the HTML rule for canvas dimensions: a non-negative integer
// (a string is read as one), anything else the default 300 by 150; a size
// above the device's largest texture is capped to it with a warning, so no
// invalid size reaches OpenGL ES. toDataURL encodes the whole canvas in
// memory (an RGBA PNG, or a JPEG with a quality when asked);
// mirethSave writes only where a page may write (PageFiles.h).
//
// Main thread only, inside the OpenGL ES context.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>

#include "tarvo/Data.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/dom/WebKitTexture.h"

namespace tarvo {
namespace js {
namespace core {

class JSCanvas : public JSClassSingleton<JSCanvas> {
 public:
  JSCanvas();

  void init() override;
  using JSAbstractObject::makeObject;
  // A new offscreen canvas of 300 x 150.
  JSObjectRef makeObject(JSContextRef ctx) override;
  std::string getTagName() override { return "canvas"; }
  // Resets the engine's default antialiasing, then releases the engine
  // class.
  void end() override;

  // A canvas that draws to the screen from birth, of the screen's size.
  JSObjectRef createScreenCanvas(JSContextRef ctx);
  // Gives an offscreen canvas's context a new render target of the
  // canvas's current size; the old pixels are not carried over.
  static void RecreateExistingContext(JSContextRef ctx, JSObjectRef canvas);

  // The graphics context of a 2D or WebGL context object; null for any
  // other value.
  static graphics::SPGraphicsContext graphicsContextOf(JSContextRef ctx, JSValueRef contextObject);
  // The canvas's pixels encoded as a PNG (with alpha when keepAlpha, else
  // composed on black) or, with jpeg, a JPEG of quality 0 to 100; the whole
  // canvas at its CSS size, supersampled canvases included.
  // IllegalStateException when they cannot be read or encoded.
  static SPData encodeCanvas(const SPWebKitTexture& node, const graphics::SPGraphicsContext& graphicsContext,
                             bool jpeg, int32_t quality, bool keepAlpha);

  // The current page's settings (PageRuntime::getSettings): whether its
  // canvases may make WebGL contexts, and where its WebGL canvases draw
  // (PageSettings::webGLScreenCanvasMode). Another page alive at the same
  // time keeps its own. Host entry points: a canvas reads the settings of
  // its own page.
  static void setWebGLEnabled(bool enabled);
  static bool isWebGLEnabled();
  static void setWebGLScreenCanvasMode(int32_t mode);
  static int32_t getWebGLScreenCanvasMode();
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
