// The JavaScript class "CanvasRenderingContext2D": a thin handle on one 2D
// GraphicsContext. Every property and method converts its arguments and
// reads or changes that graphics context, which holds all drawing state
// (transform, path, styles, clip); the graphics context does the drawing.
//
// The canvas element makes a context object with makeObject over the
// graphics context it owns and sets the object's "canvas" property itself.
// Each new object gets own properties for the 22 most frequent methods,
// taken from the Math functions of engine/JSMathCanvasFunctions.h, so that
// those calls skip the class-function path; deleting such a property brings
// the class function back. Both roads reach the entry points declared in
// engine/JSMathCanvasFunctions.h, defined in this class's source. The nine
// path-building methods among them (beginPath, moveTo, lineTo,
// bezierCurveTo, quadraticCurveTo, arc, arcTo, rect, closePath) are instead
// the page's script functions of PathCommandQueue.h, which write the
// commands into a buffer without a native call; every native entry of a
// context, and every native reader of one (contextOf), applies what is
// pending first.
//
// A context whose graphics context was dropped (dispose, the end of the
// global context) ignores every call; its getters answer what a fresh
// context would.
//
// Main thread only; the name tables and the measureText cache are unguarded.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "tarvo/Font.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/js/ContextDestroyListener.h"
#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
class TextureFrame;
typedef std::shared_ptr<TextureFrame> SPTextureFrame;
namespace js {
namespace core {

// The private data of a context object. It listens for the end of the
// global context, after which the graphics context is dropped and the engine
// is not touched again.
class CanvasRenderingContext : public ContextDestroyListener {
 public:
  explicit CanvasRenderingContext(const graphics::SPGraphicsContext& graphicsContext);
  // Leaves the document context's listener set unless detached already.
  ~CanvasRenderingContext() override;
  CanvasRenderingContext(const CanvasRenderingContext&) = delete;
  CanvasRenderingContext& operator=(const CanvasRenderingContext&) = delete;

  // Told by the document context, which is ending: drops the graphics
  // context without unregistering.
  void contextDestroyed() override;
  // Drops the graphics context for good and leaves the listener set.
  void detach();

  // The font parsed from text when it is one of the last fonts set through
  // this context (compared by text); null otherwise.
  SPFont recentFont(const std::string& text) const;
  // Keeps text's font among the recent ones, in place of the oldest.
  void rememberFont(const std::string& text, const SPFont& font);

  // A fill or stroke style assigned as a string of at most MAX_TEXT ASCII
  // characters, kept here rather than in the object's hidden property: a
  // string reads back by its text alone, and a style set per shape then
  // makes no property write. current is false when the style was last
  // assigned another value (kept in the property) or was forgotten.
  struct AssignedText {
    static constexpr size_t MAX_TEXT = 96;
    char text[MAX_TEXT + 1] = {};
    bool current = false;
  };

  // Null after dispose, detach or the end of the global context.
  graphics::SPGraphicsContext graphicsContext;
  bool detached = false;
  AssignedText assignedFill;
  AssignedText assignedStroke;

 private:
  // A page sets its few fonts again and again (before each run of text):
  // found here, such a text needs no lookup in the page's parsed fonts.
  struct RecentFont {
    std::string text;
    SPFont font;
  };
  std::array<RecentFont, 16> recentFonts;
  size_t nextRecentFont = 0;
};

class JSCanvasRenderingContext2D : public JSClassSingleton<JSCanvasRenderingContext2D> {
 public:
  JSCanvasRenderingContext2D();

  void init() override;
  // Empties the text caches, then releases the engine class.
  void end() override;

  using JSAbstractObject::makeObject;
  // A new context object over graphicsContext, registered for the end of
  // the global context. Exceptions of the registration propagate, with
  // nothing left behind.
  JSObjectRef makeObject(JSContextRef ctx, const graphics::SPGraphicsContext& graphicsContext);
  // The graphics context of a context object; null for any other value or
  // once dropped.
  static graphics::SPGraphicsContext getGraphicsContext(JSContextRef ctx, JSValueRef object);
  // Replaces the graphics context (a canvas that changed size); nothing for
  // another value.
  static void setGraphicsContext(JSContextRef ctx, JSValueRef object,
                                 const graphics::SPGraphicsContext& graphicsContext);
  // Drops the graphics context; the object then ignores every call.
  static void dispose(JSContextRef ctx, JSValueRef object);
  // Forgets the fill and stroke styles as assigned, so that they read back
  // as before the first assignment (a canvas whose size was set, whose
  // graphics state starts anew); nothing for another value.
  static void forgetStyles(JSContextRef ctx, JSValueRef object);
  // The private data of a context object; null for any other value. Applies
  // the path commands pending in the page's buffers first, so a caller
  // always finds the context's path and transform as the page built them.
  static CanvasRenderingContext* contextOf(JSContextRef ctx, JSValueRef value);

  // What the image and canvas classes give drawImage for a value: the frame
  // to draw, owned by the object's native node, after preparing the node for
  // drawing (reloading a texture without pixels, stamping its use); null
  // when the value is no object of theirs (it may be any value: check its
  // class first) or has nothing to draw. Without a resolver every source is
  // unusable and not drawn.
  typedef const SPTextureFrame* (*ImageSourceResolver)(JSContextRef ctx, JSValueRef value);
  static void setImageSourceResolver(ImageSourceResolver resolver);

  // The measureText cache: a smaller capacity (compared as unsigned, so a
  // negative one is huge) empties it; the graphics engine's text cache gets
  // the same size.
  static void setTextCacheSize(int32_t size);
  static int32_t getTextCacheSize();
  // Empties the measureText cache and the graphics engine's text cache.
  static void clearTextCaches();

  // Makes an object's own properties for the 22 fast methods (the class
  // object's initialize callback).
  static void ObjectInit(JSContextRef ctx, JSObjectRef object);
  static void Finalize(JSObjectRef object);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
