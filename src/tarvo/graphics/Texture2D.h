// One OpenGL ES texture object and what the drawing code needs to know about
// it: its pixel format, its allocated size in pixels, the size of the content
// inside it (from the top-left corner; textures are often larger than their
// content, their sides raised to powers of two), the matching texture
// coordinate extents, and whether its colours are premultiplied by alpha.
//
// A texture is created empty (no GL name) and gets its GL texture from one of
// the init operations: raw pixels, a decoded Image, or a text run rendered by
// the platform. A texture made from an image always holds colour
// premultiplied by alpha (straight pixels are premultiplied while they are
// copied), and where the texture is larger than the image the padding
// repeats the image's last column and last row, so that linear filtering at
// the content's edges never blends in texels that are not content. An init
// that refuses its input makes no GL name and changes nothing (but the
// description that initWithString sets first).
//
// The GL texture belongs to the Texture2D: the destructor deletes it, so the
// last SPTexture2D must go away on the GL thread with the context current.
// Frames, canvases and caches share a texture through shared pointers.
//
// Process-wide: the set of every live Texture2D (for the memory report) and
// the flag that lets images keep sizes that are not powers of two.
//
// Threads: the main thread only, with the OpenGL ES context current for
// every operation that touches GL (init, parameters, destruction of a named
// texture). Nothing here takes a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "tarvo/Color4.h"
#include "tarvo/Geometry.h"
#include "tarvo/Object.h"
#include "tarvo/graphics/RenderDefaults.h"

namespace tarvo {

class Font;
class Image;
class Texture2D;
typedef std::shared_ptr<Font> SPFont;
typedef std::shared_ptr<Image> SPImage;
typedef std::shared_ptr<Texture2D> SPTexture2D;

class Texture2D : public Object {
 public:
  // Pixel layouts of texture data. The codes are stored and compared as
  // 32-bit integers; 0 means not initialised.
  enum PixelFormat : int32_t {
    RGBA8888 = 1,
    // Uploaded through GL_EXT_texture_format_BGRA8888. Reports 0 bits per
    // pixel.
    BGRA8888 = 2,
    RGB888 = 3,
    RGB565 = 4,
    A8 = 5,
    // Not uploadable.
    L8 = 6,
    AI88 = 7,
    RGBA4444 = 8,
    RGB5A1 = 9,
    // Compressed; not uploadable.
    PVRTC4 = 10,
    PVRTC2 = 11,
  };

  // The pixel format that images with alpha are uploaded in.
  static constexpr int32_t IMAGE_WITH_ALPHA_PIXEL_FORMAT = RGBA8888;

  // The filtering and wrapping of a texture, each a GL enum.
  struct TexParams {
    uint32_t minFilter;
    uint32_t magFilter;
    uint32_t wrapS;
    uint32_t wrapT;
  };

  // Empty: no GL name, format 0, sizes 0, antialiased, not premultiplied,
  // described as "NOT INITIALIZED YET". Joins the live textures.
  Texture2D();
  // Deletes the GL texture when there is one and leaves the live textures.
  ~Texture2D() override;

  Texture2D(const Texture2D&) = delete;
  Texture2D& operator=(const Texture2D&) = delete;

  // Uploads pixelsWide x pixelsHigh pixels of format from data, rows top
  // first, without row padding; data may be null, which allocates the
  // storage uninitialised (render targets). Filtering becomes linear and
  // wrapping clamp-to-edge. contentSize is the part in use. The texture
  // stays bound to GL_TEXTURE_2D; the batch renderer's bound-texture cache
  // is not told. A texture initialised before keeps its GL name and gets the
  // new storage. False, logged, with nothing changed, for a format that
  // cannot be uploaded (L8, the PVRTC formats, codes outside 1 to 11) and
  // for a side above the context's GL_MAX_TEXTURE_SIZE.
  bool initWithData(const void* data, int32_t pixelFormat, uint32_t pixelsWide, uint32_t pixelsHigh,
                    const Dimension2D& contentSize);

  // Uploads the image at its own size when the defaults' rule keeps sizes
  // that are not powers of two (RenderDefaults::npotTextures), otherwise
  // with each side raised to the next power of two. Whoever uploads for a
  // page passes that page's defaults. False for a null image (logged) and
  // when initPremultipliedATextureWithImage refuses it.
  bool initWithImage(const SPImage& image, const graphics::RenderDefaults& defaults);
  // The same under the defaults in force (RenderDefaults::current()): for
  // the host and for textures of no page (text runs, which the GL device's
  // cache shares).
  bool initWithImage(const SPImage& image);

  // Uploads the image into a texture of pixelsWide x pixelsHigh, the image in
  // the top-left corner and its content size the image's size. Images with
  // alpha become RGBA8888 (premultiplied on the way when the image is not);
  // images without alpha RGB888, or RGB565 when they have fewer than 8 bits
  // per component. False, logged, with nothing changed, for a null image,
  // an image with a size but no pixels, a texture smaller than the image, or
  // a side above GL_MAX_TEXTURE_SIZE.
  bool initPremultipliedATextureWithImage(const SPImage& image, uint32_t pixelsWide, uint32_t pixelsHigh);

  // Renders the text with the font through Image::initWithString, at its
  // measured size, and uploads it with initWithImage. The colour's channels
  // are fractions from 0 to 1. The description is set before the text is
  // rendered. False when there is no font (nothing changed) or the platform
  // cannot render the text (an empty text, for one).
  bool initWithString(const std::string& text, const SPFont& font, const Color4<float>& color, float strokeWidth);
  // Uploads a text run that the platform has already rendered into image
  // (Image::initWithString) as initWithImage does, described as
  // initWithString describes it. False as initWithImage.
  bool initWithRenderedString(const SPImage& image, const std::string& text, const SPFont& font);

  // Replaces the pixels of the rectangle (x, y, width, height) with data, in
  // this texture's format, rows top first without padding. The texture stays
  // bound to GL_TEXTURE_2D; the batch renderer's bound-texture cache is not
  // told. False, with nothing changed, for a texture without a GL name or
  // pixel storage and for a rectangle that is empty or not inside the
  // storage.
  bool updateRegion(const void* data, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  // Stores the texels of a BGRA8888 texture as RGBA8888 in the same GL
  // texture: its name, parameters and framebuffer attachments stay, and a
  // framebuffer that draws into it goes on drawing into the RGBA storage.
  // Nothing for another format. The texels are read through a framebuffer
  // of its own, and the framebuffer binding is put back; the texture stays
  // bound to GL_TEXTURE_2D (the batch renderer's cache is not told). False,
  // logged, with the texture unchanged, when no framebuffer can read it.
  bool storeAsRGBA8888();
  // A canvas drawn into this texture keeps its content in the top-left
  // corner, with transparent texels beyond: sampled between texels at the
  // content's right and bottom edges, the content would blend with them.
  // setEdgesStale says the content changed; extendEdges then copies the
  // content's last column and last row (and the texel at their corner) into
  // the column and row beyond, as an image's upload fills its padding, so
  // that those edges filter as if clamped there. Only RGBA8888 storage is
  // extended. The texels are read through a framebuffer of its own, and the
  // framebuffer binding is put back; the texture stays bound to
  // GL_TEXTURE_2D (the batch renderer's cache is not told). False, with the
  // edges still stale, when they could not be read.
  void setEdgesStale() { edgesStale = true; }
  bool extendEdges();

  // Forgets the GL texture without deleting it, for a texture whose GL
  // context is gone: its name may already belong to another context's
  // texture. The texture then has no GL name; sizes and format stay.
  void abandon() { name = 0; }

  // Binds the texture and sets its minification and magnification filters
  // and its S and T wrap modes, in that order. A texture with a side that is
  // not a power of two only clamps to the edge: any other wrap mode on one
  // throws IllegalArgumentException, with nothing changed. Does nothing to
  // GL for a texture without a GL name.
  void setTexParameters(const TexParams& parameters);
  // Nearest filtering, clamped to the edge; the texture is no longer
  // antialiased.
  void setAliasTexParameters();
  bool isAntialiased() const { return antialiased; }
  // The parameters last set (linear filters and clamping once initialised;
  // GL's own defaults are not tracked before that).
  const TexParams& getTexParameters() const { return texParams; }

  virtual int32_t getPixelFormat() const { return pixelFormat; }
  virtual uint32_t getPixelsWide() const { return pixelsWide; }
  virtual uint32_t getPixelsHigh() const { return pixelsHigh; }
  // The GL texture name; 0 when the texture has none.
  virtual uint32_t getName() const { return name; }
  virtual Dimension2D getContentSize() const { return contentSize; }
  // Content width / pixels wide (0 for an empty texture).
  virtual float getMaxS() const { return maxS; }
  // For code that reuses a texture for smaller content.
  virtual void setMaxS(float value) { maxS = value; }
  // Content height / pixels high (0 for an empty texture).
  virtual float getMaxT() const { return maxT; }
  virtual void setMaxT(float value) { maxT = value; }
  virtual bool hasPremultipliedAlpha() const { return premultipliedAlpha; }

  Dimension2D getSize() const { return getContentSize(); }
  // "NOT INITIALIZED YET", then what the first init made it from: "DATA",
  // "IMAGE" or "STRING <font>, <size>: <text>".
  const std::string& getDescription() const { return description; }

  // The bits per pixel of this texture's format.
  int32_t bitsPerPixelForFormat() const;
  // The bits per pixel of a format code: 0 for BGRA8888 and for codes
  // outside 1 to 11.
  static int32_t bitsPerPixelForFormat(int32_t pixelFormat);
  // The bytes of the allocated storage: pixels wide x pixels high x
  // getStoredBitsPerPixel() / 8.
  uint64_t getMemoryBytes() const;
  // The bits a texel of this texture's storage takes: the format's bits per
  // pixel, 32 for BGRA8888 (whose format entry counts 0).
  uint32_t getStoredBitsPerPixel() const;
  // getStoredBitsPerPixel() / 8.
  uint32_t getStoredBytesPerPixel() const;

  // Whether images keep sizes that are not powers of two. Host entry
  // points: thin wrappers onto RenderDefaults::current() (the current
  // page's choice, else the process's). Off at start. A page's images
  // follow their own page's choice (initWithImage with its defaults).
  static void setNPOTEnabled(bool enabled);
  static bool isNPOTEnabled();

  // Every Texture2D that exists, ordered by address. Read only.
  static const std::set<const Texture2D*>& getLiveTextures();
  // Logs at info level one line per live texture (its GL name, description,
  // size and memory) and then the number of textures and their total
  // memory. Only reads. This is the texture memory report that the image
  // nodes of the web platform objects show.
  static void logMemoryInfo();

 private:
  // Attaches the texture to a framebuffer of its own, runs read there (pack
  // alignment 1) when the framebuffer is complete, and puts the previous
  // framebuffer binding back; false when it was not complete.
  bool readThroughFramebuffer(const std::function<void()>& read) const;
  int32_t pixelFormat = 0;
  uint32_t pixelsWide = 0;
  uint32_t pixelsHigh = 0;
  uint32_t name = 0;
  Dimension2D contentSize;
  float maxS = 0;
  float maxT = 0;
  bool premultipliedAlpha = false;
  bool antialiased = true;
  bool edgesStale = false;
  // GL_LINEAR and GL_CLAMP_TO_EDGE (this header leaves GL out).
  TexParams texParams{0x2601u, 0x2601u, 0x812Fu, 0x812Fu};
  std::string description;
};

}  // namespace tarvo
