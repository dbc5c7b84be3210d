// The 2D drawing interface of the system.
//
// The canvas binding, the canvas fast path of the script engine and the scene
// renderer draw only through an SPGraphicsContext. AbstractGraphicsContext
// implements the half that does not depend on the graphics library (the
// canvas state machine, the current path); a back end derives from it and
// implements the operations marked "open" below: render targets, images,
// fills, strokes, clearing, clipping and pixel read-back. Contexts are made by
// class name, so drawing code never names the back end.
//
// The operations keep a fixed order (the order of the interface's table):
// targets and sizes, save/restore, state setters and getters, images and
// pixels, text, path building, style types, drawing, transforms, clip and
// scissor, limits, class.
//
// Process-wide state (statics):
// - the dirty listeners: code that caches graphics-library state (the batch
//   renderer) registers here to learn that other code touched that state.
//   A listener is removed from the registry when it is destroyed, so the
//   registry never holds a dangling pointer;
// - the process defaults that contexts read when they are initialised.
// What belongs to one GL context (the renderer that takes the graphics
// library over from the 2D back end, whether outside code touched the GL
// state) is kept by that GL context's graphics device (gles2::Device); the
// functions below that name it are thin wrappers onto the current device.
//
// Threads: contexts, the registry and the statics are used on the main thread
// only (the thread of the OpenGL ES context); nothing locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Color4.h"
#include "tarvo/Geometry.h"
#include "tarvo/Object.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/RenderDefaults.h"

namespace tarvo {

namespace util {
class GLContext;
typedef std::shared_ptr<GLContext> SPGLContext;
}  // namespace util

class Font;
class Texture2D;
class TextureFrame;
typedef std::shared_ptr<Font> SPFont;
typedef std::shared_ptr<Texture2D> SPTexture2D;
typedef std::shared_ptr<TextureFrame> SPTextureFrame;

namespace path {
class Path;
class Shape;
typedef std::shared_ptr<Path> SPPath;
typedef std::shared_ptr<Shape> SPShape;
}  // namespace path

namespace graphics {

class Gradient;
class ImageData;
class Pattern;
typedef std::shared_ptr<ImageData> SPImageData;

class GraphicsContext;
typedef std::shared_ptr<GraphicsContext> SPGraphicsContext;

class GraphicsContext {
 public:
  // Registered as "tarvo::graphics::GraphicsContext" (not instantiable).
  static SPClass classObject;

  // Passed as the framebuffer of initRenderToScreen and resize (the GL name
  // -1): the GL context's default framebuffer.
  static constexpr uint32_t DEFAULT_FRAMEBUFFER = 0xFFFFFFFFu;

  // What a page asks of a new context. A negative antialias, multisampling
  // or supersampling means the process default.
  struct InitializationOptions {
    int32_t antialias = -1;
    int32_t multisampling = -1;
    float supersampling = -1.0f;
    bool stencil = false;
    bool depth = false;
    bool preserveDrawingBuffer = false;
  };

  // The composite operation. Values outside the named codes are stored as
  // they come; the back end blends them as source-over.
  enum BlendMode : int32_t {
    BLEND_SOURCE_OVER = 0,
    BLEND_DARKER = 4,
    BLEND_LIGHTER = 5,
    BLEND_COPY = 17,
    BLEND_SOURCE_IN = 18,
    BLEND_SOURCE_OUT = 19,
    BLEND_SOURCE_ATOP = 20,
    BLEND_DESTINATION_OVER = 21,
    BLEND_DESTINATION_IN = 22,
    BLEND_DESTINATION_OUT = 23,
    BLEND_DESTINATION_ATOP = 24,
    BLEND_XOR = 25,
  };

  enum TextBaseline : int32_t {
    TEXT_BASELINE_ALPHABETIC = 0,
    TEXT_BASELINE_TOP = 1,
    TEXT_BASELINE_HANGING = 2,
    TEXT_BASELINE_MIDDLE = 3,
    TEXT_BASELINE_IDEOGRAPHIC = 4,
    TEXT_BASELINE_BOTTOM = 5,
  };

  enum TextAlign : int32_t {
    TEXT_ALIGN_START = 0,
    TEXT_ALIGN_END = 1,
    TEXT_ALIGN_LEFT = 2,
    TEXT_ALIGN_RIGHT = 3,
    TEXT_ALIGN_CENTER = 4,
  };

  enum LineCap : int32_t {
    LINE_CAP_BUTT = 0,
    LINE_CAP_ROUND = 1,
    LINE_CAP_SQUARE = 2,
  };

  enum LineJoin : int32_t {
    LINE_JOIN_MITER = 0,
    LINE_JOIN_ROUND = 1,
    LINE_JOIN_BEVEL = 2,
  };

  enum FillStyleType : int32_t {
    FILL_STYLE_COLOR = 0,
    FILL_STYLE_GRADIENT = 1,
    FILL_STYLE_PATTERN = 2,
  };

  enum PatternRepeat : int32_t {
    PATTERN_REPEAT = 0,
    PATTERN_REPEAT_X = 1,
    PATTERN_REPEAT_Y = 2,
    PATTERN_NO_REPEAT = 3,
  };

  // The dash settings. Stored, copied by save and returned; nothing draws
  // dashes.
  struct LineDash {
    float offset = 0;
    std::vector<float> segments;
  };

  // Gives getImageData memory of the caller's choosing (the canvas binding
  // hands out a script array's bytes). allocate returns at least byteCount
  // bytes that stay valid while the caller uses the image data.
  class ImageDataAllocator {
   public:
    virtual uint8_t* allocate(size_t byteCount) = 0;
    virtual ~ImageDataAllocator();
  };

  // Code that caches graphics-library state registers one of these with
  // addDirtyListener. Called on the main thread. The destructor removes the
  // listener from the registry, also during a notification: a listener
  // destroyed by another listener is not called afterwards.
  class DirtyListener {
   public:
    // Re-applies the cached state and forgets the bindings; the back end
    // calls it directly when it takes the graphics library back.
    virtual void restoreGLState() = 0;
    // Texture bindings changed behind the listener's back.
    virtual void onTextureDirty() = 0;
    // Other code is about to change (or has changed) the graphics library's
    // state.
    virtual void onGLStateDirty() = 0;
    // The graphics library's context was created anew: every object of the
    // old one is gone.
    virtual void onContextReset() = 0;
    virtual ~DirtyListener();
  };

  // A renderer that takes the graphics library over from the 2D back end
  // registers itself with setExternalRendererDelegate; the back end calls
  // restoreRendererState when it takes the library back. The destructor
  // takes the delegate out of every graphics device that still names it.
  class ExternalRendererDelegate {
   public:
    virtual void restoreRendererState() = 0;
    virtual ~ExternalRendererDelegate();
  };

  // The renderer that takes the graphics library over from the 2D back end
  // on the current graphics device's GL context (nothing without a device);
  // null for none.
  static void setExternalRendererDelegate(ExternalRendererDelegate* delegate);
  static ExternalRendererDelegate* getExternalRendererDelegate();
  // Whether outside code touched the current device's GL state since the
  // back end last set it in full (true without a device). The back end
  // clears it when it next binds its target and restores its state.
  static bool isExternalGLStateTouched();

  virtual ~GraphicsContext();

  // Targets and sizes.
  // open: draw into an existing framebuffer (DEFAULT_FRAMEBUFFER: the GL
  // context's default).
  virtual void initRenderToScreen(uint32_t width, uint32_t height, uint32_t framebuffer,
                                  const InitializationOptions& options) = 0;
  // open: draw into a new texture; returns the frame over it.
  virtual SPTextureFrame initRenderToTexture(uint32_t width, uint32_t height, const InitializationOptions& options) = 0;
  // open: a new surface size for a screen target; a texture target keeps its
  // size and framebuffer (the call is logged and ignored).
  virtual void resize(uint32_t width, uint32_t height, uint32_t framebuffer) = 0;
  // open: a late request of depth or stencil for a screen target, and whether
  // its drawing buffer is preserved between frames.
  virtual void applyInitializationOptions(const InitializationOptions& options) = 0;
  virtual uint32_t getWidth() const = 0;
  virtual uint32_t getHeight() const = 0;
  // open: the framebuffer drawing goes to.
  virtual uint32_t getFramebuffer() const = 0;
  // Null for a screen target.
  virtual SPTexture2D getRenderTexture() const = 0;
  virtual const InitializationOptions& getInitializationOptions() const = 0;
  virtual uint32_t getRequestedWidth() const = 0;
  virtual uint32_t getRequestedHeight() const = 0;
  // The flattening tolerance of the current path.
  virtual float getRenderQuality() const = 0;
  virtual void setRenderQuality(float quality) = 0;
  // The 2D engine's defaults the context follows where its options leave a
  // value to the default (antialiasing, sample count and supersampling of a
  // texture target; the render quality it starts with). A new context
  // keeps a copy of RenderDefaults::current(); whoever makes a context for
  // a page gives it that page's set before starting it, so the context
  // keeps its page's defaults whichever page is current when it is started
  // or drawn. Setting them also sets the render quality to theirs.
  virtual const RenderDefaults& getRenderDefaults() const = 0;
  virtual void setRenderDefaults(const RenderDefaults& defaults) = 0;
  // Whether every rebinding of the target clears it.
  virtual void setAutoClear(bool autoClear) = 0;
  virtual bool isAutoClear() const = 0;

  // The state stack. restore without a matching save does nothing.
  virtual void save() = 0;
  virtual void restore() = 0;
  // Back to a new canvas's state: every saved state and the clip dropped,
  // the current state the default one (under the base transform), the path
  // empty. The pixels stay.
  virtual void resetState() = 0;
  // open: whether a restore would need the pending drawing to be flushed.
  virtual bool hasRenderStateChanged() = 0;

  // Setters of the current state. setGlobalAlpha ignores a value outside
  // [0, 1] or not a number, setLineWidth one that is not a positive finite
  // number; every other value is stored as it comes.
  virtual void setLineWidth(float lineWidth) = 0;
  virtual void setLineCap(LineCap lineCap) = 0;
  virtual void setLineJoin(LineJoin lineJoin) = 0;
  virtual void setLineDash(const LineDash& lineDash) = 0;
  virtual void setMiterLimit(float miterLimit) = 0;
  virtual void setGlobalAlpha(float globalAlpha) = 0;
  virtual void setStateInt(int32_t value) = 0;
  virtual void setGlobalCompositeOperation(BlendMode mode) = 0;
  virtual void setStrokeColor(const Color4<uint8_t>& color) = 0;
  virtual void setFillColor(const Color4<uint8_t>& color) = 0;
  virtual void setShadowOffset(const Point2D& offset) = 0;
  virtual void setShadowColor(const Color4<uint8_t>& color) = 0;
  virtual void setFillGradient(const Gradient& gradient) = 0;
  virtual void setStrokeGradient(const Gradient& gradient) = 0;
  virtual void setFillPattern(const Pattern& pattern) = 0;
  virtual void setStrokePattern(const Pattern& pattern) = 0;
  virtual void setTextBaseline(TextBaseline baseline) = 0;
  virtual void setTextAlign(TextAlign align) = 0;
  virtual void setFont(const SPFont& font) = 0;

  // Getters of the current state: copies (the font is shared).
  virtual float getLineWidth() const = 0;
  virtual LineCap getLineCap() const = 0;
  virtual LineJoin getLineJoin() const = 0;
  virtual LineDash getLineDash() const = 0;
  virtual float getMiterLimit() const = 0;
  virtual float getGlobalAlpha() const = 0;
  virtual int32_t getStateInt() const = 0;
  virtual BlendMode getGlobalCompositeOperation() const = 0;
  virtual Color4<uint8_t> getStrokeColor() const = 0;
  virtual Color4<uint8_t> getFillColor() const = 0;
  virtual Point2D getShadowOffset() const = 0;
  virtual Color4<uint8_t> getShadowColor() const = 0;
  virtual Gradient getFillGradient() const = 0;
  virtual Gradient getStrokeGradient() const = 0;
  virtual Pattern getFillPattern() const = 0;
  virtual Pattern getStrokePattern() const = 0;
  virtual TextBaseline getTextBaseline() const = 0;
  virtual TextAlign getTextAlign() const = 0;
  virtual SPFont getFont() const = 0;

  // Images and pixels (open). scaled asks to honour the frame's scale.
  virtual void drawImage(const SPTextureFrame& frame, bool scaled, float dx, float dy) = 0;
  virtual void drawImage(const SPTextureFrame& frame, float dx, float dy, float dw, float dh) = 0;
  virtual void drawImage(const SPTextureFrame& frame, bool scaled, float sx, float sy, float sw, float sh, float dx,
                         float dy, float dw, float dh) = 0;
  // The pixels of a rectangle as RGBA rows, top row first. allocator may be
  // null. See ImageData for the size checks that page input must pass.
  virtual SPImageData getImageData(uint32_t x, uint32_t y, uint32_t width, uint32_t height, bool scaled,
                                   ImageDataAllocator* allocator) = 0;
  virtual void putImageData(uint32_t x, uint32_t y, const SPImageData& imageData) = 0;
  // Draws everything pending for this context.
  virtual void flush() = 0;
  // The end of a frame of the screen: hands the frame's drawing to the GL
  // now and returns once at most one earlier frame is still being drawn.
  // Nothing for a context that draws without a GL.
  virtual void endFrame() {}
  // (open) A frame like frame over a new texture that holds the texels of
  // frame's texture as they are now, drawing still pending on them done
  // first: a snapshot that later drawing into the source does not change.
  // Null when frame has no texture with pixels or the copy cannot be made.
  virtual SPTextureFrame copyFrame(const SPTextureFrame& frame) = 0;

  // Text with the current font, baseline, alignment and style.
  virtual void fillText(const std::string& text, float x, float y) = 0;
  virtual void strokeText(const std::string& text, float x, float y) = 0;
  virtual Dimension2D measureText(const std::string& text) = 0;

  // The current path. Points are mapped by the current transform as they
  // are added.
  virtual void beginPath() = 0;
  virtual void beginPath(float x, float y) = 0;
  virtual void closePath() = 0;
  virtual void bezierCurveTo(float cp1x, float cp1y, float cp2x, float cp2y, float x, float y) = 0;
  virtual void quadraticCurveTo(float cpx, float cpy, float x, float y) = 0;
  virtual void lineTo(float x, float y) = 0;
  virtual void moveTo(float x, float y) = 0;
  virtual void rect(float x, float y, float width, float height) = 0;
  virtual void arc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle) = 0;
  virtual void arcTo(float x1, float y1, float x2, float y2, float radius) = 0;
  // Map the points in place and add them to the current path.
  virtual void addLines(std::vector<Point3D>& points) = 0;
  virtual void addLineStrip(std::vector<Point3D>& points) = 0;

  virtual void setFillStyleType(FillStyleType type) = 0;
  virtual void setStrokeStyleType(FillStyleType type) = 0;
  virtual FillStyleType getFillStyleType() const = 0;
  virtual FillStyleType getStrokeStyleType() const = 0;

  // Drawing (open).
  virtual void stroke() = 0;
  virtual void fill() = 0;
  virtual void strokeRect(float x, float y, float width, float height) = 0;
  virtual void fillRect(float x, float y, float width, float height) = 0;
  virtual void clearRect(float x, float y, float width, float height) = 0;
  virtual void clear(const Color4<float>& color) = 0;
  virtual void clearWithinScissor(const Color4<float>& color) = 0;
  virtual void clearDepthAndStencil() = 0;
  virtual void fillPath(const path::SPPath& path) = 0;
  virtual void strokePath(const path::SPPath& path) = 0;
  virtual void fillShape(const path::SPShape& shape) = 0;

  // Transforms of the current state. setTransform keeps the base transform
  // under the matrix; transform, translate, rotate (radians) and scale
  // multiply on the right, so they act on coordinates first. Each ignores a
  // call with an argument that is not finite, as a canvas does.
  virtual void setTransform(const TransformationMatrix& matrix) = 0;
  virtual void transform(const TransformationMatrix& matrix) = 0;
  virtual void translate(float tx, float ty) = 0;
  virtual void rotate(float angle) = 0;
  virtual void scale(float sx, float sy) = 0;
  virtual const TransformationMatrix& getTransform() const = 0;
  // Maps canvas coordinates to target pixels; also becomes the current
  // transform.
  virtual void setBaseTransform(const TransformationMatrix& matrix) = 0;
  virtual void setViewport(const Rect& viewport) = 0;
  // Null when none was set.
  virtual const SPTransformationMatrix& getBaseTransform() const = 0;
  virtual const Rect& getViewport() const = 0;

  // open: intersects the clip region with the current path.
  virtual void clip() = 0;
  // Whether the current state or a saved one has a clip.
  virtual bool hasClip() const = 0;
  // open: makes the clip region take effect in the target.
  virtual void applyClip() = 0;
  virtual void setScissorRect(const Rect& rect) = 0;
  virtual const Rect& getScissorRect() const = 0;
  // open: the device's largest texture side.
  virtual uint32_t getMaxTextureSize() = 0;
  virtual SPClass getClass() const = 0;

  // The dirty-listener registry. add ignores null and a listener already
  // registered (pointer equality); remove keeps the order of the others.
  static void addDirtyListener(DirtyListener* listener);
  static void removeDirtyListener(DirtyListener* listener);
  // Each notification calls every listener registered when it starts, in
  // registration order, skipping one removed meanwhile; a listener added
  // during a notification is first called by the next one.
  static void notifyTextureDirty();
  // The one call that says outside code is about to change (or changed) the
  // GL state: marks every graphics device's state touched first
  // (isExternalGLStateTouched), then notifies.
  static void notifyGLStateDirty();
  static void notifyContextReset();

  // The class names of the back ends by OpenGL ES version.
  static const char* const GLES2_CLASS_NAME;
  static const char* const GLES1_CLASS_NAME;

  // A new, uninitialised context of the back end registered for the OpenGL
  // ES version of the host's GL context (the registered application's, see
  // util::HostServices): a thin wrapper onto the form below. The caller
  // starts it as a screen or a texture target. ClassNotFoundException when
  // no back end is registered for that version (OpenGL ES 1);
  // IllegalStateException when there is no application or it has no GL
  // context service.
  static SPGraphicsContext createGraphicsContext();
  // The same for glContext, whose state the new context's renderer caches:
  // a back end registered with a factory is made by it for glContext, any
  // other by class name. IllegalStateException for a null glContext.
  static SPGraphicsContext createGraphicsContext(const util::SPGLContext& glContext);

  // Makes a back end for a given GL context; registered next to the back
  // end's class (GraphicsRegistrations.cpp), before the application starts.
  typedef SPGraphicsContext (*BackEndFactory)(const util::SPGLContext& glContext);
  static void registerBackEndFactory(const char* className, BackEndFactory factory);

  // Host entry points: thin wrappers onto the defaults in force
  // (RenderDefaults::current(): the current page's, else the process's).
  // A context keeps the set it was given when it was made
  // (getRenderDefaults), so changing one affects only contexts made
  // afterwards; a page's canvases take their own page's set, not these.
  // Antialiasing of texture targets: true at start.
  static void setDefaultAntialias(bool antialias);
  static bool getDefaultAntialias();
  // Sample count: 0 at start; clamped to 0 ... the device's largest count
  // (MAX_DEFAULT_MULTISAMPLING without a device), then rounded down to an
  // even number.
  static void setDefaultMultiSampling(int32_t samples);
  static int32_t getDefaultMultiSampling();
  static constexpr int32_t MAX_DEFAULT_MULTISAMPLING = 32;
  // Factor: 0 at start; a value of 0 or below, or not a number, becomes 1;
  // any other is kept within MIN_ ... MAX_DEFAULT_SUPERSAMPLING, the
  // factors the view's settings offer.
  static void setDefaultSuperSampling(float factor);
  static float getDefaultSuperSampling();
  static constexpr float MIN_DEFAULT_SUPERSAMPLING = 0.5f;
  static constexpr float MAX_DEFAULT_SUPERSAMPLING = 10.0f;
  // The path tolerance every new context starts with: 20 at start; kept
  // within MIN_ ... MAX_DEFAULT_RENDER_QUALITY, from half a pixel to a
  // tolerance that draws circles as polygons (a tolerance near 0 or past
  // any size would only cost points or lose shapes); not a number changes
  // nothing.
  static void setDefaultRenderQuality(float quality);
  static constexpr float MIN_DEFAULT_RENDER_QUALITY = 0.5f;
  static constexpr float MAX_DEFAULT_RENDER_QUALITY = 1000.0f;
  static float getDefaultRenderQuality();
  // Read by the image node; 0 or less disables the reducer. -1 at start.
  static void setDefaultTextureReducerThreshold(int32_t threshold);
  static int32_t getDefaultTextureReducerThreshold();
};

}  // namespace graphics
}  // namespace tarvo
