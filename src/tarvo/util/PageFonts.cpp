#include "tarvo/util/PageFonts.h"

namespace tarvo {
namespace util {

namespace {

// Process-wide registry: the page runtime's source of the current page's
// fonts (the runtime installs it once), and the last number given to a
// page's fonts (never reused, so a cache cannot take a later page's fonts
// for an earlier one's).
PageFonts::Source source = nullptr;
uint64_t lastScope = 0;

}  // namespace

PageFonts::PageFonts() : scope(++lastScope) {}

PageFonts::~PageFonts() {}

void PageFonts::setSource(Source newSource) { source = newSource; }

PageFonts::Slot* PageFonts::current() { return source != nullptr ? source() : nullptr; }

uint64_t PageFonts::currentScope() {
  Slot* slot = current();
  return slot != nullptr && *slot ? (*slot)->getScope() : 0;
}

}  // namespace util
}  // namespace tarvo
