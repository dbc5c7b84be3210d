/*
 * Runs the script elements of a page. Joining a parent starts the work: nodeAdded chooses between
 * inline text, an asynchronous load, a wait until the document is built and a blocking load, and
 * the routes that run code meet in evaluateScript. That function sets the executed flag, which
 * keeps an element from running again when it is moved, and then dispatches "load"; a reported
 * load failure dispatches "error" instead. Work that is put off holds the node by a shared pointer
 * and tests isEnded() before it runs.
 */
#include "tarvo/js/core/JSScriptNode.h"

#include <exception>
#include <memory>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/page/PageDocument.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/page/PageWarnings.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/Scheduler.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

// The script of `this`; null for any other value. The object holds the node
// for as long as a call on it runs.
ScriptData* scriptOf(JSContextRef ctx, JSValueRef value) {
  SPWebKitNode* holder = JSScriptNode::privateOf<SPWebKitNode>(ctx, value);
  // The dynamic_cast tests the node's real type, so a holder with another kind of node also gives
  // null.
  return holder != nullptr ? dynamic_cast<ScriptData*>(holder->get()) : nullptr;
}

}  // namespace

// A default, so that the type reads as JavaScript until markup or the page sets another.
ScriptData::ScriptData(JSContextRef ctx) : WebKitNode(ctx, "script") { setAttribute("type", "text/javascript"); }

bool ScriptData::isPropertyAttribute(const std::string& name, std::string& property) {
  // property is not written for these two names, so the caller's own value of it stands.
  if (name == "src" || name == "async") return true;
  return WebKitNode::isPropertyAttribute(name, property);
}

bool ScriptData::supportsEvent(const std::string& type) {
  return type == "load" || type == "error" || WebKitNode::supportsEvent(type);
}

void ScriptData::setAttributesFromXML(const TiXmlElement* element) {
  // Must come before the base call: cleared afterwards, async would lose the value just read from
  // the markup.
  async = false;
  fromMarkup = true;
  WebKitNode::setAttributesFromXML(element);
}

void ScriptData::nodeAdded(const SPWebKitNode& newParent) {
  WebKitNode::nodeAdded(newParent);
  // An inline script's text is gathered from its children each time it is added, even when it has
  // already run. It is cleared first because appendTextContent adds to what is there.
  if (src.empty()) {
    text.clear();
    appendTextContent(text);
  }
  if (executed) return;
  if (util::StringUtils::toLowerCase(getAttribute("type")) == "module") {
    // Browsers without modules skip such a script; the page is told why.
    executed = true;
    // executed is already set, so adding the element again ends at the test above.
    PageWarnings::warnOnce(getPage().get(), PageWarnings::MODULE_SCRIPT);
    return;
  }
  PageRuntime* context = getPage().get();
  // The callbacks and the document's deferred list outlast this call, so they need a shared
  // pointer and not `this`.
  std::shared_ptr<ScriptData> self = std::static_pointer_cast<ScriptData>(getSPNode());
  if (context == nullptr || !self) return;
  if (async) {
    if (src.empty()) {
      scheduleEvaluation(text);
      return;
    }
    try {
      // The captured pointer keeps the node alive until the load answers; the result is dropped if
      // the node has ended meanwhile.
      context->loadResourceStringAsync(
          src,
          [self](const std::string& content, StringEncoding encoding, const SPError& error) {
            if (!self->isEnded()) self->evaluateScript(content, encoding, error);
          },
          true);
    } catch (const std::exception& e) {
      // An exception here is only logged, while a failure reported to the callback goes to
      // evaluateScript and dispatches "error".
      VREK_LOG_ERROR_TAG("JS", "Cannot open the javascript file '%s': %s", src.c_str(),
                         Exception::reasonOf(e.what()).c_str());
    }
    return;
  }
  if (src.empty()) {
    // Runs before nodeAdded returns.
    evaluateScript(text, UTF8_STRING_ENCODING, SPError());
    return;
  }
  // A deferred file of the page's markup waits until the document is built.
  if (fromMarkup && !deferred && hasAttribute("defer") && context->getDocument().isBuildingDocument()) {
    // Marks the script so that it is not queued twice. If the element is added again while it
    // waits, this branch is skipped and the script runs at once; runDeferred then finds executed
    // set and does nothing.
    deferred = true;
    context->getDocument().deferScript(self);
    return;
  }
  runSynchronously();
}

void ScriptData::runDeferred() {
  // The script may have run, or its node ended, while it waited.
  if (executed || isEnded()) return;
  runSynchronously();
}

void ScriptData::runSynchronously() {
  PageRuntime* context = getPage().get();
  if (context == nullptr) return;
  std::string content;
  try {
    content = context->getResourceLoader().loadString(src, true);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "Cannot open the javascript file '%s': %s", src.c_str(),
                       Exception::reasonOf(e.what()).c_str());
    return;
  }
  if (fromMarkup) {
    evaluateScript(content, UTF8_STRING_ENCODING, SPError());
  } else {
    // An element made by a script runs in a later scheduler call, so the code that added it
    // finishes first and can still set onload.
    scheduleEvaluation(content);
  }
}

void ScriptData::scheduleEvaluation(const std::string& content) {
  std::shared_ptr<ScriptData> self = std::static_pointer_cast<ScriptData>(getSPNode());
  framework::SPApplication application = framework::Application::getInstance();
  if (!self || !application || !application->getScheduler()) {
    VREK_LOG_ERROR_TAG("JS", "The script '%s' cannot run later: the application has no scheduler", src.c_str());
    return;
  }
  // A delay of 0 still goes through the scheduler. The content is copied because the caller's
  // string may be gone by then, and the page may be gone too, hence the test of the scope as well
  // as of the node.
  application->getScheduler()->scheduleFunctionCallAfterDelay(
      [self, content]() {
        const CurrentPageScope scope(self->getPage());
        if (scope && !self->isEnded()) self->evaluateScript(content, UTF8_STRING_ENCODING, SPError());
      },
      0);
}

void ScriptData::evaluateScript(const std::string& content, StringEncoding encoding, const SPError& error) {
  if (error) {
    VREK_LOG_ERROR_TAG("JS", "Cannot load the script '%s': %s", src.c_str(),
                       Exception::reasonOf(error->getMessage()).c_str());
    // Returns with executed still false, so adding the element again tries the load once more.
    dispatchEvent("error");
    return;
  }
  // The node may be dropped by the script it runs.
  SPWebKitNode hold = getSPNode();
  try {
    const std::string type = util::StringUtils::toLowerCase(getAttribute("type"));
    // A type such as "x-shader/x-vertex" marks data for the page: its text is stored but not
    // evaluated, and "load" is still dispatched.
    const bool shader = type.find("shader") != std::string::npos;
    text = content;
    if (!shader) {
      VREK_LOG_DEBUG_TAG("JS", "\n Evaluate JavaScript from script inside file '%s' (%s)", src.c_str(),
                         stringEncodingToString(encoding).c_str());
      PageResourceLoader::showEncodingWarning(src, encoding);
      if (PageRuntime* context = getPage().get()) {
        context->evaluateJavaScript(text, "script", src);
      }
    }
    // Before "load": a listener that moves the element does not run it again.
    executed = true;
    dispatchEvent("load");
  } catch (const std::exception& e) {
    // An exception out of the evaluation skips both the executed flag and "load".
    VREK_LOG_ERROR_TAG("JS", "\n Native error evaluating script inside file %s: %s", src.c_str(),
                       Exception::reasonOf(e.what()).c_str());
  }
}

// --- The class.

JSObjectRef JSScriptNode::makeObject(JSContextRef ctx) {
  return makeObject(ctx, new SPWebKitNode(std::make_shared<ScriptData>(ctx)));
}

void JSScriptNode::exposeConstructor(JSContextRef ctx) {
  // classRef ties the published name to this class, so instanceof works, while `new` ends in
  // illegalConstructor.
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, illegalConstructor);
  nameConstructor(ctx, constructor);
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "HTMLScriptElement", constructor, false);
}

namespace {

JSValueRef GetSrc(JSContextRef ctx, ScriptData& script) { return JSUtilities::StringToJSValue(ctx, script.getSrc()); }

void SetSrc(JSContextRef ctx, ScriptData& script, JSValueRef value) {
  script.setSrc(JSUtilities::ValueToString(ctx, value));
}

JSValueRef GetType(JSContextRef ctx, ScriptData& script) {
  // The type lives in the attribute alone, so property and attribute cannot differ. It is read
  // again when the node is added and when the script is evaluated.
  return JSUtilities::StringToJSValue(ctx, script.getAttribute("type"));
}

void SetType(JSContextRef ctx, ScriptData& script, JSValueRef value) {
  script.setAttribute("type", JSUtilities::ValueToString(ctx, value));
}

JSValueRef GetAsync(JSContextRef ctx, ScriptData& script) { return JSValueMakeBoolean(ctx, script.isAsync()); }

void SetAsync(JSContextRef ctx, ScriptData& script, JSValueRef value) { script.setAsync(JSValueToBoolean(ctx, value)); }

}  // namespace

// core:: is needed: inside the member function a plain GetSrc would name the member itself, not
// the helper above.
VREK_JS_GETTER(JSScriptNode::GetSrc, Script, scriptOf, src, core::GetSrc)
VREK_JS_SETTER(JSScriptNode::SetSrc, Script, scriptOf, src, core::SetSrc)
VREK_JS_GETTER(JSScriptNode::GetType, Script, scriptOf, type, core::GetType)
VREK_JS_SETTER(JSScriptNode::SetType, Script, scriptOf, type, core::SetType)
VREK_JS_GETTER(JSScriptNode::GetAsync, Script, scriptOf, async, core::GetAsync)
VREK_JS_SETTER(JSScriptNode::SetAsync, Script, scriptOf, async, core::SetAsync)

namespace {

const JSStaticValue kStaticValues[] = {
    {"src", JSScriptNode::GetSrc, JSScriptNode::SetSrc, kJSPropertyAttributeNone},
    {"type", JSScriptNode::GetType, JSScriptNode::SetType, kJSPropertyAttributeNone},
    {"async", JSScriptNode::GetAsync, JSScriptNode::SetAsync, kJSPropertyAttributeNone},
    JSNode::eventHandler("onload"),
    JSNode::eventHandler("onerror"),
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace

void JSScriptNode::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Script";
  definition.staticValues = kStaticValues;
  createClass(definition, JSNode::JSClass());
  className = "Script";
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
