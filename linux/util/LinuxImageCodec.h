// The Linux image codec: PNG through libpng, JPEG through libjpeg, GIF
// through giflib, text through LinuxTextRasterizer (white glyphs, whatever
// the colour asked), and the photo album of LinuxPhotoAlbum. It is installed
// as Image's codec when the platform library is loaded, so every program that
// links it decodes and saves images.
//
// Decoding recognises the encoding by its signature (PNG, JPEG, GIF87a and
// GIF89a; anything else is refused) and expands every layout to 8-bit RGBA:
// 16-bit samples are scaled to 8 bits, palettes (with their transparency),
// grey and grey with alpha become RGB(A), interlaced images are
// de-interlaced, JPEG grey and CMYK (inverted, as Adobe writes it, when the
// file carries an Adobe marker) become RGB, and an opaque source gets alpha
// 255. Colour is then premultiplied by alpha, rounded to the nearest value.
// Colour profiles, gamma and orientation recorded in a file are not
// applied.
//
// A GIF gives its first frame only, placed at the frame's offset on a
// transparent canvas of the logical screen's size: the background colour is
// not painted and whatever of the frame lies outside the screen is cut off.
// Pixels of the transparent index of the frame's graphic control block, and
// pixels whose index lies beyond the colour table, get alpha 0; all others
// are opaque. The file is read record by record: only the first frame is
// decoded, the image data of later frames is skipped unread, so damage
// there does not matter, but the file must reach its trailer.
//
// A side above Image::MAX_DIMENSION (for a GIF, a side of the logical
// screen) and a GIF frame larger than its screen are refused before any
// pixel memory of the image is allocated; a GIF frame's indices are held in
// a buffer that grows as its lines really arrive, and the image is allocated
// once the frame is whole. A JPEG decodes within the memory of the largest
// image (MAX_DIMENSION squared, 4 bytes a pixel): libjpeg's whole-image
// buffers (progressive files) get what the decoded pixels leave of it, and
// a file of more than 500 scans is refused. Damaged or truncated data (a
// PNG that ends early, a JPEG whose data ends before its last scan line, a
// GIF that ends before its trailer or has no colour table) is refused. The C libraries' error exits are caught with
// setjmp inside each operation, so no error unwinds through C++ frames and
// no library state outlives it; giflib reports errors by return value and
// its file is closed on every path.
//
// JPEG files are written with full-resolution chroma (no subsampling).
//
// Stateless: every operation may run on any thread, except rasterizeText,
// layoutTextGlyphs and rasterizeGlyph (main thread, like the font manager
// they use).
#pragma once

#include <memory>

#include "tarvo/Image.h"
#include "tarvo/Object.h"

namespace tarvo {
namespace util {

class LinuxImageCodec : public Object, public ImageCodec {
 public:
  LinuxImageCodec();
  ~LinuxImageCodec() override;

  bool decode(const uint8_t* bytes, size_t length, ImageBitmap& bitmap) override;
  SPData encodePNG(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels) override;
  SPData encodeJPEG(const uint8_t* pixels, int32_t width, int32_t height, int32_t quality) override;
  bool rasterizeText(const std::string& text, int32_t width, int32_t height, int32_t alignment, const SPFont& font,
                     const Color4<uint8_t>& color, float strokeWidth, ImageBitmap& bitmap) override;
  bool layoutTextGlyphs(const std::string& text, const SPFont& font, TextGlyphLayout& layout) override;
  bool rasterizeGlyph(const SPFont& font, uint64_t face, uint32_t index, uint32_t fractionX, uint32_t fractionY,
                      GlyphCoverage& coverage) override;
  bool saveToPhotoAlbum(const SPData& encoded, const std::string& fileName, std::string& error) override;
};

typedef std::shared_ptr<LinuxImageCodec> SPLinuxImageCodec;

}  // namespace util
}  // namespace tarvo
