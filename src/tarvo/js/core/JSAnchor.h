// The JavaScript class "Anchor" of the "a" element, with the parts of its
// `href`.
//
// An anchor's node is a JSAnchorData that keeps the href text and its parts,
// split as net::URLParts splits them when href is assigned. Text that does
// not split as an absolute URL (a relative path, a malformed URL) keeps its
// text and has no parts. An `href` attribute of markup stays a plain
// attribute: only the property sets the URL. The class publishes no
// constructor; the page makes anchors through createElement("a") and the
// markup. Main thread only.
#pragma once

#include <string>

#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/net/URL.h"

namespace tarvo {
namespace js {
namespace core {

class JSAnchorData : public WebKitNode {
 public:
  explicit JSAnchorData(JSContextRef ctx) : WebKitNode(ctx, "a") {}

  // Stores text and splits it; the parts are empty when it does not parse.
  void setURL(const std::string& text);
  const std::string& getURL() const { return url; }
  // The parts without their separators (":", "?", "#"); the port as
  // decimal text, empty when the URL names none.
  const net::URLParts& getParts() const { return parts; }

 private:
  std::string url;
  net::URLParts parts;
};

class JSAnchor : public JSClassSingleton<JSAnchor> {
 public:
  void init() override;
  using JSAbstractObject::makeObject;
  // A new anchor node with an empty URL and its object.
  JSObjectRef makeObject(JSContextRef ctx) override;
  std::string getTagName() override { return "a"; }

  // Static values of the class table.
  static JSValueRef GetHref(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static bool SetHref(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value, JSValueRef* exception);
  static JSValueRef GetProtocol(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static JSValueRef GetHostname(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static JSValueRef GetHost(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static JSValueRef GetPort(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static JSValueRef GetPathname(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static JSValueRef GetSearch(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static JSValueRef GetHash(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
