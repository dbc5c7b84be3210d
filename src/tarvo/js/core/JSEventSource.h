// The JavaScript class "EventSource": a server-sent event stream.
//
// Each object owns a native node (tag "EventSource") holding one
// net::EventSourceConnection, whose reports become the events "open",
// "error" and one event per stream event: of the stream's event type
// ("message" when it names none), with data, lastEventId and origin (the
// scheme, host and port of the stream's URL). The object is protected from
// collection until the source is closed (by close, by a response that
// refuses the stream, or by the end of the page's context), so a page that
// drops its last reference still gets the events. The constructor's URL is
// resolved against the page; the constants CONNECTING, OPEN and CLOSED are
// on the constructor's prototype. Every function and property goes through
// the checked entry (JSBinding.h): on another object as `this` it does
// nothing.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSEventSource : public JSClassSingleton<JSEventSource> {
 public:
  void init() override;
  void exposeConstructor(JSContextRef ctx) override;

  static JSObjectRef Construct(JSContextRef ctx, JSObjectRef constructor, size_t argumentCount,
                               const JSValueRef arguments[], JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
