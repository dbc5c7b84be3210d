// The JavaScript class "Node": the face of a native WebKitNode and the parent
// engine class of every DOM-like class.
//
// The private data of a Node object (and of every object of a class built on
// it) is a heap-held SPWebKitNode; the code that makes the object creates the
// holder and Node's finalizer frees it. The members read or change the node;
// a `this` that carries no node (through call or apply) makes every member do
// nothing. The class publishes one illegal constructor as both `Element` and
// `HTMLElement`, for instanceof.
//
// GetEventHandler and SetEventHandler are the accessors of every on-event
// property of the runtime's class tables: the event type is the property
// name without its "on".
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <vector>

#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/dom/WebKitNode.h"

namespace tarvo {
namespace js {
namespace core {

class JSNode : public JSClassSingleton<JSNode> {
 public:
  void init() override;
  void exposeConstructor(JSContextRef ctx) override;

  // A new plain node of the tag and its object.
  virtual JSObjectRef makeNodeObject(JSContextRef ctx, const std::string& tagName);
  // A new Node object for an existing node.
  virtual JSObjectRef makeNodeObject(JSContextRef ctx, const SPWebKitNode& node);

  // The node of an object of Node or of a class built on it; empty for any
  // other value.
  static SPWebKitNode getWebKitNode(JSContextRef ctx, JSValueRef value);
  // A new array of the nodes' objects with an `item` function.
  static JSObjectRef makeCollection(JSContextRef ctx, const std::vector<SPWebKitNode>& nodes);

  // addEventListener and addEventListenerOnce (once) on node: (type,
  // listener) where the listener is a function or an object with a
  // handleEvent function; null and undefined do nothing, another value
  // throws. The Window class uses them for the window node.
  static JSValueRef AddListenerToNode(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                                      const JSValueRef arguments[], JSValueRef* exception, bool once);
  static JSValueRef RemoveListenerFromNode(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                                           const JSValueRef arguments[], bool once);

  static JSValueRef GetEventHandler(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName,
                                    JSValueRef* exception);
  static bool SetEventHandler(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef value,
                              JSValueRef* exception);
  // The row of an on-event property (name: "on" and the event type) in a
  // class's table of values.
  static constexpr JSStaticValue eventHandler(const char* name) {
    return {name, GetEventHandler, SetEventHandler, kJSPropertyAttributeNone};
  }

  static void Initialize(JSContextRef ctx, JSObjectRef object);
  static void Finalize(JSObjectRef object);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
