// The JavaScript class "Anchor" of the "a" element, with the parts of its
// `href`.
//
// An anchor's node is a JSAnchorData that keeps the href text and its parts,
// split with libcurl's URL API when href is assigned. Text that libcurl does
// not take as an absolute URL (a relative path, a malformed URL) keeps its
// text and has no parts. An `href` attribute of markup stays a plain
// attribute: only the property sets the URL. The class publishes no
// constructor; the page makes anchors through createElement("a") and the
// markup. Main thread only.
#pragma once

#include <string>

#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/dom/WebKitNode.h"

namespace tarvo {
namespace js {
namespace core {

class JSAnchorData : public WebKitNode {
 public:
  explicit JSAnchorData(JSContextRef ctx) : WebKitNode(ctx, "a") {}

  // Stores text and splits it; the parts are empty when it does not parse.
  void setURL(const std::string& text);
  const std::string& getURL() const { return url; }
  // Without their separators (":", "?", "#"); the port as decimal text,
  // empty when the URL names none.
  const std::string& getScheme() const { return scheme; }
  const std::string& getHost() const { return host; }
  const std::string& getPort() const { return port; }
  const std::string& getPath() const { return path; }
  const std::string& getQuery() const { return query; }
  const std::string& getFragment() const { return fragment; }

 private:
  std::string url;
  std::string scheme;
  std::string host;
  std::string port;
  std::string path;
  std::string query;
  std::string fragment;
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
