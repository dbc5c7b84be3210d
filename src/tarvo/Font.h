// The description of a font: family, size in points and style flags.
//
// A Font is what a page's CSS font text becomes (parseFont) and what the 2D
// engine draws and measures text with. It knows nothing of the platform's
// fonts: its metrics and text sizes come from a font manager, which resolves
// the description to a platform font. Callers that hold a font manager pass
// it; the forms without one ask the registered application's. The metrics
// are fetched on first use and kept; text sizes are asked each time.
// Fonts are made and used on the main thread.
#pragma once

#include <memory>
#include <string>

#include "tarvo/Geometry.h"
#include "tarvo/Object.h"

namespace tarvo {
namespace util {
class FontManager;
typedef std::shared_ptr<FontManager> SPFontManager;
}  // namespace util

// The vertical metrics of a platform font at a size, in points. The
// ascender is positive (above the baseline), the descender negative (below
// it); the line height is the distance between the baselines of two lines.
struct FontMetrics {
  float ascender = 0;
  float descender = 0;
  float capHeight = 0;
  float lineHeight = 0;
  float xHeight = 0;
};

class Font;
typedef std::shared_ptr<Font> SPFont;

class Font : public Object {
 public:
  // The bits of the style flags.
  static constexpr int BOLD = 1;
  static constexpr int ITALIC = 2;
  static constexpr int UNDERLINE = 4;

  Font(const std::string& family, int styleFlags, float size);
  ~Font() override;

  const std::string& getFamily() const { return family; }
  float getSize() const { return size; }
  bool isNormal() const { return styleFlags == 0; }
  bool isBold() const { return (styleFlags & BOLD) != 0; }
  bool isItalic() const { return (styleFlags & ITALIC) != 0; }

  // The metrics of the platform font, asked of fontManager while the
  // stored ascender and line height are both 0 (so a font whose real
  // metrics are 0 asks on every call), then kept. The font must be owned by
  // a shared pointer. IllegalStateException for a null font manager when
  // the metrics are still to be asked.
  const FontMetrics& getFontMetrics(const util::SPFontManager& fontManager);
  // getFontMetrics with the registered application's font manager;
  // IllegalStateException when there is no application or it has no font
  // manager (and the metrics are still to be asked).
  const FontMetrics& getFontMetrics();
  // The size of text in this font as fontManager measures it; not cached.
  // The font must be owned by a shared pointer. IllegalStateException for a
  // null font manager.
  Dimension2D measureText(const util::SPFontManager& fontManager, const std::string& text);
  // measureText with the registered application's font manager; same
  // failures as getFontMetrics().
  Dimension2D measureText(const std::string& text);

  // Size with two decimals, the style flags and the family: 10, no flags
  // and "Sans-Serif" give "10.000Sans-Serif". Fonts that only differ below
  // the second decimal of their size share a key.
  std::string getCacheKey() const;
  // Appends the cache key to out, without a heap allocation once out has
  // room for it. The key is made when the font is, so this only copies.
  void appendCacheKey(std::string& out) const;

  // The stored CSS text when one is set; otherwise the style words
  // ("bold ", "italic ", "underline "), the size truncated to an integer,
  // "pt" and the family in double quotes: bold 12pt "Arial".
  std::string toCSSString() const;
  // The CSS text that toCSSString answers instead of composing one; empty
  // (the default) composes.
  void setCSSText(const std::string& text) { cssText = text; }

  // A new font from CSS font text: optional style words ("bold", "italic",
  // "normal", any case, up to three), one or two sizes in px or pt (the
  // last one counts, "px" and "pt" alike), then the family, optionally in
  // quotes. Text that does not match as a whole gives fallback itself.
  // Never throws.
  static SPFont parseFont(const std::string& css, const SPFont& fallback);

 private:
  std::string family;
  float size;
  int styleFlags;
  FontMetrics metrics;
  std::string cssText;
  // getCacheKey's text, made by the constructor.
  std::string cacheKey;
};

}  // namespace tarvo
