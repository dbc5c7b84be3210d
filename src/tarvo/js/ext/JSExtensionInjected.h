// The proxy of one extension in the accelerated runtime.
//
// The document context makes one per published extension and page context.
// It converts the page's call arguments to framework objects, calls the
// extension, turns a failure (a thrown exception or a stored Error) into a
// page exception whose value is a string, and converts the result back. As
// the extension's delegate it delivers the extension's events to the page's
// listeners on `ext.<name>`, holding back those raised before the page has
// loaded and delivering them, in order, when the runtime says it has.
//
// It holds the extension strongly and the runtime weakly; the extension holds
// it as delegate from initialize until finalize or end. Main thread only.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/js/ext/JSExtensionAdapter.h"
#include "tarvo/js/page/JavaScriptExtension.h"

namespace tarvo {
namespace js {
namespace ext {

struct JSExtensionEvent {
  std::string name;
  std::vector<SPObject> args;
};

class JSExtensionInjected : public JSExtensionAdapter, public JavaScriptExtensionDelegate {
 public:
  JSExtensionInjected(const SPJavaScriptExtension& extension, const std::weak_ptr<JavaScriptService>& service);

  JSValueRef makeCall(const std::string& functionName, JSContextRef ctx, size_t argumentCount,
                      const JSValueRef arguments[], JSValueRef* exception) override;
  JSValueRef makeCallAsync(const std::string& functionName, JSContextRef ctx, size_t argumentCount,
                           const JSValueRef arguments[], JSValueRef* exception) override;
  // Delivers the held-back events in the order they were raised; from now
  // on events are delivered at once.
  virtual void onPageLoaded();

  // JavaScriptExtensionDelegate
  void notifyEvent(const std::string& name, const SPObject& object) override;
  void notifyEvent(const std::string& name, const std::vector<SPObject>& arguments) override;
  // No page image class exists in this runtime yet: makes none.
  SPObject createImageObject(const graphics::SPTexture2D& texture, const Dimension2D& size) override;

  // The node's end when its page context ends: leaves the extension's
  // delegates, then releases the page's listeners.
  void end() override;

  // The extension's initialize with the runtime, then this proxy as its
  // delegate.
  void initialize();
  // The extension's finalize with the runtime, then leaves its delegates.
  void finalize();
  void pause();
  void resume();

  const SPJavaScriptExtension& getExtension() const { return extension; }
  bool isPageLoaded() const { return pageLoaded; }
  size_t getPendingEventCount() const { return pendingEvents.size(); }

 private:
  void deliver(const std::string& name, const std::vector<SPObject>& arguments);
  std::vector<SPObject> convertArguments(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[]);
  std::string failureText(const std::string& functionName, const char* what);

  SPJavaScriptExtension extension;
  std::weak_ptr<JavaScriptService> javaScriptService;
  std::deque<JSExtensionEvent> pendingEvents;
  bool pageLoaded = false;
};

typedef std::shared_ptr<JSExtensionInjected> SPJSExtensionInjected;

}  // namespace ext
}  // namespace js
}  // namespace tarvo
