// Pixel read-back and upload of a 2D graphics context's target.
//
// Reads a rectangle of the bound framebuffer (or of a multisampled target's
// resolve framebuffer) as RGBA rows top first, turning the screen's
// bottom-up rows around, and writes pixels into a texture target or, where
// GL takes no upload (the screen, a multisample buffer), copies them in from
// an upload texture with a framebuffer blit or draws them as one opaque
// quad. The graphics context clamps rectangles to its target and
// checks sizes before it calls; this class only moves pixels, and has the
// renderer draw what is pending before it reads pixels or writes them
// outside the renderer. Its buffers live across frames: the texture that
// drawn pixels are uploaded to, the framebuffer that blits read it through
// and the staging memory of read-backs and uploads.
//
// Main thread only, with the OpenGL ES context current.
#pragma once

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarvo/graphics/Texture2D.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

class BatchRenderer;

class PixelReader {
 public:
  explicit PixelReader(BatchRenderer& renderer);
  ~PixelReader();
  PixelReader(const PixelReader&) = delete;
  PixelReader& operator=(const PixelReader&) = delete;

  // Reads width x height pixels at (x, y) of the target into rgba (rows of
  // outputRowBytes, top row first). y counts from the top of the target,
  // whose height in pixels is targetHeight; screen says its rows are stored
  // bottom up (and that the drawing must be finished first). A readFramebuffer
  // other than RenderTarget::NO_NAME is read instead of the bound one, and
  // boundFramebuffer is bound for reading again afterwards.
  void read(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t targetHeight, bool screen,
            GLuint readFramebuffer, GLuint boundFramebuffer, uint8_t* rgba, size_t outputRowBytes);
  // Replaces width x height texels at (x, y) of texture with packed RGBA
  // rows; bgra says the texture is stored as BGRA (the rows are uploaded in
  // that byte order, swizzled here).
  void writeTexture(GLuint texture, bool bgra, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                    const uint8_t* rgba);
  // Draws packed rows (width x height, top first) as one opaque quad at
  // (x, y) of the bound target; with flipY, rows go to targetHeight - y
  // upwards (a screen's bottom-up rows). The quad joins the renderer's
  // pending drawing; the next upload draws it before it rewrites the
  // texels.
  void drawAsQuad(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint8_t* rgba, bool flipY,
                  uint32_t targetHeight);
  // Copies packed rows into the bound draw framebuffer as drawAsQuad places
  // them, through a framebuffer blit: a plain copy of the texels where the
  // driver can make one, instead of a textured draw over every pixel. Like
  // the quad, the blit obeys the scissor test; unlike it, it ignores the
  // stencil (a clip). False, with nothing done, where GL cannot blit into
  // that framebuffer (no OpenGL ES 3, a multisampled draw buffer): the
  // caller draws the quad instead.
  bool blitIntoTarget(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint8_t* rgba, bool flipY,
                      uint32_t targetHeight);

 private:
  // Makes the upload texture hold at least width x height texels, stored
  // as BGRA or RGBA, and uploads the packed rows (bytes in that order) to
  // its top-left corner, bound through the renderer; false, after logging,
  // when GL refused the texture.
  bool upload(uint32_t width, uint32_t height, const uint8_t* pixels, bool bgra);
  // Reverses the order of rowCount rows of rowBytes bytes in place.
  void flipRows(uint8_t* rows, size_t rowBytes, uint32_t rowCount);
  // Whether the bound read framebuffer is best read as BGRA bytes (its
  // colour buffer is stored so).
  static bool readsBGRA();
  // Swaps the first and third byte of every 4-byte pixel.
  static void swapRedAndBlue(uint8_t* pixels, size_t byteCount);

  BatchRenderer& renderer;
  SPTexture2D uploadTexture;
  // Reads the upload texture for blits; made at the first blit. The name of
  // the texture it has attached, 0 for none.
  GLuint uploadFramebuffer = 0;
  GLuint attachedTexture = 0;
  std::vector<uint8_t> staging;
  std::vector<uint8_t> rowStaging;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
