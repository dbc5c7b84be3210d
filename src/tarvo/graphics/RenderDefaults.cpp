#include "tarvo/graphics/RenderDefaults.h"

namespace tarvo {
namespace graphics {

namespace {

// Process-wide registry: the process's defaults (for pageless use and as
// the starting values of new pages) and the page runtime's source of the
// current page's defaults.
RenderDefaults processDefaults;
RenderDefaults::Source source = nullptr;

}  // namespace

RenderDefaults& RenderDefaults::current() {
  if (source != nullptr) {
    if (RenderDefaults* page = source()) return *page;
  }
  return processDefaults;
}

RenderDefaults& RenderDefaults::process() { return processDefaults; }

void RenderDefaults::setSource(Source newSource) { source = newSource; }

}  // namespace graphics
}  // namespace tarvo
