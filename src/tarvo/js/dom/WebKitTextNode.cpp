/*
 * Holds a page's text as a leaf of the node tree. The text goes out unchanged through the
 * serialising methods, and its bytes are reported to the page's native memory accounting when it
 * is constructed with a text or given a new one. Rendering runs the base node's step and then
 * decides, once per node, whether the page is warned.
 */
#include "tarvo/js/dom/WebKitTextNode.h"

#include <algorithm>
#include <limits>

#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/page/NativeMemory.h"
#include "tarvo/js/page/PageWarnings.h"

namespace tarvo {
namespace js {

namespace {

// The length is capped before the cast, so a longer text reports INT32_MAX instead of wrapping.
// Callers report the full length each time: "abc" replaced by "abcd" reports 3, then 4.
void countText(PageRuntime* page, const std::string& text) {
  NativeMemory::reportExternalMemory(page, 
      static_cast<int32_t>(std::min<size_t>(text.size(), std::numeric_limits<int32_t>::max())));
}

}  // namespace

WebKitTextNode::WebKitTextNode(PageRuntime* page, const std::string& text) : WebKitNode(page, "text"), text(text) {
  countText(page, text);
}

WebKitTextNode::WebKitTextNode(JSContextRef ctx, const std::string& text) : WebKitNode(ctx, "text"), text(text) {
  countText(getPage().get(), text);
}

void WebKitTextNode::setText(const std::string& value) {
  text = value;
  countText(getPage().get(), text);
}

bool WebKitTextNode::appendChild(const SPWebKitNode&) { return true; }

void WebKitTextNode::removeChild(const SPWebKitNode&) {}

bool WebKitTextNode::insertBefore(const SPWebKitNode&, const SPWebKitNode&) { return true; }

bool WebKitTextNode::replaceChild(const SPWebKitNode&, const SPWebKitNode&) { return true; }

void WebKitTextNode::appendInnerHTML(std::string& out) { out += text; }

void WebKitTextNode::appendTextContent(std::string& out) { out += text; }

void WebKitTextNode::render(const graphics::SPGraphicsContext& context) {
  WebKitNode::render(context);
  // The flag is set before the tests, so a node blank or without a parent at its first render is
  // not looked at again.
  if (checkedForWarning) return;
  checkedForWarning = true;
  const bool ink = text.find_first_not_of(" \t\n\r\f") != std::string::npos;
  const WebKitNode* parent = getParent();
  if (!ink || parent == nullptr) return;
  const std::string& tag = parent->getTagName();
  if (tag == "script" || tag == "style" || tag == "title" || tag == "noscript") return;
  PageWarnings::warnOnce(getPage().get(), PageWarnings::ELEMENT_TEXT);
}

SPWebKitNode WebKitTextNode::cloneShallow(JSContextRef ctx) {
  std::shared_ptr<WebKitTextNode> clone = std::make_shared<WebKitTextNode>(getPage().existing(), text);
  JSObjectRef object = core::JSNode::JSClass()->makeNodeObject(ctx, clone);
  if (object == nullptr) return SPWebKitNode();
  // Without this, JavaScriptCore could collect the object while only native code refers to the
  // clone.
  JSValueProtect(ctx, object);
  return clone;
}

}  // namespace js
}  // namespace tarvo
