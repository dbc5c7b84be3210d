/*
 * Creates the page's document object and answers its properties and functions. Making the object
 * runs Initialize, which hangs head and body under the new node; only then does exposeConstructor
 * link that node to the window and publish the object. Later calls come from the engine through
 * the class tables to the wrappers made by the macros, which find the DocumentNode behind `this`
 * and pass it to the functions in the unnamed namespace. Those fetch the PageRuntime from the
 * context on each call when they need it, and must cope with there being none.
 */
#include "tarvo/js/core/JSDocument.h"

#include <set>
#include <utility>

#include "tarvo/Log.h"
#include "tarvo/js/core/JSCanvas.h"
#include "tarvo/js/core/JSElements.h"
#include "tarvo/js/core/JSEvent.h"
#include "tarvo/js/core/JSImage.h"
#include "tarvo/js/core/JSLocation.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitSceneRenderer.h"
#include "tarvo/js/dom/WebKitTextNode.h"
#include "tarvo/js/page/PageDocument.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

// The fixed answer of `referrer`.
const char* const REFERRER = "https://www.merovand.com/";

// The match is exact and case-sensitive: "domcontentloaded" is not found.
bool isEventType(const std::string& type) {
  static const std::set<std::string> types{"load", "DOMContentReady", "DOMContentLoaded", "readystatechange"};
  return types.count(type) != 0;
}

// The document node behind a Document object; null for anything else. The
// object holds the node for as long as a call on it runs.
DocumentNode* documentNodeOf(JSContextRef ctx, JSValueRef value) {
  SPWebKitNode* holder = JSDocument::privateOf<SPWebKitNode>(ctx, value);
  // The cast gives null both for an empty holder and for a node of another kind, so callers test
  // one result.
  return holder != nullptr ? dynamic_cast<DocumentNode*>(holder->get()) : nullptr;
}

}  // namespace

// Adds the document's own types to those of the base class, which still decides about the rest.
bool DocumentNode::supportsEvent(const std::string& type) {
  return isEventType(type) || WebKitNode::supportsEvent(type);
}

// The state is stored before the event goes out, so a listener that reads readyState sees the new
// value: state 1 reads "interactive". The local shared pointer keeps the node alive while
// listeners run.
void JSDocument::setReadyState(const SPWebKitNode& node, int32_t state) {
  auto document = std::dynamic_pointer_cast<DocumentNode>(node);
  if (!document) return;
  document->setReadyState(state);
  document->dispatchEvent("readystatechange");
}

// Needs the runtime and its window node to exist already; without them no document is published.
void JSDocument::exposeConstructor(JSContextRef ctx) {
  PageRuntime* context = PageRuntime::of(ctx);
  SPWebKitNode window = context != nullptr ? context->getDocument().getWindowNode() : SPWebKitNode();
  if (!window) return;
  auto node = std::make_shared<DocumentNode>(ctx);
  node->setTouchEnabled(true);
  // The object gets its own heap-held shared pointer to the node. It has to be passed at creation,
  // because Initialize runs inside this call and reads the node back from the object.
  JSObjectRef document = makeObject(ctx, new SPWebKitNode(node));
  // Appended once its object exists, so the tree keeps the object alive.
  window->appendChild(node);
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "document", document, true);
  JSUtilities::SetPropertyAsJSObject(ctx, document, "parentWindow", global, false);
}

// Runs once for each Document object the engine creates, before the code that asked for the object
// gets it back. Without a node behind the object nothing is set up, and location, head and body
// stay unset.
void JSDocument::Initialize(JSContextRef ctx, JSObjectRef object) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, object);
  if (!node) return;
  node->setTouchEnabled(true);
  JSUtilities::SetPropertyAsJSObject(ctx, object, "location", JSLocation::JSClass()->makeObject(ctx), false);
  auto head = std::make_shared<WebKitNode>(ctx, "head");
  // As with the document itself, the head and body objects are made before their nodes join the
  // tree.
  JSObjectRef headObject = JSNode::JSClass()->makeNodeObject(ctx, head);
  auto body = std::make_shared<WebKitNode>(ctx, "body");
  // Only the body is given layout and a background; the head stays a plain node.
  body->enableLayout();
  body->setDrawsBackground(true);
  JSObjectRef bodyObject = JSBody::JSClass()->makeObject(ctx, new SPWebKitNode(body));
  node->appendChild(head);
  node->appendChild(body);
  JSUtilities::SetPropertyAsJSObject(ctx, object, "body", bodyObject, false);
  JSUtilities::SetPropertyAsJSObject(ctx, object, "head", headObject, false);
}

// --- Static values and functions.

namespace {

// The document is its own root element: head and body hang directly under it, so
// document.documentElement === document holds.
JSValueRef GetDocumentElement(JSContextRef, DocumentNode&, JSObjectRef object) { return object; }

JSValueRef GetReadyState(JSContextRef ctx, DocumentNode& node) {
  static const char* const states[] = {"loading", "interactive", "complete"};
  const int32_t state = node.getReadyState();
  // setReadyState does not check its argument, so the range test here guards the array: 2 gives
  // "complete", 3 gives an empty string.
  return JSUtilities::StringToJSValue(ctx, state >= 0 && state <= 2 ? states[state] : "");
}

JSValueRef GetReferrer(JSContextRef ctx, DocumentNode&) { return JSUtilities::StringToJSValue(ctx, REFERRER); }

JSValueRef GetURL(JSContextRef ctx, DocumentNode&) {
  PageRuntime* context = PageRuntime::of(ctx);
  // Without a runtime the address reads as an empty string, not as an exception.
  return JSUtilities::StringToJSValue(ctx, context != nullptr ? context->getLocation().getURL() : std::string());
}

// The same global object that parentWindow holds.
JSValueRef GetDefaultView(JSContextRef ctx, DocumentNode&) { return JSContextGetGlobalObject(ctx); }

// Reads arguments[0] without checking the count and so relies on the minimum of 1 in its
// VREK_JS_FUNCTION_ANSWERING entry. Names are lower-cased first, so "DIV" and "div" are the same
// request.
JSValueRef CreateElement(JSContextRef ctx, DocumentNode&, size_t, const JSValueRef arguments[], JSValueRef*) {
  const std::string name = util::StringUtils::toLowerCase(JSUtilities::ValueToString(ctx, arguments[0]));
  PageRuntime* context = PageRuntime::of(ctx);
  if (context == nullptr) return nullptr;
  // The page document's own elements come first; the special names below are tried only when it
  // makes nothing for the name.
  if (JSObjectRef element = context->getDocument().createElement(ctx, name)) return element;
  // Not an element at all: the page gets the same kind of object as from createEvent.
  if (name == "mouseevent") return JSEvent::JSClass()->makeObject(ctx);
  if (name == "image") return JSImage::JSClass()->makeObject(ctx);
  if (name == "screencanvas") {
    // The page draws straight to the screen from now on.
    if (context->getSceneRenderer()) context->getSceneRenderer()->setScreenCanvasEnabled(true);
    return JSCanvas::JSClass()->createScreenCanvas(ctx);
  }
  // An unknown name is logged and raises no exception, so the page's script runs on.
  VREK_LOG_WARNING_TAG("JS", "Not implemented createElement: %s", name.c_str());
  return nullptr;
}

// The requested event type is not looked at: each call gives a new Event object of the same class.
JSValueRef CreateEvent(JSContextRef ctx, DocumentNode&, size_t, const JSValueRef[], JSValueRef*) {
  return JSEvent::JSClass()->makeObject(ctx);
}

JSValueRef GetElementById(JSContextRef ctx, DocumentNode& document, size_t, const JSValueRef arguments[], JSValueRef*) {
  std::string id = JSUtilities::ValueToString(ctx, arguments[0]);
  // Accepts a selector-like id by dropping one leading #: "#menu" finds "menu", while "##menu"
  // looks for "#menu".
  if (!id.empty() && id[0] == '#') id.erase(0, 1);
  SPWebKitNode found = document.getElementById(id);
  // A node without a JavaScript object counts as not found, since there is nothing to hand to the
  // page.
  if (!found || found->getJSObject() == nullptr) {
    VREK_LOG_WARNING_TAG("JS", " Not found getElementById: %s", id.c_str());
    return nullptr;
  }
  return found->getJSObject();
}

JSValueRef CreateDocumentFragment(JSContextRef ctx, DocumentNode&, size_t, const JSValueRef[], JSValueRef*) {
  return JSNode::JSClass()->makeNodeObject(ctx, "DocumentFragment");
}

// The text is kept: a page reads it back as the node's value.
JSValueRef CreateComment(JSContextRef ctx, DocumentNode&, size_t argumentCount, const JSValueRef arguments[],
                         JSValueRef*) {
  // The wrapper's minimum is 0 arguments, so the count is tested here before arguments[0] is
  // touched; a bare createComment() gives an empty comment.
  const std::string text = argumentCount > 0 ? JSUtilities::ValueToString(ctx, arguments[0]) : std::string();
  return JSNode::JSClass()->makeNodeObject(ctx, std::make_shared<CommentNode>(ctx, text));
}

// The text is kept: it is the node's value and the text it adds where it is
// appended.
JSValueRef CreateTextNode(JSContextRef ctx, DocumentNode&, size_t argumentCount, const JSValueRef arguments[],
                          JSValueRef*) {
  // Needs the same count test as CreateComment, for the same reason.
  const std::string text = argumentCount > 0 ? JSUtilities::ValueToString(ctx, arguments[0]) : std::string();
  return JSNode::JSClass()->makeNodeObject(ctx, std::make_shared<WebKitTextNode>(ctx, text));
}

}  // namespace

// On a `this` that is no Document object a value reads undefined and a
// function does nothing and answers null.
VREK_JS_GETTER(JSDocument::GetDocumentElement, Document, documentNodeOf, documentElement, core::GetDocumentElement)
VREK_JS_GETTER(JSDocument::GetReadyState, Document, documentNodeOf, readyState, core::GetReadyState)
VREK_JS_GETTER(JSDocument::GetReferrer, Document, documentNodeOf, referrer, core::GetReferrer)
VREK_JS_GETTER(JSDocument::GetURL, Document, documentNodeOf, URL, core::GetURL)
VREK_JS_GETTER(JSDocument::GetDefaultView, Document, documentNodeOf, defaultView, core::GetDefaultView)
VREK_JS_FUNCTION_ANSWERING(JSDocument::CreateElement, Document, documentNodeOf, createElement, core::CreateElement, 1,
                           SILENT, JSValueMakeNull)
VREK_JS_FUNCTION_ANSWERING(JSDocument::CreateEvent, Document, documentNodeOf, createEvent, core::CreateEvent, 1, SILENT,
                           JSValueMakeNull)
VREK_JS_FUNCTION_ANSWERING(JSDocument::GetElementById, Document, documentNodeOf, getElementById, core::GetElementById,
                           1, SILENT, JSValueMakeNull)
VREK_JS_FUNCTION_ANSWERING(JSDocument::CreateDocumentFragment, Document, documentNodeOf, createDocumentFragment,
                           core::CreateDocumentFragment, 0, SILENT, JSValueMakeNull)
VREK_JS_FUNCTION_ANSWERING(JSDocument::CreateComment, Document, documentNodeOf, createComment, core::CreateComment, 0,
                           SILENT, JSValueMakeNull)
VREK_JS_FUNCTION_ANSWERING(JSDocument::CreateTextNode, Document, documentNodeOf, createTextNode, core::CreateTextNode,
                           0, SILENT, JSValueMakeNull)

namespace {

// The rows have no setters of their own. The engine reads the table up to the row with the null
// name, so that row must stay last. Of the event types the document accepts, only readystatechange
// and load get a handler property here.
const JSStaticValue kStaticValues[] = {
    {"documentElement", JSDocument::GetDocumentElement, nullptr, kJSPropertyAttributeNone},
    {"readyState", JSDocument::GetReadyState, nullptr, kJSPropertyAttributeNone},
    {"referrer", JSDocument::GetReferrer, nullptr, kJSPropertyAttributeNone},
    {"URL", JSDocument::GetURL, nullptr, kJSPropertyAttributeNone},
    {"defaultView", JSDocument::GetDefaultView, nullptr, kJSPropertyAttributeNone},
    JSNode::eventHandler("onreadystatechange"),
    JSNode::eventHandler("onload"),
    {nullptr, nullptr, nullptr, 0},
};

// A function added here also needs its wrapper above, whose declared minimum of arguments must
// match what the implementation reads unchecked.
const JSStaticFunction kStaticFunctions[] = {
    {"createElement", JSDocument::CreateElement, kJSPropertyAttributeNone},
    {"createEvent", JSDocument::CreateEvent, kJSPropertyAttributeNone},
    {"getElementById", JSDocument::GetElementById, kJSPropertyAttributeNone},
    {"createDocumentFragment", JSDocument::CreateDocumentFragment, kJSPropertyAttributeNone},
    {"createComment", JSDocument::CreateComment, kJSPropertyAttributeNone},
    {"createTextNode", JSDocument::CreateTextNode, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

// Starting from the empty definition leaves the callbacks not named here null. With Node's class
// as parent, a property missing from these tables is looked up there next, and the engine runs a
// parent's initializer before this one.
void JSDocument::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Document";
  definition.staticValues = kStaticValues;
  definition.staticFunctions = kStaticFunctions;
  definition.initialize = Initialize;
  createClass(definition, JSNode::JSClass());
  className = "Document";
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
