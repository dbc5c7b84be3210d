// The platform's font service: registering font files, and the metrics and
// sizes of text in the platform font that matches a Font, each for the
// current page (PageFonts).
//
// What a port owes: resolving a Font (family, size, bold and italic flags)
// to one of its fonts, falling back to its default font for a family it
// does not know, and answering the questions below from that font. The
// application holds one as a
// platform service (Application::getFontManager); Font, the 2D engine and
// the JavaScript runtime call it on the main thread.
#pragma once

#include <memory>
#include <string>

#include "tarvo/Font.h"
#include "tarvo/Geometry.h"
#include "tarvo/io/FileSystem.h"

namespace tarvo {
namespace util {

class FontManager {
 public:
  virtual ~FontManager() {}

  // Registers the font file at path in the storage under family (under the
  // file name without its extension when family is empty), so that fonts
  // of that family resolve to it: for the current page, or for the
  // application when no page is current (PageFonts). True when the file is
  // registered, also when it was already; false when it cannot be read as a
  // font.
  virtual bool loadFont(io::FileSystem::StorageType storageType, const std::string& path,
                        const std::string& family) = 0;
  // The metrics of the matching platform font at the font's size.
  virtual FontMetrics getFontMetrics(const SPFont& font) = 0;
  // The width of text drawn on one line in the matching platform font, and
  // as height the larger of the line's height and the font's size; when no
  // platform font matches, width 0 and the font's size.
  virtual Dimension2D measureText(const SPFont& font, const std::string& text) = 0;
};

typedef std::shared_ptr<FontManager> SPFontManager;

}  // namespace util
}  // namespace tarvo
