// The portable half of every graphics context: the canvas state machine.
//
// It keeps the state stack (one GraphicsContextState per save level, pooled
// by depth), answers the state setters and getters, composes the transforms
// (under an optional base transform that maps canvas coordinates to target
// pixels), owns the current path and forwards the path operations to it, and
// holds the target's sizes and settings that the back end fills in. The
// current path shares the current state's matrix, so a transform applies to
// every point added after it without a path update.
//
// A back end derives from this class, implements the operations that the
// interface marks open and the text operations, and may override the ones
// implemented here to add its own work (a restore that flushes, a composite
// operation that changes the blend function) before or after calling them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Object.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/GraphicsContextState.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/path/Path.h"

namespace tarvo {
namespace graphics {

class AbstractGraphicsContext : public Object, public GraphicsContext {
 public:
  // Registered as "tarvo::graphics::AbstractGraphicsContext" (not
  // instantiable).
  static SPClass classObject;

  // Depth 0 with one default state, an empty path mapped by that state's
  // transform, and a copy of the defaults in force
  // (RenderDefaults::current()) with their render quality.
  AbstractGraphicsContext();
  ~AbstractGraphicsContext() override;
  AbstractGraphicsContext(const AbstractGraphicsContext&) = delete;
  AbstractGraphicsContext& operator=(const AbstractGraphicsContext&) = delete;

  SPClass getClass() const override;

  uint32_t getWidth() const override;
  uint32_t getHeight() const override;
  // The render texture's antialias flag; true for a screen target.
  virtual bool isAntialiased() const;
  virtual int32_t getMultiSampling() const;
  virtual float getSuperSampling() const;
  uint32_t getRequestedWidth() const override;
  uint32_t getRequestedHeight() const override;
  float getRenderQuality() const override;
  // Stores the quality and gives it to the current path as its tolerance.
  void setRenderQuality(float quality) override;
  const RenderDefaults& getRenderDefaults() const override;
  void setRenderDefaults(const RenderDefaults& defaults) override;
  void setAutoClear(bool autoClear) override;
  bool isAutoClear() const override;
  SPTexture2D getRenderTexture() const override;
  const InitializationOptions& getInitializationOptions() const override;

  // The new level starts as a copy of the current state without a clip of
  // its own; the saved level keeps its clip.
  void save() override;
  // Back to the most recently saved state; nothing at depth 0.
  void restore() override;
  void resetState() override;
  uint32_t getSaveDepth() const { return static_cast<uint32_t>(savedStates.size()); }

  void setLineWidth(float lineWidth) override;
  void setLineCap(LineCap lineCap) override;
  void setLineJoin(LineJoin lineJoin) override;
  void setLineDash(const LineDash& lineDash) override;
  void setMiterLimit(float miterLimit) override;
  void setGlobalAlpha(float globalAlpha) override;
  void setStateInt(int32_t value) override;
  void setGlobalCompositeOperation(BlendMode mode) override;
  void setStrokeColor(const Color4<uint8_t>& color) override;
  void setFillColor(const Color4<uint8_t>& color) override;
  void setShadowOffset(const Point2D& offset) override;
  void setShadowColor(const Color4<uint8_t>& color) override;
  void setFillGradient(const Gradient& gradient) override;
  void setStrokeGradient(const Gradient& gradient) override;
  void setFillPattern(const Pattern& pattern) override;
  void setStrokePattern(const Pattern& pattern) override;
  void setTextBaseline(TextBaseline baseline) override;
  void setTextAlign(TextAlign align) override;
  void setFont(const SPFont& font) override;

  float getLineWidth() const override;
  LineCap getLineCap() const override;
  LineJoin getLineJoin() const override;
  LineDash getLineDash() const override;
  float getMiterLimit() const override;
  float getGlobalAlpha() const override;
  int32_t getStateInt() const override;
  BlendMode getGlobalCompositeOperation() const override;
  Color4<uint8_t> getStrokeColor() const override;
  Color4<uint8_t> getFillColor() const override;
  Point2D getShadowOffset() const override;
  Color4<uint8_t> getShadowColor() const override;
  Gradient getFillGradient() const override;
  Gradient getStrokeGradient() const override;
  Pattern getFillPattern() const override;
  Pattern getStrokePattern() const override;
  TextBaseline getTextBaseline() const override;
  TextAlign getTextAlign() const override;
  SPFont getFont() const override;

  void beginPath() override;
  void beginPath(float x, float y) override;
  void closePath() override;
  void bezierCurveTo(float cp1x, float cp1y, float cp2x, float cp2y, float x, float y) override;
  void quadraticCurveTo(float cpx, float cpy, float x, float y) override;
  void lineTo(float x, float y) override;
  void moveTo(float x, float y) override;
  void rect(float x, float y, float width, float height) override;
  void arc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle) override;
  void arcTo(float x1, float y1, float x2, float y2, float radius) override;
  void addLines(std::vector<Point3D>& points) override;
  void addLineStrip(std::vector<Point3D>& points) override;

  void setFillStyleType(FillStyleType type) override;
  void setStrokeStyleType(FillStyleType type) override;
  FillStyleType getFillStyleType() const override;
  FillStyleType getStrokeStyleType() const override;

  // state transform := base x matrix, or matrix without a base transform.
  void setTransform(const TransformationMatrix& matrix) override;
  // state transform := state transform x matrix.
  void transform(const TransformationMatrix& matrix) override;
  void translate(float tx, float ty) override;
  // About the axis (0, 0, 1).
  void rotate(float angle) override;
  void scale(float sx, float sy) override;
  const TransformationMatrix& getTransform() const override;
  // Replaces the base transform with a copy of matrix and makes the state
  // transform equal to it.
  void setBaseTransform(const TransformationMatrix& matrix) override;
  void setViewport(const Rect& viewport) override;
  const SPTransformationMatrix& getBaseTransform() const override;
  const Rect& getViewport() const override;

  bool hasClip() const override;
  void setScissorRect(const Rect& rect) override;
  const Rect& getScissorRect() const override;

  // The fill colour with the global alpha applied and premultiplied, as the
  // 32-bit word whose bytes in memory are r, g, b, a: a := (int)(fill a x
  // global alpha), then each channel := (int)(channel x a / 255.0).
  uint32_t getPremultipliedFillColor() const;
  uint32_t getPremultipliedStrokeColor() const;
  // Gives the path the current state's transform (shared, not copied) and
  // the render quality. The back end calls it when it initialises a target.
  void syncPathWithState();

 protected:
  // Gives the path the current state's transform only.
  void syncPathMatrix();
  // Sizes the texture of a canvas of width x height (canvasTextureSize),
  // lowers this context's supersampling factor when the scaled canvas does
  // not fit maxTextureSize (with a warning), and makes the texture without
  // pixels in pixelFormat (a Texture2D format code). IllegalStateException
  // when GL refuses the texture.
  SPTexture2D createTextureCheckingMaxTextureSizeAndSuperSamplingLevel(uint32_t width, uint32_t height,
                                                                       uint32_t maxTextureSize,
                                                                       int32_t pixelFormat = Texture2D::RGBA8888);

  InitializationOptions initializationOptions;
  // The current state: always statePool[savedStates.size()].
  GraphicsContextState* state;
  // The saved states, the most recent last; its length is the save depth.
  std::vector<GraphicsContextState*> savedStates;
  // One state per save level reached so far; never shrinks. The states do
  // not move when it grows, so pointers to them and to their transforms
  // stay valid for the context's life.
  std::vector<std::unique_ptr<GraphicsContextState>> statePool;
  path::SPPath path;
  uint32_t width;
  uint32_t height;
  // Null for a screen target.
  SPTexture2D renderTexture;
  uint32_t requestedWidth;
  uint32_t requestedHeight;
  int32_t multiSampling;
  float superSampling;
  SPTransformationMatrix baseTransform;
  float renderQuality;
  // The defaults this context follows (getRenderDefaults).
  RenderDefaults renderDefaults;
  bool autoClear;
  Rect viewport;
  Rect scissorRect;
};

}  // namespace graphics
}  // namespace tarvo
