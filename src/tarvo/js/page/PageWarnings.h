// Warnings for what the runtime does not do where a page would otherwise
// meet the gap in silence: text it puts inside elements, a smoothing switch
// it sets, a module script. Each is logged as a
// warning (on standard error in the host) once a page, the first time the
// page meets it; a page's realm remembers which it had.
//
// Main thread only.
#pragma once

namespace tarvo {
namespace js {

class PageRuntime;

class PageWarnings {
 public:
  enum Feature {
    // Text nodes inside the page's elements: only canvases, images and
    // background colours are drawn.
    ELEMENT_TEXT,
    // The 2D context's imageSmoothingEnabled set to false.
    IMAGE_SMOOTHING,
    // <script type="module">, which is not run.
    MODULE_SCRIPT,
    FEATURE_COUNT
  };

  // Logs feature's warning unless page has had it; nothing without a page.
  static void warnOnce(PageRuntime* page, Feature feature);
};

}  // namespace js
}  // namespace tarvo
