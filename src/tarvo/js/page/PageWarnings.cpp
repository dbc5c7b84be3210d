/*
 * Logs a fixed message the first time a page meets a given feature, and finds that feature's bit
 * set in the page's realm on later calls.
 */
#include "tarvo/js/page/PageWarnings.h"

#include <bitset>

#include "tarvo/Log.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"

namespace tarvo {
namespace js {

namespace {

// What the page was told, kept in its realm.
struct Warned {
  std::bitset<PageWarnings::FEATURE_COUNT> features;
};

// Indexed by Feature, so the entries must follow the order of the enum.
const char* const MESSAGES[PageWarnings::FEATURE_COUNT] = {
    // ELEMENT_TEXT
    "Text inside the page's elements is not drawn: only canvases, images and background colours are "
    "(draw text on a canvas with fillText).",
    // IMAGE_SMOOTHING
    "imageSmoothingEnabled is ignored: images are always drawn smoothed (filtered).",
    // MODULE_SCRIPT
    "Module scripts (<script type=\"module\">) are not supported: such a script is not run.",
};

}  // namespace

void PageWarnings::warnOnce(PageRuntime* page, Feature feature) {
  // The range check guards both the bitset and the message table, and rejects FEATURE_COUNT
  // itself.
  if (page == nullptr || feature < 0 || feature >= FEATURE_COUNT) return;
  Warned& warned = page->getRealm().state<Warned>();
  if (warned.features.test(feature)) return;
  warned.features.set(feature);
  VREK_LOG_WARNING_TAG("JS", "%s", MESSAGES[feature]);
}

}  // namespace js
}  // namespace tarvo
