#include "tarvo/js/core/JSNode.h"

#include <cmath>
#include <cstdint>

#include "tarvo/js/FinalizationQueue.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/core/JSDOMTokenList.h"
#include "tarvo/js/core/JSStyle.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

JSValueRef undefined(JSContextRef ctx) { return JSValueMakeUndefined(ctx); }

// The node's object, or null.
JSValueRef objectOf(JSContextRef ctx, WebKitNode* node) {
  JSObjectRef object = node != nullptr ? node->getJSObject() : nullptr;
  return object != nullptr ? static_cast<JSValueRef>(object) : JSValueMakeNull(ctx);
}

JSValueRef objectOf(JSContextRef ctx, const SPWebKitNode& node) { return objectOf(ctx, node.get()); }

void raise(JSContextRef ctx, JSValueRef* exception, const std::string& text) {
  if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, text);
}

std::string notAFunction(const std::string& type) {
  return "The given value for " + type + " event is not a function.";
}

// --- Static values.

#define VREK_NODE_OR_UNDEFINED(ctx, object)               \
  SPWebKitNode node = JSNode::getWebKitNode(ctx, object); \
  if (!node) return undefined(ctx)

JSValueRef GetId(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  return JSUtilities::StringToJSValue(ctx, node->getId());
}

bool SetId(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, object);
  if (node) node->setId(JSUtilities::ValueToString(ctx, value));
  return true;
}

JSValueRef GetParentNode(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  return objectOf(ctx, node->getParent());
}

JSValueRef GetOffsetParent(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  WebKitNode* parent = node->getParent();
  if (parent == nullptr || parent->getTagName() == "window") return JSValueMakeNull(ctx);
  return objectOf(ctx, parent);
}

JSValueRef GetTagName(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  return JSUtilities::StringToJSValue(ctx, util::StringUtils::toUpperCase(node->getTagName()));
}

JSValueRef GetFirstChild(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  const std::list<SPWebKitNode>& children = node->getChildren();
  return children.empty() ? JSValueMakeNull(ctx) : objectOf(ctx, children.front());
}

JSValueRef GetLastChild(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  const std::list<SPWebKitNode>& children = node->getChildren();
  return children.empty() ? JSValueMakeNull(ctx) : objectOf(ctx, children.back());
}

JSValueRef GetNextSibling(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  return objectOf(ctx, node->getNextSibling());
}

JSValueRef GetPrevSibling(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  return objectOf(ctx, node->getPreviousSibling());
}

JSValueRef GetChildNodes(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  return JSNode::makeCollection(ctx, node->getChildrenSnapshot());
}

JSValueRef GetClassName(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  return JSUtilities::StringToJSValue(ctx, node->getAttribute("class"));
}

bool SetClassName(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, object);
  if (node) node->setAttribute("class", JSUtilities::ValueToString(ctx, value));
  return true;
}

JSValueRef GetWidth(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  node->layoutIfNeeded();
  return JSValueMakeNumber(ctx, node->getRect().width);
}

JSValueRef GetHeight(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  node->layoutIfNeeded();
  return JSValueMakeNumber(ctx, node->getRect().height);
}

JSValueRef GetOffsetLeft(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  node->layoutIfNeeded();
  if (node->isScaled()) return JSValueMakeNumber(ctx, 0);
  return JSValueMakeNumber(ctx, node->getRect().x - node->getContainerRect().x);
}

JSValueRef GetOffsetTop(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  node->layoutIfNeeded();
  if (node->isScaled()) return JSValueMakeNumber(ctx, 0);
  return JSValueMakeNumber(ctx, node->getRect().y - node->getContainerRect().y);
}

JSValueRef GetZero(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  return JSValueMakeNumber(ctx, 0);
}

JSValueRef GetNodeType(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  return JSValueMakeNumber(ctx, node->getNodeType());
}

JSValueRef GetNodeValue(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  // Texts and comments carry a value.
  if (node->getNodeType() != 3 && node->getNodeType() != 8) return JSValueMakeNull(ctx);
  return JSUtilities::StringToJSValue(ctx, node->getNodeValue());
}

JSValueRef GetInnerHTML(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  std::string html;
  html.reserve(255);
  node->appendInnerHTML(html);
  return JSUtilities::StringToJSValue(ctx, html);
}

bool SetInnerHTML(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, object);
  if (node) node->setInnerHTML(JSUtilities::ValueToString(ctx, value));
  return true;
}

JSValueRef GetTextContent(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  std::string text;
  text.reserve(255);
  node->appendTextContent(text);
  return JSUtilities::StringToJSValue(ctx, text);
}

bool SetTextContent(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, object);
  if (node) node->setInnerText(JSUtilities::ValueToString(ctx, value));
  return true;
}

// The page's one document, whatever node is asked.
JSValueRef GetOwnerDocument(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  WebKitContext* context = WebKitContext::getExistingInstance();
  return objectOf(ctx, context != nullptr ? context->getDocumentNode() : SPWebKitNode());
}

JSValueRef GetAttributes(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_NODE_OR_UNDEFINED(ctx, object);
  return node->getAttributesObject(ctx);
}

// --- Static functions.

// Listener resolution of addEventListener and addEventListenerOnce.
JSValueRef addListener(JSContextRef ctx, JSObjectRef thisObject, size_t argumentCount, const JSValueRef arguments[],
                       JSValueRef* exception, bool once) {
  return JSNode::AddListenerToNode(ctx, JSNode::getWebKitNode(ctx, thisObject), argumentCount, arguments, exception,
                                   once);
}

}  // namespace

JSValueRef JSNode::AddListenerToNode(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                                     const JSValueRef arguments[], JSValueRef* exception, bool once) {
  if (!node || argumentCount < 2) return undefined(ctx);
  const std::string type = JSUtilities::ValueToString(ctx, arguments[0]);
  JSValueRef listener = arguments[1];
  if (JSValueIsNull(ctx, listener) || JSValueIsUndefined(ctx, listener)) return undefined(ctx);
  if (!JSValueIsObject(ctx, listener)) {
    raise(ctx, exception, notAFunction(type));
    return undefined(ctx);
  }
  JSObjectRef function = JSValueToObject(ctx, listener, nullptr);
  if (function == nullptr) return undefined(ctx);
  if (!JSObjectIsFunction(ctx, function)) {
    JSValueRef handleEvent = JSUtilities::GetPropertyAsJSValue(ctx, function, "handleEvent");
    if (handleEvent == nullptr || !JSValueIsObject(ctx, handleEvent)) {
      raise(ctx, exception, notAFunction(type));
      return undefined(ctx);
    }
    function = JSValueToObject(ctx, handleEvent, nullptr);
    if (function == nullptr || !JSObjectIsFunction(ctx, function)) {
      raise(ctx, exception, notAFunction(type));
      return undefined(ctx);
    }
  }
  if (once) {
    node->addEventListenerOnce(type, ctx, function);
  } else {
    node->addEventListener(type, ctx, function);
  }
  return undefined(ctx);
}

namespace {

JSValueRef AddEventListener(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                            const JSValueRef arguments[], JSValueRef* exception) {
  return addListener(ctx, thisObject, argumentCount, arguments, exception, false);
}

JSValueRef AddEventListenerOnce(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef* exception) {
  return addListener(ctx, thisObject, argumentCount, arguments, exception, true);
}

JSValueRef removeListener(JSContextRef ctx, JSObjectRef thisObject, size_t argumentCount,
                          const JSValueRef arguments[], bool once) {
  return JSNode::RemoveListenerFromNode(ctx, JSNode::getWebKitNode(ctx, thisObject), argumentCount, arguments,
                                        once);
}

}  // namespace

JSValueRef JSNode::RemoveListenerFromNode(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                                          const JSValueRef arguments[], bool once) {
  if (!node || argumentCount < 2) return undefined(ctx);
  const std::string type = JSUtilities::ValueToString(ctx, arguments[0]);
  if (!JSValueIsObject(ctx, arguments[1])) return undefined(ctx);
  JSObjectRef function = JSValueToObject(ctx, arguments[1], nullptr);
  if (once) {
    node->removeEventListenerOnce(type, ctx, function);
  } else {
    node->removeEventListener(type, ctx, function);
  }
  return undefined(ctx);
}

namespace {

JSValueRef RemoveEventListener(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                               const JSValueRef arguments[], JSValueRef*) {
  return removeListener(ctx, thisObject, argumentCount, arguments, false);
}

JSValueRef RemoveEventListenerOnce(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                                   const JSValueRef arguments[], JSValueRef*) {
  return removeListener(ctx, thisObject, argumentCount, arguments, true);
}

JSValueRef NotifyEventListeners(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef* exception) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node || argumentCount < 1) return undefined(ctx);
  if (JSUtilities::NativeReentryExhausted()) {
    if (exception != nullptr) *exception = JSUtilities::MakeStackOverflowError(ctx);
    return undefined(ctx);
  }
  node->dispatchEventWithArguments(JSUtilities::ValueToString(ctx, arguments[0]), argumentCount - 1,
                                   argumentCount > 1 ? arguments + 1 : nullptr);
  return undefined(ctx);
}

const char* const HIERARCHY_REQUEST_ERROR = "HierarchyRequestError";

JSValueRef AppendChild(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                       const JSValueRef arguments[], JSValueRef* exception) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node || argumentCount < 1) return undefined(ctx);
  SPWebKitNode child = JSNode::getWebKitNode(ctx, arguments[0]);
  if (!child) {
    raise(ctx, exception, "DOM Exception 8. Calling appendChild with null value.");
    return undefined(ctx);
  }
  if (!node->appendChild(child)) {
    raise(ctx, exception, HIERARCHY_REQUEST_ERROR);
    return undefined(ctx);
  }
  return objectOf(ctx, child);
}

JSValueRef RemoveChild(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                       const JSValueRef arguments[], JSValueRef* exception) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node || argumentCount < 1) return undefined(ctx);
  SPWebKitNode child = JSNode::getWebKitNode(ctx, arguments[0]);
  if (!child) {
    raise(ctx, exception, "DOM Exception 8. Calling removeChild with null value.");
    return undefined(ctx);
  }
  node->removeChild(child);
  return objectOf(ctx, child);
}

JSValueRef InsertBefore(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                        const JSValueRef arguments[], JSValueRef* exception) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node || argumentCount < 1) return undefined(ctx);
  SPWebKitNode newChild = JSNode::getWebKitNode(ctx, arguments[0]);
  if (!newChild) {
    raise(ctx, exception, "DOM Exception 8. Calling InsertBefore with null value.");
    return undefined(ctx);
  }
  SPWebKitNode refChild = argumentCount > 1 ? JSNode::getWebKitNode(ctx, arguments[1]) : SPWebKitNode();
  if (!node->insertBefore(newChild, refChild)) {
    raise(ctx, exception, HIERARCHY_REQUEST_ERROR);
    return undefined(ctx);
  }
  return objectOf(ctx, newChild);
}

JSValueRef ReplaceChild(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                        const JSValueRef arguments[], JSValueRef* exception) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node || argumentCount < 1) return undefined(ctx);
  SPWebKitNode newChild = JSNode::getWebKitNode(ctx, arguments[0]);
  if (!newChild) {
    raise(ctx, exception, "DOM Exception 8. Calling ReplaceChild with null value.");
    return undefined(ctx);
  }
  SPWebKitNode oldChild = argumentCount > 1 ? JSNode::getWebKitNode(ctx, arguments[1]) : SPWebKitNode();
  if (!oldChild) return undefined(ctx);
  if (!node->replaceChild(newChild, oldChild)) {
    raise(ctx, exception, HIERARCHY_REQUEST_ERROR);
    return undefined(ctx);
  }
  return objectOf(ctx, oldChild);
}

JSValueRef GetElementsByTagName(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef*) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node) return undefined(ctx);
  std::vector<SPWebKitNode> found;
  node->getElementsByTagName(JSUtilities::ArgToString(ctx, argumentCount, arguments, 0), found);
  return JSNode::makeCollection(ctx, found);
}

JSValueRef GetElementsByClassName(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                                  const JSValueRef arguments[], JSValueRef*) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node) return undefined(ctx);
  std::vector<SPWebKitNode> found;
  node->getElementsByClassName(JSUtilities::ArgToString(ctx, argumentCount, arguments, 0), found);
  return JSNode::makeCollection(ctx, found);
}

JSValueRef GetElementsByName(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                             const JSValueRef arguments[], JSValueRef*) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node) return undefined(ctx);
  std::vector<SPWebKitNode> found;
  node->getElementsByAttributeValue("name", JSUtilities::ArgToString(ctx, argumentCount, arguments, 0), found);
  return JSNode::makeCollection(ctx, found);
}

JSValueRef SetAttribute(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                        const JSValueRef arguments[], JSValueRef*) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node || argumentCount != 2) return undefined(ctx);
  node->setAttribute(JSUtilities::ValueToString(ctx, arguments[0]), JSUtilities::ValueToString(ctx, arguments[1]));
  return undefined(ctx);
}

JSValueRef HasAttribute(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                        const JSValueRef arguments[], JSValueRef*) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node) return undefined(ctx);
  if (argumentCount != 1) return JSValueMakeBoolean(ctx, false);
  return JSValueMakeBoolean(ctx, node->hasAttribute(JSUtilities::ValueToString(ctx, arguments[0])));
}

JSValueRef GetAttribute(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                        const JSValueRef arguments[], JSValueRef*) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node || argumentCount < 1) return undefined(ctx);
  bool found = false;
  const std::string value = node->getAttribute(JSUtilities::ValueToString(ctx, arguments[0]), &found);
  return found ? JSUtilities::StringToJSValue(ctx, value) : JSValueMakeNull(ctx);
}

JSValueRef RemoveAttribute(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                           const JSValueRef arguments[], JSValueRef*) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node || argumentCount < 1) return undefined(ctx);
  node->removeAttribute(JSUtilities::ValueToString(ctx, arguments[0]));
  return undefined(ctx);
}

JSValueRef CloneNode(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                     const JSValueRef arguments[], JSValueRef*) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node) return undefined(ctx);
  const bool deep = argumentCount > 0 && JSValueToBoolean(ctx, arguments[0]);
  SPWebKitNode clone = node->cloneNode(ctx, deep);
  if (!clone) return JSValueMakeNull(ctx);
  // The copy comes back protected; from here the local keeps it until the
  // page has it.
  JSObjectRef object = clone->getJSObject();
  JSValueUnprotect(ctx, object);
  return object;
}

JSValueRef GetBoundingClientRect(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[],
                                 JSValueRef*) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node) return undefined(ctx);
  node->layoutIfNeeded();
  const Rect rect = node->getRect();
  JSObjectRef result = JSObjectMake(ctx, nullptr, nullptr);
  const std::pair<const char*, double> values[] = {
      {"left", rect.x},          {"top", rect.y},           {"right", rect.x + rect.width},
      {"bottom", rect.y + rect.height}, {"width", rect.width}, {"height", rect.height},
  };
  for (const auto& value : values) {
    JSUtilities::SetPropertyAsJSValue(ctx, result, value.first, JSValueMakeNumber(ctx, value.second), false);
  }
  return result;
}

JSValueRef Focus(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  return undefined(ctx);
}

JSValueRef DispatchEvent(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                         const JSValueRef arguments[], JSValueRef* exception) {
  SPWebKitNode node = JSNode::getWebKitNode(ctx, thisObject);
  if (!node || argumentCount < 1) return undefined(ctx);
  // A listener that dispatches again would nest native frames without end.
  if (JSUtilities::NativeReentryExhausted()) {
    if (exception != nullptr) *exception = JSUtilities::MakeStackOverflowError(ctx);
    return undefined(ctx);
  }
  if (JSValueIsObject(ctx, arguments[0])) node->dispatchJSEvent(ctx, JSValueToObject(ctx, arguments[0], nullptr));
  return objectOf(ctx, node);
}

// `item` of a collection: the element at the argument's index, truncated to
// an unsigned 32-bit index (negative and non-numbers give 0).
JSValueRef CollectionItem(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                          const JSValueRef arguments[], JSValueRef*) {
  if (argumentCount < 1) return JSValueMakeNull(ctx);
  if (thisObject == nullptr) return undefined(ctx);
  const double number = JSUtilities::ValueToNumber(ctx, arguments[0], 0);
  uint32_t index = 0;
  if (std::isfinite(number) && number > 0) index = number >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(number);
  const double length = JSUtilities::GetPropertyAsDouble(ctx, thisObject, "length", 0);
  if (!(index < length)) return undefined(ctx);
  JSValueRef value = JSObjectGetPropertyAtIndex(ctx, thisObject, index, nullptr);
  return value != nullptr ? value : undefined(ctx);
}

#undef VREK_NODE_OR_UNDEFINED

const JSStaticValue kStaticValues[] = {
    {"id", GetId, SetId, kJSPropertyAttributeNone},
    {"parentNode", GetParentNode, nullptr, kJSPropertyAttributeNone},
    {"parentElement", GetParentNode, nullptr, kJSPropertyAttributeNone},
    {"offsetParent", GetOffsetParent, nullptr, kJSPropertyAttributeNone},
    {"tagName", GetTagName, nullptr, kJSPropertyAttributeNone},
    {"nodeName", GetTagName, nullptr, kJSPropertyAttributeNone},
    {"firstChild", GetFirstChild, nullptr, kJSPropertyAttributeNone},
    {"lastChild", GetLastChild, nullptr, kJSPropertyAttributeNone},
    {"nextSibling", GetNextSibling, nullptr, kJSPropertyAttributeNone},
    {"prevSibling", GetPrevSibling, nullptr, kJSPropertyAttributeNone},
    {"childNodes", GetChildNodes, nullptr, kJSPropertyAttributeNone},
    {"children", GetChildNodes, nullptr, kJSPropertyAttributeNone},
    {"className", GetClassName, SetClassName, kJSPropertyAttributeNone},
    {"offsetWidth", GetWidth, nullptr, kJSPropertyAttributeNone},
    {"clientWidth", GetWidth, nullptr, kJSPropertyAttributeNone},
    {"offsetHeight", GetHeight, nullptr, kJSPropertyAttributeNone},
    {"clientHeight", GetHeight, nullptr, kJSPropertyAttributeNone},
    {"offsetLeft", GetOffsetLeft, nullptr, kJSPropertyAttributeNone},
    {"offsetTop", GetOffsetTop, nullptr, kJSPropertyAttributeNone},
    {"scrollLeft", GetZero, nullptr, kJSPropertyAttributeNone},
    {"scrollTop", GetZero, nullptr, kJSPropertyAttributeNone},
    {"clientLeft", GetZero, nullptr, kJSPropertyAttributeNone},
    {"clientTop", GetZero, nullptr, kJSPropertyAttributeNone},
    {"nodeType", GetNodeType, nullptr, kJSPropertyAttributeNone},
    {"nodeValue", GetNodeValue, nullptr, kJSPropertyAttributeNone},
    {"innerHTML", GetInnerHTML, SetInnerHTML, kJSPropertyAttributeNone},
    {"innerText", GetTextContent, SetTextContent, kJSPropertyAttributeNone},
    {"textContent", GetTextContent, SetTextContent, kJSPropertyAttributeNone},
    {"ownerDocument", GetOwnerDocument, nullptr, kJSPropertyAttributeNone},
    {"attributes", GetAttributes, nullptr, kJSPropertyAttributeNone},
    {"ontouchstart", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"ontouchend", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"ontouchmove", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"ontouchcancel", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onmousedown", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onmousemove", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onmouseup", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onmousecancel", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

const JSStaticFunction kStaticFunctions[] = {
    {"addEventListener", AddEventListener, kJSPropertyAttributeNone},
    {"addEventListenerOnce", AddEventListenerOnce, kJSPropertyAttributeNone},
    {"removeEventListener", RemoveEventListener, kJSPropertyAttributeNone},
    {"removeEventListenerOnce", RemoveEventListenerOnce, kJSPropertyAttributeNone},
    {"notifyEventListeners", NotifyEventListeners, kJSPropertyAttributeNone},
    {"appendChild", AppendChild, kJSPropertyAttributeNone},
    {"removeChild", RemoveChild, kJSPropertyAttributeNone},
    {"insertBefore", InsertBefore, kJSPropertyAttributeNone},
    {"replaceChild", ReplaceChild, kJSPropertyAttributeNone},
    {"getElementsByTagName", GetElementsByTagName, kJSPropertyAttributeNone},
    {"getElementsByClassName", GetElementsByClassName, kJSPropertyAttributeNone},
    {"getElementsByName", GetElementsByName, kJSPropertyAttributeNone},
    {"setAttribute", SetAttribute, kJSPropertyAttributeNone},
    {"hasAttribute", HasAttribute, kJSPropertyAttributeNone},
    {"getAttribute", GetAttribute, kJSPropertyAttributeNone},
    {"removeAttribute", RemoveAttribute, kJSPropertyAttributeNone},
    {"cloneNode", CloneNode, kJSPropertyAttributeNone},
    {"getBoundingClientRect", GetBoundingClientRect, kJSPropertyAttributeNone},
    {"focus", Focus, kJSPropertyAttributeNone},
    {"dispatchEvent", DispatchEvent, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

JSValueRef JSNode::GetEventHandler(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef*) {
  SPWebKitNode node = getWebKitNode(ctx, object);
  if (!node) return undefined(ctx);
  const std::string type = JSUtilities::JSStringToString(propertyName).substr(2);
  JSObjectRef handler = node->getEventHandler(type);
  return handler != nullptr ? static_cast<JSValueRef>(handler) : JSValueMakeNull(ctx);
}

bool JSNode::SetEventHandler(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef value,
                             JSValueRef* exception) {
  SPWebKitNode node = getWebKitNode(ctx, object);
  if (!node) return true;
  const std::string type = JSUtilities::JSStringToString(propertyName).substr(2);
  if (JSValueIsObject(ctx, value)) {
    JSObjectRef function = JSValueToObject(ctx, value, nullptr);
    if (function != nullptr && JSObjectIsFunction(ctx, function)) {
      node->setEventHandler(type, function, ctx);
      return true;
    }
  }
  node->setEventHandler(type, nullptr, ctx);
  if (!JSValueIsNull(ctx, value) && !JSValueIsUndefined(ctx, value)) raise(ctx, exception, notAFunction(type));
  return true;
}

SPWebKitNode JSNode::getWebKitNode(JSContextRef ctx, JSValueRef value) {
  if (ctx == nullptr || value == nullptr) return SPWebKitNode();
  SPWebKitNode* holder = privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? *holder : SPWebKitNode();
}

JSObjectRef JSNode::makeCollection(JSContextRef ctx, const std::vector<SPWebKitNode>& nodes) {
  std::vector<JSValueRef> values;
  values.reserve(nodes.size());
  for (const SPWebKitNode& node : nodes) values.push_back(objectOf(ctx, node));
  JSObjectRef array = JSUtilities::CreateJSArrayFromVector(ctx, values);
  JSStringRef name = JSStringCreateWithUTF8CString("item");
  JSObjectRef item = JSObjectMakeFunctionWithCallback(ctx, name, CollectionItem);
  JSObjectSetProperty(ctx, array, name, item, kJSPropertyAttributeNone, nullptr);
  JSStringRelease(name);
  return array;
}

JSObjectRef JSNode::makeNodeObject(JSContextRef ctx, const std::string& tagName) {
  return makeNodeObject(ctx, std::make_shared<WebKitNode>(tagName));
}

JSObjectRef JSNode::makeNodeObject(JSContextRef ctx, const SPWebKitNode& node) {
  return makeObject(ctx, new SPWebKitNode(node));
}

void JSNode::Initialize(JSContextRef ctx, JSObjectRef object) {
  SPWebKitNode* holder = static_cast<SPWebKitNode*>(JSObjectGetPrivate(object));
  if (holder == nullptr || !*holder) return;
  const SPWebKitNode& node = *holder;
  node->setJSObject(object);
  // The style object tells the node of its changes through a weak
  // reference, and the node shares its declarations for the "style"
  // attribute.
  JSObjectRef style = JSStyle::JSClass()->makeStyleObject(ctx, std::weak_ptr<JSStyleDelegate>(node));
  node->setStyleObject(JSStyle::getDeclarations(ctx, style));
  JSUtilities::SetPropertyAsJSObject(ctx, object, "style", style, false);
  JSUtilities::SetPropertyAsJSObject(ctx, object, "classList", JSDOMTokenList::makeTokenList(ctx), false);
}

// The node may end here, which calls the engine and touches the document
// context: only the pointer is looked at now, the rest runs on the main
// thread from the queue.
void JSNode::Finalize(JSObjectRef object) {
  SPWebKitNode* holder = static_cast<SPWebKitNode*>(JSObjectGetPrivate(object));
  if (holder == nullptr) return;
  const bool own = *holder && (*holder)->jsObjectFinalizing(object);
  FinalizationQueue::post([holder, own]() {
    if (own) (*holder)->jsObjectFinalized();
    delete holder;
  });
}

void JSNode::exposeConstructor(JSContextRef ctx) {
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, illegalConstructor);
  nameConstructor(ctx, constructor);
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "Element", constructor, false);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "HTMLElement", constructor, false);
}

void JSNode::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Node";
  definition.staticValues = kStaticValues;
  definition.staticFunctions = kStaticFunctions;
  definition.initialize = Initialize;
  definition.finalize = Finalize;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
