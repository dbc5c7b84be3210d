// The JavaScript class "Script" of the "script" element, and its node.
//
// A script element runs when it is attached to a parent: its own text, or
// the file or URL named by `src`, then fires "load" (or "error" when an
// asynchronous load failed). Scripts of the page's markup are synchronous:
// each runs while the page is built, when its element is appended, so they
// run in document order and see the elements that enclose them and what
// was built before them; a markup script with `src` and `defer` runs once
// the document is built, before "DOMContentLoaded". Scripts
// the page makes are asynchronous unless `async` is set to false: an inline
// one runs on a later turn of the main loop, a `src` one when its load
// completes. A `type` that contains "shader" (in any case) is loaded and
// fires "load" but is not run. Once run, attaching the element again does
// nothing; a failed load leaves it to be tried again.
//
// The pending load's callback and the scheduled evaluation hold the node and
// do nothing once it has ended (its page went away). Main thread only.
#pragma once

#include <string>

#include "tarvo/Error.h"
#include "tarvo/StringEncoding.h"
#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/dom/WebKitNode.h"

namespace tarvo {
namespace js {
namespace core {

class ScriptData : public WebKitNode {
 public:
  // With the attribute "type" "text/javascript".
  explicit ScriptData(JSContextRef ctx);

  const std::string& getSrc() const { return src; }
  void setSrc(const std::string& value) { src = value; }
  bool isAsync() const { return async; }
  void setAsync(bool value) { async = value; }
  bool isExecuted() const { return executed; }
  // The source that is or was run.
  const std::string& getText() const { return text; }

  // "src" and "async" of markup are set as the object's properties.
  bool isPropertyAttribute(const std::string& name, std::string& property) override;
  // Loads and runs the script unless it has run already.
  void nodeAdded(const SPWebKitNode& newParent) override;
  bool supportsEvent(const std::string& type) override;
  // A markup script is synchronous and runs as soon as it is attached.
  void setAttributesFromXML(const TiXmlElement* element) override;

  // Runs a script that waited for the document to be built, unless it ran
  // or its page ended.
  void runDeferred();

  // With an error: logged and "error" dispatched. Otherwise the content is
  // run (unless a shader) and "load" dispatched.
  void evaluateScript(const std::string& content, StringEncoding encoding, const SPError& error);

 private:
  // Runs evaluateScript with the text on a later turn of the main loop.
  void scheduleEvaluation(const std::string& content);
  // Loads the `src` file now and runs it (a markup script) or schedules it.
  void runSynchronously();

  std::string src;
  std::string text;
  bool async = true;
  bool fromMarkup = false;
  bool executed = false;
  bool deferred = false;
};

class JSScriptNode : public JSClassSingleton<JSScriptNode> {
 public:
  JSScriptNode() : JSClassSingleton<JSScriptNode>(true) {}
  void init() override;
  using JSAbstractObject::makeObject;
  // A new script node and its object.
  JSObjectRef makeObject(JSContextRef ctx) override;
  std::string getTagName() override { return "script"; }
  // The illegal constructor HTMLScriptElement.
  void exposeConstructor(JSContextRef ctx) override;

  // Static values of the class table.
  static JSValueRef GetSrc(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static bool SetSrc(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value, JSValueRef* exception);
  static JSValueRef GetType(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static bool SetType(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value, JSValueRef* exception);
  static JSValueRef GetAsync(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static bool SetAsync(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value,
                       JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
