#include "tarvo/graphics/gles2/GraphicsContextGLES2.h"

#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/graphics/GraphicsContextFactory.h"
#include "tarvo/graphics/ImageData.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/graphics/gles2/BatchRenderer.h"
#include "tarvo/graphics/gles2/ExtensionManager.h"
#include "tarvo/util/GLContext.h"
#include "tarvo/util/MathUtils.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

namespace {

// glRenderbufferStorage formats; the OES names are the extension's values of
// the same formats.
constexpr GLenum COLOR_FORMAT = GL_RGBA8_OES;
constexpr GLenum DEPTH_STENCIL_FORMAT = GL_DEPTH24_STENCIL8_OES;

// A page coordinate times the supersampling factor, kept within 32 bits (a
// result beyond them is outside every target anyway, or an absurd size).
uint32_t scaledCoordinate(uint32_t value, float factor) {
  const double scaled = static_cast<double>(value) * factor;
  if (!(scaled > 0)) return 0;
  if (scaled >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(scaled);
}

GLint currentRenderbuffer() {
  GLint name = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &name);
  return name;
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

GraphicsContextGLES2::GraphicsContextGLES2()
    : stencilLevel(0),
      framebuffer(NO_NAME),
      depthStencilRenderbuffer(NO_NAME),
      backingWidth(0),
      backingHeight(0),
      multisampleColorRenderbuffer(NO_NAME),
      resolveFramebuffer(NO_NAME),
      dirty(false),
      renderer(BatchRenderer::getInstance()),
      white(0xFFFFFFFFu) {}

GraphicsContextGLES2::~GraphicsContextGLES2() {
  renderer->flush();
  if (renderer->getCurrentContext() == this) {
    renderer->setCurrentContext(nullptr);
    renderer->setProjection(nullptr);
  }
  deleteTargetObjects();
  BatchRenderer::releaseInstance();
}

void GraphicsContextGLES2::deleteTargetObjects() {
  // GL reuses deleted names at once: a cache that still holds one would skip
  // binding a new object of the same name.
  auto forgetFramebuffer = [this](GLuint name) {
    if (renderer->getBoundFramebuffer() == static_cast<GLint>(name)) renderer->setBoundFramebuffer(-1);
  };
  if (renderTexture && framebuffer != NO_NAME) {
    forgetFramebuffer(framebuffer);
    glDeleteFramebuffers(1, &framebuffer);
  }
  framebuffer = NO_NAME;
  if (resolveFramebuffer != NO_NAME) {
    forgetFramebuffer(resolveFramebuffer);
    glDeleteFramebuffers(1, &resolveFramebuffer);
    resolveFramebuffer = NO_NAME;
  }
  if (multisampleColorRenderbuffer != NO_NAME) {
    glDeleteRenderbuffers(1, &multisampleColorRenderbuffer);
    multisampleColorRenderbuffer = NO_NAME;
  }
  if (depthStencilRenderbuffer != NO_NAME) {
    glDeleteRenderbuffers(1, &depthStencilRenderbuffer);
    depthStencilRenderbuffer = NO_NAME;
  }
}

SPClass GraphicsContextGLES2::getClass() const { return classObject; }

void GraphicsContextGLES2::notBuiltYet(const char* operation) {
  static std::set<std::string> logged;
  if (logged.insert(operation).second) {
    VREK_LOG_WARNING("%s: not built yet; nothing is drawn", operation);
  }
}

void GraphicsContextGLES2::checkFramebufferComplete(const char* what) {
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status == GL_FRAMEBUFFER_COMPLETE) return;
  VREK_LOG_ERROR("Incomplete OpenGL Framebuffer Status!... %u", static_cast<unsigned>(status));
  VREK_THROW(IllegalStateException,
             std::string("The framebuffer of the ") + what + " is not complete (status " + std::to_string(status) + ")");
}

void GraphicsContextGLES2::requireGLContext() {
  framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getGLContext()) {
    VREK_THROW(IllegalStateException, "A screen target needs the application's OpenGL ES context service");
  }
}

void GraphicsContextGLES2::bindRenderTarget(bool force) {
  if (GraphicsContext::externalGLStateTouched) {
    GraphicsContext::externalGLStateTouched = false;
    if (GraphicsContext::externalRendererDelegate != nullptr) {
      GraphicsContext::externalRendererDelegate->restoreRendererState();
      renderer->syncAfterExternalRenderer();
    } else {
      renderer->restoreGLState();
    }
  }
  if (!force && renderer->getBoundFramebuffer() == static_cast<GLint>(framebuffer)) return;

  renderer->flush();
  GraphicsContext* previous = renderer->getCurrentContext();
  if (previous != nullptr && previous != this) {
    GraphicsContextGLES2* other = dynamic_cast<GraphicsContextGLES2*>(previous);
    if (other != nullptr) other->resolveMultisampling();
  }

  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  if (autoClear) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  renderer->setBoundFramebuffer(static_cast<GLint>(framebuffer));

  projection = TransformationMatrix();
  if (viewport.width > 0) {
    projection.setOrthographic(viewport.x, viewport.width, viewport.y, viewport.height, -1, 1);
  } else {
    projection.setOrthographic(0, static_cast<float>(width), 0, static_cast<float>(height), -1, 1);
  }
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  renderer->setProjection(&projection);

  applyClip();
  setBlendFunction(state->globalCompositeOperation);
  renderer->setScissorRect(scissorRect);
  renderer->setCurrentContext(this);
}

void GraphicsContextGLES2::initRenderToScreen(uint32_t newWidth, uint32_t newHeight, uint32_t newFramebuffer,
                                              const InitializationOptions& options) {
  requireGLContext();
  const util::SPGLContext& glContext = framework::Application::getInstance()->getGLContext();
  width = requestedWidth = newWidth;
  height = requestedHeight = newHeight;
  initializationOptions = options;
  framebuffer = newFramebuffer == DEFAULT_FRAMEBUFFER ? glContext->getDefaultFramebuffer() : newFramebuffer;
  backingWidth = glContext->getBackingWidth();
  backingHeight = glContext->getBackingHeight();
  syncPathWithState();
  if (options.depth || options.stencil) createStencilBufferIfNotCreated();
}

SPTexture2D GraphicsContextGLES2::createTextureCheckingMaxTextureSizeAndSuperSamplingLevel(uint32_t canvasWidth,
                                                                                           uint32_t canvasHeight,
                                                                                           uint32_t maxTextureSize) {
  const CanvasTextureSize size =
      GraphicsContextFactory::canvasTextureSize(canvasWidth, canvasHeight, superSampling, maxTextureSize);
  if (size.reduced) {
    superSampling = size.superSampling;
    VREK_LOG_WARNING(
        "Created canvas with content size (%d,%d) and resulting texture size (%d,%d) is bigger than device max "
        "texture size (%d,%d)). Applied a supersampling factor of %.2f",
        static_cast<int>(size.requestedContentSize.width), static_cast<int>(size.requestedContentSize.height),
        static_cast<int>(size.requestedPixelsWide), static_cast<int>(size.requestedPixelsHigh),
        static_cast<int>(maxTextureSize), static_cast<int>(maxTextureSize), static_cast<double>(superSampling));
  }
  SPTexture2D texture = std::make_shared<Texture2D>();
  if (!texture->initWithData(nullptr, Texture2D::RGBA8888, size.pixelsWide, size.pixelsHigh, size.contentSize)) {
    VREK_THROW(IllegalStateException, "The canvas texture of " + std::to_string(size.pixelsWide) + " x " +
                                          std::to_string(size.pixelsHigh) + " pixels could not be made");
  }
  return texture;
}

SPTextureFrame GraphicsContextGLES2::initRenderToTexture(uint32_t newWidth, uint32_t newHeight,
                                                         const InitializationOptions& options) {
  ExtensionManager& extensions = ExtensionManager::getInstance();
  width = requestedWidth = newWidth;
  height = requestedHeight = newHeight;
  initializationOptions = options;
  syncPathWithState();

  int32_t samples = options.multisampling < 0 ? GraphicsContext::getDefaultMultiSampling() : options.multisampling;
  if (samples >= 2) {
    samples -= samples & 1;
    samples = std::min(samples, extensions.getMaxSamples());
  }
  multiSampling = samples;

  float factor = options.supersampling < 0 ? GraphicsContext::getDefaultSuperSampling() : options.supersampling;
  if (factor > extensions.getMaxSuperSampling()) factor = extensions.getMaxSuperSampling();
  if (!(factor > 0)) factor = 1.0f;
  superSampling = factor;

  renderer->flush();
  renderTexture = createTextureCheckingMaxTextureSizeAndSuperSamplingLevel(
      newWidth, newHeight, static_cast<uint32_t>(extensions.getMaxTextureSize()));
  width = static_cast<uint32_t>(renderTexture->getContentSize().width);
  height = static_cast<uint32_t>(renderTexture->getContentSize().height);

  if (options.antialias == 0 || (options.antialias < 0 && !GraphicsContext::getDefaultAntialias())) {
    renderTexture->setAliasTexParameters();
  }
  if (superSampling != 1.0f) {
    TransformationMatrix base;
    base.scale(superSampling, superSampling);
    setBaseTransform(base);
  }

  const GLuint textureName = renderTexture->getName();
  glBindTexture(GL_TEXTURE_2D, textureName);
  renderer->setBoundTexture(static_cast<GLint>(textureName));
  const GLsizei pixelsWide = static_cast<GLsizei>(renderTexture->getPixelsWide());
  const GLsizei pixelsHigh = static_cast<GLsizei>(renderTexture->getPixelsHigh());

  GLuint textureFramebuffer = 0;
  glGenFramebuffers(1, &textureFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, textureFramebuffer);
  renderer->setBoundFramebuffer(-1);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureName, 0);
  try {
    if (multiSampling > 1) {
      resolveFramebuffer = textureFramebuffer;
      checkFramebufferComplete("canvas texture");
      // The texture holds what the multisample buffer resolves to; until the
      // first resolve it must read as transparent black too.
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      glGenFramebuffers(1, &framebuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      const GLint previousRenderbuffer = currentRenderbuffer();
      glGenRenderbuffers(1, &multisampleColorRenderbuffer);
      glBindRenderbuffer(GL_RENDERBUFFER, multisampleColorRenderbuffer);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, multiSampling, COLOR_FORMAT, pixelsWide, pixelsHigh);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, multisampleColorRenderbuffer);
      glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
      checkFramebufferComplete("multisampled canvas");
    } else {
      framebuffer = textureFramebuffer;
      checkFramebufferComplete("canvas texture");
    }

    bindRenderTarget(true);
    if (options.depth || options.stencil) createStencilBufferIfNotCreated();
  } catch (...) {
    if (framebuffer == NO_NAME && resolveFramebuffer == NO_NAME) glDeleteFramebuffers(1, &textureFramebuffer);
    deleteTargetObjects();
    renderer->setBoundFramebuffer(-1);
    throw;
  }

  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearColor(0, 0, 0, 1);

  SPTextureFrame frame = std::make_shared<TextureFrame>(renderTexture);
  frame->setScale(superSampling);
  return frame;
}

void GraphicsContextGLES2::createStencilBufferIfNotCreated() {
  if (depthStencilRenderbuffer != NO_NAME) return;
  bindRenderTarget(false);
  const GLint previousRenderbuffer = currentRenderbuffer();
  GLuint name = 0;
  glGenRenderbuffers(1, &name);
  glBindRenderbuffer(GL_RENDERBUFFER, name);
  const GLsizei bufferWidth =
      renderTexture ? static_cast<GLsizei>(renderTexture->getPixelsWide()) : static_cast<GLsizei>(backingWidth);
  const GLsizei bufferHeight =
      renderTexture ? static_cast<GLsizei>(renderTexture->getPixelsHigh()) : static_cast<GLsizei>(backingHeight);
  if (multiSampling < 2) {
    glRenderbufferStorage(GL_RENDERBUFFER, DEPTH_STENCIL_FORMAT, bufferWidth, bufferHeight);
  } else {
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, multiSampling, DEPTH_STENCIL_FORMAT, bufferWidth, bufferHeight);
  }
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, name);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, name);
  try {
    checkFramebufferComplete("depth-stencil buffer");
  } catch (...) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
    glDeleteRenderbuffers(1, &name);
    throw;
  }
  depthStencilRenderbuffer = name;
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
}

void GraphicsContextGLES2::resize(uint32_t newWidth, uint32_t newHeight, uint32_t newFramebuffer) {
  requireGLContext();
  const util::SPGLContext& glContext = framework::Application::getInstance()->getGLContext();
  width = newWidth;
  height = newHeight;
  framebuffer = newFramebuffer == DEFAULT_FRAMEBUFFER ? glContext->getDefaultFramebuffer() : newFramebuffer;
  backingWidth = glContext->getBackingWidth();
  backingHeight = glContext->getBackingHeight();
  bindRenderTarget(true);
  if (!renderTexture && depthStencilRenderbuffer != NO_NAME) {
    glDeleteRenderbuffers(1, &depthStencilRenderbuffer);
    depthStencilRenderbuffer = NO_NAME;
    createStencilBufferIfNotCreated();
  }
}

void GraphicsContextGLES2::applyInitializationOptions(const InitializationOptions& options) {
  if (!renderTexture && depthStencilRenderbuffer == NO_NAME && (options.depth || options.stencil)) {
    createStencilBufferIfNotCreated();
  }
}

uint32_t GraphicsContextGLES2::getFramebuffer() const { return framebuffer; }

void GraphicsContextGLES2::resolveMultisampling() {
  if (!renderTexture || multiSampling < 2 || !dirty) return;
  const GLint w = static_cast<GLint>(renderTexture->getPixelsWide());
  const GLint h = static_cast<GLint>(renderTexture->getPixelsHigh());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // The resolve leaves both bindings changed.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  renderer->setBoundFramebuffer(static_cast<GLint>(framebuffer));
}

void GraphicsContextGLES2::setBlendFunction(BlendMode mode) {
  const BlendFactors factors = blendFactors(mode);
  glBlendFunc(factors.source, factors.destination);
}

void GraphicsContextGLES2::loadUserProjection(const GraphicsContextState& userState) {
  projectionTimesTransform = projection * userState.transform;
  renderer->setProjection(&projectionTimesTransform);
}

void GraphicsContextGLES2::usePlainProjection() { renderer->setProjection(&projection); }

void GraphicsContextGLES2::restore() {
  bindRenderTarget(false);
  if (hasRenderStateChanged()) renderer->flush();
  if (savedStates.empty()) return;
  if (state->clip) rebuildClipStencil();
  const BlendMode left = state->globalCompositeOperation;
  AbstractGraphicsContext::restore();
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
  renderer->flush();
  AbstractGraphicsContext::setGlobalCompositeOperation(mode);
  setBlendFunction(mode);
}

void GraphicsContextGLES2::flush() {
  bindRenderTarget(false);
  renderer->flush();
}

void GraphicsContextGLES2::clear(const Color4<float>& color) {
  dirty = true;
  bindRenderTarget(false);
  // After the binding, which may apply the scissor rectangle.
  const bool scissored = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  if (scissored) glDisable(GL_SCISSOR_TEST);
  renderer->discardPending();
  glClearColor(color.r, color.g, color.b, color.a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (scissored) glEnable(GL_SCISSOR_TEST);
}

void GraphicsContextGLES2::clearWithinScissor(const Color4<float>& color) {
  dirty = true;
  bindRenderTarget(false);
  renderer->discardPending();
  glClearColor(color.r, color.g, color.b, color.a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GraphicsContextGLES2::clearDepthAndStencil() {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  renderer->setBoundFramebuffer(static_cast<GLint>(framebuffer));
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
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
  renderer->flush();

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
  if (byteCount > 0) std::memset(bytes, 0, byteCount);

  uint32_t readWidth = w;
  uint32_t readHeight = h;
  if (!ImageData::clampToSurface(x, y, readWidth, readHeight, readableWidth(), readableHeight())) return result;

  const bool screen = !renderTexture;
  if (screen) glFinish();
  // GL rows count from the bottom of the screen; a texture's rows start at
  // the canvas top.
  const GLint readY = screen ? static_cast<GLint>(readableHeight() - y - readHeight) : static_cast<GLint>(y);
  const bool multisampled = renderTexture && multiSampling > 1;
  if (multisampled) {
    resolveMultisampling();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFramebuffer);
  }
  std::vector<uint8_t> rows(static_cast<size_t>(ImageData::byteCount(readWidth, readHeight)));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(static_cast<GLint>(x), readY, static_cast<GLsizei>(readWidth), static_cast<GLsizei>(readHeight),
               GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  if (multisampled) glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);

  const size_t rowBytes = static_cast<size_t>(readWidth) * 4u;
  const size_t outputRowBytes = static_cast<size_t>(w) * 4u;
  for (uint32_t row = 0; row < readHeight; ++row) {
    const uint32_t sourceRow = screen ? readHeight - 1 - row : row;
    std::memcpy(bytes + static_cast<size_t>(row) * outputRowBytes, rows.data() + sourceRow * rowBytes, rowBytes);
  }
  return result;
}

void GraphicsContextGLES2::putImageData(uint32_t x, uint32_t y, const SPImageData& imageData) {
  if (!imageData) VREK_THROW(NullPointerException, "The image data to put is null");
  bindRenderTarget(false);
  renderer->flush();
  if (imageData->getData() == nullptr) return;

  if (renderTexture && imageData->isScaled() && superSampling != 1.0f) {
    x = scaledCoordinate(x, superSampling);
    y = scaledCoordinate(y, superSampling);
  }
  uint32_t putWidth = imageData->getWidth();
  uint32_t putHeight = imageData->getHeight();
  if (!ImageData::clampToSurface(x, y, putWidth, putHeight, readableWidth(), readableHeight())) return;
  dirty = true;

  // The visible part as packed rows.
  const uint8_t* source = imageData->getData();
  std::vector<uint8_t> packed;
  if (putWidth != imageData->getWidth()) {
    const size_t rowBytes = static_cast<size_t>(putWidth) * 4u;
    const size_t sourceRowBytes = static_cast<size_t>(imageData->getWidth()) * 4u;
    packed.resize(rowBytes * putHeight);
    for (uint32_t row = 0; row < putHeight; ++row) {
      std::memcpy(packed.data() + row * rowBytes, source + row * sourceRowBytes, rowBytes);
    }
    source = packed.data();
  }

  if (renderTexture && multiSampling < 2) {
    renderer->bindTexture(renderTexture->getName());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(putWidth),
                    static_cast<GLsizei>(putHeight), GL_RGBA, GL_UNSIGNED_BYTE, source);
  } else {
    // The screen belongs to the platform and a multisample buffer takes no
    // uploads: the pixels are drawn.
    drawPixelsAsQuad(x, y, putWidth, putHeight, source, !renderTexture);
  }
}

void GraphicsContextGLES2::drawPixelsAsQuad(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* rgba,
                                            bool flipY) {
  SPTexture2D texture = std::make_shared<Texture2D>();
  const Dimension2D contentSize(static_cast<float>(w), static_cast<float>(h));
  if (!texture->initWithData(nullptr, Texture2D::RGBA8888, static_cast<uint32_t>(util::MathUtils::nextPot(w)),
                             static_cast<uint32_t>(util::MathUtils::nextPot(h)), contentSize)) {
    VREK_LOG_ERROR("The pixels of %u x %u could not be uploaded", w, h);
    renderer->setBoundTexture(-1);
    return;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA,
                  GL_UNSIGNED_BYTE, rgba);
  renderer->setBoundTexture(static_cast<GLint>(texture->getName()));
  SPTextureFrame frame = std::make_shared<TextureFrame>(texture);
  TransformationMatrix matrix;
  if (flipY) {
    matrix.translate(0, static_cast<float>(height));
    matrix.scale(1, -1);
  }
  const uint32_t color = 0xFFFFFFFFu;
  renderer->addTexturedQuad(frame, matrix, &color, true, 0, 0, static_cast<float>(w), static_cast<float>(h),
                            static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h));
  renderer->flush();
  // The frame goes with the texture; the renderer must not keep either.
  renderer->setTextureFrame(nullptr);
  const GLint name = static_cast<GLint>(texture->getName());
  texture.reset();
  frame.reset();
  if (renderer->getBoundTexture() == name) renderer->setBoundTexture(-1);
}

void GraphicsContextGLES2::setViewport(const Rect& newViewport) {
  AbstractGraphicsContext::setViewport(newViewport);
  bindRenderTarget(true);
}

void GraphicsContextGLES2::setScissorRect(const Rect& rect) {
  AbstractGraphicsContext::setScissorRect(rect);
  renderer->setScissorRect(rect);
}

void GraphicsContextGLES2::applyClip() {
  if (hasClip()) {
    renderer->setStencilTestEnabled(true);
    glStencilFunc(GL_LEQUAL, static_cast<GLint>(stencilLevel), 0xFF);
  } else {
    renderer->setStencilTestEnabled(false);
  }
}

uint32_t GraphicsContextGLES2::getMaxTextureSize() {
  return static_cast<uint32_t>(ExtensionManager::getInstance().getMaxTextureSize());
}

void GraphicsContextGLES2::rebuildClipStencil() { notBuiltYet("rebuildClipStencil"); }

void GraphicsContextGLES2::drawImage(const SPTextureFrame&, bool, float, float) { notBuiltYet("drawImage"); }

void GraphicsContextGLES2::drawImage(const SPTextureFrame&, float, float, float, float) { notBuiltYet("drawImage"); }

void GraphicsContextGLES2::drawImage(const SPTextureFrame&, bool, float, float, float, float, float, float, float,
                                     float) {
  notBuiltYet("drawImage");
}

void GraphicsContextGLES2::fillText(const std::string&, float, float) { notBuiltYet("fillText"); }

void GraphicsContextGLES2::strokeText(const std::string&, float, float) { notBuiltYet("strokeText"); }

Dimension2D GraphicsContextGLES2::measureText(const std::string&) {
  notBuiltYet("measureText");
  return Dimension2D();
}

void GraphicsContextGLES2::stroke() { notBuiltYet("stroke"); }

void GraphicsContextGLES2::fill() { notBuiltYet("fill"); }

void GraphicsContextGLES2::strokeRect(float, float, float, float) { notBuiltYet("strokeRect"); }

void GraphicsContextGLES2::fillRect(float, float, float, float) { notBuiltYet("fillRect"); }

void GraphicsContextGLES2::clearRect(float, float, float, float) { notBuiltYet("clearRect"); }

void GraphicsContextGLES2::fillPath(const path::SPPath&) { notBuiltYet("fillPath"); }

void GraphicsContextGLES2::strokePath(const path::SPPath&) { notBuiltYet("strokePath"); }

void GraphicsContextGLES2::fillShape(const path::SPShape&) { notBuiltYet("fillShape"); }

void GraphicsContextGLES2::clip() { notBuiltYet("clip"); }

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
