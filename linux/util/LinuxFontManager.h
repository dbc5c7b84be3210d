// The font manager on Linux: fontconfig finds the font file of a family and
// style, FreeType loads it at the requested size and HarfBuzz shapes text
// with it.
//
// Fonts are registered (loadFont) for the current page, or for the
// application when no page is current (PageFonts says how pages hold
// theirs). A page's files stay in its own table: they are not added to
// fontconfig's configuration, which is the process's, so another page can
// neither find them by name nor have fontconfig pick them for it. The
// application's files are added to fontconfig's application fonts.
//
// A Font resolves to a CachedFont, kept in a cache of 30 entries keyed by
// Font::getCacheKey (first in, first out). The font's family is a CSS family
// list (FontFamilyList); its names are tried left to right and the first
// that resolves gives the faces:
//   - a name the current page registered (any case) gives its own face;
//     for bold or italic the face of its font's family (among the page's
//     files and fontconfig's) whose PostScript name says the same (as
//     below), else its own face;
//   - a family name of one of the page's files (as the file itself names
//     its family) gives the faces of that family among the page's files
//     and fontconfig's;
//   - a name the application registered, as the page's own names;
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
// (256 entries, first in, first out), so drawing text asks fontconfig once
// per family text.
//
// Both caches belong to the scope they were resolved in: a page that
// registered fonts keeps its own, emptied when it registers another and
// gone with the page; pages without fonts of their own share the manager's.
// Any cache is emptied when the application registers a font after it was
// filled, and loadFont empties the caller's scope's caches whatever it
// finds. Sizes are in points at 72 points per inch, so one point is one
// pixel.
//
// Registrations only grow within their scope. Main thread only, like the
// graphics engine and the runtime that call it; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tarvo/Object.h"
#include "tarvo/util/CacheMap.h"
#include "tarvo/util/FontManager.h"
#include "tarvo/util/PageFonts.h"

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
    // A number no other CachedFont made in this process has: what glyphs
    // drawn from this face at this size are kept under.
    uint64_t getSerial() const { return serial; }

   private:
    std::shared_ptr<FreeTypeLibrary> library;
    FT_FaceRec_* face;
    hb_font_t* hbFont;
    float size;
    std::string filePath;
    std::string postScriptName;
    FontMetrics metrics;
    std::unique_ptr<GlyphCoverageCache> glyphCache;
    uint64_t serial;
  };
  typedef std::shared_ptr<CachedFont> SPCachedFont;

  LinuxFontManager();
  // Waits for the loading loadConfigurationInBackground started.
  ~LinuxFontManager() override;

  // Starts loading fontconfig's configuration and font list on a thread of
  // its own (which takes no signal), so that the first look-up, usually in
  // a page's first frame, finds them loaded instead of loading them then;
  // a look-up made meanwhile waits for the loading. Nothing when already
  // started. Without it they load at the first look-up.
  void loadConfigurationInBackground();

  // Registers for the current page, or for the application when no page is
  // current. path is relative to the storage's root and confined to it, as
  // every path of the file system (Application::getFileSystem); a path that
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
  // opened at all. Null results are not cached. Resolved for the current
  // page: its own fonts first, then the application's and the system's.
  SPCachedFont resolveFont(const SPFont& font);

 private:
  class FaceChoices;
  class Resolved;
  class PageState;

  // The current page's fonts when it registered any through a Linux font
  // manager; null otherwise.
  static PageState* currentPageState();
  // Registers the font file at an absolute path under family (the file
  // name without its extension when empty) for the current page, else for
  // the application.
  bool registerFontFile(const std::string& absolutePath, const std::string& family);
  SPCachedFont openFont(const std::string& filePath, int faceIndex, const std::string& postScriptName,
                        float size);

  std::shared_ptr<FreeTypeLibrary> library;
  // What font texts resolved to where no page has fonts of its own.
  std::unique_ptr<Resolved> resolved;
  // The thread loadConfigurationInBackground started.
  std::thread configurationLoader;
};

}  // namespace util
}  // namespace tarvo
