/*
 * Carries calls from the page to an extension and events from the extension back to the page. A
 * call has its arguments converted, runs with the calling page set as current, and reports failure
 * as a string in the page's exception slot. Events arrive through notifyEvent: they collect in
 * pendingEvents until onPageLoaded, and after that deliver turns them into listener calls at once.
 * Delivery relies on the listeners and the global context kept by JSExtensionAdapter, so it stops
 * when the adapter ends.
 */
#include "tarvo/js/ext/JSExtensionInjected.h"

#include <exception>

#include "tarvo/Log.h"
#include "tarvo/js/page/PageHandle.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace ext {

using utils::JSUtilities;

JSExtensionInjected::JSExtensionInjected(const SPJavaScriptExtension& extension,
                                         const std::weak_ptr<JavaScriptService>& service)
    : JSExtensionAdapter("JSExtension"), extension(extension), javaScriptService(service) {}

void JSExtensionInjected::initialize() {
  // The weak pointer is locked anew for each such call, so the extension receives null once the
  // runtime is gone.
  extension->initialize(javaScriptService.lock());
  extension->addExtensionDelegate(getSPThis<JSExtensionInjected>());
}

void JSExtensionInjected::finalize() {
  // The proxy is still a delegate while the extension finalizes and leaves only afterwards.
  extension->finalize(javaScriptService.lock());
  extension->removeExtensionDelegate(getSPThis<JSExtensionInjected>());
}

void JSExtensionInjected::pause() { extension->pause(javaScriptService.lock()); }

void JSExtensionInjected::resume() { extension->resume(javaScriptService.lock()); }

void JSExtensionInjected::end() {
  extension->removeExtensionDelegate(getSPThis<JSExtensionInjected>());
  JSExtensionAdapter::end();
}

std::vector<SPObject> JSExtensionInjected::convertArguments(JSContextRef ctx, size_t argumentCount,
                                                            const JSValueRef arguments[]) {
  std::vector<SPObject> values;
  // Index 0 holds the function name. Three page arguments reserve two places and convert indexes 1
  // and 2; a count of 0 is tested first because 0 - 1 would wrap to a huge size_t.
  values.reserve(argumentCount > 0 ? argumentCount - 1 : 0);
  for (size_t i = 1; i < argumentCount; ++i) values.push_back(JSUtilities::JSValueToSPObject(ctx, arguments[i]));
  return values;
}

namespace {

// An extension hears a call without the call's context: it is host code,
// and the calling page is current while it runs.
PageHandle callingPage(JSContextRef ctx) {
  PageRuntime* page = PageRuntime::of(ctx);
  return page != nullptr ? page->getHandle() : PageHandle();
}

}  // namespace

// For an extension named "A", the function "open" and the text "no file" this gives: Exception
// calling 'A' extension with 'open' funtionName: no file.
std::string JSExtensionInjected::failureText(const std::string& functionName, const char* what) {
  return "Exception calling '" + extension->getName() + "' extension with '" + functionName +
         "' funtionName: " + what;
}

JSValueRef JSExtensionInjected::makeCall(const std::string& functionName, JSContextRef ctx, size_t argumentCount,
                                         const JSValueRef arguments[], JSValueRef* exception) {
  SPError error;
  SPObject result;
  try {
    const std::vector<SPObject> values = convertArguments(ctx, argumentCount, arguments);
    // The scope closes with the try block, so the arguments are converted before it opens and the
    // result after it has closed.
    const CurrentPageScope scope(callingPage(ctx));
    result = extension->makeCall(functionName, values, error);
  } catch (const std::exception& e) {
    result.reset();
    error = Error::New(failureText(functionName, e.what()));
  } catch (...) {
    result.reset();
    error = Error::New(failureText(functionName, "Unknown exception"));
  }
  // A stored error wins over a result returned beside it: the page gets the message as its
  // exception, and the result is dropped.
  if (error) {
    if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, error->getMessage());
    return JSValueMakeNull(ctx);
  }
  try {
    return JSUtilities::SPObjectToJSValue(ctx, result);
  } catch (const std::exception& e) {
    if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, failureText(functionName, e.what()));
  }
  return JSValueMakeNull(ctx);
}

JSValueRef JSExtensionInjected::makeCallAsync(const std::string& functionName, JSContextRef ctx,
                                              size_t argumentCount, const JSValueRef arguments[],
                                              JSValueRef* exception) {
  SPError error;
  try {
    const std::vector<SPObject> values = convertArguments(ctx, argumentCount, arguments);
    const CurrentPageScope scope(callingPage(ctx));
    extension->makeCallAsync(functionName, values, error);
  } catch (const std::exception& e) {
    error = Error::New(failureText(functionName, e.what()));
  } catch (...) {
    error = Error::New(failureText(functionName, "Unknown exception"));
  }
  // Null is returned on success and on failure alike; only the exception slot tells them apart.
  if (error && exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, error->getMessage());
  return JSValueMakeNull(ctx);
}

void JSExtensionInjected::notifyEvent(const std::string& name, const SPObject& object) {
  std::vector<SPObject> arguments;
  // A null object leaves the list empty, and deliver then gives listeners the {type, target} event
  // object instead of a positional value.
  if (object) arguments.push_back(object);
  notifyEvent(name, arguments);
}

void JSExtensionInjected::notifyEvent(const std::string& name, const std::vector<SPObject>& arguments) {
  if (!pageLoaded) {
    pendingEvents.push_back(JSExtensionEvent{name, arguments});
    return;
  }
  deliver(name, arguments);
}

void JSExtensionInjected::onPageLoaded() {
  pageLoaded = true;
  // A listener may raise further events; those queue behind or go out at
  // once, in order either way.
  while (!pendingEvents.empty()) {
    // The event leaves the queue before its listeners run, so a nested onPageLoaded cannot deliver
    // it a second time.
    JSExtensionEvent event = std::move(pendingEvents.front());
    pendingEvents.pop_front();
    deliver(event.name, event.args);
  }
}

void JSExtensionInjected::deliver(const std::string& name, const std::vector<SPObject>& arguments) {
  // Events still held back when the adapter ended are dropped here.
  if (hasEnded()) return;
  // The proxy stays alive while page listeners run, even if one ends the
  // page.
  const SPJSExtensionInjected self = getSPThis<JSExtensionInjected>();
  if (arguments.empty()) {
    dispatchEvent(name);
    return;
  }
  JSGlobalContextRef ctx = getGlobalContext();
  if (ctx == nullptr) return;
  // The values live in a heap vector, where the collector does not look:
  // each is protected until the listeners have run.
  std::vector<JSValueRef> values;
  // With the space reserved, push_back does not reallocate, so every protected value reaches the
  // list that is unprotected below, even when a later conversion throws.
  values.reserve(arguments.size());
  JSGlobalContextRetain(ctx);
  try {
    for (const SPObject& argument : arguments) {
      JSValueRef value = JSUtilities::SPObjectToJSValue(ctx, argument);
      JSValueProtect(ctx, value);
      values.push_back(value);
    }
    dispatchEventWithArguments(name, values.size(), values.data());
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "The event '%s' of the extension '%s' could not be delivered: %s", name.c_str(),
                       extension->getName().c_str(), e.what());
  }
  for (JSValueRef value : values) JSValueUnprotect(ctx, value);
  JSGlobalContextRelease(ctx);
}

SPObject JSExtensionInjected::createImageObject(const graphics::SPTexture2D&, const Dimension2D&) {
  return SPObject();
}

}  // namespace ext
}  // namespace js
}  // namespace tarvo
