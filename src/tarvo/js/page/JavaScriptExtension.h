// The native side of a page extension, and the delegate through which a
// runtime's page-side proxy hears of the extension's events.
//
// A runtime publishes each extension it was given as `ext.<getName()>`. The
// page calls makeCall (synchronous: the result comes back at once) or
// makeCallAsync (the result reaches the page's callback, the last argument
// when it is a function, at a later turn of the main loop). A call fails by
// throwing a standard exception or by storing an Error in `error`; the
// runtime turns either into a page exception. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tarvo/Error.h"
#include "tarvo/Geometry.h"
#include "tarvo/Object.h"

namespace tarvo {
namespace graphics {
class Texture2D;
typedef std::shared_ptr<Texture2D> SPTexture2D;
}  // namespace graphics

namespace js {

class JavaScriptService;
typedef std::shared_ptr<JavaScriptService> SPJavaScriptService;

// Receives an extension's events; the runtimes' proxies implement it.
class JavaScriptExtensionDelegate {
 public:
  virtual ~JavaScriptExtensionDelegate() {}
  // A null object is an event without arguments.
  virtual void notifyEvent(const std::string& name, const SPObject& object) = 0;
  virtual void notifyEvent(const std::string& name, const std::vector<SPObject>& arguments) = 0;
  // A page image over the texture's rectangle (0, 0, size); null when the
  // delegate makes none.
  virtual SPObject createImageObject(const graphics::SPTexture2D& texture, const Dimension2D& size) = 0;
};

typedef std::shared_ptr<JavaScriptExtensionDelegate> SPJavaScriptExtensionDelegate;

class JavaScriptExtension {
 public:
  virtual ~JavaScriptExtension() {}
  // Lifecycle of the runtime that publishes the extension.
  virtual void initialize(const SPJavaScriptService& service) = 0;
  virtual void finalize(const SPJavaScriptService& service) = 0;
  virtual void pause(const SPJavaScriptService& service) = 0;
  virtual void resume(const SPJavaScriptService& service) = 0;
  virtual void addExtensionDelegate(const SPJavaScriptExtensionDelegate& delegate) = 0;
  virtual void removeExtensionDelegate(const SPJavaScriptExtensionDelegate& delegate) = 0;
  // arguments are the page's arguments after the function name.
  virtual SPObject makeCall(const std::string& functionName, const std::vector<SPObject>& arguments,
                            SPError& error) = 0;
  virtual void makeCallAsync(const std::string& functionName, const std::vector<SPObject>& arguments,
                             SPError& error) = 0;
  // The name under which the page sees the extension.
  virtual std::string getName() = 0;
};

typedef std::shared_ptr<JavaScriptExtension> SPJavaScriptExtension;

}  // namespace js
}  // namespace tarvo
