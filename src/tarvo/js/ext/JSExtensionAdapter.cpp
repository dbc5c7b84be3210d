/*
 * Keeps the listeners of a page in one list per event name and calls them in the order they were
 * added. Listener functions and the page object are protected in JavaScriptCore when stored and
 * unprotected when dropped, so each protect needs its matching unprotect. A dispatch works on a
 * copy of the list, which leaves listeners free to change the stored one. Once end has run, the
 * ended flag turns adding and dispatching into no-ops.
 */
#include "tarvo/js/ext/JSExtensionAdapter.h"

#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace ext {

using utils::JSUtilities;

JSExtensionAdapter::~JSExtensionAdapter() {}

void JSExtensionAdapter::setPageObject(JSContextRef ctx, JSObjectRef object) {
  if (ended) return;
  // The global context is kept because end later unprotects without being given a context.
  globalContext = JSContextGetGlobalContext(ctx);
  if (pageObject != nullptr) JSValueUnprotect(globalContext, pageObject);
  pageObject = object;
  if (pageObject != nullptr) JSValueProtect(globalContext, pageObject);
}

void JSExtensionAdapter::addEventListener(JSContextRef ctx, const std::string& type, JSValueRef listener,
                                          bool once) {
  if (ended || listener == nullptr || !JSValueIsObject(ctx, listener)) return;
  JSObjectRef function = JSValueToObject(ctx, listener, nullptr);
  if (function == nullptr || !JSObjectIsFunction(ctx, function)) return;
  if (globalContext == nullptr) globalContext = JSContextGetGlobalContext(ctx);
  std::vector<Listener>& list = listeners[type];
  // The once flag is part of the identity: f added with once false and again with once true makes
  // two entries, and the next event calls both.
  for (const Listener& existing : list) {
    if (existing.once == once && JSValueIsStrictEqual(ctx, existing.function, function)) return;
  }
  JSValueProtect(globalContext, function);
  list.push_back(Listener{function, once});
}

void JSExtensionAdapter::removeEventListener(JSContextRef ctx, const std::string& type, JSValueRef listener,
                                             bool once) {
  auto found = listeners.find(type);
  if (found == listeners.end() || listener == nullptr) return;
  std::vector<Listener>& list = found->second;
  for (auto it = list.begin(); it != list.end(); ++it) {
    // Adding refuses duplicates, so the first match is the only one, and returning avoids using
    // the erased iterator.
    if (it->once == once && JSValueIsStrictEqual(ctx, it->function, listener)) {
      JSValueUnprotect(globalContext, it->function);
      list.erase(it);
      return;
    }
  }
}

size_t JSExtensionAdapter::getEventListenerCount(const std::string& type) const {
  auto found = listeners.find(type);
  return found == listeners.end() ? 0 : found->second.size();
}

void JSExtensionAdapter::dispatchEvent(const std::string& type) {
  if (ended || globalContext == nullptr) return;
  JSObjectRef event = JSObjectMake(globalContext, nullptr, nullptr);
  JSUtilities::SetPropertyAsString(globalContext, event, "type", type, false);
  if (pageObject != nullptr) JSUtilities::SetPropertyAsJSObject(globalContext, event, "target", pageObject, false);
  JSValueRef value = event;
  dispatchEventWithArguments(type, 1, &value);
}

void JSExtensionAdapter::dispatchEventWithArguments(const std::string& type, size_t count,
                                                    const JSValueRef values[]) {
  if (ended || globalContext == nullptr) return;
  auto found = listeners.find(type);
  if (found == listeners.end()) return;
  // Once-listeners leave the list before they run; every function stays
  // protected until its call has returned.
  const std::vector<Listener> snapshot = found->second;
  // This second protection outlasts the one given back below. With a, b (once) and c in the list,
  // all three are called, but the stored list is already a and c, so an event of the same type
  // raised by a does not run b again.
  for (const Listener& listener : snapshot) JSValueProtect(globalContext, listener.function);
  std::vector<Listener>& list = found->second;
  for (auto it = list.begin(); it != list.end();) {
    if (it->once) {
      JSValueUnprotect(globalContext, it->function);
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  // A listener may call end, which clears globalContext. The retained local copy keeps the
  // unprotects below valid, and they run even for listeners skipped after end.
  JSGlobalContextRef ctx = globalContext;
  JSGlobalContextRetain(ctx);
  for (const Listener& listener : snapshot) {
    if (!ended) JSUtilities::CallJSFunction(ctx, listener.function, pageObject, count, values, "extension event");
    JSValueUnprotect(ctx, listener.function);
  }
  JSGlobalContextRelease(ctx);
}

void JSExtensionAdapter::end() {
  if (ended) return;
  ended = true;
  // Without a global context nothing was protected: setPageObject and addEventListener both store
  // it first.
  if (globalContext == nullptr) return;
  for (auto& entry : listeners) {
    for (const Listener& listener : entry.second) JSValueUnprotect(globalContext, listener.function);
  }
  listeners.clear();
  if (pageObject != nullptr) JSValueUnprotect(globalContext, pageObject);
  pageObject = nullptr;
  globalContext = nullptr;
}

}  // namespace ext
}  // namespace js
}  // namespace tarvo
