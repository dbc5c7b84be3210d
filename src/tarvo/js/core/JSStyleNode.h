// The JavaScript class "HTMLStyleElement" of the page's `style` elements.
//
// A class built on Node whose objects carry an HTMLStyleElement node (tag
// "style", no layout of its own); the document finds it under the tag
// "style". It adds no members and publishes nothing on the global object.
// Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSStyleNode : public JSClassSingleton<JSStyleNode> {
 public:
  void init() override;
  // A new style element and its object.
  JSObjectRef makeObject(JSContextRef ctx) override;
  using JSAbstractObject::makeObject;
  std::string getTagName() override { return "style"; }
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
