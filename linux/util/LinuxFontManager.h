// The font manager on Linux: fontconfig finds the font file of a family and
// style, FreeType loads it at the requested size and HarfBuzz shapes text
// with it.
//
// A Font resolves to a CachedFont, kept in a cache of 30 entries keyed by
// Font::getCacheKey (first in, first out; loadFont empties it). The font's
// family is a CSS family list (FontFamilyList); its names are tried left to
// right and the first that resolves gives the faces:
//   - a name the page registered through loadFont (any case) gives its own
//     face; for bold or italic the face of its font's family whose
//     PostScript name says the same (as below), else its own face;
//   - any other name gives the system family of that name, when the font
//     fontconfig matches for it (after its substitutions) carries the name;
//   - a generic family (serif, sans-serif, monospace, cursive, fantasy,
//     system-ui) gives the family fontconfig substitutes for it;
//   - when none resolves, DEFAULT_FAMILY; then whatever font fontconfig
//     matches first for sans-serif.
// Of a family, a request that is neither bold nor italic takes the face
// closest to regular and upright; a bold or italic one the closest face whose
// PostScript name says the same ("bold" exactly when bold is asked, "italic"
// or "oblique" exactly when italic is asked), and when the family has none,
// its closest face. What each family text and style resolved to is kept
// (256 entries, first in, first out; emptied when any family is
// registered), so drawing text asks fontconfig once per family text.
// Sizes are in points at 72 points per inch, so one point is one pixel.
//
// Registered font files and families are process-wide and only grow; the
// files are also added to fontconfig's application fonts. Main thread only,
// like the graphics engine and the runtime that call it; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Object.h"
#include "tarvo/util/CacheMap.h"
#include "tarvo/util/FontManager.h"

struct FT_FaceRec_;
struct hb_font_t;

namespace tarvo {
namespace util {

class GlyphCoverageCache;
class LinuxFontManager;
typedef std::shared_ptr<LinuxFontManager> SPLinuxFontManager;

class LinuxFontManager : public Object, public FontManager {
 public:
  // The default family and the fallback for families that are not found.
  static constexpr const char* DEFAULT_FAMILY = "DejaVu Sans";
  static constexpr uint32_t FONT_CACHE_CAPACITY = 30;
  static constexpr uint32_t FACE_CHOICE_CAPACITY = 256;

  class FreeTypeLibrary;

  // One glyph of shaped text: its index in the face and its pen position,
  // both coordinates in 26.6 fixed point pixels, y upwards from the
  // baseline.
  struct ShapedGlyph {
    uint32_t glyph;
    int64_t x;
    int64_t y;
  };

  // A face opened at one size, with its metrics and a HarfBuzz font over
  // it. The face and the library stay alive while the entry is held.
  class CachedFont {
   public:
    CachedFont(const std::shared_ptr<FreeTypeLibrary>& library, FT_FaceRec_* face, float size,
               const std::string& filePath, const std::string& postScriptName);
    ~CachedFont();
    CachedFont(const CachedFont&) = delete;
    CachedFont& operator=(const CachedFont&) = delete;

    FT_FaceRec_* getFace() const { return face; }
    float getSize() const { return size; }
    const FontMetrics& getMetrics() const { return metrics; }
    const std::string& getFilePath() const { return filePath; }
    const std::string& getPostScriptName() const { return postScriptName; }

    // Shapes text (UTF-8; invalid bytes become replacement characters) as
    // one line; answers the pen advance in 26.6 pixels.
    int64_t shape(const std::string& text, std::vector<ShapedGlyph>& glyphs) const;
    // The advance of text on one line, in pixels.
    float measureWidth(const std::string& text) const;
    // The coverage of this face's glyphs that the text rasteriser keeps;
    // it goes with the face.
    GlyphCoverageCache& getGlyphCache() const { return *glyphCache; }

   private:
    std::shared_ptr<FreeTypeLibrary> library;
    FT_FaceRec_* face;
    hb_font_t* hbFont;
    float size;
    std::string filePath;
    std::string postScriptName;
    FontMetrics metrics;
    std::unique_ptr<GlyphCoverageCache> glyphCache;
  };
  typedef std::shared_ptr<CachedFont> SPCachedFont;

  LinuxFontManager();
  ~LinuxFontManager() override;

  // path is relative to the storage's root and confined to it, as every
  // path of the file system (Application::getFileSystem); a path that
  // leaves its storage, or an unavailable storage, gives false and a log
  // line. IllegalStateException when there is no application file system.
  bool loadFont(io::FileSystem::StorageType storageType, const std::string& path,
                const std::string& family) override;
  // Zero metrics when no font resolves.
  FontMetrics getFontMetrics(const SPFont& font) override;
  Dimension2D measureText(const SPFont& font, const std::string& text) override;

  // The platform font of font as the role paragraph says; null for a null
  // font, for a size that is not a positive finite number or is above
  // 65535 (FreeType's pixel sizes are 16-bit), and when no font can be
  // opened at all. Null results are not cached.
  SPCachedFont resolveFont(const SPFont& font);

  // Registers the font file at an absolute path under family (the file
  // name without its extension when empty), as loadFont does after
  // resolving its path. Does not empty any cache.
  static bool registerFontFile(const std::string& absolutePath, const std::string& family);

 private:
  class FaceChoices;

  SPCachedFont openFont(const std::string& filePath, int faceIndex, const std::string& postScriptName,
                        float size);

  std::shared_ptr<FreeTypeLibrary> library;
  // Both replaced by empty ones when fonts are loaded, here or through
  // another manager (resolvedGeneration tells).
  std::unique_ptr<CacheMap<std::string, SPCachedFont>> fontCache;
  std::unique_ptr<FaceChoices> faceChoices;
  uint64_t resolvedGeneration;
};

}  // namespace util
}  // namespace tarvo
