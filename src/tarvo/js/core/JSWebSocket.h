// The JavaScript class "WebSocket": client connections to "ws" URLs.
//
// Each object owns a native node (tag "WebSocket") holding one
// net::WebSocketConnection, whose reports become the events "open",
// "message" (data a string, or an ArrayBuffer for binary frames), "close"
// (code, reason and wasClean of the peer's close) and "error" (a connection
// that could not be established; no "close" follows). The object is
// protected from collection while its connection is connecting, open or
// closing, so a page that drops its last reference still gets the events.
// readyState reads 0 while connecting, 1 open, 2 closing, 3 closed.
//
// The handshake's Origin is the page's origin: scheme, host and port of a
// remote page, "http://mirethjslocalhost" for the application's own pages.
// When the page's context ends, every connection stops at once and reports
// nothing more. Every function and property goes through the checked entry
// (JSBinding.h): on another object as `this` it does nothing.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
class PageRuntime;
namespace core {

class JSWebSocket : public JSClassSingleton<JSWebSocket> {
 public:
  void init() override;
  void exposeConstructor(JSContextRef ctx) override;

  // The Origin a connection of the page would send (none without a page).
  static std::string pageOrigin(const PageRuntime* page);

  static JSObjectRef Construct(JSContextRef ctx, JSObjectRef constructor, size_t argumentCount,
                               const JSValueRef arguments[], JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
