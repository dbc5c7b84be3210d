// The process-wide document context of the accelerated runtime.
//
// It owns the engine's context group and global context (whose global object
// is of the class "Window"), registers the runtime's JavaScript classes in
// their fixed order and lets each publish itself on the global object,
// evaluates scripts and reports their exceptions, pauses and resumes the
// runtime, and tells every registered ContextDestroyListener when the global
// context ends. The JavaScript service makes it in its init and destroys it
// in its end. Main thread only; nothing locks.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/Error.h"
#include "tarvo/js/ContextDestroyListener.h"

class TiXmlNode;

namespace tarvo {
namespace js {

class JavaScriptService;
class WebKitNode;

namespace core {
class JSAbstractObject;
}

class WebKitContext {
 public:
  // The window's "error" event: (context, exception value, file, line).
  typedef std::function<void(JSContextRef, JSValueRef, const std::string&, const std::string&)> ErrorDispatcher;

  static WebKitContext* getInstance();
  // The context when one exists; never makes one.
  static WebKitContext* getExistingInstance();
  static void destroyInstance();

  virtual ~WebKitContext();

  // IllegalStateException "Trying to initialize and already initialized JS
  // Context" when a global context exists. A failure part-way leaves the
  // context without a global context, so a later call can try again.
  void initGlobalContext();
  // IllegalStateException "Trying to end a not initialized JS Context"
  // without a global context.
  void endGlobalContext();
  // endGlobalContext, then initGlobalContext.
  void reload();
  bool isInitialised() const { return initialised; }

  void setJavaScriptService(const std::weak_ptr<JavaScriptService>& service) { javaScriptService = service; }
  const std::weak_ptr<JavaScriptService>& getJavaScriptService() const { return javaScriptService; }

  // Inserting twice keeps one entry; removing an absent listener does
  // nothing.
  void addContextDestroyListener(ContextDestroyListener* listener);
  void removeContextDestroyListener(ContextDestroyListener* listener);
  size_t getContextDestroyListenerCount() const { return contextDestroyListeners.size(); }

  JSGlobalContextRef getGlobalContext() const { return globalContext; }
  JSObjectRef getGlobalObject() const;
  // The registered class objects in registration order.
  const std::vector<core::JSAbstractObject*>& getRegisteredClasses() const { return registeredClasses; }
  // The symbol under which objects keep their hidden slots
  // (utils::JSHiddenSlots); null without a global context.
  JSValueRef getHiddenSlotKey() const { return hiddenSlotKey; }

  // A new element object of the tag: the element class registered for the
  // tag, else a plain Node for the known tags without a class of their own;
  // null for any other tag. The tag is compared exactly.
  JSObjectRef createElement(JSContextRef ctx, const std::string& tag);
  // Builds the children of xml under parent, in document order: texts become
  // text nodes, elements the node of createElement for their lower-cased
  // name (a plain node when no class takes it) with their attributes and
  // children, appended once their own children are built. Comments and
  // declarations are skipped.
  void buildNodesFromXML(const TiXmlNode* xml, const std::shared_ptr<WebKitNode>& parent);

  // Runs script; an exception is printed (and raised to the window) and
  // handed back through errorOut, never thrown. A non-empty fileName is the
  // script's source URL.
  void evaluateJavaScript(const std::string& script, const std::string& tag, const std::string& fileName,
                          SPError* errorOut = nullptr);
  // As evaluateJavaScript, answering the result's text; empty after a
  // failure or without a value.
  std::string evaluateJavaScriptAndGetResult(const std::string& script, const std::string& tag,
                                             const std::string& fileName, SPError* errorOut = nullptr);

  // Pausing stops the audio system; resuming starts it again. Neither
  // counts: one resume undoes any number of pauses.
  void pause();
  void resume();
  bool isPaused() const { return paused; }

  // The frame's end on the main thread: releases what finalizers queued.
  void frameEnded();

  // Who raises the window's "error" event; none until the window's events
  // exist.
  void setErrorDispatcher(const ErrorDispatcher& dispatcher) { errorDispatcher = dispatcher; }
  void dispatchWindowError(JSContextRef ctx, JSValueRef exception, const std::string& file,
                           const std::string& line);

  void setURL(const std::string& value) { url = value; }
  const std::string& getURL() const { return url; }
  void setDecipherKey(const std::string& key) { decipherKey = key; }
  const std::string& getDecipherKey() const { return decipherKey; }

 private:
  WebKitContext();
  void registerClasses();
  // Releases whatever a partial initGlobalContext made.
  void releaseGlobalContext();
  void releaseHiddenSlotKey();

  static WebKitContext* instance;

  bool initialised = false;
  bool paused = false;
  JSGlobalContextRef globalContext = nullptr;
  JSContextGroupRef contextGroup = nullptr;
  std::vector<core::JSAbstractObject*> registeredClasses;
  std::map<std::string, core::JSAbstractObject*> tagClasses;
  // Tags that become plain nodes.
  const std::set<std::string> knownTags{"abbr",  "br",  "DocumentFragment", "form",   "input", "iframe",
                                        "nav",   "select", "title",         "option", "p",     "link",
                                        "table", "tbody",  "textarea",      "modernizr"};
  JSValueRef hiddenSlotKey = nullptr;
  std::weak_ptr<JavaScriptService> javaScriptService;
  std::unordered_map<ContextDestroyListener*, ContextDestroyListener*> contextDestroyListeners;
  ErrorDispatcher errorDispatcher;
  std::string url;
  std::string decipherKey;
};

}  // namespace js
}  // namespace tarvo
