// The WebGL 1.0 rendering context: the engine class "WebGLRenderingContext"
// and the native record each context object holds.
//
// The canvas element makes a context over a graphics context it owns
// (makeObject); the context then draws into that graphics context's
// framebuffer: the screen's own for a screen canvas, the canvas's render
// texture for an offscreen one. Its functions are thin calls into OpenGL ES
// (JSWebGLFunctions*.cpp) that add what WebGL needs beyond it: wrapper
// objects for GL names, WebGL errors for calls that would reach past a
// buffer, extensions, constants, and the hand-over of the GL state to and
// from the 2D renderer (WebGLStateDefender).
//
// All contexts share the one OpenGL ES context of the main thread and the
// one state guard. Main thread only.
//
// What the canvas element and the scene renderer do with a context, once
// they exist:
// - the canvas element calls makeObject, keeps the object as its context
//   and sets the object's "canvas" property to itself; on a resize it
//   replaces the record's graphicsContext;
// - the scene renderer installs sceneRendererWebGLInUse (createShader tells
//   it that WebGL draws), reads and clears
//   WebGLStateDefender::webglDrewThisFrame once a frame, and sets
//   WebGLStateDefender::webglClearPending after a frame in which WebGL drew.
#pragma once

#include <GLES2/gl2.h>
#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/js/ContextDestroyListener.h"
#include "tarvo/js/core/JSAbstractObject.h"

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
  void synthesizeError(GLenum error);
  // The oldest recorded WebGL error (and forgets it), else OpenGL ES's own.
  GLenum takeError();

  graphics::SPGraphicsContext graphicsContext;
  // Distinct for every context of the process; the objects a context makes
  // carry it.
  const uint64_t id;
  bool unpackFlipY = false;
  bool unpackPremultiplyAlpha = false;
  bool ended = false;
  // WebGL extension name -> factory, and the names in offering order.
  std::unordered_map<std::string, ExtensionFactory> extensionFactories;
  std::vector<std::string> extensionNames;

 private:
  std::vector<GLenum> errors;
};

class JSWebGLRenderingContext : public JSClassSingleton<JSWebGLRenderingContext> {
 public:
  JSWebGLRenderingContext();

  void init() override;
  // "WebGLRenderingContext" as an illegal constructor carrying the
  // constants.
  void exposeConstructor(JSContextRef ctx) override;
  // Forgets the process state of the ended global context, then releases
  // the engine class.
  void end() override;

  using JSAbstractObject::makeObject;
  // A new context object drawing into graphicsContext. The canvas element
  // calls it when WebGL is on and the GL context speaks OpenGL ES 2 or
  // later; it stores the object as its context and itself as the object's
  // "canvas" property.
  JSObjectRef makeObject(JSContextRef ctx, const graphics::SPGraphicsContext& graphicsContext);

  // The record of a context object; null for any other value.
  static WebGLRenderingContext* recordOf(JSContextRef ctx, JSValueRef value);

  // Told with true when a page first makes a shader: the scene renderer
  // then leaves the screen to WebGL. The scene renderer installs it.
  static std::function<void(bool)> sceneRendererWebGLInUse;

  // Whether the GL context offers packed depth-stencil storage; computed
  // at every context set-up.
  static bool packedDepthStencilAvailable;

 private:
  static void Initialize(JSContextRef ctx, JSObjectRef object);
  static void Finalize(JSObjectRef object);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
