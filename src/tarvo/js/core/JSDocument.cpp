#include "tarvo/js/core/JSDocument.h"

#include <set>

#include "tarvo/Log.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/WebKitTextNode.h"
#include "tarvo/js/core/JSCanvas.h"
#include "tarvo/js/core/JSElements.h"
#include "tarvo/js/core/JSEvent.h"
#include "tarvo/js/core/JSImage.h"
#include "tarvo/js/core/JSLocation.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

// The fixed answer of `referrer`.
const char* const REFERRER = "https://www.merovand.com/";

bool isEventType(const std::string& type) {
  static const std::set<std::string> types{"load", "DOMContentReady", "DOMContentLoaded", "readystatechange"};
  return types.count(type) != 0;
}

// The document node behind a Document object; null for anything else.
std::shared_ptr<DocumentNode> documentNodeOf(JSContextRef ctx, JSValueRef value) {
  SPWebKitNode* holder = JSDocument::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? std::dynamic_pointer_cast<DocumentNode>(*holder) : std::shared_ptr<DocumentNode>();
}

}  // namespace

bool DocumentNode::supportsEvent(const std::string& type) {
  return isEventType(type) || WebKitNode::supportsEvent(type);
}

void JSDocument::setReadyState(const SPWebKitNode& node, int32_t state) {
  auto document = std::dynamic_pointer_cast<DocumentNode>(node);
  if (!document) return;
  document->setReadyState(state);
  document->dispatchEvent("readystatechange");
}

void JSDocument::exposeConstructor(JSContextRef ctx) {
  SPWebKitNode window = WebKitContext::getInstance()->getWindowNode();
  if (!window) return;
  auto node = std::make_shared<DocumentNode>();
  node->setTouchEnabled(true);
  JSObjectRef document = makeObject(ctx, new SPWebKitNode(node));
  // Appended once its object exists, so the tree keeps the object alive.
  window->appendChild(node);
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "document", document, true);
  JSUtilities::SetPropertyAsJSObject(ctx, document, "parentWindow", global, false);
}

void JSDocument::Initialize(JSContextRef ctx, JSObjectRef object) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, object);
  if (!node) return;
  node->setTouchEnabled(true);
  JSUtilities::SetPropertyAsJSObject(ctx, object, "location", JSLocation::JSClass()->makeObject(ctx), false);
  auto head = std::make_shared<WebKitNode>("head");
  JSObjectRef headObject = JSNode::JSClass()->makeNodeObject(ctx, head);
  auto body = std::make_shared<WebKitNode>("body");
  body->enableLayout();
  body->setDrawsBackground(true);
  JSObjectRef bodyObject = JSBody::JSClass()->makeObject(ctx, new SPWebKitNode(body));
  node->appendChild(head);
  node->appendChild(body);
  JSUtilities::SetPropertyAsJSObject(ctx, object, "body", bodyObject, false);
  JSUtilities::SetPropertyAsJSObject(ctx, object, "head", headObject, false);
}

// --- Static values.

JSValueRef JSDocument::GetDocumentElement(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  return documentNodeOf(ctx, object) ? static_cast<JSValueRef>(object) : JSValueMakeUndefined(ctx);
}

JSValueRef JSDocument::GetReadyState(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  std::shared_ptr<DocumentNode> node = documentNodeOf(ctx, object);
  if (!node) return JSValueMakeUndefined(ctx);
  static const char* const states[] = {"loading", "interactive", "complete"};
  const int32_t state = node->getReadyState();
  return JSUtilities::StringToJSValue(ctx, state >= 0 && state <= 2 ? states[state] : "");
}

JSValueRef JSDocument::GetReferrer(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  return JSUtilities::StringToJSValue(ctx, REFERRER);
}

JSValueRef JSDocument::GetURL(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  WebKitContext* context = WebKitContext::getExistingInstance();
  return JSUtilities::StringToJSValue(ctx, context != nullptr ? context->getURL() : std::string());
}

JSValueRef JSDocument::GetDefaultView(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*) {
  return JSContextGetGlobalObject(ctx);
}

// --- Static functions.

JSValueRef JSDocument::CreateElement(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                     const JSValueRef arguments[], JSValueRef*) {
  if (argumentCount < 1) return JSValueMakeNull(ctx);
  const std::string name = util::StringUtils::toLowerCase(JSUtilities::ValueToString(ctx, arguments[0]));
  WebKitContext* context = WebKitContext::getExistingInstance();
  if (context == nullptr) return JSValueMakeNull(ctx);
  if (JSObjectRef element = context->createElement(ctx, name)) return element;
  if (name == "mouseevent") return JSEvent::JSClass()->makeObject(ctx);
  if (name == "image") return JSImage::JSClass()->makeObject(ctx);
  if (name == "screencanvas") {
    // The page draws straight to the screen from now on.
    if (context->getSceneRenderer()) context->getSceneRenderer()->setScreenCanvasEnabled(true);
    return JSCanvas::JSClass()->createScreenCanvas(ctx);
  }
  VREK_LOG_WARNING_TAG("JS", "Not implemented createElement: %s", name.c_str());
  return JSValueMakeNull(ctx);
}

JSValueRef JSDocument::CreateEvent(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                   const JSValueRef[], JSValueRef*) {
  if (argumentCount < 1) return JSValueMakeNull(ctx);
  return JSEvent::JSClass()->makeObject(ctx);
}

JSValueRef JSDocument::GetElementById(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                      const JSValueRef arguments[], JSValueRef*) {
  if (argumentCount < 1) return JSValueMakeNull(ctx);
  std::string id = JSUtilities::ValueToString(ctx, arguments[0]);
  if (!id.empty() && id[0] == '#') id.erase(0, 1);
  WebKitContext* context = WebKitContext::getExistingInstance();
  SPWebKitNode document = context != nullptr ? context->getDocumentNode() : SPWebKitNode();
  SPWebKitNode found = document ? document->getElementById(id) : SPWebKitNode();
  if (!found || found->getJSObject() == nullptr) {
    VREK_LOG_WARNING_TAG("JS", " Not found getElementById: %s", id.c_str());
    return JSValueMakeNull(ctx);
  }
  return found->getJSObject();
}

JSValueRef JSDocument::CreateDocumentFragment(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t,
                                              const JSValueRef[], JSValueRef*) {
  return JSNode::JSClass()->makeNodeObject(ctx, "DocumentFragment");
}

// The text is kept: a page reads it back as the node's value.
JSValueRef JSDocument::CreateComment(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                     const JSValueRef arguments[], JSValueRef*) {
  const std::string text = argumentCount > 0 ? JSUtilities::ValueToString(ctx, arguments[0]) : std::string();
  return JSNode::JSClass()->makeNodeObject(ctx, std::make_shared<CommentNode>(text));
}

// The text is kept: it is the node's value and the text it adds where it is
// appended.
JSValueRef JSDocument::CreateTextNode(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argumentCount,
                                      const JSValueRef arguments[], JSValueRef*) {
  const std::string text = argumentCount > 0 ? JSUtilities::ValueToString(ctx, arguments[0]) : std::string();
  return JSNode::JSClass()->makeNodeObject(ctx, std::make_shared<WebKitTextNode>(text));
}

namespace {

const JSStaticValue kStaticValues[] = {
    {"documentElement", JSDocument::GetDocumentElement, nullptr, kJSPropertyAttributeNone},
    {"readyState", JSDocument::GetReadyState, nullptr, kJSPropertyAttributeNone},
    {"referrer", JSDocument::GetReferrer, nullptr, kJSPropertyAttributeNone},
    {"URL", JSDocument::GetURL, nullptr, kJSPropertyAttributeNone},
    {"defaultView", JSDocument::GetDefaultView, nullptr, kJSPropertyAttributeNone},
    {"onreadystatechange", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onload", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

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
