// The fonts one page registered, as a font manager keeps them.
//
// A process may hold several pages (the page runtime drives one at a time,
// the current page), and a font one page registers, or a family name it
// gives, must not change what another page's text resolves to. So a font
// manager keeps what it knows of a page's fonts (the files, the families,
// and what the page's font texts resolved to) in an object of its own
// subclass of PageFonts that the page holds in a slot: the page runtime
// installs a source that answers the current page's slot, the manager
// fills the slot at the page's first font, and the object goes when the
// page's global context ends, with everything the page registered. Where no
// page is current (the application registering its own fonts, the engine
// used without a page runtime) fonts are the application's, and every page
// sees them after its own. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace tarvo {
namespace util {

class PageFonts {
 public:
  typedef std::unique_ptr<PageFonts> Slot;
  // Answers the current page's slot, or null when no page is current.
  typedef Slot* (*Source)();

  PageFonts();
  virtual ~PageFonts();
  PageFonts(const PageFonts&) = delete;
  PageFonts& operator=(const PageFonts&) = delete;

  // A number of this page's fonts, never given to another in the process:
  // caches of what text becomes (rendered runs) keep one page's results
  // apart from another's by it.
  uint64_t getScope() const { return scope; }

  // Installed by the page runtime; null removes it. Process-wide: the font
  // manager and text drawing have no page at hand, so they ask it, as the
  // GL device is asked, for the page being drawn.
  static void setSource(Source source);
  // The current page's slot; null when no page is current.
  static Slot* current();
  // The scope text resolves in now: the current page's number when it has
  // fonts of its own, else 0 (the application's fonts and the system's,
  // which every page without fonts of its own resolves alike).
  static uint64_t currentScope();

 private:
  uint64_t scope;
};

}  // namespace util
}  // namespace tarvo
