/*
 * Sends each canvas call to one of two places: drawing attributes and transforms go into the state
 * that `state` points at, and path segments go to a single path object shared by all save levels.
 * The path reads its matrix through a pointer into the current state. Code that moves `state` to
 * another level must therefore call syncPathMatrix, while code that changes the matrix in place
 * need not. Sizes, quality, viewport, scissor and base transform belong to the context, so save
 * and restore do not touch them.
 */
#include "tarvo/graphics/AbstractGraphicsContext.h"

#include <cmath>
#include <memory>
#include <string>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/graphics/CanvasTextureSize.h"
#include "tarvo/graphics/Texture2D.h"

namespace tarvo {
namespace graphics {

// The sizes start at 0 and superSampling at 0, which canvasTextureSize does not accept: a derived
// class has to set a positive factor before it makes a texture.
AbstractGraphicsContext::AbstractGraphicsContext()
    : state(nullptr),
      path(std::make_shared<path::Path>()),
      width(0),
      height(0),
      requestedWidth(0),
      requestedHeight(0),
      multiSampling(1),
      superSampling(0.0f),
      renderQuality(RenderDefaults::current().renderQuality),
      renderDefaults(RenderDefaults::current()),
      autoClear(false) {
  // The pool needs its first state before `state` and the path's matrix pointer can refer to it.
  statePool.push_back(std::make_unique<GraphicsContextState>());
  state = statePool.front().get();
  syncPathWithState();
}

// Members are destroyed in reverse order of declaration, so the context lets go of the path before
// the pooled states whose matrix the path points at.
AbstractGraphicsContext::~AbstractGraphicsContext() {}

SPClass AbstractGraphicsContext::getClass() const { return classObject; }

uint32_t AbstractGraphicsContext::getWidth() const { return width; }

uint32_t AbstractGraphicsContext::getHeight() const { return height; }

bool AbstractGraphicsContext::isAntialiased() const { return renderTexture ? renderTexture->isAntialiased() : true; }

int32_t AbstractGraphicsContext::getMultiSampling() const { return multiSampling; }

float AbstractGraphicsContext::getSuperSampling() const { return superSampling; }

uint32_t AbstractGraphicsContext::getRequestedWidth() const { return requestedWidth; }

uint32_t AbstractGraphicsContext::getRequestedHeight() const { return requestedHeight; }

float AbstractGraphicsContext::getRenderQuality() const { return renderQuality; }

void AbstractGraphicsContext::setRenderQuality(float quality) {
  renderQuality = quality;
  path->setQuality(quality);
}

const RenderDefaults& AbstractGraphicsContext::getRenderDefaults() const { return renderDefaults; }

// Overwrites a quality that was set on its own earlier. Going through the virtual setRenderQuality
// updates the path and also runs a derived class's override.
void AbstractGraphicsContext::setRenderDefaults(const RenderDefaults& defaults) {
  renderDefaults = defaults;
  setRenderQuality(defaults.renderQuality);
}

void AbstractGraphicsContext::setAutoClear(bool value) { autoClear = value; }

bool AbstractGraphicsContext::isAutoClear() const { return autoClear; }

SPTexture2D AbstractGraphicsContext::getRenderTexture() const { return renderTexture; }

const GraphicsContext::InitializationOptions& AbstractGraphicsContext::getInitializationOptions() const {
  return initializationOptions;
}

void AbstractGraphicsContext::save() {
  // Pushed first so that the new length is the index of the new level: from depth 0, statePool[0]
  // is saved, depth becomes 1 and statePool[1] becomes current.
  savedStates.push_back(state);
  const size_t depth = savedStates.size();
  // A level reached before is overwritten by copy, so repeated save and restore pairs at one depth
  // allocate no further state.
  if (depth < statePool.size()) {
    *statePool[depth] = *state;
  } else {
    statePool.push_back(std::make_unique<GraphicsContextState>(*state));
  }
  state = statePool[depth].get();
  // The outer clip still counts: hasClip finds it through savedStates.
  state->clip.reset();
  // The copied matrix has the same values but another address. Without this call the path would
  // keep mapping points with the saved level's matrix and miss later transforms.
  syncPathMatrix();
}

// The state left behind stays in the pool with its values until a save to that depth overwrites
// it. The path is not part of the state, so no new path is begun here.
void AbstractGraphicsContext::restore() {
  if (savedStates.empty()) return;
  state = savedStates.back();
  savedStates.pop_back();
  syncPathMatrix();
}

void AbstractGraphicsContext::resetState() {
  savedStates.clear();
  // Back to the pool's first state, which is then assigned in place, keeping the rule that `state`
  // is the pool entry at the save depth.
  state = statePool.front().get();
  *state = GraphicsContextState();
  // The fresh state has a default transform; the base must be put back or drawing would lose its
  // mapping to target pixels.
  if (baseTransform) state->transform = *baseTransform;
  path->beginPath();
  syncPathMatrix();
}

void AbstractGraphicsContext::setLineWidth(float value) {
  // As on a canvas, a width that is not a positive finite number is ignored.
  if (value > 0 && std::isfinite(value)) state->lineWidth = value;
}

void AbstractGraphicsContext::setLineCap(LineCap value) { state->lineCap = value; }

void AbstractGraphicsContext::setLineJoin(LineJoin value) { state->lineJoin = value; }

void AbstractGraphicsContext::setLineDash(const LineDash& value) { state->lineDash = value; }

void AbstractGraphicsContext::setMiterLimit(float value) { state->miterLimit = value; }

// A value outside 0 to 1 is dropped, not clamped: after 0.5, a call with 1.5 leaves 0.5.
void AbstractGraphicsContext::setGlobalAlpha(float value) {
  // Written so that NaN fails the test as well.
  if (value >= 0.0f && value <= 1.0f) state->globalAlpha = value;
}

void AbstractGraphicsContext::setStateInt(int32_t value) { state->stateInt = value; }

void AbstractGraphicsContext::setGlobalCompositeOperation(BlendMode mode) { state->globalCompositeOperation = mode; }

void AbstractGraphicsContext::setStrokeColor(const Color4<uint8_t>& color) { state->strokeColor = color; }

void AbstractGraphicsContext::setFillColor(const Color4<uint8_t>& color) { state->fillColor = color; }

void AbstractGraphicsContext::setShadowOffset(const Point2D& offset) { state->shadowOffset = offset; }

void AbstractGraphicsContext::setShadowColor(const Color4<uint8_t>& color) { state->shadowColor = color; }

// Storing a gradient or pattern does not select it here: the style type is a separate field, set
// by setFillStyleType or setStrokeStyleType.
void AbstractGraphicsContext::setFillGradient(const Gradient& gradient) { state->fillGradient = gradient; }

void AbstractGraphicsContext::setStrokeGradient(const Gradient& gradient) { state->strokeGradient = gradient; }

void AbstractGraphicsContext::setFillPattern(const Pattern& pattern) { state->fillPattern = pattern; }

void AbstractGraphicsContext::setStrokePattern(const Pattern& pattern) { state->strokePattern = pattern; }

void AbstractGraphicsContext::setTextBaseline(TextBaseline baseline) { state->textBaseline = baseline; }

void AbstractGraphicsContext::setTextAlign(TextAlign align) { state->textAlign = align; }

void AbstractGraphicsContext::setFont(const SPFont& font) { state->font = font; }

float AbstractGraphicsContext::getLineWidth() const { return state->lineWidth; }

GraphicsContext::LineCap AbstractGraphicsContext::getLineCap() const { return state->lineCap; }

GraphicsContext::LineJoin AbstractGraphicsContext::getLineJoin() const { return state->lineJoin; }

GraphicsContext::LineDash AbstractGraphicsContext::getLineDash() const { return state->lineDash; }

float AbstractGraphicsContext::getMiterLimit() const { return state->miterLimit; }

float AbstractGraphicsContext::getGlobalAlpha() const { return state->globalAlpha; }

int32_t AbstractGraphicsContext::getStateInt() const { return state->stateInt; }

GraphicsContext::BlendMode AbstractGraphicsContext::getGlobalCompositeOperation() const {
  return state->globalCompositeOperation;
}

Color4<uint8_t> AbstractGraphicsContext::getStrokeColor() const { return state->strokeColor; }

Color4<uint8_t> AbstractGraphicsContext::getFillColor() const { return state->fillColor; }

Point2D AbstractGraphicsContext::getShadowOffset() const { return state->shadowOffset; }

Color4<uint8_t> AbstractGraphicsContext::getShadowColor() const { return state->shadowColor; }

Gradient AbstractGraphicsContext::getFillGradient() const { return state->fillGradient; }

Gradient AbstractGraphicsContext::getStrokeGradient() const { return state->strokeGradient; }

Pattern AbstractGraphicsContext::getFillPattern() const { return state->fillPattern; }

Pattern AbstractGraphicsContext::getStrokePattern() const { return state->strokePattern; }

GraphicsContext::TextBaseline AbstractGraphicsContext::getTextBaseline() const { return state->textBaseline; }

GraphicsContext::TextAlign AbstractGraphicsContext::getTextAlign() const { return state->textAlign; }

SPFont AbstractGraphicsContext::getFont() const { return state->font; }

void AbstractGraphicsContext::beginPath() { path->beginPath(); }

void AbstractGraphicsContext::beginPath(float x, float y) {
  path->beginPath();
  path->moveTo(x, y);
}

void AbstractGraphicsContext::closePath() { path->closePath(); }

void AbstractGraphicsContext::bezierCurveTo(float cp1x, float cp1y, float cp2x, float cp2y, float x, float y) {
  path->bezierCurveTo(cp1x, cp1y, cp2x, cp2y, x, y);
}

void AbstractGraphicsContext::quadraticCurveTo(float cpx, float cpy, float x, float y) {
  path->quadraticCurveTo(cpx, cpy, x, y);
}

// Points are mapped as they are added: from an identity transform, lineTo(5, 5), translate(10, 0),
// lineTo(5, 5) gives (5, 5) and then (15, 5).
void AbstractGraphicsContext::lineTo(float x, float y) { path->lineTo(x, y); }

void AbstractGraphicsContext::moveTo(float x, float y) { path->moveTo(x, y); }

void AbstractGraphicsContext::rect(float x, float y, float w, float h) { path->rect(x, y, w, h); }

void AbstractGraphicsContext::arc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle) {
  path->arc(clockwise, x, y, radius, startAngle, endAngle);
}

void AbstractGraphicsContext::arcTo(float x1, float y1, float x2, float y2, float radius) {
  path->arcTo(x1, y1, x2, y2, radius);
}

void AbstractGraphicsContext::addLines(std::vector<Point3D>& points) { path->addLines(points); }

void AbstractGraphicsContext::addLineStrip(std::vector<Point3D>& points) { path->addLineStrip(points); }

void AbstractGraphicsContext::setFillStyleType(FillStyleType type) { state->fillStyleType = type; }

void AbstractGraphicsContext::setStrokeStyleType(FillStyleType type) { state->strokeStyleType = type; }

GraphicsContext::FillStyleType AbstractGraphicsContext::getFillStyleType() const { return state->fillStyleType; }

GraphicsContext::FillStyleType AbstractGraphicsContext::getStrokeStyleType() const { return state->strokeStyleType; }

namespace {

// Checks every element before anything is written, because one NaN or infinity multiplied into the
// state's matrix would spread to later transforms.
bool isFiniteMatrix(const TransformationMatrix& matrix) {
  for (float element : matrix.m) {
    if (!std::isfinite(element)) return false;
  }
  return true;
}

}  // namespace

// The transforms change the state's matrix in place: the path shares it. As
// on a canvas, a call with an argument that is not finite is ignored.
void AbstractGraphicsContext::setTransform(const TransformationMatrix& matrix) {
  if (!isFiniteMatrix(matrix)) return;
  // The matrix acts on a point first and the base last: with a base that scales by 2 and a
  // translation of 10, x = 5 becomes 15 and then 30.
  if (baseTransform) {
    state->transform = *baseTransform * matrix;
  } else {
    state->transform = matrix;
  }
}

void AbstractGraphicsContext::transform(const TransformationMatrix& matrix) {
  // The base is not applied again, since the state's transform already contains it.
  if (isFiniteMatrix(matrix)) state->transform.multiply(matrix);
}

void AbstractGraphicsContext::translate(float tx, float ty) {
  if (std::isfinite(tx) && std::isfinite(ty)) state->transform.translate(tx, ty);
}

void AbstractGraphicsContext::rotate(float angle) {
  if (std::isfinite(angle)) state->transform.rotate3d(0, 0, 1, angle);
}

void AbstractGraphicsContext::scale(float sx, float sy) {
  if (std::isfinite(sx) && std::isfinite(sy)) state->transform.scale(sx, sy);
}

// The reference is to the current level's own matrix: it shows later changes at that level, but
// after a save it still names the outer one.
const TransformationMatrix& AbstractGraphicsContext::getTransform() const { return state->transform; }

// Discards the current level's transform. Saved levels keep matrices built on the former base, and
// restore brings those back.
void AbstractGraphicsContext::setBaseTransform(const TransformationMatrix& matrix) {
  baseTransform = std::make_shared<TransformationMatrix>(matrix);
  state->transform = *baseTransform;
}

void AbstractGraphicsContext::setViewport(const Rect& value) { viewport = value; }

// Null until setBaseTransform is first called.
const SPTransformationMatrix& AbstractGraphicsContext::getBaseTransform() const { return baseTransform; }

const Rect& AbstractGraphicsContext::getViewport() const { return viewport; }

// save gives each new level an empty clip, so the outer levels must be searched too: with a clip
// set at depth 0 and two saves, only savedStates[0] holds it.
bool AbstractGraphicsContext::hasClip() const {
  if (state->clip) return true;
  for (const GraphicsContextState* saved : savedStates) {
    if (saved->clip) return true;
  }
  return false;
}

void AbstractGraphicsContext::setScissorRect(const Rect& rect) { scissorRect = rect; }

const Rect& AbstractGraphicsContext::getScissorRect() const { return scissorRect; }

// Computed on each call, so a new global alpha takes effect without setting the colour again. With
// fill alpha 200 and global alpha 0.5, a is 100, and a channel of 100 becomes 39.
uint32_t AbstractGraphicsContext::getPremultipliedFillColor() const {
  return packPremultipliedVertexColor(state->fillColor, state->globalAlpha);
}

uint32_t AbstractGraphicsContext::getPremultipliedStrokeColor() const {
  return packPremultipliedVertexColor(state->strokeColor, state->globalAlpha);
}

// Also covers a derived class that has written renderQuality or replaced the path directly,
// without going through the setters.
void AbstractGraphicsContext::syncPathWithState() {
  syncPathMatrix();
  path->setQuality(renderQuality);
}

// A pointer that owns nothing (aliasing an empty owner), so save and
// restore allocate no control block.
void AbstractGraphicsContext::syncPathMatrix() {
  // The pointer keeps nothing alive: statePool must hold the state for as long as the path uses
  // its matrix.
  path->setMatrix(SPTransformationMatrix(SPTransformationMatrix(), &state->transform));
}

SPTexture2D AbstractGraphicsContext::createTextureCheckingMaxTextureSizeAndSuperSamplingLevel(uint32_t canvasWidth,
                                                                                              uint32_t canvasHeight,
                                                                                              uint32_t maxTextureSize,
                                                                                              int32_t pixelFormat) {
  // For a 3000 x 1000 canvas, factor 2 and a maximum of 4096, the content of 6000 x 2000 needs
  // 8192 x 2048. The ratio 0.5 lowers the factor to 1, giving content of 3000 x 1000 in a 4096 x
  // 2048 texture.
  const CanvasTextureSize size = canvasTextureSize(canvasWidth, canvasHeight, superSampling, maxTextureSize);
  if (size.reduced) {
    // Kept in the context so that getSuperSampling reports the factor really used. A later call
    // starts from this lowered value unless it is set anew. The warning below reads it, so the
    // assignment comes first.
    superSampling = size.superSampling;
    VREK_LOG_WARNING(
        "Created canvas with content size (%d,%d) and resulting texture size (%d,%d) is bigger than device max "
        "texture size (%d,%d)). Applied a supersampling factor of %.2f",
        static_cast<int>(size.requestedContentSize.width), static_cast<int>(size.requestedContentSize.height),
        static_cast<int>(size.requestedPixelsWide), static_cast<int>(size.requestedPixelsHigh),
        static_cast<int>(maxTextureSize), static_cast<int>(maxTextureSize), static_cast<double>(superSampling));
  }
  SPTexture2D texture = std::make_shared<Texture2D>();
  // On failure the local texture is released by the throw and renderTexture is unchanged, but a
  // factor lowered above stays lowered.
  if (!texture->initWithData(nullptr, pixelFormat, size.pixelsWide, size.pixelsHigh, size.contentSize)) {
    VREK_THROW(IllegalStateException, "The canvas texture of " + std::to_string(size.pixelsWide) + " x " +
                                          std::to_string(size.pixelsHigh) + " pixels could not be made");
  }
  // Only returned: setting renderTexture, width and height is left to the caller.
  return texture;
}

}  // namespace graphics
}  // namespace tarvo
