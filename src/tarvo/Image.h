// A decoded bitmap held in memory: its size, its pixel layout and the bytes.
//
// Pixels are 8 bits per channel, rows top to bottom without padding: 4 bytes
// (R, G, B, A) per pixel when hasAlpha is set, 3 bytes (R, G, B) otherwise.
// premultiplied says whether the colour channels are multiplied by alpha.
// Every image the platform decodes or rasterises comes out as 4-byte pixels
// premultiplied by alpha (an opaque source gets alpha 255), which is what
// the 2D back end's textures expect.
//
// The pixel operations here (taking over a raw buffer, adding and removing
// the alpha channel, undoing premultiplication, flipping rows, telling the
// format of encoded bytes) are portable. Decoding, encoding, text
// rasterising and the photo album belong to the platform, which reaches the
// image through the ImageCodec seam below; the platform library installs its
// codec with setCodec when it is loaded.
//
// Sizes: width and height are 16-bit fields. Every operation refuses a side
// above MAX_DIMENSION (so a buffer never exceeds 1 GiB) instead of
// truncating it.
//
// Threads: an image is used by one thread at a time. Decoding and encoding
// may run on any thread; the photo-album callbacks run on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Color4.h"
#include "tarvo/Data.h"
#include "tarvo/Object.h"

// The platform image object of Image::fromPlatformImage: a cairo surface.
// Declared here so that portable code needs no cairo header.
typedef struct _cairo_surface cairo_surface_t;

namespace tarvo {
namespace util {
class Scheduler;
typedef std::shared_ptr<Scheduler> SPScheduler;
}  // namespace util

class Font;
class Image;
class ImageCodec;
typedef std::shared_ptr<Font> SPFont;
typedef std::shared_ptr<Image> SPImage;
typedef std::shared_ptr<ImageCodec> SPImageCodec;

// Pixels that a platform decoder or text rasteriser produced: width x height
// pixels of 4 bytes (R, G, B, A), colour premultiplied by alpha, top row
// first, no row padding.
struct ImageBitmap {
  std::unique_ptr<uint8_t[]> pixels;
  int32_t width = 0;
  int32_t height = 0;
};

// One line of text laid out for drawing glyph by glyph: the glyphs that
// Image::initWithString would render for the text (measured, width and
// height 0, centred alignment), each at its pen position in the bitmap that
// call would make. Positions are 26.6 fixed-point pixels, x from the
// bitmap's left edge, y upwards from its bottom edge. face names the
// platform face at its size; no other face in the process ever has the same
// number, so glyphs kept under it stay right as long as it is asked for.
struct TextGlyphLayout {
  struct Glyph {
    uint32_t index;
    int64_t x;
    int64_t y;
  };
  uint64_t face = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Glyph> glyphs;
};

// A glyph's coverage as the text rasteriser draws it for a pen position
// with the given 26.6 fractions: one byte a pixel, rows from the bottom up.
// Its bottom-left pixel lies left pixels right of and bottom pixels above
// the whole pixel of the pen position. An empty glyph (a space) has no
// pixels.
struct GlyphCoverage {
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> coverage;
};

class Image : public Object {
 public:
  enum ImageFormat : int32_t {
    IMAGE_FORMAT_JPEG = 0,
    IMAGE_FORMAT_PNG = 1,
    IMAGE_FORMAT_RAW = 2,  // uncompressed 32-bit pixels
    IMAGE_FORMAT_GIF = 3,
    IMAGE_FORMAT_OTHER = 4,
  };

  // The largest width or height an image may have.
  static constexpr int32_t MAX_DIMENSION = 16384;
  // The JPEG quality of saved files, on libjpeg's 0 to 100 scale: the best.
  static constexpr int32_t JPEG_SAVE_QUALITY = 100;

  typedef std::function<void()> SaveToGallerySuccessCallback;
  // Receives the text of the album's error.
  typedef std::function<void(const std::string&)> SaveToGalleryErrorCallback;

  // An empty image: no pixels, every field 0 or false.
  Image();
  ~Image() override;

  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Frees the current pixels and takes over the given buffer of width x
  // height pixels of 4 (hasAlpha) or 3 bytes; bitsPerComponent becomes 8 and
  // format RAW. IllegalArgumentException, with the image unchanged and the
  // given buffer freed, for a negative side or one above MAX_DIMENSION, or
  // for no buffer with a non-empty size.
  void setRawData(std::unique_ptr<uint8_t[]> pixels, int32_t width, int32_t height, bool hasAlpha,
                  bool premultiplied);

  // Divides the colour of every pixel by its alpha, rounding as
  // unpremultiplyRGBA (PixelConversion.h) does: capped at 255, a pixel with
  // alpha 0 becomes transparent black. Only when hasAlpha and premultiplied
  // are both set; afterwards premultiplied is false.
  void unpremultiplyAlpha();
  // Repacks 4-byte pixels as 3-byte ones, dropping alpha; only when hasAlpha.
  void removeAlphaChannel();
  // Repacks 3-byte pixels as 4-byte ones with alpha 255; only when hasAlpha
  // is not set.
  void addAlphaChannel();
  // Reverses the order of the rows in place.
  void flipVertically();

  // The format told from the leading bytes: JPEG, PNG or GIF, else OTHER
  // (also for null or empty data).
  static ImageFormat getImageFormat(const SPData& data);

  // Fills the image from bytes. The format is stored first, whatever the
  // outcome. No bytes or a length of 0 or less: false. RAW: width x height
  // 4-byte pixels copied from bytes (hasAlpha set, premultiplied not, the
  // given bitsPerComponent); false for a side of 0, a negative side or one
  // above MAX_DIMENSION, or a length short of width x height x 4. Any other
  // format: the platform decodes the bytes (PNG, JPEG, or the first frame of
  // a GIF), recognising the encoding itself (the format only labels the
  // image), into premultiplied 4-byte pixels with bitsPerComponent 8; false
  // when no codec is installed or the bytes cannot be decoded. On false the
  // pixels stay as they were.
  bool initWithBytes(const void* bytes, int64_t length, ImageFormat format, int32_t width, int32_t height,
                     int32_t bitsPerComponent);
  // initWithBytes with the data's bytes, the format, size 0 x 0 and 8 bits
  // per component; null data gives false.
  bool initWithData(const SPData& data, ImageFormat format);
  // A new image of the platform's own image class holding the pixels of a
  // platform image object, which stays the caller's: on Linux a cairo image
  // surface, converted to premultiplied 4-byte pixels with bitsPerComponent
  // 8 and format JPEG (0). An object without pixels (null, not an image
  // surface, no data, a failed surface), a pixel layout the platform cannot
  // convert, or a side above MAX_DIMENSION gives an empty image. Defined by
  // the platform library; any thread, while no other thread draws into the
  // surface.
  static SPImage fromPlatformImage(cairo_surface_t* surface);

  // Renders a text run with the font into premultiplied 4-byte pixels
  // through the platform: width and height 0 measure the text, otherwise the
  // bitmap has exactly that size; the low four bits of alignment choose 2
  // right, 3 centre, else left; a stroke width above 0 outlines the glyphs.
  // The format becomes PNG. False for an empty text or a failed rendering,
  // with the pixels left as they were.
  bool initWithString(const std::string& text, int32_t width, int32_t height, int32_t alignment,
                      const SPFont& font, const Color4<uint8_t>& color, float strokeWidth);

  // Writes the image to the absolute path, atomically: a PNG when the path
  // contains ".png" (case-sensitive), otherwise a JPEG at JPEG_SAVE_QUALITY.
  // A PNG of an image with alpha has 32-bit pixels unless ignoreAlpha is
  // set (stored straight, as PNG requires); everything else has 24-bit
  // pixels, the alpha byte dropped. With saveToGallery the same file is also
  // added to the user's photo album, and once that is done one callback,
  // when set, runs on the main thread through scheduler (at once when it is
  // null): success, or error with the reason. Returns false, after logging
  // why, when the image is empty or cannot be encoded or written; the error
  // callback then also runs when saveToGallery is set.
  bool saveToFile(const std::string& path, bool ignoreAlpha, bool saveToGallery,
                  const SaveToGallerySuccessCallback& success, const SaveToGalleryErrorCallback& error,
                  const util::SPScheduler& scheduler);
  // saveToFile with the registered application's scheduler (none when there
  // is no application).
  bool saveToFile(const std::string& path, bool ignoreAlpha, bool saveToGallery,
                  const SaveToGallerySuccessCallback& success, const SaveToGalleryErrorCallback& error);

  int16_t getWidth() const { return width; }
  int16_t getHeight() const { return height; }
  int32_t getBitsPerComponent() const { return bitsPerComponent; }
  ImageFormat getFormat() const { return format; }
  // Null for an empty image.
  uint8_t* getPixels() const { return pixels.get(); }
  bool hasAlphaChannel() const { return hasAlpha; }
  bool isPremultiplied() const { return premultiplied; }

  // The codec that decoding, saving and text rendering go through; null
  // removes it. Any thread.
  static void setCodec(const SPImageCodec& codec);
  static SPImageCodec getCodec();

 private:
  // Takes over a platform bitmap: premultiplied 4-byte pixels, 8 bits per
  // component. False, with nothing changed, for a size out of range.
  bool takeBitmap(ImageBitmap& bitmap);
  // Bytes per pixel of the current layout.
  int32_t bytesPerPixel() const { return hasAlpha ? 4 : 3; }

  int16_t width = 0;
  int16_t height = 0;
  int32_t bitsPerComponent = 0;
  ImageFormat format = IMAGE_FORMAT_JPEG;
  std::unique_ptr<uint8_t[]> pixels;
  bool hasAlpha = false;
  bool premultiplied = false;
};

// What a port owes the portable Image: decoding encoded bytes, encoding
// pixels as PNG and JPEG, rasterising text and adding a file to the user's
// photo album. Every operation reports failure by its result and never
// throws; all but rasterizeText may be called from any thread.
class ImageCodec {
 public:
  virtual ~ImageCodec();

  // Decodes bytes of any encoding the platform knows into bitmap. False,
  // with bitmap untouched, for an unknown encoding, damaged or truncated
  // data, or a side above Image::MAX_DIMENSION.
  virtual bool decode(const uint8_t* bytes, size_t length, ImageBitmap& bitmap) = 0;
  // Encodes width x height pixels of straight (not premultiplied) colour,
  // channels 3 (RGB) or 4 (RGBA) bytes each, rows top first, as a PNG file.
  // Null on failure.
  virtual SPData encodePNG(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels) = 0;
  // Encodes width x height 3-byte RGB pixels as a JPEG file at quality 0
  // to 100. Null on failure.
  virtual SPData encodeJPEG(const uint8_t* pixels, int32_t width, int32_t height, int32_t quality) = 0;
  // Renders text as Image::initWithString describes into bitmap; main
  // thread. False on failure.
  virtual bool rasterizeText(const std::string& text, int32_t width, int32_t height, int32_t alignment,
                             const SPFont& font, const Color4<uint8_t>& color, float strokeWidth,
                             ImageBitmap& bitmap) = 0;
  // Lays out a filled single line of text as rasterizeText would render it
  // measured (width and height 0, alignment 51, no stroke), so that drawing
  // each glyph's coverage (rasterizeGlyph) at its position composes the
  // pixels of that bitmap. False when the port cannot say (the default),
  // for text it would not render as one line (a line feed, an empty text)
  // and for fonts it cannot resolve; callers then render the run whole.
  // Main thread.
  virtual bool layoutTextGlyphs(const std::string& text, const SPFont& font, TextGlyphLayout& layout);
  // The coverage of glyph index of the face that layoutTextGlyphs named for
  // font, at a pen position with the 26.6 fractions (0 to 63) fractionX and
  // fractionY. False when the port cannot say (the default), when font no
  // longer resolves to that face, and for glyphs it does not rasterise
  // alone (bitmap-only glyphs, glyphs too large to keep). Main thread.
  virtual bool rasterizeGlyph(const SPFont& font, uint64_t face, uint32_t index, uint32_t fractionX,
                              uint32_t fractionY, GlyphCoverage& coverage);
  // Adds the encoded file to the user's photo album under fileName (or a
  // free variant of it), synchronously. False with the reason in error.
  virtual bool saveToPhotoAlbum(const SPData& encoded, const std::string& fileName, std::string& error) = 0;
};

}  // namespace tarvo
