// The JavaScript class "Document" of the page's single `document` object.
//
// Its node is a DocumentNode (tag "document", node type 9, a ready state),
// a child of the window node with the children "head" and "body"; the page's
// markup is built under those two. Document's parent engine class is Node,
// so the document also has every Node member with the document node as its
// node.
//
// exposeConstructor makes the document node and object when the global
// context registers its classes and publishes them as the read-only global
// `document`; the class's initializer makes the head and body nodes and the
// document's `location`, `head` and `body`. The document context calls
// setReadyState once the page's scripts have run. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/dom/WebKitNode.h"

namespace tarvo {
namespace js {
namespace core {

// The document's node. The ready state is 0 (loading) at creation, then 1
// (interactive) and 2 (complete).
class DocumentNode : public WebKitNode {
 public:
  explicit DocumentNode(JSContextRef ctx) : WebKitNode(ctx, "document") {}

  int32_t getReadyState() const { return readyState; }
  void setReadyState(int32_t state) { readyState = state; }

  // "load", "DOMContentReady", "DOMContentLoaded", "readystatechange" and
  // the pointer and touch types.
  bool supportsEvent(const std::string& type) override;
  int32_t getNodeType() const override { return 9; }

 private:
  int32_t readyState = 0;
};

// The node of `createComment`: tag "comment", node type 8, its text as its
// node value. It adds nothing to a text content.
class CommentNode : public WebKitNode {
 public:
  CommentNode(JSContextRef ctx, const std::string& text) : WebKitNode(ctx, "comment"), text(text) {}

  int32_t getNodeType() const override { return 8; }
  std::string getNodeValue() const override { return text; }
  void appendTextContent(std::string&) override {}

 private:
  std::string text;
};

class JSDocument : public JSClassSingleton<JSDocument> {
 public:
  void init() override;
  // Makes the document node under the window node and its object, and
  // publishes the object as `document`.
  void exposeConstructor(JSContextRef ctx) override;

  // Stores the state in the document node and dispatches
  // "readystatechange" there; any other node is left alone.
  static void setReadyState(const SPWebKitNode& node, int32_t state);

  static void Initialize(JSContextRef ctx, JSObjectRef object);

  // Static values of the class table.
  static JSValueRef GetDocumentElement(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static JSValueRef GetReadyState(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static JSValueRef GetReferrer(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static JSValueRef GetURL(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static JSValueRef GetDefaultView(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);

  // Static functions of the class table.
  static JSValueRef CreateElement(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                  size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef CreateEvent(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef GetElementById(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                   size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef CreateDocumentFragment(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                           size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef CreateComment(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                  size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef CreateTextNode(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                   size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
