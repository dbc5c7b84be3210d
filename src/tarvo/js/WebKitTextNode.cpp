#include "tarvo/js/WebKitTextNode.h"

#include "tarvo/js/core/JSNode.h"

namespace tarvo {
namespace js {

bool WebKitTextNode::appendChild(const SPWebKitNode&) { return true; }

void WebKitTextNode::removeChild(const SPWebKitNode&) {}

bool WebKitTextNode::insertBefore(const SPWebKitNode&, const SPWebKitNode&) { return true; }

bool WebKitTextNode::replaceChild(const SPWebKitNode&, const SPWebKitNode&) { return true; }

void WebKitTextNode::appendInnerHTML(std::string& out) { out += text; }

void WebKitTextNode::appendTextContent(std::string& out) { out += text; }

SPWebKitNode WebKitTextNode::cloneNode(JSContextRef ctx, bool) {
  std::shared_ptr<WebKitTextNode> clone = std::make_shared<WebKitTextNode>(text);
  core::JSNode::JSClass()->makeNodeObject(ctx, clone);
  return clone;
}

}  // namespace js
}  // namespace tarvo
