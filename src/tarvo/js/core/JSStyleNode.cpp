/*
 * Registers the style element's class on top of the Node class and makes its objects, each around
 * a new element node.
 */
#include "tarvo/js/core/JSStyleNode.h"

#include <memory>

#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/HTMLStyleElement.h"

namespace tarvo {
namespace js {
namespace core {

JSObjectRef JSStyleNode::makeObject(JSContextRef ctx) {
  // The holder is typed as the general node pointer, not as HTMLStyleElement.
  return makeObject(ctx, new SPWebKitNode(std::make_shared<HTMLStyleElement>(ctx)));
}

void JSStyleNode::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "HTMLStyleElement";
  createClass(definition, JSNode::JSClass());
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
