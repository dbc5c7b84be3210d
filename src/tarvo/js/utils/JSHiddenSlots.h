// Engine values that one engine object keeps alive for native code.
//
// Native records (an event's target, a node's touch events) must not hold
// raw references that the collector does not see, and protecting them would
// tie cycles that never end. Instead the owner object carries, under a
// symbol of the document context, a keeper object whose named properties are
// the slots: the collector traces them as long as the owner lives, and a
// cycle through them is collected like any other.
//
// A page can reach the keeper (Object.getOwnPropertySymbols) and change the
// slots; readers therefore check the type of whatever a slot holds and never
// keep it beyond the call. Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>

namespace tarvo {
namespace js {
namespace utils {

class JSHiddenSlots {
 public:
  // Stores value (null: undefined) in the owner's slot; makes the keeper on
  // first use. Does nothing without a global context.
  static void Set(JSContextRef ctx, JSObjectRef owner, const std::string& slot, JSValueRef value);
  // The slot's value; null when the slot is absent or undefined.
  static JSValueRef Get(JSContextRef ctx, JSObjectRef owner, const std::string& slot);
  // The slot's value when it is an object, else null.
  static JSObjectRef GetObject(JSContextRef ctx, JSObjectRef owner, const std::string& slot);
  static void Remove(JSContextRef ctx, JSObjectRef owner, const std::string& slot);
};

}  // namespace utils
}  // namespace js
}  // namespace tarvo
