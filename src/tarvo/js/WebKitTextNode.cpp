/*
 * Provides the leaf node of the tree, which carries a piece of text. The text's size is reported
 * to NativeMemory when the node is made and at each setText, and the child operations do nothing.
 */
#include "tarvo/js/WebKitTextNode.h"

#include <algorithm>
#include <limits>

#include "tarvo/js/NativeMemory.h"
#include "tarvo/js/core/JSNode.h"

namespace tarvo {
namespace js {

namespace {

void countText(const std::string& text) {
  // The report takes an int32_t, so a longer text is counted as the largest int32_t instead of
  // wrapping negative.
  NativeMemory::reportExternalMemory(
      static_cast<int32_t>(std::min<size_t>(text.size(), std::numeric_limits<int32_t>::max())));
}

}  // namespace

WebKitTextNode::WebKitTextNode(const std::string& text) : WebKitNode("text"), text(text) { countText(text); }

void WebKitTextNode::setText(const std::string& value) {
  text = value;
  countText(text);
}

// True means nothing was refused, as for a null child in the base class.
bool WebKitTextNode::appendChild(const SPWebKitNode&) { return true; }

void WebKitTextNode::removeChild(const SPWebKitNode&) {}

bool WebKitTextNode::insertBefore(const SPWebKitNode&, const SPWebKitNode&) { return true; }

bool WebKitTextNode::replaceChild(const SPWebKitNode&, const SPWebKitNode&) { return true; }

void WebKitTextNode::appendInnerHTML(std::string& out) { out += text; }

void WebKitTextNode::appendTextContent(std::string& out) { out += text; }

SPWebKitNode WebKitTextNode::cloneShallow(JSContextRef ctx) {
  std::shared_ptr<WebKitTextNode> clone = std::make_shared<WebKitTextNode>(text);
  JSObjectRef object = core::JSNode::JSClass()->makeNodeObject(ctx, clone);
  // No script object, no clone.
  if (object == nullptr) return SPWebKitNode();
  JSValueProtect(ctx, object);
  return clone;
}

}  // namespace js
}  // namespace tarvo
