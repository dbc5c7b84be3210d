// The JavaScript class "CanvasRenderingContext2D": a thin handle on one 2D
// GraphicsContext. Every property and method converts its arguments and
// reads or changes that graphics context, which holds all drawing state
// (transform, path, styles, clip); the graphics context does the drawing.
//
// The page sees plain script objects of a class of its own, made for each
// page before any of its scripts runs by a strict-mode script in a closure
// the page cannot reach: `CanvasRenderingContext2D` (new throws "Illegal
// constructor"), whose prototype holds the methods and the properties (as
// accessors), all enumerable, writable or configurable as a page's
// polyfills expect. The engine caches lookups on such objects, as it does
// not on objects of its C-API classes. The closure knows each page object
// (in weak maps of its own) by a handle, a number naming its record in a
// table of the native side, and keeps with it a native object of the
// engine's class whose private data is the record, so the record lives as
// long as the page object. A method looks `this` up there (a foreign `this`
// does nothing, with its arguments left alone) and hands the handle and its
// arguments to a native function of the closure; the native side reads the
// handle without the engine's lock and checks it (range, generation, the
// calling page) before use, so a stale handle finds nothing and no page
// reaches another page's context.
//
// The 22 most frequent methods (tarvo/js/engine/JSMathCanvasFunctions.h) read their
// arguments by the Math fast path's rules; the others by the class rules
// below. The nine path-building methods (beginPath, moveTo, lineTo,
// bezierCurveTo, quadraticCurveTo, arc, arcTo, rect, closePath) are the
// page's script functions of PathCommandQueue.h, which write the commands
// into a buffer without a native call; so do the fillStyle and strokeStyle
// setters for a string of the page's style cache (its id, the string read
// natively once). Every native entry of a context, and every native reader
// of one (contextOf), applies what is pending first.
//
// The canvas element makes a context object with makeObject over the
// graphics context it owns and sets the object's "canvas" property itself.
// A context whose graphics context was dropped (dispose, the end of the
// global context) ignores every call; its getters answer what a fresh
// context would.
//
// Main thread only; the name tables, the handle table and the measureText
// cache are unguarded.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tarvo/Color4.h"
#include "tarvo/Font.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/page/ContextDestroyListener.h"
#include "tarvo/js/page/PageHandle.h"

namespace tarvo {
class TextureFrame;
typedef std::shared_ptr<TextureFrame> SPTextureFrame;
namespace js {
class PageRealm;
namespace core {

struct Context2DHandles;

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
  // Its page's pending path commands for it are dropped.
  void forgetPathCommands();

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
  // The record's slot in the handle table (emptied when the context ends or
  // the record goes) and the native object that owns the record, which
  // also keeps the styles assigned as values other than text.
  uint32_t slot = UINT32_MAX;
  JSObjectRef peer = nullptr;
  bool detached = false;
  // The page the context was made in.
  PageTie tie;
  // The table of its page that holds its handle (null once that page's
  // realm went).
  Context2DHandles* handles = nullptr;
  AssignedText assignedFill;
  AssignedText assignedStroke;
  // As the page set it; drawing does not follow it.
  bool imageSmoothingEnabled = true;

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
  // Makes the page's class (once per page) and publishes its constructor;
  // without one (logged), the engine class's illegal constructor.
  void exposeConstructor(JSContextRef ctx) override;

  using JSAbstractObject::makeObject;
  // A new page object over graphicsContext, registered for the end of the
  // global context. Throws (a BindingError, or what the registration
  // throws) with nothing left behind when ctx has no page class or the
  // handles are spent.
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
  // What assigning a short ASCII string to the fill (or stroke) style
  // does, its text read already (at most AssignedText::MAX_TEXT characters,
  // no NUL) and parsed (parses false: no colour): the text is kept as
  // assigned, the style becomes a colour, and the colour is set when the
  // text is one. The style cache applies its entries through this.
  static void setStyleText(JSContextRef ctx, CanvasRenderingContext& context, bool fill, std::string_view text,
                           bool parses, const Color4<unsigned char>& color);
  // The private data of a context object; null for any other value. Applies
  // the path commands pending in the page's buffers first, so a caller
  // always finds the context's path and transform as the page built them.
  static CanvasRenderingContext* contextOf(JSContextRef ctx, JSValueRef value);
  // The private data a handle of a page object names, for a call made in
  // ctx's page; null for any other value. Applies the pending path commands
  // first, as contextOf does.
  static CanvasRenderingContext* contextOfHandle(JSContextRef ctx, JSValueRef handle);
  // The handle a page object of ctx's page carries, read by the page's
  // class (nothing of the page runs); false for any other value.
  static bool handleOf(JSContextRef ctx, JSValueRef value, double& handle);

  // What the image and canvas classes give drawImage for a value: the frame
  // to draw, owned by the object's native node, after preparing the node for
  // drawing (reloading a texture without pixels, stamping its use); null
  // when the value is no object of theirs (it may be any value: check its
  // class first) or has nothing to draw. Without a resolver every source is
  // unusable and not drawn.
  typedef const SPTextureFrame* (*ImageSourceResolver)(JSContextRef ctx, JSValueRef value);
  static void setImageSourceResolver(ImageSourceResolver resolver);

  // The page's measureText cache: a smaller capacity empties it; the
  // graphics engine's text cache gets the same size. The capacity is at
  // most MAX_TEXT_CACHE_SIZE, which a negative size (once read as
  // unbounded) also gives.
  static void setTextCacheSize(PageRealm& page, int32_t size);
  static constexpr uint32_t MAX_TEXT_CACHE_SIZE = 1024;
  static int32_t getTextCacheSize(PageRealm& page);
  // Empties the page's measureText cache and the graphics engine's text
  // cache.
  static void clearTextCaches(PageRealm& page);
  // The same for the current page (PageRealm::current): for hosts.
  static void setTextCacheSize(int32_t size);
  static int32_t getTextCacheSize();
  static void clearTextCaches();

  static void Finalize(JSObjectRef object);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
