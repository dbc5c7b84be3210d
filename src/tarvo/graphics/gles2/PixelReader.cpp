#include "tarvo/graphics/gles2/PixelReader.h"

#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "tarvo/Log.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/ImageData.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/graphics/gles2/BatchRenderer.h"
#include "tarvo/graphics/gles2/Device.h"
#include "tarvo/graphics/gles2/RenderTarget.h"
#include "tarvo/util/MathUtils.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

PixelReader::PixelReader(BatchRenderer& renderer) : renderer(renderer) {}

PixelReader::~PixelReader() {
  if (uploadFramebuffer != 0) {
    if (renderer.getBoundFramebuffer() == static_cast<GLint>(uploadFramebuffer)) renderer.setBoundFramebuffer(-1);
    glDeleteFramebuffers(1, &uploadFramebuffer);
  }
  // GL reuses the name at once; the renderer must not think it bound.
  if (uploadTexture && renderer.getBoundTexture() == static_cast<GLint>(uploadTexture->getName())) {
    renderer.setBoundTexture(-1);
  }
}

void PixelReader::read(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t targetHeight, bool screen,
                       GLuint readFramebuffer, GLuint boundFramebuffer, uint8_t* rgba, size_t outputRowBytes) {
  renderer.flushForReadBack();
  if (screen) glFinish();
  // GL rows count from the bottom of the screen; a texture's rows start at
  // the canvas top.
  const GLint readY = screen ? static_cast<GLint>(targetHeight - y - height) : static_cast<GLint>(y);
  const bool other = readFramebuffer != RenderTarget::NO_NAME;
  if (other) glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
  // Rows as long as the output's are read in place; shorter ones (a
  // rectangle cut at the target's right edge) go through the staging
  // memory to get the output's row length.
  const size_t rowBytes = static_cast<size_t>(width) * 4u;
  const bool inPlace = rowBytes == outputRowBytes;
  if (!inPlace) staging.resize(static_cast<size_t>(ImageData::byteCount(width, height)));
  uint8_t* const rows = inPlace ? rgba : staging.data();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // A BGRA colour buffer is read as it is stored and swizzled here: asked
  // for RGBA, the driver converts through a draw and a wait per read.
  const bool bgra = readsBGRA();
  glReadPixels(static_cast<GLint>(x), readY, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
               bgra ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, rows);
  if (other) glBindFramebuffer(GL_READ_FRAMEBUFFER, boundFramebuffer);
  if (bgra) swapRedAndBlue(rows, rowBytes * height);

  if (inPlace) {
    if (screen) flipRows(rgba, rowBytes, height);
    return;
  }
  for (uint32_t row = 0; row < height; ++row) {
    const uint32_t sourceRow = screen ? height - 1 - row : row;
    std::memcpy(rgba + static_cast<size_t>(row) * outputRowBytes, rows + sourceRow * rowBytes, rowBytes);
  }
}

bool PixelReader::readsBGRA() {
  GLint format = 0;
  GLint type = 0;
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
  return format == GL_BGRA_EXT && type == GL_UNSIGNED_BYTE;
}

void PixelReader::swapRedAndBlue(uint8_t* pixels, size_t byteCount) {
  for (size_t i = 0; i + 3 < byteCount; i += 4) std::swap(pixels[i], pixels[i + 2]);
}

void PixelReader::flipRows(uint8_t* rows, size_t rowBytes, uint32_t rowCount) {
  if (rowCount < 2) return;
  rowStaging.resize(rowBytes);
  for (uint32_t top = 0, bottom = rowCount - 1; top < bottom; ++top, --bottom) {
    uint8_t* upper = rows + static_cast<size_t>(top) * rowBytes;
    uint8_t* lower = rows + static_cast<size_t>(bottom) * rowBytes;
    std::memcpy(rowStaging.data(), upper, rowBytes);
    std::memcpy(upper, lower, rowBytes);
    std::memcpy(lower, rowStaging.data(), rowBytes);
  }
}

void PixelReader::writeTexture(GLuint texture, bool bgra, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                               const uint8_t* rgba) {
  // The pixels go into the target's texture outside the renderer.
  renderer.flushBeforeOutsideGL();
  // OpenGL ES uploads into a BGRA texture only in its own byte order.
  if (bgra) {
    const size_t byteCount = static_cast<size_t>(width) * height * 4u;
    staging.resize(byteCount);
    std::memcpy(staging.data(), rgba, byteCount);
    swapRedAndBlue(staging.data(), byteCount);
    rgba = staging.data();
  }
  renderer.bindTexture(texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height), bgra ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

bool PixelReader::upload(uint32_t w, uint32_t h, const uint8_t* pixels, bool bgra) {
  // A quad of the previous put may still be pending on the upload texture,
  // which is rewritten (or made anew) below.
  renderer.flushBeforeOutsideGL();
  // One upload texture serves every put: it grows to the largest put so far
  // and only its top-left w x h texels are used, at one texel a pixel. It is
  // made anew when the byte order of the texels changes.
  const int32_t format = bgra ? Texture2D::BGRA8888 : Texture2D::RGBA8888;
  const uint32_t wide = static_cast<uint32_t>(util::MathUtils::nextPot(w));
  const uint32_t high = static_cast<uint32_t>(util::MathUtils::nextPot(h));
  if (!uploadTexture || uploadTexture->getPixelFormat() != format || uploadTexture->getPixelsWide() < wide ||
      uploadTexture->getPixelsHigh() < high) {
    const bool sameFormat = uploadTexture && uploadTexture->getPixelFormat() == format;
    const uint32_t newWide = sameFormat ? std::max(wide, uploadTexture->getPixelsWide()) : wide;
    const uint32_t newHigh = sameFormat ? std::max(high, uploadTexture->getPixelsHigh()) : high;
    if (uploadTexture && renderer.getBoundTexture() == static_cast<GLint>(uploadTexture->getName())) {
      renderer.setBoundTexture(-1);
    }
    uploadTexture = std::make_shared<Texture2D>();
    attachedTexture = 0;
    const Dimension2D contentSize(static_cast<float>(newWide), static_cast<float>(newHigh));
    if (!uploadTexture->initWithData(nullptr, format, newWide, newHigh, contentSize)) {
      VREK_LOG_ERROR("The pixels of %u x %u could not be uploaded", w, h);
      uploadTexture.reset();
      renderer.setBoundTexture(-1);
      return false;
    }
    // initWithData bound the texture behind the renderer's back.
    renderer.setBoundTexture(static_cast<GLint>(uploadTexture->getName()));
  }
  renderer.bindTexture(uploadTexture->getName());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                  bgra ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return true;
}

bool PixelReader::blitIntoTarget(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* rgba, bool flipY,
                                 uint32_t targetHeight) {
  if (!renderer.getDevice().getExtensions().isFramebufferBlitSupported()) return false;
  // A blit into a multisampled buffer is an error in OpenGL ES.
  GLint sampleBuffers = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
  if (sampleBuffers != 0) return false;
  // The blit writes the target outside the renderer.
  renderer.flushBeforeOutsideGL();
  // The texels go in the target's byte order (the bound framebuffer is read
  // and drawn), so that the blit is a straight copy: between a BGRA target
  // and RGBA texels it is a draw and a wait per put.
  const bool bgra = readsBGRA();
  if ((flipY && h > 1) || bgra) {
    // Rows go in bottom first, so that texel rows and the target's rows
    // run the same way and the blit is a straight copy (a flipping blit is
    // a draw in most drivers).
    const size_t rowBytes = static_cast<size_t>(w) * 4u;
    staging.resize(rowBytes * h);
    for (uint32_t row = 0; row < h; ++row) {
      const uint32_t into = flipY ? h - 1 - row : row;
      std::memcpy(staging.data() + static_cast<size_t>(into) * rowBytes, rgba + row * rowBytes, rowBytes);
    }
    if (bgra) swapRedAndBlue(staging.data(), rowBytes * h);
    rgba = staging.data();
  }
  if (!upload(w, h, rgba, bgra)) return true;

  GLint drawFramebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  if (uploadFramebuffer == 0) glGenFramebuffers(1, &uploadFramebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, uploadFramebuffer);
  if (attachedTexture != uploadTexture->getName()) {
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, uploadTexture->getName(), 0);
    attachedTexture = uploadTexture->getName();
  }
  const GLint left = static_cast<GLint>(x);
  const GLint bottom = flipY ? static_cast<GLint>(targetHeight - y - h) : static_cast<GLint>(y);
  glBlitFramebuffer(0, 0, static_cast<GLint>(w), static_cast<GLint>(h), left, bottom, left + static_cast<GLint>(w),
                    bottom + static_cast<GLint>(h), GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  return true;
}

void PixelReader::drawAsQuad(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* rgba, bool flipY,
                             uint32_t targetHeight) {
  if (!upload(w, h, rgba, false)) return;
  SPTextureFrame frame = std::make_shared<TextureFrame>(uploadTexture);
  TransformationMatrix matrix;
  if (flipY) {
    matrix.translate(0, static_cast<float>(targetHeight));
    matrix.scale(1, -1);
  }
  const uint32_t color = 0xFFFFFFFFu;
  // The quad stays pending in the renderer's stream; the next upload draws
  // it before it overwrites the texels.
  renderer.addTexturedQuad(frame, matrix, &color, true, 0, 0, static_cast<float>(w), static_cast<float>(h),
                           static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h));
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
