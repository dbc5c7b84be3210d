// Canvas text as textures: the cache of rendered text runs and the placement
// of a run's texture for a text baseline and alignment. Each GL context's
// graphics device keeps its own cache (TextRunCache); the functions below
// that use the cache are thin wrappers onto the current device's: without a
// device they find nothing, draw nothing and change nothing.
//
// The platform renders a run once (white glyphs with alpha, through
// Image::initWithString) and the frame over it is kept under the key made of
// the stroke width (two decimals), the text and the font's cache key; fills
// use the stroke width 0, so filled and stroked runs are separate entries; a
// page with fonts of its own (util::PageFonts) keeps its runs apart from
// other pages', as the same font text may name another face there.
// A run is stored on a shared page of the TextAtlas, so that the runs of a
// frame go out in one draw; a run too large for a page gets a texture of its
// own, and the frame is over its whole content. The cache is first-in-first-out by first insertion
// (a hit does not refresh an entry) and holds DEFAULT_CAPACITY runs unless
// setTextCacheSize says otherwise. A run the platform cannot render is
// cached as an empty texture and draws nothing.
//
// Rendering a run (rasterising and uploading) costs far more than drawing
// it, and a page that draws more distinct runs a frame than the cache holds
// would render each again every frame. Rendered runs are therefore also
// retained apart from the cache, least recently used first out, within
// RETAINED_BYTES of texture memory (a run on an atlas page counts its
// bordered rectangle): a miss in the cache takes a retained
// run (and adds it to the cache as a new entry) before it renders. The
// cache's own entries, capacity and eviction order are unchanged by this.
// clearTextCache drops the retained runs and lets go of the atlas page too
// (a web font that loads changes how runs render).
//
// The textures belong to the GL context of the cache's device. When that
// context is created anew (GraphicsContext::notifyContextReset) or ends
// before the device, the cache, the retained runs and the atlas are emptied
// and their textures forget their GL names without deleting them
// (Texture2D::abandon): the old names may already name another context's
// textures. Frames held elsewhere then draw nothing. Another GL context has
// another device and renders its runs itself.
//
// A graphics context's text front (fillText, strokeText, its getTextTexture)
// calls drawText with its current font, baseline and alignment and a
// function that draws the frame with the fill or stroke style.
//
// Main thread only, with the OpenGL ES context current while runs are
// rendered and while cached textures are dropped; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "tarvo/Font.h"
#include "tarvo/Geometry.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/TextureFrame.h"

namespace tarvo {
namespace graphics {

class TextTextureCache {
 public:
  static constexpr uint32_t DEFAULT_CAPACITY = 30;
  // The texture memory of the rendered runs retained beyond the cache.
  static constexpr uint64_t RETAINED_BYTES = 8ull * 1024ull * 1024ull;

  // Draws the frame (its rectangle at its own size) at topLeft, in the stroke
  // style when stroke is set and in the fill style otherwise.
  typedef std::function<void(const SPTextureFrame& frame, const Point2D& topLeft, bool stroke)> DrawFunction;

  TextTextureCache() = delete;

  // The stroke width with two decimals, the text and the font's cache key:
  // 0, "Hi" and a 10-point Sans-Serif give "0.00Hi10.000Sans-Serif". Any
  // length.
  static std::string makeKey(float strokeWidth, const std::string& text, const Font& font);
  // The same key written into key, whose room is kept from call to call.
  static void makeKeyInto(std::string& key, float strokeWidth, const std::string& text, const Font& font);

  // The cached frame of the run, rendered and cached on a miss. Null for a
  // null font (nothing is cached).
  static SPTextureFrame getTextFrame(const std::string& text, const SPFont& font, float strokeWidth);

  // The top-left corner at which a run's texture of the given content size
  // is drawn so that the text stands at (x, y) for the baseline and the
  // alignment. Vertically (h the height, s the font size, computed in
  // double): top y - h/2 + s/2; hanging y - h/2 + xHeight/2; middle y - h/2;
  // bottom y - h/2 - s/2; alphabetic, ideographic and unknown codes
  // y - h/2 - s/2 - descender. Horizontally: start and left x, end and right
  // x - w, center x - w/2, unknown codes x.
  static Point2D getTextTopLeft(const Dimension2D& contentSize, const FontMetrics& metrics, float fontSize,
                                GraphicsContext::TextBaseline baseline, GraphicsContext::TextAlign align, float x,
                                float y);

  // Finds or renders the run and has draw draw it at its place; the width
  // used for the alignment is the width of the run's frame. draw gets the
  // frame over the run's ink only (its non-transparent texels and one
  // transparent texel around them, found once when the run is rendered) at
  // that part's place, which draws the same pixels as the whole frame
  // under any transform with fewer fragments. The stroke style is used
  // when strokeWidth is above 0. Draws nothing for a null font or a run
  // without a visible texel (spaces only). With onWholePixels the caller
  // says it draws frames at whole pixels one texel to a pixel: sampling
  // there reads no texel outside the quad, so draw gets the frame over the
  // visible texels alone, without the transparent texel around them.
  static void drawText(const std::string& text, const SPFont& font, GraphicsContext::TextBaseline baseline,
                       GraphicsContext::TextAlign align, float x, float y, float strokeWidth,
                       const DrawFunction& draw, bool onWholePixels = false);

  // Empties the cache first when its capacity is above size, then makes
  // size the capacity; a capacity that grows or stays keeps the entries.
  static void setTextCacheSize(uint32_t size);
  // Empties the cache, drops the retained runs and starts a new atlas page
  // for the next run; the capacity stays. Call it while the GL context that
  // rendered the runs is current, before that context goes.
  static void clearTextCache();
  static uint32_t getCapacity();
  static size_t getSize();
  // Whether the cache (not the retained runs) holds the key, for the
  // current page's fonts.
  static bool isCached(const std::string& key);
  // The texture memory of the retained runs, in bytes.
  static uint64_t getRetainedBytes();
};

}  // namespace graphics
}  // namespace tarvo
