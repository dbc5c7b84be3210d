#include "tarvo/graphics/gles2/GraphicsContextGLES2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/graphics/GradientTextureCache.h"
#include "tarvo/graphics/ImageData.h"
#include "tarvo/graphics/TextTextureCache.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/graphics/gles2/BatchRenderer.h"
#include "tarvo/graphics/gles2/Device.h"
#include "tarvo/graphics/gles2/WindingFan.h"
#include "tarvo/path/Shape.h"
#include "tarvo/util/GLContext.h"
#include "tarvo/util/HostServices.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

namespace {

// A page coordinate times the supersampling factor, kept within 32 bits (a
// result beyond them is outside every target anyway, or an absurd size).
uint32_t scaledCoordinate(uint32_t value, float factor) {
  const double scaled = static_cast<double>(value) * factor;
  if (!(scaled > 0)) return 0;
  if (scaled >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(scaled);
}

// The canvas rules for an image's source and destination rectangles: a
// negative size is normalised (it never flips the image), the source is
// clipped to the frame's width x height and the destination shrinks in the
// same proportion. False when nothing is left to draw: an empty rectangle,
// a non-finite value, or a source wholly outside the frame.
bool clipImageRects(float frameWidth, float frameHeight, float& sx, float& sy, float& sw, float& sh, float& dx,
                    float& dy, float& dw, float& dh) {
  if (sw < 0) {
    sx += sw;
    sw = -sw;
  }
  if (sh < 0) {
    sy += sh;
    sh = -sh;
  }
  if (dw < 0) {
    dx += dw;
    dw = -dw;
  }
  if (dh < 0) {
    dy += dh;
    dh = -dh;
  }
  if (!(sw > 0 && sh > 0 && dw > 0 && dh > 0)) return false;
  if (!std::isfinite(sx + sy + sw + sh + dx + dy + dw + dh)) return false;
  const float scaleX = dw / sw;
  const float scaleY = dh / sh;
  const float left = std::max(sx, 0.0f);
  const float top = std::max(sy, 0.0f);
  const float right = std::min(sx + sw, frameWidth);
  const float bottom = std::min(sy + sh, frameHeight);
  if (!(right > left && bottom > top)) return false;
  dx += (left - sx) * scaleX;
  dy += (top - sy) * scaleY;
  dw = (right - left) * scaleX;
  dh = (bottom - top) * scaleY;
  sx = left;
  sy = top;
  sw = right - left;
  sh = bottom - top;
  return true;
}

}  // namespace

GraphicsContextGLES2::BlendFactors GraphicsContextGLES2::blendFactors(BlendMode mode) {
  switch (static_cast<int32_t>(mode)) {
    case 1:
      return {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA};
    case 2:
      return {GL_ONE, GL_ONE_MINUS_SRC_COLOR};
    case BLEND_DARKER:
      return {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA};
    case BLEND_LIGHTER:
      return {GL_ONE, GL_ONE};
    case BLEND_COPY:
      return {GL_ONE, GL_ZERO};
    case BLEND_SOURCE_IN:
      return {GL_DST_ALPHA, GL_ZERO};
    case BLEND_SOURCE_OUT:
      return {GL_ONE_MINUS_DST_ALPHA, GL_ZERO};
    case BLEND_SOURCE_ATOP:
      return {GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    case BLEND_DESTINATION_OVER:
      return {GL_ONE_MINUS_DST_ALPHA, GL_ONE};
    case BLEND_DESTINATION_IN:
      return {GL_ZERO, GL_SRC_ALPHA};
    case BLEND_DESTINATION_OUT:
      return {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA};
    case BLEND_DESTINATION_ATOP:
      return {GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA};
    case BLEND_XOR:
      return {GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    default:
      return {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
  }
}

GraphicsContextGLES2::GraphicsContextGLES2() : GraphicsContextGLES2(util::HostServices::getGLContext()) {}

GraphicsContextGLES2::GraphicsContextGLES2(const util::SPGLContext& glContext)
    : glContext(glContext),
      device(Device::forGLContext(glContext)),
      renderer(&device->getRenderer()),
      target(*renderer),
      pixels(*renderer),
      pacer(renderer->getDriverSettings().maxFramesInFlight),
      stencil(
          *renderer, [this]() { createStencilBufferIfNotCreated(); },
          [this]() {
            // In the stencil only; the projection the caller drew with stays.
            const TransformationMatrix kept = *renderer->getProjection();
            drawSurface(0);
            renderer->setProjection(&kept);
          }),
      backingWidth(0),
      backingHeight(0),
      dirty(false),
      white(0xFFFFFFFFu) {}

GraphicsContextGLES2::~GraphicsContextGLES2() {
  // The target's framebuffer and texture are deleted below.
  renderer->flushBeforeOutsideGL();
  if (renderer->getCurrentContext() == this) {
    renderer->setCurrentContext(nullptr);
    renderer->setProjection(nullptr);
  }
  target.deleteObjects(static_cast<bool>(renderTexture));
}

SPClass GraphicsContextGLES2::getClass() const { return classObject; }

void GraphicsContextGLES2::requireGLContext() {
  if (!glContext) {
    VREK_THROW(IllegalStateException, "A screen target needs the application's OpenGL ES context service");
  }
}

void GraphicsContextGLES2::bindRenderTarget(bool force) {
  bindRenderTargetKeepingClip(force);
  // Clips a restore dropped leave the stencil before anything is drawn.
  if (stencil.isStale()) rebuildClipStencil();
}

void GraphicsContextGLES2::bindRenderTargetKeepingClip(bool force) {
  device->makeCurrent();
  if (device->isExternalGLStateTouched()) {
    device->setExternalGLStateTouched(false);
    if (device->getExternalRenderer() != nullptr) {
      device->getExternalRenderer()->restoreRendererState();
      renderer->syncAfterExternalRenderer();
    } else {
      renderer->restoreGLState();
    }
  }
  const GLuint framebuffer = target.getFramebuffer();
  if (!force && renderer->getBoundFramebuffer() == static_cast<GLint>(framebuffer)) return;

  // The context drawn into before resolves its multisampled pixels into its
  // texture, which reads them: its drawing still pending comes first.
  renderer->flushForReadBack();
  GraphicsContext* previous = renderer->getCurrentContext();
  if (previous != nullptr && previous != this) {
    GraphicsContextGLES2* other = dynamic_cast<GraphicsContextGLES2*>(previous);
    if (other != nullptr) other->resolveMultisampling();
  }

  renderer->setRenderTarget(framebuffer, static_cast<GLsizei>(width), static_cast<GLsizei>(height), true);
  if (autoClear) {
    renderer->clearTarget(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, Color4<float>(0, 0, 0, 0), false);
    if (renderTexture) renderTexture->setEdgesStale();
  }

  projection = TransformationMatrix();
  if (viewport.width > 0) {
    projection.setOrthographic(viewport.x, viewport.width, viewport.y, viewport.height, -1, 1);
  } else {
    projection.setOrthographic(0, static_cast<float>(width), 0, static_cast<float>(height), -1, 1);
  }
  renderer->setProjection(&projection);

  applyClip();
  setBlendFunction(state->globalCompositeOperation);
  renderer->setScissorRect(scissorRect);
  renderer->setCurrentContext(this);
}

void GraphicsContextGLES2::initRenderToScreen(uint32_t newWidth, uint32_t newHeight, uint32_t newFramebuffer,
                                              const InitializationOptions& options) {
  requireGLContext();
  width = requestedWidth = newWidth;
  height = requestedHeight = newHeight;
  initializationOptions = options;
  target.useScreenFramebuffer(newFramebuffer == DEFAULT_FRAMEBUFFER ? glContext->getDefaultFramebuffer()
                                                                    : newFramebuffer);
  multiSampling = std::max(1, RenderTarget::samplesOf(target.getFramebuffer()));
  backingWidth = glContext->getBackingWidth();
  backingHeight = glContext->getBackingHeight();
  syncPathWithState();
  if (options.depth || options.stencil) createStencilBufferIfNotCreated();
}

SPTextureFrame GraphicsContextGLES2::initRenderToTexture(uint32_t newWidth, uint32_t newHeight,
                                                         const InitializationOptions& options) {
  const ExtensionManager& extensions = device->getExtensions();
  width = requestedWidth = newWidth;
  height = requestedHeight = newHeight;
  initializationOptions = options;
  syncPathWithState();

  int32_t samples = options.multisampling < 0 ? renderDefaults.multiSampling : options.multisampling;
  if (samples >= 2) {
    samples -= samples & 1;
    samples = std::min(samples, extensions.getMaxSamples());
  }
  multiSampling = samples;

  float factor = options.supersampling < 0 ? renderDefaults.superSampling : options.supersampling;
  if (factor > extensions.getMaxSuperSampling()) factor = extensions.getMaxSuperSampling();
  if (!(factor > 0)) factor = 1.0f;
  superSampling = factor;

  // The texture and its framebuffer are made and bound below, outside the
  // renderer.
  renderer->flushBeforeOutsideGL();
  // Stored as BGRA where the GL offers it, like the headless screen: Mesa's
  // software rasteriser then draws the canvas's screen-aligned rectangles
  // (sprites) on its fast path. A multisample buffer resolves only into its
  // own format, and OpenGL ES makes no BGRA renderbuffer.
  const int32_t pixelFormat =
      extensions.isBGRATextureSupported() && samples < 2 ? Texture2D::BGRA8888 : Texture2D::RGBA8888;
  renderTexture = createTextureCheckingMaxTextureSizeAndSuperSamplingLevel(
      newWidth, newHeight, static_cast<uint32_t>(extensions.getMaxTextureSize()), pixelFormat);
  width = static_cast<uint32_t>(renderTexture->getContentSize().width);
  height = static_cast<uint32_t>(renderTexture->getContentSize().height);

  if (options.antialias == 0 || (options.antialias < 0 && !renderDefaults.antialias)) {
    renderTexture->setAliasTexParameters();
  }
  if (superSampling != 1.0f) {
    TransformationMatrix base;
    base.scale(superSampling, superSampling);
    setBaseTransform(base);
  }

  const GLuint textureName = renderTexture->getName();
  // The texture was bound while it was made, behind the renderer's back.
  renderer->setBoundTexture(-1);
  renderer->bindTexture(textureName);
  target.createForTexture(textureName, static_cast<GLsizei>(renderTexture->getPixelsWide()),
                          static_cast<GLsizei>(renderTexture->getPixelsHigh()), multiSampling);
  try {
    bindRenderTarget(true);
    if (options.depth || options.stencil) createStencilBufferIfNotCreated();
  } catch (...) {
    target.deleteObjects(true);
    renderer->setBoundFramebuffer(-1);
    throw;
  }

  renderer->clearTarget(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, Color4<float>(0, 0, 0, 0), false);

  SPTextureFrame frame = std::make_shared<TextureFrame>(renderTexture);
  frame->setScale(superSampling);
  return frame;
}

void GraphicsContextGLES2::createStencilBufferIfNotCreated() {
  if (target.hasDepthStencil()) return;
  bindRenderTarget(false);
  const GLsizei bufferWidth =
      renderTexture ? static_cast<GLsizei>(renderTexture->getPixelsWide()) : static_cast<GLsizei>(backingWidth);
  const GLsizei bufferHeight =
      renderTexture ? static_cast<GLsizei>(renderTexture->getPixelsHigh()) : static_cast<GLsizei>(backingHeight);
  // The target's framebuffer gets a buffer attached outside the renderer.
  renderer->flushBeforeOutsideGL();
  target.addDepthStencil(bufferWidth, bufferHeight);
}

void GraphicsContextGLES2::resize(uint32_t newWidth, uint32_t newHeight, uint32_t newFramebuffer) {
  if (renderTexture) {
    // A texture target owns its framebuffer and deletes it when it ends;
    // taking the screen's instead would leak its own and later delete the
    // screen's.
    VREK_LOG_WARNING("Ignored a resize to %ux%u: only a screen target can be resized", newWidth, newHeight);
    return;
  }
  requireGLContext();
  width = newWidth;
  height = newHeight;
  target.useScreenFramebuffer(newFramebuffer == DEFAULT_FRAMEBUFFER ? glContext->getDefaultFramebuffer()
                                                                    : newFramebuffer);
  multiSampling = std::max(1, RenderTarget::samplesOf(target.getFramebuffer()));
  backingWidth = glContext->getBackingWidth();
  backingHeight = glContext->getBackingHeight();
  bindRenderTarget(true);
  if (!renderTexture && target.hasDepthStencil()) {
    target.dropDepthStencil();
    createStencilBufferIfNotCreated();
  }
}

void GraphicsContextGLES2::applyInitializationOptions(const InitializationOptions& options) {
  if (!renderTexture && !target.hasDepthStencil() && (options.depth || options.stencil)) {
    createStencilBufferIfNotCreated();
  }
  // The options report what the drawing buffer has: a screen with its
  // depth-stencil buffer has both, whoever made it.
  if (!renderTexture && target.hasDepthStencil()) {
    initializationOptions.depth = true;
    initializationOptions.stencil = true;
  }
  // Whether the buffer is kept between frames is the page's to say for the
  // screen as for a canvas: the scene renderer reads it before clearing
  // depth and stencil after a frame WebGL drew, and getContextAttributes
  // reports it.
  initializationOptions.preserveDrawingBuffer = options.preserveDrawingBuffer;
}

uint32_t GraphicsContextGLES2::getFramebuffer() const { return target.getFramebuffer(); }

void GraphicsContextGLES2::resolveMultisampling() {
  if (!renderTexture || !target.isMultisampled() || !dirty) return;
  target.resolve(static_cast<GLsizei>(renderTexture->getPixelsWide()),
                 static_cast<GLsizei>(renderTexture->getPixelsHigh()));
}

void GraphicsContextGLES2::setBlendFunction(BlendMode mode) {
  const BlendFactors factors = blendFactors(mode);
  BlendState blend;
  blend.source = factors.source;
  blend.destination = factors.destination;
  renderer->setBlendState(blend);
}

void GraphicsContextGLES2::loadUserProjection(const GraphicsContextState& userState) {
  projectionTimesTransform = projection * userState.transform;
  renderer->setProjection(&projectionTimesTransform);
}

void GraphicsContextGLES2::usePlainProjection() { renderer->setProjection(&projection); }

void GraphicsContextGLES2::restore() {
  bindRenderTargetKeepingClip(false);
  if (savedStates.empty()) return;
  const bool hadClip = static_cast<bool>(state->clip);
  const BlendMode left = state->globalCompositeOperation;
  AbstractGraphicsContext::restore();
  // The clips of the level restored leave the stencil (at once, or before
  // the next drawing); the stencil test follows the restored state.
  if (hadClip) stencil.dropClipsAbove(getSaveDepth());
  if (state->globalCompositeOperation != left) setBlendFunction(state->globalCompositeOperation);
}

void GraphicsContextGLES2::resetState() {
  bindRenderTargetKeepingClip(false);
  const bool hadClip = hasClip();
  const BlendMode left = state->globalCompositeOperation;
  AbstractGraphicsContext::resetState();
  stencil.dropAllClips();
  if (hadClip) rebuildClipStencil();
  if (state->globalCompositeOperation != left) setBlendFunction(state->globalCompositeOperation);
}

bool GraphicsContextGLES2::hasRenderStateChanged() {
  if (savedStates.empty()) return false;
  const GraphicsContextState* saved = savedStates.back();
  return state->globalCompositeOperation != saved->globalCompositeOperation ||
         state->globalAlpha != saved->globalAlpha || static_cast<bool>(state->clip);
}

void GraphicsContextGLES2::setGlobalCompositeOperation(BlendMode mode) {
  bindRenderTarget(false);
  if (state->globalCompositeOperation == mode) return;
  AbstractGraphicsContext::setGlobalCompositeOperation(mode);
  setBlendFunction(mode);
}

void GraphicsContextGLES2::flush() {
  bindRenderTarget(false);
  renderer->flush();
}

void GraphicsContextGLES2::endFrame() { pacer.endFrame(); }

float GraphicsContextGLES2::transformScale() const {
  // The largest singular value of the transform's linear part.
  const double a = state->transform.m[0], b = state->transform.m[1];
  const double c = state->transform.m[4], d = state->transform.m[5];
  const double sum = a * a + b * b + c * c + d * d;
  const double det = a * d - b * c;
  return static_cast<float>(std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2));
}

SPTextureFrame GraphicsContextGLES2::copyFrame(const SPTextureFrame& frame) {
  SPTexture2D copy;
  if (!frame || !frame->getTexture() || !copyTexels(*frame->getTexture(), copy)) return nullptr;
  SPTextureFrame snapshot = std::make_shared<TextureFrame>(*frame);
  snapshot->setTexture(copy);
  return snapshot;
}

bool GraphicsContextGLES2::copyTexels(const Texture2D& source, SPTexture2D& into) {
  const uint32_t w = source.getPixelsWide();
  const uint32_t h = source.getPixelsHigh();
  if (source.getName() == 0 || w == 0 || h == 0) return false;
  // Drawing pending for any target (the source's among them) is drawn, and a
  // context drawn into before this one has resolved into its texture.
  bindRenderTarget(false);
  renderer->flushForReadBack();
  // This context's own multisampled drawing reaches its texture only
  // through a resolve.
  if (renderTexture && source.getName() == renderTexture->getName()) resolveMultisampling();
  if (!into || into->getName() == 0 || into->getPixelsWide() != w || into->getPixelsHigh() != h) {
    SPTexture2D made = std::make_shared<Texture2D>();
    if (!made->initWithData(nullptr, Texture2D::RGBA8888, w, h, source.getContentSize())) return false;
    into = made;
  }
  into->setTexParameters(source.getTexParameters());
  GLuint reader = 0;
  glGenFramebuffers(1, &reader);
  glBindFramebuffer(GL_FRAMEBUFFER, reader);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source.getName(), 0);
  const bool readable = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (readable) {
    glBindTexture(GL_TEXTURE_2D, into->getName());
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    // The copy has the source's texels beyond its content too, whatever
    // they hold.
    into->setEdgesStale();
  }
  const GLuint drawing = target.getFramebuffer();
  glBindFramebuffer(GL_FRAMEBUFFER, drawing);
  renderer->setBoundFramebuffer(static_cast<GLint>(drawing));
  glDeleteFramebuffers(1, &reader);
  renderer->setBoundTexture(-1);
  return readable;
}

void GraphicsContextGLES2::clear(const Color4<float>& color) {
  markDrawn();
  bindRenderTarget(false);
  renderer->discardPending();
  renderer->clearTarget(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, color, true);
}

void GraphicsContextGLES2::clearWithinScissor(const Color4<float>& color) {
  markDrawn();
  bindRenderTarget(false);
  renderer->discardPending();
  renderer->clearTarget(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, color, false);
}

void GraphicsContextGLES2::clearDepthAndStencil() {
  // Geometry still pending was meant for the stencil as it is now: the
  // clear draws it first. The clip is redrawn below through this target's
  // projection. Binding here clears depth and stencil only: an
  // auto-clearing canvas keeps its colour.
  const bool savedAutoClear = autoClear;
  autoClear = false;
  bindRenderTarget(false);
  autoClear = savedAutoClear;
  renderer->clearTarget(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, Color4<float>(), false);
  // The stencil held the clip: what is drawn next must still be clipped.
  if (hasClip()) rebuildClipStencil();
}

uint32_t GraphicsContextGLES2::readableWidth() const {
  return renderTexture ? width : static_cast<uint32_t>(std::max(backingWidth, 0));
}

uint32_t GraphicsContextGLES2::readableHeight() const {
  return renderTexture ? height : static_cast<uint32_t>(std::max(backingHeight, 0));
}

SPImageData GraphicsContextGLES2::getImageData(uint32_t x, uint32_t y, uint32_t w, uint32_t h, bool scaled,
                                               ImageDataAllocator* allocator) {
  bindRenderTarget(false);
  // Also before a resolve of the multisampled pixels, which reads them.
  renderer->flushForReadBack();

  bool readScaled = false;
  if (scaled && superSampling != 1.0f && superSampling > 0) {
    x = scaledCoordinate(x, superSampling);
    y = scaledCoordinate(y, superSampling);
    w = scaledCoordinate(w, superSampling);
    h = scaledCoordinate(h, superSampling);
    readScaled = true;
  }
  if (!ImageData::isAcceptableSize(w, h)) {
    VREK_THROW(IllegalArgumentException, "The image data of " + std::to_string(w) + " x " + std::to_string(h) +
                                             " pixels is too large");
  }
  const size_t byteCount = static_cast<size_t>(ImageData::byteCount(w, h));
  uint8_t* bytes = nullptr;
  bool owned = false;
  if (allocator != nullptr) {
    bytes = allocator->allocate(byteCount);
    if (bytes == nullptr && byteCount > 0) {
      VREK_THROW(IllegalStateException, "The allocator gave no memory for the image data");
    }
  } else if (byteCount > 0) {
    bytes = new uint8_t[byteCount];
    owned = true;
  }
  SPImageData result = std::make_shared<ImageData>(w, h, bytes, owned);
  result->setScaled(readScaled);

  uint32_t readWidth = w;
  uint32_t readHeight = h;
  const bool onSurface =
      ImageData::clampToSurface(x, y, readWidth, readHeight, readableWidth(), readableHeight());
  // Only pixels off the surface need clearing.
  if (byteCount > 0 && (readWidth != w || readHeight != h)) std::memset(bytes, 0, byteCount);
  if (!onSurface) return result;

  GLuint readFramebuffer = NO_NAME;
  if (renderTexture && target.isMultisampled()) {
    resolveMultisampling();
    readFramebuffer = target.getResolveFramebuffer();
  } else if (!renderTexture && target.isMultisampled()) {
    // OpenGL ES reads no multisampled framebuffer: the platform resolves
    // the screen into the one it shows.
    requireGLContext();
    readFramebuffer = glContext->resolveScreen();
  }
  pixels.read(x, y, readWidth, readHeight, readableHeight(), !renderTexture, readFramebuffer, target.getFramebuffer(),
              bytes, static_cast<size_t>(w) * 4u);
  return result;
}

void GraphicsContextGLES2::putImageData(uint32_t x, uint32_t y, const SPImageData& imageData) {
  if (!imageData) VREK_THROW(NullPointerException, "The image data to put is null");
  // Each way of writing the pixels draws what is pending first where it
  // writes outside the renderer (PixelReader).
  bindRenderTarget(false);
  if (imageData->getData() == nullptr) return;

  if (renderTexture && imageData->isScaled() && superSampling != 1.0f) {
    x = scaledCoordinate(x, superSampling);
    y = scaledCoordinate(y, superSampling);
  }
  uint32_t putWidth = imageData->getWidth();
  uint32_t putHeight = imageData->getHeight();
  if (!ImageData::clampToSurface(x, y, putWidth, putHeight, readableWidth(), readableHeight())) return;
  markDrawn();

  // The visible part as packed rows.
  const uint8_t* source = imageData->getData();
  if (putWidth != imageData->getWidth()) {
    const size_t rowBytes = static_cast<size_t>(putWidth) * 4u;
    const size_t sourceRowBytes = static_cast<size_t>(imageData->getWidth()) * 4u;
    packedRows.resize(rowBytes * putHeight);
    for (uint32_t row = 0; row < putHeight; ++row) {
      std::memcpy(packedRows.data() + row * rowBytes, source + row * sourceRowBytes, rowBytes);
    }
    source = packedRows.data();
  }

  if (renderTexture && multiSampling < 2) {
    pixels.writeTexture(renderTexture->getName(), renderTexture->getPixelFormat() == Texture2D::BGRA8888, x, y,
                        putWidth, putHeight, source);
  } else {
    // The screen belongs to the platform and a multisample buffer takes no
    // uploads: the pixels are copied in through a blit or drawn. With a
    // clip in force they are drawn, under the stencil state of the
    // context's other drawing.
    if (!hasClip() && pixels.blitIntoTarget(x, y, putWidth, putHeight, source, !renderTexture, height)) return;
    pixels.drawAsQuad(x, y, putWidth, putHeight, source, !renderTexture, height);
  }
}

void GraphicsContextGLES2::setViewport(const Rect& newViewport) {
  AbstractGraphicsContext::setViewport(newViewport);
  bindRenderTarget(true);
}

void GraphicsContextGLES2::setScissorRect(const Rect& rect) {
  AbstractGraphicsContext::setScissorRect(rect);
  renderer->setScissorRect(rect);
}

void GraphicsContextGLES2::applyClip() { stencil.apply(hasClip()); }

uint32_t GraphicsContextGLES2::getMaxTextureSize() {
  return static_cast<uint32_t>(device->getExtensions().getMaxTextureSize());
}

namespace {

const uint16_t QUAD_INDICES[6] = {0, 1, 2, 2, 1, 3};
const uint32_t TRANSPARENT_BLACK = 0;

// The composite operations that also change the destination outside the
// drawn shape: after drawing, the rest of the clip region is cleared.
bool isUnbounded(GraphicsContext::BlendMode mode) {
  switch (mode) {
    case GraphicsContext::BLEND_COPY:
    case GraphicsContext::BLEND_SOURCE_IN:
    case GraphicsContext::BLEND_SOURCE_OUT:
    case GraphicsContext::BLEND_DESTINATION_IN:
    case GraphicsContext::BLEND_DESTINATION_ATOP:
      return true;
    default:
      return false;
  }
}

bool hasOverlappingCoat(const path::TessellationData& tessellation) {
  for (const path::TessellationData::Batch& batch : tessellation.getBatches()) {
    if (batch.overlapping) return true;
  }
  return false;
}

}  // namespace

void GraphicsContextGLES2::markDrawn() {
  dirty = true;
  if (renderTexture) renderTexture->setEdgesStale();
}

void GraphicsContextGLES2::beginDrawing() {
  markDrawn();
  bindRenderTarget(false);
}

uint32_t GraphicsContextGLES2::imageColor() const {
  const uint32_t a = static_cast<uint32_t>(std::min(std::max(state->globalAlpha, 0.0f), 1.0f) * 255.0f);
  return a | a << 8 | a << 16 | a << 24;
}

void GraphicsContextGLES2::beginStencilShape(bool colorWritesOff) { stencil.beginShape(colorWritesOff, hasClip()); }

void GraphicsContextGLES2::endStencilShape(bool colorWritesWereOff) { stencil.endShape(colorWritesWereOff); }

void GraphicsContextGLES2::clearOutsideShape() {
  stencil.selectOutsideShape();
  clearSelectedPixels();
}

void GraphicsContextGLES2::clearSelectedPixels() {
  const BlendState blending = renderer->getBlendState();
  BlendState overwrite = blending;
  overwrite.enabled = false;
  renderer->setBlendState(overwrite);
  drawSurface(TRANSPARENT_BLACK);
  renderer->setBlendState(blending);
}

void GraphicsContextGLES2::drawSurface(uint32_t color) {
  usePlainProjection();
  float left = 0, top = 0, right = static_cast<float>(width), bottom = static_cast<float>(height);
  if (viewport.width > 0) {
    left = viewport.x;
    top = viewport.y;
    right = viewport.x + viewport.width;
    bottom = viewport.y + viewport.height;
  }
  const Point2D surface[4] = {Point2D(left, top), Point2D(right, top), Point2D(left, bottom), Point2D(right, bottom)};
  renderer->drawSolidTriangles(surface, QUAD_INDICES, 6, &color);
}

void GraphicsContextGLES2::fillThroughStencil(const path::Polylines& lines, bool userSpace, FillStyleType style,
                                              uint32_t color, const Gradient& gradient, const Pattern& pattern) {
  const WindingFan fan(lines);
  if (fan.empty()) return;
  const Point2D* cover = fan.cover();
  auto project = [this, userSpace]() {
    if (userSpace) {
      loadUserProjection(*state);
    } else {
      usePlainProjection();
    }
  };
  auto drawCover = [this, cover, &project]() {
    project();
    renderer->drawSolidTriangles(cover, QUAD_INDICES, 6, nullptr);
  };
  stencil.markWinding(
      [this, &fan, &project](bool sign) {
        project();
        fan.draw(*renderer, sign);
      },
      drawCover);
  // The cover in user coordinates, for the styles that map through the
  // transform.
  const Rect deviceCover(fan.getLeft(), fan.getTop(), fan.getRight() - fan.getLeft(),
                         fan.getBottom() - fan.getTop());
  const Rect userCover = userSpace ? deviceCover : state->transform.inverse().mapRect(deviceCover);
  if (style == FILL_STYLE_COLOR) {
    project();
    renderer->drawSolidTriangles(cover, QUAD_INDICES, 6, &color);
  } else if (style == FILL_STYLE_PATTERN) {
    if (pattern.getFrame()) {
      const Point2D corners[4] = {Point2D(userCover.x, userCover.y), Point2D(userCover.x + userCover.width, userCover.y),
                                  Point2D(userCover.x, userCover.y + userCover.height),
                                  Point2D(userCover.x + userCover.width, userCover.y + userCover.height)};
      loadUserProjection(*state);
      renderer->drawPatternTriangles(corners, QUAD_INDICES, 6, pattern, TransformationMatrix(), state->globalAlpha);
    }
  } else if (userSpace) {
    loadUserProjection(*state);
    drawGradientQuad(gradient, false, userCover.x, userCover.y, userCover.width, userCover.height);
  } else {
    usePlainProjection();
    drawGradientQuad(gradient, true, userCover.x, userCover.y, userCover.width, userCover.height);
  }
  if (isUnbounded(state->globalCompositeOperation)) {
    stencil.selectOutsideWinding();
    clearSelectedPixels();
  }
  stencil.endWinding(hasClip(), [this]() { drawSurface(TRANSPARENT_BLACK); });
  usePlainProjection();
}

void GraphicsContextGLES2::rebuildClipStencil() { stencil.rebuild(); }

void GraphicsContextGLES2::stencilComposite(const std::function<void()>& drawShape) {
  beginStencilShape(true);
  drawShape();
  endStencilShape(true);
  clearOutsideShape();
  rebuildClipStencil();
}

void GraphicsContextGLES2::drawBlendingOnce(const std::function<void()>& drawShape) {
  stencil.drawBlendingOnce(hasClip(), drawShape);
}

bool GraphicsContextGLES2::blendsTwiceWhereCovered(const path::TessellationData& tessellation,
                                                   uint32_t color) const {
  // An opaque colour drawn over itself with source-over gives the same pixel.
  const bool idempotent = (color >> 24) == 0xFF && state->globalCompositeOperation == BLEND_SOURCE_OVER;
  return !idempotent && hasOverlappingCoat(tessellation);
}

void GraphicsContextGLES2::drawSolidTessellation(const path::TessellationData& tessellation,
                                                 const uint32_t* color) {
  const std::vector<Point2D>& vertices = tessellation.getVertices();
  const std::vector<uint16_t>& indices = tessellation.getIndices();
  if (vertices.empty() || indices.empty()) return;
  if (tessellation.getBatches().empty()) {
    renderer->drawSolidTriangles(vertices.data(), indices.data(), static_cast<uint32_t>(indices.size()), color);
    return;
  }
  for (const path::TessellationData::Batch& batch : tessellation.getBatches()) {
    if (batch.indexCount == 0) continue;
    renderer->drawSolidTriangles(vertices.data() + batch.firstVertex, indices.data() + batch.firstIndex,
                                 batch.indexCount, color);
  }
}

void GraphicsContextGLES2::drawPatternTessellation(const path::TessellationData& tessellation,
                                                   const Pattern& pattern, const TransformationMatrix& modelMatrix) {
  const std::vector<Point2D>& vertices = tessellation.getVertices();
  const std::vector<uint16_t>& indices = tessellation.getIndices();
  if (!pattern.getFrame() || vertices.empty() || indices.empty()) return;
  if (tessellation.getBatches().empty()) {
    renderer->drawPatternTriangles(vertices.data(), indices.data(), static_cast<uint32_t>(indices.size()), pattern,
                                   modelMatrix, state->globalAlpha);
    return;
  }
  for (const path::TessellationData::Batch& batch : tessellation.getBatches()) {
    if (batch.indexCount == 0) continue;
    renderer->drawPatternTriangles(vertices.data() + batch.firstVertex, indices.data() + batch.firstIndex,
                                   batch.indexCount, pattern, modelMatrix, state->globalAlpha);
  }
}

namespace {

float unitClamped(float value) { return value >= 0.0f ? std::min(value, 1.0f) : 0.0f; }

// The gradient as the gradient program draws it; false when the program
// cannot (more stops than it holds) and the texture must. A gradient that
// paints nothing (no stops, coinciding points) gets no stops.
bool gradientRampOf(const Gradient& gradient, GradientRamp& ramp) {
  const std::vector<Gradient::ColorStop> stops = GradientTextureCache::normalizedColorStops(gradient);
  if (stops.size() > static_cast<size_t>(GradientRamp::MAX_STOPS)) return false;
  const double sx = gradient.getStartPoint().x;
  const double sy = gradient.getStartPoint().y;
  const double dx = static_cast<double>(gradient.getEndPoint().x) - sx;
  const double dy = static_cast<double>(gradient.getEndPoint().y) - sy;
  ramp.stopCount = 0;
  ramp.points[0] = static_cast<float>(sx);
  ramp.points[1] = static_cast<float>(sy);
  if (gradient.isRadial()) {
    const double r0 = gradient.getStartRadius();
    const double dr = static_cast<double>(gradient.getEndRadius()) - r0;
    double a = dx * dx + dy * dy - dr * dr;
    // One circle touching the other from inside: the equation is linear.
    if (std::fabs(a) <= 1e-12 * (dx * dx + dy * dy + dr * dr)) a = 0;
    ramp.points[2] = static_cast<float>(dx);
    ramp.points[3] = static_cast<float>(dy);
    ramp.shape[0] = static_cast<float>(r0);
    ramp.shape[1] = static_cast<float>(dr);
    ramp.shape[2] = static_cast<float>(a);
    ramp.shape[3] = 1;
  } else {
    const double lengthSquared = dx * dx + dy * dy;
    if (!(lengthSquared > 0) || !std::isfinite(lengthSquared)) return true;
    ramp.points[2] = static_cast<float>(dx / lengthSquared);
    ramp.points[3] = static_cast<float>(dy / lengthSquared);
    ramp.shape[0] = ramp.shape[1] = ramp.shape[2] = ramp.shape[3] = 0;
  }
  for (const Gradient::ColorStop& stop : stops) {
    const int i = ramp.stopCount++;
    ramp.offsets[i] = stop.offset;
    ramp.colors[4 * i] = unitClamped(stop.color.r);
    ramp.colors[4 * i + 1] = unitClamped(stop.color.g);
    ramp.colors[4 * i + 2] = unitClamped(stop.color.b);
    ramp.colors[4 * i + 3] = unitClamped(stop.color.a);
  }
  return true;
}

}  // namespace

void GraphicsContextGLES2::drawGradientQuad(const Gradient& gradient, bool map, float x, float y, float w,
                                            float h) {
  const Point2D corners[4] = {Point2D(x, y), Point2D(x + w, y), Point2D(x, y + h), Point2D(x + w, y + h)};
  // Up to GradientRamp::MAX_STOPS stops, the colour is worked out at each
  // pixel, exact at every stop however close the stops lie; the texture
  // below serves gradients with more.
  GradientRamp ramp;
  if (gradientRampOf(gradient, ramp)) {
    if (ramp.stopCount == 0) return;
    BatchVertexOpaque vertices[4];
    for (int i = 0; i < 4; ++i) {
      vertices[i].x = corners[i].x;
      vertices[i].y = corners[i].y;
      if (map) state->transform.mapPoint(&vertices[i].x, &vertices[i].y, corners[i].x, corners[i].y);
      vertices[i].u = corners[i].x;
      vertices[i].v = corners[i].y;
    }
    const uint32_t color = imageColor();
    renderer->drawGradientQuads(vertices, QUAD_INDICES, 6, ramp, &color);
    return;
  }
  // The rectangle the texture spans: the gradient's bounds, or this quad
  // for a radial cone that runs on past them.
  const Rect bounds = GradientTextureCache::textureArea(gradient, Rect(x, y, w, h));
  SPTexture2D texture = device->getGradientCache().getGradientTexture(gradient, bounds);
  if (!texture) return;
  // Flat bounds have no texture coordinates; such a gradient is transparent.
  if (!(bounds.width != 0) || !(bounds.height != 0)) return;
  // Texel i of the texture holds the point at the fraction i / (size - 1) of
  // the bounds, while GL samples texel i at (i + 0.5) / size.
  const double last = GradientTextureCache::TEXTURE_SIZE - 1;
  auto texCoord = [last](double fraction) {
    return static_cast<float>((fraction * last + 0.5) / GradientTextureCache::TEXTURE_SIZE);
  };
  // A linear gradient's colour depends on t, the projection onto its axis,
  // alone, and t is affine in the position: each corner takes the diagonal
  // texel of its own t, which holds the colour at t. The texture itself only
  // spans the bounds; its columns and rows would give points beside the
  // bounds the colour of the nearest edge instead.
  const double sx = gradient.getStartPoint().x;
  const double sy = gradient.getStartPoint().y;
  const double dx = gradient.getEndPoint().x - sx;
  const double dy = gradient.getEndPoint().y - sy;
  const double lengthSquared = dx * dx + dy * dy;
  const bool alongAxis = !gradient.isRadial() && lengthSquared > 0;
  BatchVertexOpaque vertices[4];
  for (int i = 0; i < 4; ++i) {
    vertices[i].x = corners[i].x;
    vertices[i].y = corners[i].y;
    if (map) state->transform.mapPoint(&vertices[i].x, &vertices[i].y, corners[i].x, corners[i].y);
    if (alongAxis) {
      const double t = ((corners[i].x - sx) * dx + (corners[i].y - sy) * dy) / lengthSquared;
      vertices[i].u = vertices[i].v = texCoord(t);
    } else {
      vertices[i].u = texCoord((corners[i].x - bounds.x) / bounds.width);
      vertices[i].v = texCoord((corners[i].y - bounds.y) / bounds.height);
    }
  }
  const uint32_t color = imageColor();
  renderer->drawTexturedQuads(texture->getName(), vertices, QUAD_INDICES, 6, &color);
}

void GraphicsContextGLES2::drawImage(const SPTextureFrame& frame, bool scaled, float dx, float dy) {
  if (!frame || !frame->getTexture()) return;
  float dw = frame->getRect().width;
  float dh = frame->getRect().height;
  if (scaled && frame->getScale() > 0) {
    dw /= frame->getScale();
    dh /= frame->getScale();
  }
  drawImage(frame, false, 0, 0, frame->getRect().width, frame->getRect().height, dx, dy, dw, dh);
}

void GraphicsContextGLES2::drawImage(const SPTextureFrame& frame, float dx, float dy, float dw, float dh) {
  if (!frame || !frame->getTexture()) return;
  drawImage(frame, false, 0, 0, frame->getRect().width, frame->getRect().height, dx, dy, dw, dh);
}

void GraphicsContextGLES2::drawImage(const SPTextureFrame& frame, bool scaled, float sx, float sy, float sw,
                                     float sh, float dx, float dy, float dw, float dh) {
  if (!frame || !frame->getTexture()) return;
  if (frame->getTexture()->getPixelsWide() == 0 || frame->getTexture()->getPixelsHigh() == 0) {
    drawTransparentImage(*frame, scaled, sx, sy, sw, sh, dx, dy, dw, dh);
    return;
  }
  if (renderTexture && frame->getTexture() == renderTexture) {
    // A canvas drawn into itself would read the texels it is drawing over:
    // it draws a copy of itself as it was before the call.
    if (!copyTexels(*renderTexture, selfCopy)) return;
    TextureFrame copied(*frame);
    copied.setTexture(selfCopy);
    drawImage(std::make_shared<TextureFrame>(copied), scaled, sx, sy, sw, sh, dx, dy, dw, dh);
    return;
  }
  beginDrawing();
  const uint32_t color = imageColor();
  const float scale = frame->getScale();
  if (scaled && scale != 1.0f) {
    sx *= scale;
    sy *= scale;
    sw *= scale;
    sh *= scale;
  }
  if (!clipImageRects(frame->getRect().width, frame->getRect().height, sx, sy, sw, sh, dx, dy, dw, dh)) return;
  Texture2D& texture = *frame->getTexture();
  if (!landsTexelsOnPixels(frame->getRect(), sx, sy, sw, sh, dx, dy, dw, dh)) {
    // Mesa's software rasteriser samples a BGRA texture between its texels
    // on a fast path that rounds by a few levels otherwise than its general
    // path; a canvas drawn other than one texel to a whole pixel is stored
    // as RGBA from then on. One texel to a pixel both give the texels.
    if (texture.getPixelFormat() == Texture2D::BGRA8888) texture.storeAsRGBA8888();
    // Between texels, a canvas's right and bottom edges filter with the
    // texels beyond its content, which it leaves transparent: they take
    // copies of the edges first.
    texture.extendEdges();
    renderer->setBoundTexture(-1);
  }
  if (isUnbounded(state->globalCompositeOperation)) {
    beginStencilShape(false);
    renderer->drawAlphaTestedQuad(frame, state->transform, &color, sx, sy, sw, sh, dx, dy, dw, dh, 0.0f);
    endStencilShape(false);
    clearOutsideShape();
    rebuildClipStencil();
    return;
  }
  const bool opaque =
      color == 0xFFFFFFFFu && frame->isOpaque() && state->globalCompositeOperation == BLEND_SOURCE_OVER;
  renderer->addTexturedQuad(frame, state->transform, &color, opaque, sx, sy, sw, sh, dx, dy, dw, dh);
}

void GraphicsContextGLES2::drawTransparentImage(const TextureFrame& frame, bool scaled, float sx, float sy, float sw,
                                                float sh, float dx, float dy, float dw, float dh) {
  // A frame with a size but no texels (a canvas that has no context yet) is
  // a transparent image: it changes nothing where it is drawn, and the
  // operations that reach outside their source clear all they reach (the
  // shape is empty, so everything is outside it). A frame without a size
  // (an image that has not loaded) is no image and draws nothing.
  if (!(frame.getRect().width > 0) || !(frame.getRect().height > 0)) return;
  if (!isUnbounded(state->globalCompositeOperation)) return;
  const float scale = frame.getScale();
  if (scaled && scale != 1.0f) {
    sx *= scale;
    sy *= scale;
    sw *= scale;
    sh *= scale;
  }
  if (!clipImageRects(frame.getRect().width, frame.getRect().height, sx, sy, sw, sh, dx, dy, dw, dh)) return;
  beginDrawing();
  beginStencilShape(false);
  endStencilShape(false);
  clearOutsideShape();
  rebuildClipStencil();
}

void GraphicsContextGLES2::drawTextTexture(const SPTextureFrame& frame, const Point2D& position, bool stroke) {
  if (!frame || !frame->getTexture()) return;
  beginDrawing();
  // A run the platform could not render has no texels to draw.
  if (frame->getTexture()->getName() == 0) return;
  // Rendering the run may have bound its texture behind the renderer.
  renderer->setBoundTexture(-1);
  const FillStyleType style = stroke ? state->strokeStyleType : state->fillStyleType;
  uint32_t color = stroke ? getPremultipliedStrokeColor() : getPremultipliedFillColor();
  const bool colorStyle = style == FILL_STYLE_COLOR;
  if (!colorStyle) {
    beginStencilShape(true);
    color = white;
  }
  const Dimension2D size(frame->getRect().width, frame->getRect().height);
  float x = position.x;
  float y = position.y;
  bool texelsOnPixels = false;
  const float* m = state->transform.m;
  if (state->transform.isTranslationWithAxisFlips()) {
    // Without a scale the run's texels land one to one on whole pixels, as
    // the rasteriser drew them; at the fractions that centring and the
    // baselines add they would be resampled and blurred. A flipped axis
    // (a screen whose rows count up) only reverses the order of the rows.
    x = (std::round(m[0] * x + m[12]) - m[12]) * m[0];
    y = (std::round(m[5] * y + m[13]) - m[13]) * m[5];
    // Where a canvas unit is a pixel of the target (no viewport of its
    // own), every pixel centre then falls on a texel centre: nearest
    // sampling reads the texel linear filtering would, for less work.
    texelsOnPixels = placesTextTexelsOnPixels() && frame->getScale() == 1.0f;
  }
  if (colorStyle) {
    // Runs in a colour stay in the quad batch: runs on one atlas page go
    // out in one draw.
    renderer->addTexturedQuad(frame, state->transform, &color, false, 0, 0, size.width, size.height, x, y,
                              size.width, size.height, texelsOnPixels);
    return;
  }
  renderer->drawAlphaTestedQuad(frame, state->transform, &color, 0, 0, size.width, size.height, x, y, size.width,
                                size.height, 0.01f, texelsOnPixels);
  endStencilShape(true);
  if (style == FILL_STYLE_GRADIENT) {
    drawGradientQuad(stroke ? state->strokeGradient : state->fillGradient, true, x, y, size.width, size.height);
  } else {
    const Pattern& pattern = stroke ? state->strokePattern : state->fillPattern;
    if (pattern.getFrame()) {
      const Point2D corners[4] = {Point2D(x, y), Point2D(x + size.width, y), Point2D(x, y + size.height),
                                  Point2D(x + size.width, y + size.height)};
      loadUserProjection(*state);
      renderer->drawPatternTriangles(corners, QUAD_INDICES, 6, pattern, TransformationMatrix(), state->globalAlpha);
      usePlainProjection();
    }
  }
  rebuildClipStencil();
  renderer->restoreGLState();
}

bool GraphicsContextGLES2::landsTexelsOnPixels(const Rect& frameRect, float sx, float sy, float sw, float sh,
                                               float dx, float dy, float dw, float dh) const {
  if (!placesTextTexelsOnPixels() || sw != dw || sh != dh) return false;
  const float* m = state->transform.m;
  auto whole = [](float value) { return value == std::floor(value); };
  return whole(frameRect.x + sx) && whole(frameRect.y + sy) && whole(m[0] * dx + m[12]) && whole(m[5] * dy + m[13]);
}

bool GraphicsContextGLES2::placesTextTexelsOnPixels() const {
  return viewport.width <= 0 && state->transform.isTranslationWithAxisFlips();
}

void GraphicsContextGLES2::drawGlyphQuads(const Point2D& runTopLeft,
                                          const std::vector<TextRunCache::PlacedGlyph>& glyphs) {
  // Adding glyphs may have bound an atlas page behind the renderer.
  renderer->setBoundTexture(-1);
  const uint32_t color = getPremultipliedFillColor();
  // The run's corner on a whole pixel, as drawTextTexture places a run's
  // texture; the glyphs lie whole pixels from it, so each of their texels
  // lands on one pixel and is sampled nearest.
  const float* m = state->transform.m;
  const float left = (std::round(m[0] * runTopLeft.x + m[12]) - m[12]) * m[0];
  const float top = (std::round(m[5] * runTopLeft.y + m[13]) - m[13]) * m[5];
  for (const TextRunCache::PlacedGlyph& glyph : glyphs) {
    const Rect& rect = (*glyph.frame)->getRect();
    renderer->addTexturedQuad(*glyph.frame, state->transform, &color, false, 0, 0, rect.width, rect.height,
                              left + glyph.x, top + glyph.y, rect.width, rect.height, true);
  }
}

void GraphicsContextGLES2::drawText(const std::string& text, float x, float y, bool stroke) {
  beginDrawing();
  // A run filled in a colour, blended over, on whole pixels one texel to a
  // pixel may be drawn glyph by glyph from the glyph atlas; the other runs,
  // and runs the atlas does not serve, are drawn from their rendered
  // texture (strokes, gradients and patterns go through the stencil
  // there, and a scaled run is filtered as one image).
  if (!stroke && state->fillStyleType == FILL_STYLE_COLOR &&
      state->globalCompositeOperation == BLEND_SOURCE_OVER && placesTextTexelsOnPixels() &&
      device->getTextCache().drawGlyphs(
          text, state->font, state->textBaseline, state->textAlign, x, y,
          [this](const Point2D& runTopLeft, const std::vector<TextRunCache::PlacedGlyph>& glyphs) {
            drawGlyphQuads(runTopLeft, glyphs);
          })) {
    return;
  }
  device->getTextCache().drawText(
      text, state->font, state->textBaseline, state->textAlign, x, y, stroke ? state->lineWidth : 0.0f,
      [this](const SPTextureFrame& frame, const Point2D& topLeft, bool strokeStyle) {
        drawTextTexture(frame, topLeft, strokeStyle);
      },
      placesTextTexelsOnPixels());
}

void GraphicsContextGLES2::fillText(const std::string& text, float x, float y) { drawText(text, x, y, false); }

void GraphicsContextGLES2::strokeText(const std::string& text, float x, float y) { drawText(text, x, y, true); }

Dimension2D GraphicsContextGLES2::measureText(const std::string& text) {
  if (!state->font) return Dimension2D();
  return state->font->measureText(text);
}

void GraphicsContextGLES2::paintPathTessellation(path::TessellationData& tessellation, FillStyleType style,
                                                 uint32_t color, const Gradient& gradient, const Pattern& pattern,
                                                 const Rect& deviceBounds) {
  const bool unbounded = isUnbounded(state->globalCompositeOperation);
  if (style == FILL_STYLE_COLOR) {
    const bool once = blendsTwiceWhereCovered(tessellation, color);
    auto draw = [this, &tessellation]() { renderer->drawTessellation(tessellation); };
    if (unbounded) {
      if (once) {
        drawBlendingOnce(draw);
      } else {
        draw();
      }
      stencilComposite(draw);
    } else if (once || (renderer->isDepthOrderedBatchPending() && hasOverlappingCoat(tessellation))) {
      // Shapes that keep apart share the two passes, or shapes ordered by
      // depth one draw. A shape that blends the same however often it
      // covers a pixel joins those rather than break their batch.
      StencilMode mark;
      StencilMode paint;
      StencilMode end;
      stencil.prepareBlendingOnce(hasClip(), mark, paint, end);
      renderer->setStencilMode(end);
      renderer->addColoredTrianglesBlendingOnce(tessellation, mark, paint);
    } else {
      renderer->addColoredTriangles(tessellation);
    }
    return;
  }
  auto drawWhite = [this, &tessellation]() { drawSolidTessellation(tessellation, &white); };
  if (style == FILL_STYLE_PATTERN) {
    const TransformationMatrix model = state->transform.inverse();
    auto draw = [this, &tessellation, &pattern, &model]() { drawPatternTessellation(tessellation, pattern, model); };
    if (hasOverlappingCoat(tessellation)) {
      drawBlendingOnce(draw);
    } else {
      draw();
    }
    if (unbounded) stencilComposite(drawWhite);
    return;
  }
  const Rect bounds = state->transform.inverse().mapRect(deviceBounds);
  beginStencilShape(true);
  drawWhite();
  endStencilShape(true);
  drawGradientQuad(gradient, true, bounds.x, bounds.y, bounds.width, bounds.height);
  if (unbounded) clearOutsideShape();
  rebuildClipStencil();
}

bool GraphicsContextGLES2::fillEllipseInColor(const float centre[2], const float axes[4], uint32_t color) {
  // A multisampled target smooths the flattened outline's edges, which the
  // disc's test, made once a pixel, would leave hard.
  if (target.isMultisampled()) return false;
  // The unit point is interpolated in floats across the parallelogram: past
  // this reach a pixel's step in it nears a float's precision at 1, and
  // the flattened outline is the closer of the two.
  const float MAX_DISC_REACH = 16384.0f;
  for (int i = 0; i < 4; ++i) {
    if (!(std::fabs(axes[i]) <= MAX_DISC_REACH)) return false;
  }
  // The parallelogram around the ellipse, its corners going round it, each
  // with its point in the unit square: -1 and 1 as the shorts' extremes,
  // which stand for exactly -1 and 1 whichever way the GL maps them.
  static const int SIGNS[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  path::TessellationData::ColoredTriangleVertex corners[4];
  for (int i = 0; i < 4; ++i) {
    const float u = static_cast<float>(SIGNS[i][0]);
    const float v = static_cast<float>(SIGNS[i][1]);
    corners[i].x = centre[0] + u * axes[0] + v * axes[2];
    corners[i].y = centre[1] + u * axes[1] + v * axes[3];
    if (!std::isfinite(corners[i].x) || !std::isfinite(corners[i].y)) return false;
    corners[i].color = color;
    corners[i].u = SIGNS[i][0] < 0 ? INT16_MIN : INT16_MAX;
    corners[i].v = SIGNS[i][1] < 0 ? INT16_MIN : INT16_MAX;
  }
  if (isUnbounded(state->globalCompositeOperation)) {
    auto draw = [this, &corners]() { renderer->drawColoredDisc(corners); };
    draw();
    stencilComposite(draw);
    return true;
  }
  renderer->addColoredDisc(corners);
  return true;
}

void GraphicsContextGLES2::fill() {
  beginDrawing();
  const FillStyleType style = state->fillStyleType;
  const uint32_t color = getPremultipliedFillColor();
  float centre[2];
  float axes[4];
  if (style == FILL_STYLE_COLOR && path->getFilledEllipse(centre, axes) && fillEllipseInColor(centre, axes, color)) {
    return;
  }
  if (path->fillExceedsTessellationBudget()) {
    fillThroughStencil(*path->getPolylines(), false, style, color, state->fillGradient, state->fillPattern);
    return;
  }
  path::SPTessellationData& tessellation = path->getFillTessellation(style == FILL_STYLE_COLOR ? &color : nullptr);
  if (!tessellation) return;
  // Only a gradient needs the box: colour fills, the common case, skip the
  // walk over the contours.
  paintPathTessellation(*tessellation, style, color, state->fillGradient, state->fillPattern,
                        style == FILL_STYLE_GRADIENT ? path->getBoundingBox() : Rect());
}

void GraphicsContextGLES2::stroke() {
  beginDrawing();
  const FillStyleType style = state->strokeStyleType;
  const uint32_t color = getPremultipliedStrokeColor();
  // The path shares the current transform, through which the line's width
  // is drawn.
  const float lineWidth = state->lineWidth;
  path::SPTessellationData& tessellation = path->getTransformedStrokeTessellation(
      static_cast<int>(state->lineCap), static_cast<int>(state->lineJoin),
      style == FILL_STYLE_COLOR ? &color : nullptr, lineWidth, state->miterLimit);
  if (!tessellation) return;
  paintPathTessellation(*tessellation, style, color, state->strokeGradient, state->strokePattern,
                        style == FILL_STYLE_GRADIENT ? path->getTransformedStrokeBoundingBox(lineWidth) : Rect());
}

void GraphicsContextGLES2::fillRect(float x, float y, float w, float h) {
  beginDrawing();
  const bool unbounded = isUnbounded(state->globalCompositeOperation);
  const Point2D corners[4] = {Point2D(x, y), Point2D(x + w, y), Point2D(x, y + h), Point2D(x + w, y + h)};
  const FillStyleType style = state->fillStyleType;
  const uint32_t color = style == FILL_STYLE_COLOR ? getPremultipliedFillColor() : white;
  const auto vertices = mappedVertices(corners, color);
  auto drawMapped = [this, &vertices]() { renderer->drawColoredTriangles(vertices.data(), QUAD_INDICES, 6); };
  if (style == FILL_STYLE_COLOR) {
    if (unbounded) {
      drawMapped();
      stencilComposite(drawMapped);
    } else {
      renderer->addColoredTriangles(vertices.data(), 4, QUAD_INDICES, 6, 4);
    }
    return;
  }
  if (style == FILL_STYLE_PATTERN) {
    if (state->fillPattern.getFrame()) {
      loadUserProjection(*state);
      renderer->drawPatternTriangles(corners, QUAD_INDICES, 6, state->fillPattern, TransformationMatrix(),
                                     state->globalAlpha);
      usePlainProjection();
    }
  } else {
    drawGradientQuad(state->fillGradient, true, x, y, w, h);
  }
  if (unbounded) stencilComposite(drawMapped);
}

void GraphicsContextGLES2::strokeRect(float x, float y, float w, float h) {
  // A rectangle without width or without height is its other side there
  // and back, a closed line: it has no caps, and the line's joins turn at
  // both ends (a round join rounds them, a miter or bevel adds nothing at a
  // full reversal). One without both is nothing.
  if (w == 0 && h == 0) return;
  if (w == 0 || h == 0) {
    if (!rectLine) rectLine = std::make_shared<path::Path>();
    rectLine->beginPath();
    rectLine->moveTo(x, y);
    rectLine->lineTo(x + w, y + h);
    rectLine->closePath();
    strokePath(rectLine);
    return;
  }
  beginDrawing();
  // The band is built in user coordinates and mapped through the transform,
  // which scales the line width exactly once.
  const float q = state->lineWidth / 2;
  const Point2D band[12] = {
      Point2D(x - q, y - q),         Point2D(x + w + q, y - q),     Point2D(x - q, y + q),
      Point2D(x + w + q, y + q),     Point2D(x - q, y + h - q),     Point2D(x + w + q, y + h - q),
      Point2D(x - q, y + h + q),     Point2D(x + w + q, y + h + q), Point2D(x + q, y + q),
      Point2D(x + q, y + h - q),     Point2D(x + w - q, y + q),     Point2D(x + w - q, y + h - q)};
  static const uint16_t BAND_INDICES[24] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7,
                                            2, 8, 4, 4, 8, 9, 10, 3, 11, 11, 3, 5};
  const bool unbounded = isUnbounded(state->globalCompositeOperation);
  const FillStyleType style = state->strokeStyleType;
  const uint32_t color = style == FILL_STYLE_COLOR ? getPremultipliedStrokeColor() : white;
  const auto vertices = mappedVertices(band, color);
  auto drawMapped = [this, &vertices]() { renderer->drawColoredTriangles(vertices.data(), BAND_INDICES, 24); };
  if (style == FILL_STYLE_PATTERN) {
    if (state->strokePattern.getFrame()) {
      loadUserProjection(*state);
      renderer->drawPatternTriangles(band, BAND_INDICES, 24, state->strokePattern, TransformationMatrix(),
                                     state->globalAlpha);
      usePlainProjection();
    }
    if (unbounded) stencilComposite(drawMapped);
    return;
  }
  if (style == FILL_STYLE_GRADIENT) {
    beginStencilShape(true);
    drawMapped();
    endStencilShape(true);
    drawGradientQuad(state->strokeGradient, true, x - q, y - q, w + 2 * q, h + 2 * q);
    if (unbounded) clearOutsideShape();
    rebuildClipStencil();
    return;
  }
  if (unbounded) {
    drawMapped();
    stencilComposite(drawMapped);
  } else {
    renderer->addColoredTriangles(vertices.data(), 12, BAND_INDICES, 24, 12);
  }
}

bool GraphicsContextGLES2::coversWholeTarget(float x, float y, float w, float h) const {
  // Only where nothing limits the drawing but the target's own bounds (no
  // clip, scissor or viewport): a clear scissored to the target's drawing
  // area then changes the same pixels as the rectangle would.
  if (hasClip() || viewport.width > 0 || (scissorRect.width != 0 && scissorRect.height != 0)) return false;
  // A transform that keeps the axes (a scale, a translation, a flip) maps
  // the rectangle to a rectangle.
  const float* m = state->transform.m;
  if (m[1] != 0 || m[4] != 0 || m[3] != 0 || m[7] != 0 || m[15] != 1) return false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  state->transform.mapPoint(&x0, &y0, x, y);
  state->transform.mapPoint(&x1, &y1, x + w, y + h);
  const float left = std::min(x0, x1), right = std::max(x0, x1);
  const float top = std::min(y0, y1), bottom = std::max(y0, y1);
  return left <= 0 && top <= 0 && right >= static_cast<float>(width) && bottom >= static_cast<float>(height);
}

void GraphicsContextGLES2::clearRect(float x, float y, float w, float h) {
  beginDrawing();
  if (coversWholeTarget(x, y, w, h)) {
    // A clear, not a quad over every pixel: what is pending is drawn first
    // (the renderer's rule for a clear), then the drawing area (the GL
    // viewport) of the colour buffer is set to transparent black, depth and
    // stencil as they were, like the quad leaves them.
    renderer->setScissorRect(Rect(0, 0, static_cast<float>(width), static_cast<float>(height)));
    renderer->clearTarget(GL_COLOR_BUFFER_BIT, Color4<float>(0, 0, 0, 0), false);
    renderer->setScissorRect(scissorRect);
    return;
  }
  // Both triangles wind the same way, so that Mesa's software rasteriser
  // takes them as one rectangle (see BatchRenderer::drawQuadRuns).
  static const uint16_t CLEAR_INDICES[6] = {0, 1, 2, 2, 1, 3};
  const Point2D corners[4] = {Point2D(x, y), Point2D(x + w, y), Point2D(x, y + h), Point2D(x + w, y + h)};
  const auto vertices = mappedVertices(corners, TRANSPARENT_BLACK);
  const BlendState blending = renderer->getBlendState();
  BlendState overwrite = blending;
  overwrite.enabled = false;
  renderer->setBlendState(overwrite);
  renderer->drawColoredTriangles(vertices.data(), CLEAR_INDICES, 6);
  renderer->setBlendState(blending);
}

void GraphicsContextGLES2::paintRetained(path::TessellationData& tessellation, FillStyleType style, uint32_t color,
                                         const Gradient& gradient, const Pattern& pattern, const Rect& bounds) {
  beginDrawing();
  loadUserProjection(*state);
  if (style == FILL_STYLE_COLOR) {
    auto draw = [this, &tessellation, &color]() { renderer->drawGeometry(tessellation, &color); };
    if (blendsTwiceWhereCovered(tessellation, color)) {
      drawBlendingOnce(draw);
    } else {
      draw();
    }
  } else if (style == FILL_STYLE_PATTERN) {
    const TransformationMatrix identity;
    auto draw = [this, &tessellation, &pattern, &identity]() {
      drawPatternTessellation(tessellation, pattern, identity);
    };
    if (hasOverlappingCoat(tessellation)) {
      drawBlendingOnce(draw);
    } else {
      draw();
    }
  } else {
    beginStencilShape(true);
    renderer->drawGeometry(tessellation, &white);
    endStencilShape(true);
    drawGradientQuad(gradient, false, bounds.x, bounds.y, bounds.width, bounds.height);
    rebuildClipStencil();
  }
  usePlainProjection();
}

void GraphicsContextGLES2::fillPath(const path::SPPath& retained) {
  if (!retained) return;
  retained->setFlatteningScale(transformScale());
  if (retained->fillExceedsTessellationBudget()) {
    beginDrawing();
    fillThroughStencil(*retained->getPolylines(), true, state->fillStyleType, getPremultipliedFillColor(),
                       state->fillGradient, state->fillPattern);
    return;
  }
  path::SPTessellationData& tessellation = retained->getFillTessellation(nullptr);
  if (!tessellation) return;
  paintRetained(*tessellation, state->fillStyleType, getPremultipliedFillColor(), state->fillGradient,
                state->fillPattern, retained->getBoundingBox());
}

void GraphicsContextGLES2::strokePath(const path::SPPath& retained) {
  if (!retained) return;
  retained->setFlatteningScale(transformScale());
  // The geometry is in user coordinates and drawn through the transform, so
  // the width is the user line width: the transform scales it once.
  const float lineWidth = state->lineWidth;
  path::SPTessellationData& tessellation = retained->getStrokeTessellation(
      static_cast<int>(state->lineCap), static_cast<int>(state->lineJoin), nullptr, lineWidth, state->miterLimit);
  if (!tessellation) return;
  paintRetained(*tessellation, state->strokeStyleType, getPremultipliedStrokeColor(), state->strokeGradient,
                state->strokePattern, retained->getStrokeBoundingBox(lineWidth));
}

namespace {

// The batches [first, end) of one coat of a shape.
struct CoatRange {
  size_t first;
  size_t end;
};

std::vector<CoatRange> coatRanges(const path::TessellationData& tessellation) {
  const std::vector<path::TessellationData::Batch>& batches = tessellation.getBatches();
  std::vector<CoatRange> coats;
  for (size_t first = 0; first < batches.size();) {
    size_t end = first + 1;
    while (end < batches.size() && batches[end].coat == batches[first].coat) ++end;
    coats.push_back(CoatRange{first, end});
    first = end;
  }
  return coats;
}

// Whether drawing the coat as it is would blend some pixel twice: its
// triangles may overlap and its colour is not an opaque one drawn with
// source-over (which gives the same pixel however often it is drawn).
bool coatBlendsTwice(const path::TessellationData& tessellation, const CoatRange& coat, bool sourceOver) {
  const std::vector<path::TessellationData::Batch>& batches = tessellation.getBatches();
  if (!batches[coat.first].overlapping) return false;
  if (!sourceOver) return true;
  const std::vector<ColoredTriangleVertex>& vertices = tessellation.getColoredVertices();
  for (size_t b = coat.first; b < coat.end; ++b) {
    const size_t end = std::min<size_t>(vertices.size(), size_t{batches[b].firstVertex} + batches[b].vertexCount);
    for (size_t v = batches[b].firstVertex; v < end; ++v) {
      if ((vertices[v].color >> 24) != 0xFF) return true;
    }
  }
  return false;
}

void drawCoat(BatchRenderer& renderer, const path::TessellationData& tessellation, const CoatRange& coat) {
  const std::vector<path::TessellationData::Batch>& batches = tessellation.getBatches();
  const std::vector<ColoredTriangleVertex>& vertices = tessellation.getColoredVertices();
  const std::vector<uint16_t>& indices = tessellation.getIndices();
  for (size_t b = coat.first; b < coat.end; ++b) {
    const path::TessellationData::Batch& batch = batches[b];
    if (batch.indexCount == 0 || batch.firstVertex >= vertices.size() ||
        size_t{batch.firstIndex} + batch.indexCount > indices.size()) {
      continue;
    }
    renderer.drawColoredTriangles(vertices.data() + batch.firstVertex, indices.data() + batch.firstIndex,
                                  batch.indexCount);
  }
}

}  // namespace

void GraphicsContextGLES2::fillShape(const path::SPShape& shape) {
  if (!shape) return;
  beginDrawing();
  path::SPTessellationData& tessellation = shape->getTessellation();
  if (!tessellation) return;
  loadUserProjection(*state);
  // Coats are drawn in order, later ones blending over earlier ones. A coat
  // whose triangles cover a pixel several times blends each pixel once;
  // that needs a draw of its own, so such a shape is drawn coat by coat from
  // client memory instead of from its GL buffers.
  const bool sourceOver = state->globalCompositeOperation == BLEND_SOURCE_OVER;
  const std::vector<CoatRange> coats = coatRanges(*tessellation);
  const bool byCoat = std::any_of(coats.begin(), coats.end(), [&](const CoatRange& coat) {
    return coatBlendsTwice(*tessellation, coat, sourceOver);
  });
  if (!byCoat) {
    renderer->drawGeometry(*tessellation, nullptr);
  } else {
    for (const CoatRange& coat : coats) {
      auto draw = [this, &tessellation, &coat]() { drawCoat(*renderer, *tessellation, coat); };
      if (coatBlendsTwice(*tessellation, coat, sourceOver)) {
        drawBlendingOnce(draw);
      } else {
        draw();
      }
    }
  }
  usePlainProjection();
}

void GraphicsContextGLES2::clip() {
  beginDrawing();
  const bool hadClip = hasClip();
  path::SPPath copy = std::make_shared<path::Path>(*path);
  state->clip = copy;
  stencil.addClip(getSaveDepth(), copy, hadClip);
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
