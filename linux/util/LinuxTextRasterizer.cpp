#include "linux/util/LinuxTextRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "linux/util/GlyphCoverageCache.h"
#include "linux/util/LinuxFontManager.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"

namespace tarvo {
namespace util {

namespace {

struct Line {
  std::string text;
  int64_t advance;  // 26.6 pixels
};

// The destination of FreeType's span callback: spans arrive with y counted
// upwards from the bitmap's bottom row.
struct Canvas {
  uint8_t* pixels;
  int64_t width;
  int64_t height;
};

// White over the pixel with the given coverage, premultiplied.
inline void blendWhite(uint8_t* pixel, unsigned coverage) {
  const unsigned alpha = pixel[3];
  const unsigned result = alpha + (coverage * (255 - alpha) + 127) / 255;
  pixel[0] = pixel[1] = pixel[2] = pixel[3] = static_cast<uint8_t>(result);
}

void blendSpans(int y, int count, const FT_Span* spans, void* user) {
  const Canvas* canvas = static_cast<const Canvas*>(user);
  const int64_t row = canvas->height - 1 - y;
  if (row < 0 || row >= canvas->height) return;
  uint8_t* rowPixels = canvas->pixels + row * canvas->width * 4;
  for (int i = 0; i < count; ++i) {
    const int64_t begin = std::max<int64_t>(0, spans[i].x);
    const int64_t end = std::min<int64_t>(canvas->width, static_cast<int64_t>(spans[i].x) + spans[i].len);
    for (int64_t x = begin; x < end; ++x) blendWhite(rowPixels + x * 4, spans[i].coverage);
  }
}

// Renders an outline already placed in canvas coordinates (26.6, y up from
// the bottom edge), clipped to the canvas, so that no glyph bitmap is made
// whatever the outline's extent.
void renderOutline(FT_Library library, FT_Outline* outline, Canvas& canvas) {
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  if (box.xMax <= 0 || box.yMax <= 0 || box.xMin >= canvas.width * 64 || box.yMin >= canvas.height * 64) return;
  FT_Raster_Params params = {};
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = &blendSpans;
  params.user = &canvas;
  params.clip_box.xMin = 0;
  params.clip_box.yMin = 0;
  params.clip_box.xMax = static_cast<FT_Pos>(canvas.width);
  params.clip_box.yMax = static_cast<FT_Pos>(canvas.height);
  FT_Outline_Render(library, outline, &params);
}

void storeSpans(int y, int count, const FT_Span* spans, void* user) {
  GlyphCoverageCache::Glyph* glyph = static_cast<GlyphCoverageCache::Glyph*>(user);
  if (y < 0 || y >= glyph->height) return;
  uint8_t* row = glyph->coverage.data() + static_cast<size_t>(y) * glyph->width;
  for (int i = 0; i < count; ++i) {
    const int begin = std::max(0, static_cast<int>(spans[i].x));
    const int end = std::min(glyph->width, static_cast<int>(spans[i].x) + spans[i].len);
    for (int x = begin; x < end; ++x) row[x] = spans[i].coverage;
  }
}

// The widest and tallest glyph kept, in pixels; larger ones are drawn in
// place each time.
constexpr FT_Pos MAX_KEPT_GLYPH_SIDE = 256;

// Rasterises the outline moved by the fractions (26.6, 0 to 63) of a pen
// position into glyph, with the same rasteriser and flags as renderOutline,
// over the outline's own pixel box. False for an outline wider or taller
// than MAX_KEPT_GLYPH_SIDE, left moved by the fractions only.
bool rasterizeOutlineGlyph(FT_Library library, FT_Outline* outline, FT_Pos fractionX, FT_Pos fractionY,
                    GlyphCoverageCache::Glyph& glyph) {
  FT_Outline_Translate(outline, fractionX, fractionY);
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  if (box.xMax <= box.xMin || box.yMax <= box.yMin) return true;
  // Whole pixels around the box (floor and ceiling of 26.6 values).
  const FT_Pos left = box.xMin >= 0 ? box.xMin / 64 : -((-box.xMin + 63) / 64);
  const FT_Pos bottom = box.yMin >= 0 ? box.yMin / 64 : -((-box.yMin + 63) / 64);
  const FT_Pos right = box.xMax >= 0 ? (box.xMax + 63) / 64 : -(-box.xMax / 64);
  const FT_Pos top = box.yMax >= 0 ? (box.yMax + 63) / 64 : -(-box.yMax / 64);
  if (right - left > MAX_KEPT_GLYPH_SIDE || top - bottom > MAX_KEPT_GLYPH_SIDE) return false;
  glyph.left = static_cast<int32_t>(left);
  glyph.bottom = static_cast<int32_t>(bottom);
  glyph.width = static_cast<int32_t>(right - left);
  glyph.height = static_cast<int32_t>(top - bottom);
  glyph.coverage.assign(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height), 0);
  FT_Outline_Translate(outline, -left * 64, -bottom * 64);
  FT_Raster_Params params = {};
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = &storeSpans;
  params.user = &glyph;
  params.clip_box.xMin = 0;
  params.clip_box.yMin = 0;
  params.clip_box.xMax = glyph.width;
  params.clip_box.yMax = glyph.height;
  FT_Outline_Render(library, outline, &params);
  return true;
}

// Blends a kept glyph's coverage whose pen position's whole pixel is
// (penX, penY), counted right and up from the canvas's bottom-left corner.
void blitCoverage(const GlyphCoverageCache::Glyph& glyph, int64_t penX, int64_t penY, Canvas& canvas) {
  for (int32_t row = 0; row < glyph.height; ++row) {
    const int64_t canvasRow = canvas.height - 1 - (penY + glyph.bottom + row);
    if (canvasRow < 0 || canvasRow >= canvas.height) continue;
    const uint8_t* source = glyph.coverage.data() + static_cast<size_t>(row) * glyph.width;
    uint8_t* target = canvas.pixels + canvasRow * canvas.width * 4;
    const int64_t x0 = penX + glyph.left;
    const int32_t begin = static_cast<int32_t>(std::max<int64_t>(0, -x0));
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(glyph.width, canvas.width - x0));
    for (int32_t column = begin; column < end; ++column) {
      if (source[column] != 0) blendWhite(target + (x0 + column) * 4, source[column]);
    }
  }
}

// Blits a glyph that the face only has as a bitmap (no outline to stroke),
// its top-left pixel at (left, top) counted from the canvas's top-left.
void blitBitmap(const FT_Bitmap& bitmap, int64_t left, int64_t top, Canvas& canvas) {
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const int64_t y = top + row;
    if (y < 0 || y >= canvas.height) continue;
    const unsigned char* source = bitmap.buffer + static_cast<int64_t>(row) * bitmap.pitch;
    for (unsigned column = 0; column < bitmap.width; ++column) {
      const int64_t x = left + column;
      if (x < 0 || x >= canvas.width) continue;
      unsigned coverage = 0;
      switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_GRAY:
          coverage = source[column];
          break;
        case FT_PIXEL_MODE_MONO:
          coverage = (source[column / 8] & (0x80 >> (column % 8))) != 0 ? 255 : 0;
          break;
        case FT_PIXEL_MODE_BGRA:
          coverage = source[column * 4 + 3];
          break;
        default:
          return;
      }
      if (coverage != 0) blendWhite(canvas.pixels + (y * canvas.width + x) * 4, coverage);
    }
  }
}

// The text broken at line feeds and, with a width limit, at spaces before a
// word that would make the line wider than the limit.
std::vector<Line> breakLines(const LinuxFontManager::CachedFont& font, const std::string& text, int64_t limit) {
  std::vector<Line> lines;
  std::vector<LinuxFontManager::ShapedGlyph> glyphs;
  std::string::size_type begin = 0;
  while (true) {
    std::string::size_type end = text.find('\n', begin);
    const std::string paragraph = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    const int64_t paragraphAdvance = font.shape(paragraph, glyphs);
    if (paragraphAdvance <= limit) {
      lines.push_back(Line{paragraph, paragraphAdvance});
      if (end == std::string::npos) break;
      begin = end + 1;
      continue;
    }
    Line current{std::string(), 0};
    bool started = false;
    std::string::size_type wordBegin = 0;
    while (true) {
      const std::string::size_type wordEnd = paragraph.find(' ', wordBegin);
      const std::string word =
          paragraph.substr(wordBegin, wordEnd == std::string::npos ? std::string::npos : wordEnd - wordBegin);
      const std::string candidate = started ? current.text + " " + word : word;
      const int64_t advance = font.shape(candidate, glyphs);
      if (started && advance > limit) {
        lines.push_back(current);
        current = Line{word, font.shape(word, glyphs)};
      } else {
        current = Line{candidate, advance};
      }
      started = true;
      if (wordEnd == std::string::npos) break;
      wordBegin = wordEnd + 1;
    }
    lines.push_back(current);
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return lines;
}

struct StrokerDeleter {
  void operator()(FT_StrokerRec_* stroker) const { FT_Stroker_Done(stroker); }
};

// The application's Linux font manager (into fontManager) and the platform
// font it resolves font to; null, logged, without such a manager.
LinuxFontManager::SPCachedFont resolvePlatformFont(const SPFont& font, SPLinuxFontManager& fontManager) {
  const framework::SPApplication application = framework::Application::getInstance();
  fontManager =
      application ? std::dynamic_pointer_cast<LinuxFontManager>(application->getFontManager()) : SPLinuxFontManager();
  if (!fontManager) {
    VREK_LOG_ERROR("%s", "Text cannot be rendered without the application's Linux font manager.");
    return LinuxFontManager::SPCachedFont();
  }
  return fontManager->resolveFont(font);
}

// Where a line of the given advance starts in a bitmap canvasWidth wide
// (both 26.6) for the low bits of an alignment value.
int64_t lineStart(int32_t align, int64_t canvasWidth, int64_t advance) {
  if (align == LinuxTextRasterizer::ALIGNMENT_RIGHT) return canvasWidth - advance;
  if (align == LinuxTextRasterizer::ALIGNMENT_CENTER) return (canvasWidth - advance) / 2;
  return 0;
}

// The baseline of line lineIndex of lineCount, in 26.6 above the bottom
// edge of a bitmap bitmapHeight high: the block of lines ends at that edge,
// one line having its top lineHeight above it.
int64_t baselineAboveBottom(double bitmapHeight, const FontMetrics& metrics, size_t lineCount, size_t lineIndex) {
  const double firstBaseline = bitmapHeight - static_cast<double>(lineCount) * metrics.lineHeight + metrics.ascender;
  return std::llround((bitmapHeight - firstBaseline - static_cast<double>(lineIndex) * metrics.lineHeight) * 64);
}

}  // namespace

bool LinuxTextRasterizer::rasterize(const std::string& text, int32_t width, int32_t height, int32_t alignment,
                                    const SPFont& font, float strokeWidth, ImageBitmap& bitmap) {
  if (text.empty() || !font) return false;
  SPLinuxFontManager fontManager;
  const LinuxFontManager::SPCachedFont platformFont = resolvePlatformFont(font, fontManager);
  if (!platformFont) return false;
  const FontMetrics& metrics = font->getFontMetrics(fontManager);

  double bitmapWidth = width;
  double bitmapHeight = height;
  if (width == 0 && height == 0) {
    const Dimension2D measured = fontManager->measureText(font, text);
    bitmapWidth = std::ceil(static_cast<double>(measured.width));
    bitmapHeight = std::ceil(std::max(static_cast<double>(measured.height), static_cast<double>(font->getSize())));
  }
  if (!(bitmapWidth >= 1 && bitmapHeight >= 1)) return false;
  if (bitmapWidth > Image::MAX_DIMENSION || bitmapHeight > Image::MAX_DIMENSION) {
    VREK_LOG_ERROR("The text bitmap of %.0f x %.0f pixels is too large.", bitmapWidth, bitmapHeight);
    return false;
  }

  const size_t byteCount = static_cast<size_t>(bitmapWidth * bitmapHeight * 4);
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[byteCount]());
  Canvas canvas{pixels.get(), static_cast<int64_t>(bitmapWidth), static_cast<int64_t>(bitmapHeight)};
  FT_Face face = platformFont->getFace();
  FT_Library library = face->glyph->library;
  GlyphCoverageCache& glyphCache = platformFont->getGlyphCache();

  std::unique_ptr<FT_StrokerRec_, StrokerDeleter> stroker;
  if (strokeWidth > 0) {
    FT_Stroker created = nullptr;
    if (FT_Stroker_New(library, &created) != 0) return false;
    stroker.reset(created);
    // A radius beyond the bitmap's size covers as much of it as any larger
    // one, and keeps the outline's coordinates finite.
    const double radius = std::min(static_cast<double>(strokeWidth) / 2, 2 * (bitmapWidth + bitmapHeight));
    FT_Stroker_Set(created, static_cast<FT_Fixed>(std::lround(radius * 64)), FT_STROKER_LINECAP_BUTT,
                   FT_STROKER_LINEJOIN_MITER, 10 * 0x10000);
  }

  const int32_t align = alignment & 0xF;
  const int64_t canvasWidth = canvas.width * 64;
  const std::vector<Line> lines = breakLines(*platformFont, text, canvasWidth);
  // The block of lines ends at the bitmap's bottom edge, and further lines
  // stay inside the bitmap as long as they fit in it.
  std::vector<LinuxFontManager::ShapedGlyph> glyphs;
  for (size_t lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
    const Line& line = lines[lineIndex];
    const int64_t lineX = lineStart(align, canvasWidth, line.advance);
    const int64_t baselineUp = baselineAboveBottom(bitmapHeight, metrics, lines.size(), lineIndex);
    platformFont->shape(line.text, glyphs);
    for (const LinuxFontManager::ShapedGlyph& glyph : glyphs) {
      const FT_Pos x = static_cast<FT_Pos>(lineX + glyph.x);
      const FT_Pos y = static_cast<FT_Pos>(baselineUp + glyph.y);
      // Filled glyphs come from the font's glyph cache, rasterised once per
      // sub-pixel placement.
      const FT_Pos fractionX = x & 63;
      const FT_Pos fractionY = y & 63;
      const int64_t penX = (static_cast<int64_t>(x) - fractionX) / 64;
      const int64_t penY = (static_cast<int64_t>(y) - fractionY) / 64;
      if (!stroker) {
        const GlyphCoverageCache::Glyph* kept =
            glyphCache.find(glyph.glyph, static_cast<uint32_t>(fractionX), static_cast<uint32_t>(fractionY));
        if (kept != nullptr) {
          blitCoverage(*kept, penX, penY, canvas);
          continue;
        }
      }
      if (FT_Load_Glyph(face, glyph.glyph, FT_LOAD_NO_HINTING) != 0) continue;
      FT_GlyphSlot slot = face->glyph;
      if (slot->format == FT_GLYPH_FORMAT_OUTLINE && !stroker) {
        GlyphCoverageCache::Glyph coverage;
        if (rasterizeOutlineGlyph(library, &slot->outline, fractionX, fractionY, coverage)) {
          blitCoverage(*glyphCache.add(glyph.glyph, static_cast<uint32_t>(fractionX),
                                       static_cast<uint32_t>(fractionY), std::move(coverage)),
                       penX, penY, canvas);
        } else {
          FT_Outline_Translate(&slot->outline, x - fractionX, y - fractionY);
          renderOutline(library, &slot->outline, canvas);
        }
      } else if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Glyph copy = nullptr;
        if (FT_Get_Glyph(slot, &copy) != 0) continue;
        if (FT_Glyph_Stroke(&copy, stroker.get(), 1) == 0 && copy->format == FT_GLYPH_FORMAT_OUTLINE) {
          FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(copy)->outline;
          FT_Outline_Translate(outline, x, y);
          renderOutline(library, outline, canvas);
        }
        FT_Done_Glyph(copy);
      } else if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
        const int64_t left = static_cast<int64_t>(std::floor(x / 64.0)) + slot->bitmap_left;
        const int64_t top = canvas.height - static_cast<int64_t>(std::floor(y / 64.0)) - slot->bitmap_top;
        blitBitmap(slot->bitmap, left, top, canvas);
      }
    }
  }

  bitmap.width = static_cast<int32_t>(canvas.width);
  bitmap.height = static_cast<int32_t>(canvas.height);
  bitmap.pixels = std::move(pixels);
  return true;
}

bool LinuxTextRasterizer::layoutGlyphs(const std::string& text, const SPFont& font, TextGlyphLayout& layout) {
  if (text.empty() || !font || text.find('\n') != std::string::npos) return false;
  SPLinuxFontManager fontManager;
  const LinuxFontManager::SPCachedFont platformFont = resolvePlatformFont(font, fontManager);
  if (!platformFont) return false;
  const FontMetrics& metrics = font->getFontMetrics(fontManager);
  // The font's glyphs go straight into the layout's list, whose room is
  // kept from run to run.
  static std::vector<LinuxFontManager::ShapedGlyph> shaped;
  const int64_t advance = platformFont->shape(text, shaped);
  // The measured size rasterize gives a bitmap of width and height 0: the
  // advance and the line height (at least the font's size), as
  // LinuxFontManager::measureText answers them, rounded up.
  const float measuredWidth = static_cast<float>(advance / 64.0);
  const float lineHeight = platformFont->getMetrics().lineHeight;
  const float size = font->getSize();
  const double bitmapWidth = std::ceil(static_cast<double>(measuredWidth));
  const double bitmapHeight =
      std::ceil(std::max(static_cast<double>(lineHeight < size ? size : lineHeight), static_cast<double>(size)));
  if (!(bitmapWidth >= 1 && bitmapHeight >= 1)) return false;
  if (bitmapWidth > Image::MAX_DIMENSION || bitmapHeight > Image::MAX_DIMENSION) return false;
  const int64_t canvasWidth = static_cast<int64_t>(bitmapWidth) * 64;
  // A line wider than the bitmap would break at its spaces.
  if (advance > canvasWidth) return false;
  const int64_t lineX = lineStart(ALIGNMENT_CENTER, canvasWidth, advance);
  const int64_t baselineUp = baselineAboveBottom(bitmapHeight, metrics, 1, 0);
  layout.face = platformFont->getSerial();
  layout.width = static_cast<int32_t>(bitmapWidth);
  layout.height = static_cast<int32_t>(bitmapHeight);
  layout.glyphs.clear();
  for (const LinuxFontManager::ShapedGlyph& glyph : shaped) {
    layout.glyphs.push_back(TextGlyphLayout::Glyph{glyph.glyph, lineX + glyph.x, baselineUp + glyph.y});
  }
  return true;
}

bool LinuxTextRasterizer::rasterizeGlyph(const SPFont& font, uint64_t face, uint32_t index, uint32_t fractionX,
                                         uint32_t fractionY, GlyphCoverage& coverage) {
  if (!font || fractionX > 63 || fractionY > 63) return false;
  SPLinuxFontManager fontManager;
  const LinuxFontManager::SPCachedFont platformFont = resolvePlatformFont(font, fontManager);
  if (!platformFont || platformFont->getSerial() != face) return false;
  GlyphCoverageCache& glyphCache = platformFont->getGlyphCache();
  const GlyphCoverageCache::Glyph* kept = glyphCache.find(index, fractionX, fractionY);
  if (kept == nullptr) {
    // As rasterize draws a filled glyph: from its unhinted outline, kept in
    // the font's glyph cache; glyphs without an outline or too large to
    // keep are drawn in place there, so they are not given here.
    FT_Face ftFace = platformFont->getFace();
    if (FT_Load_Glyph(ftFace, index, FT_LOAD_NO_HINTING) != 0) return false;
    FT_GlyphSlot slot = ftFace->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    GlyphCoverageCache::Glyph rasterized;
    if (!rasterizeOutlineGlyph(slot->library, &slot->outline, fractionX, fractionY, rasterized)) return false;
    kept = glyphCache.add(index, fractionX, fractionY, std::move(rasterized));
  }
  coverage = *kept;
  return true;
}

}  // namespace util
}  // namespace tarvo
