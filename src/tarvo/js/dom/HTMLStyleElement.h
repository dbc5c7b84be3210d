// The native node of a page's `style` element.
//
// Of a style sheet only its font-face rules act: each time the element is
// attached to a parent (nodeAdded, after the base's work) the rules of its
// text are read and their fonts registered with the platform font manager
// under the rule's family, so canvas text can use them at once. A local
// source is resolved against the page like any resource and never leaves
// the page's storage; a remote one is fetched through the document
// context's loader, saved in the temporary storage under a name made from a
// hash of its URL, and registered when it arrives. Text added after the
// element was attached is not read; moving the element reads it again.
// Errors are logged, never raised. Main thread only.
#pragma once

#include <string>

#include "tarvo/js/dom/WebKitNode.h"

namespace tarvo {
namespace js {

class HTMLStyleElement : public WebKitNode {
 public:
  explicit HTMLStyleElement(JSContextRef ctx) : WebKitNode(ctx, "style") {}

  void nodeAdded(const SPWebKitNode& newParent) override;
  // Registers the fonts of every font-face rule of the element's text.
  void processFontFace();

  // The file name that a remote font of url is saved under, in the folder
  // "fonts" of the process's folder of the temporary storage (removed when
  // the run ends).
  static std::string downloadName(const std::string& url);

 private:
  // Registers the face in the element's own page.
  void loadFontFace(const std::string& family, const std::string& source);
};

}  // namespace js
}  // namespace tarvo
