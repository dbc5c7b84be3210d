// The JavaScript class "CSSStyleDeclaration": the `style` object of every
// node, and the result of the window's getComputedStyle.
//
// Its private data is a heap-held SPStyleDeclarations shared with the node
// it styles (WebKitNode::setStyleObject); every change is followed by the
// node's layout through the declarations' weak delegate, so a style object
// kept after its node has gone only stores values. The declaration
// properties of the class table store their value as a string under their
// own name (hyphenated names with hyphens, the padding, margin and border
// names in camel case); setProperty stores under any name. The class has no
// global constructor. Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <memory>
#include <string>

#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/dom/JSStyleDelegate.h"

namespace tarvo {
namespace js {
namespace core {

class JSStyle : public JSClassSingleton<JSStyle> {
 public:
  void init() override;

  // A new style object with no declarations, telling delegate (which may be
  // empty) of its changes.
  JSObjectRef makeStyleObject(JSContextRef ctx, const std::weak_ptr<JSStyleDelegate>& delegate);
  // A new style object without delegate holding a copy of the declarations
  // of styleObject (none for a value that is no style object), where each
  // padding, margin and border name without an entry reads "0px".
  JSObjectRef makeComputedStyle(JSContextRef ctx, JSValueRef styleObject);
  // The declarations of a style object; null for any other value.
  static SPStyleDeclarations getDeclarations(JSContextRef ctx, JSValueRef value);

  // Every declaration as name, ":", value, ";" in name order, no blanks.
  static std::string getCssText(const StyleDeclarations& declarations);
  static std::string getCssText(const StyleDeclarations::Map& declarations);
  // Replaces every declaration by those parsed from text and tells the
  // delegate once.
  static void setCssText(StyleDeclarations& declarations, const std::string& text);

  static JSValueRef GetDeclaration(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName,
                                   JSValueRef* exception);
  static bool SetDeclaration(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef value,
                             JSValueRef* exception);
  static JSValueRef GetCssText(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef* exception);
  static bool SetCssText(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef value,
                         JSValueRef* exception);
  static JSValueRef SetProperty(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef GetPropertyValue(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                     size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
  static void Finalize(JSObjectRef object);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
