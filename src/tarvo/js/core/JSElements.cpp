/*
 * Defines three element classes that take their members from Node and differ in how their objects
 * begin. For a div or a span the native node comes first: makeObject creates it, enables layout
 * and hands the class a heap-allocated shared pointer as the object's private data. The body class
 * makes no node itself and relies on the engine's initialize callback instead, which sets up the
 * node found through the object.
 */
#include "tarvo/js/core/JSElements.h"

#include <memory>

#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitNode.h"

namespace tarvo {
namespace js {
namespace core {

namespace {

// A plain node of the tag that is laid out, wrapped in its object.
JSObjectRef makeLayoutNodeObject(JSAbstractObject* clazz, JSContextRef ctx, const std::string& tag) {
  auto node = std::make_shared<WebKitNode>(ctx, tag);
  node->enableLayout();
  return clazz->makeObject(ctx, new SPWebKitNode(node));
}

}  // namespace

void JSBody::Initialize(JSContextRef ctx, JSObjectRef object) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, object);
  // An object for which no node is found is left as it is.
  if (node) node->setTouchEnabled(true);
}

void JSBody::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "HTMLBodyElement";
  definition.initialize = Initialize;
  createClass(definition, JSNode::JSClass());
  className = "HTMLBodyElement";
}

JSObjectRef JSDiv::makeObject(JSContextRef ctx) { return makeLayoutNodeObject(this, ctx, "div"); }

void JSDiv::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "HTMLDivElement";
  createClass(definition, JSNode::JSClass());
  className = "HTMLDivElement";
}

JSObjectRef JSSpan::makeObject(JSContextRef ctx) { return makeLayoutNodeObject(this, ctx, "span"); }

void JSSpan::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "HTMLSpanElement";
  createClass(definition, JSNode::JSClass());
  className = "HTMLSpanElement";
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
