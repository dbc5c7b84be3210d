// A JavaScript value kept alive by native code.
//
// The value is protected from collection on construction and let go by
// unprotect, on release, or, for objects registered for it, when the global
// context ends. Unprotecting needs the document context's global context:
// without one nothing changes (the engine already dropped everything).
// Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <memory>

#include "tarvo/js/ContextDestroyListener.h"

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

  // Joins the document context's listener set, so the value is let go when
  // the global context ends.
  void registerContextDestroy();
  bool isAlive() const { return value != nullptr; }
  void unprotect();
  void contextDestroyed() override;

  // Null once let go.
  JSValueRef getValue() const { return value; }
  // The value as an object; null when it was let go or is no object.
  JSObjectRef getObject() const;

 private:
  JSValueRef value;
  bool registered = false;
};

}  // namespace js
}  // namespace tarvo
