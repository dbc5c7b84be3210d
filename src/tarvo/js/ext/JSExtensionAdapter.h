// The native object behind a page's `ext.<name>`: it keeps the page's event
// listeners of any event name and calls them, and it forwards the page's
// makeCall and makeCallAsync (JSExtensionInjected does the forwarding).
//
// Listeners and the page object are protected from the collector while the
// adapter lives and released by end, which the document context calls
// before the global context goes away; after end nothing reaches the page.
// Listener calls run over a snapshot, so a listener may add or remove
// listeners while it runs. Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <map>
#include <string>
#include <vector>

#include "tarvo/Object.h"

namespace tarvo {
namespace js {
namespace ext {

class JSExtensionAdapter : public Object {
 public:
  explicit JSExtensionAdapter(const std::string& tagName) : tagName(tagName) {}
  ~JSExtensionAdapter() override;

  const std::string& getTagName() const { return tagName; }
  // Extensions raise events of any name.
  bool supportsEvent(const std::string&) const { return true; }

  virtual JSValueRef makeCall(const std::string& functionName, JSContextRef ctx, size_t argumentCount,
                              const JSValueRef arguments[], JSValueRef* exception) = 0;
  virtual JSValueRef makeCallAsync(const std::string& functionName, JSContextRef ctx, size_t argumentCount,
                                   const JSValueRef arguments[], JSValueRef* exception) = 0;

  // The page object that listeners receive as `this`; protected until end.
  void setPageObject(JSContextRef ctx, JSObjectRef object);
  JSObjectRef getPageObject() const { return pageObject; }
  // The global context of the page object; null before it is set and after
  // end.
  JSGlobalContextRef getGlobalContext() const { return globalContext; }

  // A function already listening to type (in the same list) is not added
  // again; values that are not functions are ignored.
  void addEventListener(JSContextRef ctx, const std::string& type, JSValueRef listener, bool once);
  void removeEventListener(JSContextRef ctx, const std::string& type, JSValueRef listener, bool once);
  size_t getEventListenerCount(const std::string& type) const;

  // Calls the listeners of type with a new event object {type, target}.
  void dispatchEvent(const std::string& type);
  // Calls the listeners of type with the values as positional arguments.
  void dispatchEventWithArguments(const std::string& type, size_t count, const JSValueRef values[]);

  // Releases the listeners and the page object; later dispatches do nothing.
  virtual void end();
  bool hasEnded() const { return ended; }

 private:
  struct Listener {
    JSObjectRef function;
    bool once;
  };

  std::string tagName;
  JSGlobalContextRef globalContext = nullptr;
  JSObjectRef pageObject = nullptr;
  bool ended = false;
  std::map<std::string, std::vector<Listener>> listeners;
};

}  // namespace ext
}  // namespace js
}  // namespace tarvo
