// The JavaScript class "Audio" (also HTMLAudioElement and HTMLMediaElement,
// and the element made for the tag "audio"): a thin binding over the node
// JSAudioData, which keeps the element's state and plays its sound.
//
// The private data of an Audio object is a heap-held SPWebKitNode holding a
// JSAudioData, as for every class built on Node (Node's finalizer frees it).
// Every member first checks that `this` is an Audio object; any other
// receiver finds nothing and the member does nothing.
//
// Numbers are read as numbers (true counts as 1, anything else as 0); writes
// to duration, ended and paused are accepted and ignored. `buffered` is one
// empty object shared by every Audio object of a global context.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <memory>
#include <string>

#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/core/JSAudioData.h"

namespace tarvo {
namespace js {
namespace core {

class JSAudio : public JSClassSingleton<JSAudio> {
 public:
  void init() override;
  // The constructor under the names Audio, HTMLAudioElement and
  // HTMLMediaElement, and the shared `buffered` object.
  void exposeConstructor(JSContextRef ctx) override;
  std::string getTagName() override { return "audio"; }
  // A new element: a JSAudioData without a source and its object.
  JSObjectRef makeObject(JSContextRef ctx) override;
  using JSAbstractObject::makeObject;

  // The node of an Audio object; null for any other value.
  static std::shared_ptr<JSAudioData> getAudioData(JSContextRef ctx, JSValueRef value);
  // The object the Audio objects of the page of ctx share as their
  // `buffered`; null before the page published the constructor. It is let
  // go when the page's global context ends.
  JSObjectRef getBuffered(JSContextRef ctx) const;

  // `new Audio([src])`: the source is taken as given (a query stays).
  static JSObjectRef ObjectConstructor(JSContextRef ctx, JSObjectRef constructor, size_t argumentCount,
                                       const JSValueRef arguments[], JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
