// The WebGL 1.0 rendering context: the engine class "WebGLRenderingContext"
// and the native record each context object holds.
//
// The canvas element makes a context over a graphics context it owns
// (makeObject); the context then draws into that graphics context's
// framebuffer: the screen's own for a screen canvas, the canvas's render
// texture for an offscreen one. Its functions (JSWebGLFunctions*.cpp)
// convert their arguments and call the record's native WebGL context
// (graphics::gles2::WebGLContext), which validates, keeps the error queue
// and the object tables, and calls OpenGL ES, or its queries
// (graphics::gles2::WebGLQueries), which answer in plain values; the
// binding adds the wrapper objects, extensions and constants, and turns the
// queries' answers into JavaScript values.
//
// All contexts share the one OpenGL ES context of the main thread; the
// contexts of a page share its state guard (WebGLStateDefender), which hands
// the GL state to and from the 2D renderer. Main thread only.
//
// What the canvas element and the scene renderer do with a context, once
// they exist:
// - the canvas element calls makeObject, keeps the object as its context
//   and sets the object's "canvas" property to itself; on a resize it
//   replaces the record's graphicsContext;
// - once a frame the scene renderer asks the page's state guard whether a
//   context drew (each native context records its clears and draws); the
//   guard performs a frame clear the renderer asks for at the next
//   hand-over to WebGL.
#pragma once

#include <GLES2/gl2.h>
#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/gles2/WebGLContext.h"
#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/page/ContextDestroyListener.h"
#include "tarvo/js/page/PageHandle.h"

namespace tarvo {
namespace js {
namespace core {

// The private data of a context object. graphicsContext sits where the 2D
// context's record keeps its own, so the canvas element reads and replaces
// the graphics context of either kind of context the same way.
class WebGLRenderingContext : public ContextDestroyListener {
 public:
  // Makes an extension object for the context whose object webglContext is.
  typedef JSObjectRef (*ExtensionFactory)(JSContextRef ctx, JSObjectRef webglContext);

  explicit WebGLRenderingContext(const graphics::SPGraphicsContext& graphicsContext);
  // Unregisters the record unless the global context's end already did.
  ~WebGLRenderingContext() override;

  WebGLRenderingContext(const WebGLRenderingContext&) = delete;
  WebGLRenderingContext& operator=(const WebGLRenderingContext&) = delete;

  // The global context ends: the graphics context is released; the
  // functions do nothing afterwards.
  void contextDestroyed() override;
  // As contextDestroyed, and unregisters the record (the object was
  // finalized).
  void detach();

  // Records a WebGL error for getError; each code is kept once.
  void synthesizeError(GLenum error) { gl.synthesizeError(error); }

  graphics::SPGraphicsContext graphicsContext;
  // The native context: validation, errors, objects, uploads. Its id is
  // carried by the objects the context makes.
  graphics::gles2::WebGLContext gl;
  bool ended = false;
  // The page the context was made in.
  PageTie tie;
  // WebGL extension name -> factory of the extension object, for the
  // extensions the native context offers.
  std::unordered_map<std::string, ExtensionFactory> extensionFactories;
};

class JSWebGLRenderingContext : public JSClassSingleton<JSWebGLRenderingContext> {
 public:
  JSWebGLRenderingContext();

  void init() override;
  // "WebGLRenderingContext" as an illegal constructor carrying the
  // constants.
  void exposeConstructor(JSContextRef ctx) override;

  using JSAbstractObject::makeObject;
  // A new context object drawing into graphicsContext. The canvas element
  // calls it when WebGL is on and the GL context speaks OpenGL ES 2 or
  // later; it stores the object as its context and itself as the object's
  // "canvas" property.
  JSObjectRef makeObject(JSContextRef ctx, const graphics::SPGraphicsContext& graphicsContext);

  // The record of a context object; null for any other value.
  static WebGLRenderingContext* recordOf(JSContextRef ctx, JSValueRef value);

 private:
  static void Initialize(JSContextRef ctx, JSObjectRef object);
  static void Finalize(JSObjectRef object);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
