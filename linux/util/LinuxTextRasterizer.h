// Renders a run of text with the platform font into 32-bit pixels, the
// pixels of text textures (Image::initWithString on Linux).
//
// The glyphs are white, premultiplied by their coverage (R = G = B = A), on
// a transparent background, rows top first; the 2D engine tints them with
// the fill or stroke style when it draws. The font is the one the
// application's LinuxFontManager resolves, and its metrics place the text:
// a line's baseline lies ascender below its top, lines are one line height
// apart, and the block of lines ends at the bitmap's bottom edge, so one
// line has its top at row height - lineHeight (less than a pixel below row
// 0 at the measured size, unless the font's size exceeds its line
// height). Lines break at line feeds and, where
// a line would be wider than the bitmap, at spaces (a word wider than the
// bitmap stays whole and is clipped); each line starts at the left edge,
// ends at the right edge or is centred, as the alignment says. Main thread
// only, like the font manager.
#pragma once

#include <cstdint>
#include <string>

#include "tarvo/Font.h"
#include "tarvo/Image.h"

namespace tarvo {
namespace util {

class LinuxTextRasterizer {
 public:
  // The low four bits of an alignment value: these two, else left.
  static constexpr int32_t ALIGNMENT_RIGHT = 2;
  static constexpr int32_t ALIGNMENT_CENTER = 3;

  // Renders text into bitmap. With width and height both 0 the bitmap has
  // the text's measured single-line size, its height raised to the font's
  // size when smaller (sides rounded up to whole pixels); otherwise exactly
  // width x height. strokeWidth above 0 draws the glyphs' outlines that
  // wide, without fill; otherwise the glyphs are filled. False, with
  // bitmap left alone, for an empty text, a null font, no application or
  // no LinuxFontManager in it, a font that does not resolve, and a bitmap
  // with no pixel or with a side above Image::MAX_DIMENSION.
  static bool rasterize(const std::string& text, int32_t width, int32_t height, int32_t alignment,
                        const SPFont& font, float strokeWidth, ImageBitmap& bitmap);
  // The glyphs rasterize draws for one filled line measured (width and
  // height 0, centred), each at its pen position in that bitmap
  // (ImageCodec::layoutTextGlyphs). False for an empty text, a text with a
  // line feed, a font that does not resolve and a bitmap rasterize would
  // refuse.
  static bool layoutGlyphs(const std::string& text, const SPFont& font, TextGlyphLayout& layout);
  // The coverage rasterize blends for the glyph of the face at a pen
  // position with the fractions (ImageCodec::rasterizeGlyph), from the
  // font's glyph cache. False when font resolves to another face now, for
  // glyphs without an outline and for glyphs too large to keep.
  static bool rasterizeGlyph(const SPFont& font, uint64_t face, uint32_t index, uint32_t fractionX,
                             uint32_t fractionY, GlyphCoverage& coverage);
};

}  // namespace util
}  // namespace tarvo
