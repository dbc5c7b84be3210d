// A JavaScript value kept alive by native code.
//
// The value is protected from collection on construction and let go by
// unprotect, on release, or, for objects registered for it, when the global
// context ends. The value belongs to the global context of the page of the
// ctx it was made with: unprotecting needs that global context, and once
// it has gone nothing changes (the engine already dropped everything). A
// value of a context of no page is never let go here: its context's end
// drops it.
// Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <memory>

#include "tarvo/js/page/ContextDestroyListener.h"
#include "tarvo/js/page/PageHandle.h"

namespace tarvo {
namespace js {

class JSProtectedObject;
typedef std::shared_ptr<JSProtectedObject> SPJSProtectedObject;

class JSProtectedObject : public ContextDestroyListener {
 public:
  JSProtectedObject(JSContextRef ctx, JSValueRef value);
  ~JSProtectedObject() override;

  JSProtectedObject(const JSProtectedObject&) = delete;
  JSProtectedObject& operator=(const JSProtectedObject&) = delete;

  // Joins its page's listener set, so the value is let go when the global
  // context ends.
  void registerContextDestroy();
  bool isAlive() const { return value != nullptr; }
  void unprotect();
  void contextDestroyed() override;

  // Null once let go.
  JSValueRef getValue() const { return value; }
  // The value as an object; null when it was let go or is no object.
  JSObjectRef getObject() const;
  // The global context the value belongs to while it lives; null after
  // and for a value of a context of no page.
  JSGlobalContextRef getContext() const;

 private:
  JSValueRef value;
  bool registered = false;
  PageHandle page;
  JSGlobalContextRef global = nullptr;
};

}  // namespace js
}  // namespace tarvo
