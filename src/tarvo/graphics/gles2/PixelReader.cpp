#include "tarvo/graphics/gles2/PixelReader.h"

#include <GLES3/gl3.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tarvo/Log.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/ImageData.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/graphics/gles2/BatchRenderer.h"
#include "tarvo/graphics/gles2/RenderTarget.h"
#include "tarvo/util/MathUtils.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

PixelReader::PixelReader(BatchRenderer& renderer) : renderer(renderer) {}

void PixelReader::read(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t targetHeight, bool screen,
                       GLuint readFramebuffer, GLuint boundFramebuffer, uint8_t* rgba, size_t outputRowBytes) {
  renderer.flush();
  if (screen) glFinish();
  // GL rows count from the bottom of the screen; a texture's rows start at
  // the canvas top.
  const GLint readY = screen ? static_cast<GLint>(targetHeight - y - height) : static_cast<GLint>(y);
  const bool other = readFramebuffer != RenderTarget::NO_NAME;
  if (other) glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
  std::vector<uint8_t> rows(static_cast<size_t>(ImageData::byteCount(width, height)));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(static_cast<GLint>(x), readY, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
               GL_UNSIGNED_BYTE, rows.data());
  if (other) glBindFramebuffer(GL_READ_FRAMEBUFFER, boundFramebuffer);

  const size_t rowBytes = static_cast<size_t>(width) * 4u;
  for (uint32_t row = 0; row < height; ++row) {
    const uint32_t sourceRow = screen ? height - 1 - row : row;
    std::memcpy(rgba + static_cast<size_t>(row) * outputRowBytes, rows.data() + sourceRow * rowBytes, rowBytes);
  }
}

void PixelReader::writeTexture(GLuint texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                               const uint8_t* rgba) {
  renderer.flush();
  renderer.bindTexture(texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void PixelReader::drawAsQuad(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* rgba, bool flipY,
                             uint32_t targetHeight) {
  renderer.flush();
  SPTexture2D texture = std::make_shared<Texture2D>();
  const Dimension2D contentSize(static_cast<float>(w), static_cast<float>(h));
  if (!texture->initWithData(nullptr, Texture2D::RGBA8888, static_cast<uint32_t>(util::MathUtils::nextPot(w)),
                             static_cast<uint32_t>(util::MathUtils::nextPot(h)), contentSize)) {
    VREK_LOG_ERROR("The pixels of %u x %u could not be uploaded", w, h);
    renderer.setBoundTexture(-1);
    return;
  }
  // The new texture is bound behind the renderer's back.
  renderer.setBoundTexture(static_cast<GLint>(texture->getName()));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA,
                  GL_UNSIGNED_BYTE, rgba);
  SPTextureFrame frame = std::make_shared<TextureFrame>(texture);
  TransformationMatrix matrix;
  if (flipY) {
    matrix.translate(0, static_cast<float>(targetHeight));
    matrix.scale(1, -1);
  }
  const uint32_t color = 0xFFFFFFFFu;
  renderer.addTexturedQuad(frame, matrix, &color, true, 0, 0, static_cast<float>(w), static_cast<float>(h),
                           static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h));
  renderer.flush();
  // The frame goes with the texture; the renderer must not keep either.
  renderer.setTextureFrame(nullptr);
  const GLint name = static_cast<GLint>(texture->getName());
  texture.reset();
  frame.reset();
  if (renderer.getBoundTexture() == name) renderer.setBoundTexture(-1);
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
