// The simple element classes: "HTMLBodyElement" (the document's body),
// "HTMLDivElement" ("div") and "HTMLSpanElement" ("span").
//
// Each has Node as its parent engine class, so its objects have every Node
// member over a WebKitNode. A div or a span is a plain node of its tag that
// takes part in layout; the page reaches both through the document's
// createElement and the markup, and their global constructors exist for
// instanceof only ("Illegal constructor" with new). The body object is made
// once, by the document, over the body node it made; the body class has no
// tag, so createElement("body") gives null.
#pragma once

#include <string>

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSBody : public JSClassSingleton<JSBody> {
 public:
  void init() override;
  // The body node becomes a touch target.
  static void Initialize(JSContextRef ctx, JSObjectRef object);
};

class JSDiv : public JSClassSingleton<JSDiv> {
 public:
  JSDiv() : JSClassSingleton<JSDiv>(true) {}
  void init() override;
  using JSAbstractObject::makeObject;
  // A new "div" node, layout enabled, and its object.
  JSObjectRef makeObject(JSContextRef ctx) override;
  std::string getTagName() override { return "div"; }
};

class JSSpan : public JSClassSingleton<JSSpan> {
 public:
  JSSpan() : JSClassSingleton<JSSpan>(true) {}
  void init() override;
  using JSAbstractObject::makeObject;
  // A new "span" node, layout enabled, and its object.
  JSObjectRef makeObject(JSContextRef ctx) override;
  std::string getTagName() override { return "span"; }
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
