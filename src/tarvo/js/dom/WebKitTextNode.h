// The native node of a text: tag "text", node type 3, the text as its node
// value. A text node has no children: the tree operations that would add or
// remove one do nothing. Its text is not drawn: the first time a text with
// ink is met while the page is drawn (outside scripts, styles and the
// title), the page is warned once.
#pragma once

#include <string>

#include "tarvo/js/dom/WebKitNode.h"

namespace tarvo {
namespace js {

class WebKitTextNode : public WebKitNode {
 public:
  explicit WebKitTextNode(PageRuntime* page) : WebKitNode(page, "text") {}
  WebKitTextNode(PageRuntime* page, const std::string& text);
  // A text node of the page of ctx (PageRuntime::of).
  WebKitTextNode(JSContextRef ctx, const std::string& text);

  const std::string& getText() const { return text; }
  // Counts the text's bytes as native memory.
  void setText(const std::string& value);

  int32_t getNodeType() const override { return 3; }
  std::string getNodeValue() const override { return text; }

  bool appendChild(const SPWebKitNode& child) override;
  void removeChild(const SPWebKitNode& child) override;
  bool insertBefore(const SPWebKitNode& newChild, const SPWebKitNode& refChild) override;
  bool replaceChild(const SPWebKitNode& newChild, const SPWebKitNode& oldChild) override;

  // The text itself.
  void appendInnerHTML(std::string& out) override;
  void appendTextContent(std::string& out) override;
  // Draws nothing; warns the page that the text is not drawn.
  void render(const graphics::SPGraphicsContext& context) override;

 protected:
  // A new text node with the same text and its own Node object, protected
  // once.
  SPWebKitNode cloneShallow(JSContextRef ctx) override;

 private:
  std::string text;
  // Whether this node has been looked at for the warning.
  bool checkedForWarning = false;
};

}  // namespace js
}  // namespace tarvo
