#include "tarvo/js/core/JSNode.h"

#include <cmath>
#include <cstdint>

#include "tarvo/js/FinalizationQueue.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/core/JSDOMTokenList.h"
#include "tarvo/js/core/JSStyle.h"
#include "tarvo/js/utils/JSBinding.h"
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

// The node of `this` when it is an object of Node or of a class built on
// it (the engine's class check follows the parent classes); null for any
// other value and for an object that carries no node. The object holds the
// node for as long as a call on it runs.
SPWebKitNode* nodeOf(JSContextRef ctx, JSValueRef value) {
  if (value == nullptr) return nullptr;
  SPWebKitNode* holder = JSNode::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr && *holder ? holder : nullptr;
}

// --- Static values, each reached through the checked entry of its row
// below: a `this` without a node reads undefined and writes nothing.

JSValueRef GetId(JSContextRef ctx, const SPWebKitNode& node) {
  return JSUtilities::StringToJSValue(ctx, node->getId());
}

void SetId(JSContextRef ctx, const SPWebKitNode& node, JSValueRef value) {
  node->setId(JSUtilities::ValueToString(ctx, value));
}

JSValueRef GetParentNode(JSContextRef ctx, const SPWebKitNode& node) { return objectOf(ctx, node->getParent()); }

JSValueRef GetOffsetParent(JSContextRef ctx, const SPWebKitNode& node) {
  WebKitNode* parent = node->getParent();
  if (parent == nullptr || parent->getTagName() == "window") return JSValueMakeNull(ctx);
  return objectOf(ctx, parent);
}

JSValueRef GetTagName(JSContextRef ctx, const SPWebKitNode& node) {
  return JSUtilities::StringToJSValue(ctx, util::StringUtils::toUpperCase(node->getTagName()));
}

JSValueRef GetFirstChild(JSContextRef ctx, const SPWebKitNode& node) {
  const std::list<SPWebKitNode>& children = node->getChildren();
  return children.empty() ? JSValueMakeNull(ctx) : objectOf(ctx, children.front());
}

JSValueRef GetLastChild(JSContextRef ctx, const SPWebKitNode& node) {
  const std::list<SPWebKitNode>& children = node->getChildren();
  return children.empty() ? JSValueMakeNull(ctx) : objectOf(ctx, children.back());
}

JSValueRef GetNextSibling(JSContextRef ctx, const SPWebKitNode& node) { return objectOf(ctx, node->getNextSibling()); }

JSValueRef GetPrevSibling(JSContextRef ctx, const SPWebKitNode& node) {
  return objectOf(ctx, node->getPreviousSibling());
}

JSValueRef GetChildNodes(JSContextRef ctx, const SPWebKitNode& node) {
  return JSNode::makeCollection(ctx, node->getChildrenSnapshot());
}

JSValueRef GetClassName(JSContextRef ctx, const SPWebKitNode& node) {
  return JSUtilities::StringToJSValue(ctx, node->getAttribute("class"));
}

void SetClassName(JSContextRef ctx, const SPWebKitNode& node, JSValueRef value) {
  node->setAttribute("class", JSUtilities::ValueToString(ctx, value));
}

JSValueRef GetWidth(JSContextRef ctx, const SPWebKitNode& node) {
  node->layoutIfNeeded();
  return JSValueMakeNumber(ctx, node->getRect().width);
}

JSValueRef GetHeight(JSContextRef ctx, const SPWebKitNode& node) {
  node->layoutIfNeeded();
  return JSValueMakeNumber(ctx, node->getRect().height);
}

JSValueRef GetOffsetLeft(JSContextRef ctx, const SPWebKitNode& node) {
  node->layoutIfNeeded();
  if (node->isScaled()) return JSValueMakeNumber(ctx, 0);
  return JSValueMakeNumber(ctx, node->getRect().x - node->getContainerRect().x);
}

JSValueRef GetOffsetTop(JSContextRef ctx, const SPWebKitNode& node) {
  node->layoutIfNeeded();
  if (node->isScaled()) return JSValueMakeNumber(ctx, 0);
  return JSValueMakeNumber(ctx, node->getRect().y - node->getContainerRect().y);
}

JSValueRef GetZero(JSContextRef ctx, const SPWebKitNode&) { return JSValueMakeNumber(ctx, 0); }

JSValueRef GetNodeType(JSContextRef ctx, const SPWebKitNode& node) {
  return JSValueMakeNumber(ctx, node->getNodeType());
}

JSValueRef GetNodeValue(JSContextRef ctx, const SPWebKitNode& node) {
  // Texts and comments carry a value.
  if (node->getNodeType() != 3 && node->getNodeType() != 8) return JSValueMakeNull(ctx);
  return JSUtilities::StringToJSValue(ctx, node->getNodeValue());
}

JSValueRef GetInnerHTML(JSContextRef ctx, const SPWebKitNode& node) {
  std::string html;
  html.reserve(255);
  node->appendInnerHTML(html);
  return JSUtilities::StringToJSValue(ctx, html);
}

void SetInnerHTML(JSContextRef ctx, const SPWebKitNode& node, JSValueRef value) {
  node->setInnerHTML(JSUtilities::ValueToString(ctx, value));
}

JSValueRef GetTextContent(JSContextRef ctx, const SPWebKitNode& node) {
  std::string text;
  text.reserve(255);
  node->appendTextContent(text);
  return JSUtilities::StringToJSValue(ctx, text);
}

void SetTextContent(JSContextRef ctx, const SPWebKitNode& node, JSValueRef value) {
  node->setInnerText(JSUtilities::ValueToString(ctx, value));
}

// The page's one document, whatever node is asked.
JSValueRef GetOwnerDocument(JSContextRef ctx, const SPWebKitNode&) {
  WebKitContext* context = WebKitContext::getExistingInstance();
  return objectOf(ctx, context != nullptr ? context->getDocumentNode() : SPWebKitNode());
}

JSValueRef GetAttributes(JSContextRef ctx, const SPWebKitNode& node) { return node->getAttributesObject(ctx); }

// The properties: the page's name and the native getter and setter
// (Get<Name>, Set<Name>); the getter's entry is named after the getter, so
// the properties that share one share its entry.
#define VREK_NODE_GETTER(Name)                                                                            \
  JSValueRef Get##Name##Entry(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) { \
    return utils::invokeGetter<SPWebKitNode>("Node." #Name, nodeOf, ctx, object, exception,               \
                                             [&](SPWebKitNode& node) { return Get##Name(ctx, node); });   \
  }
#define VREK_NODE_SETTER(Name)                                                                                        \
  bool Set##Name##Entry(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef* exception) { \
    return utils::invokeSetter<SPWebKitNode>("Node." #Name, nodeOf, ctx, object, exception,                           \
                                             [&](SPWebKitNode& node) { Set##Name(ctx, node, value); });               \
  }
VREK_NODE_GETTER(Id)
VREK_NODE_SETTER(Id)
VREK_NODE_GETTER(ParentNode)
VREK_NODE_GETTER(OffsetParent)
VREK_NODE_GETTER(TagName)
VREK_NODE_GETTER(FirstChild)
VREK_NODE_GETTER(LastChild)
VREK_NODE_GETTER(NextSibling)
VREK_NODE_GETTER(PrevSibling)
VREK_NODE_GETTER(ChildNodes)
VREK_NODE_GETTER(ClassName)
VREK_NODE_SETTER(ClassName)
VREK_NODE_GETTER(Width)
VREK_NODE_GETTER(Height)
VREK_NODE_GETTER(OffsetLeft)
VREK_NODE_GETTER(OffsetTop)
VREK_NODE_GETTER(Zero)
VREK_NODE_GETTER(NodeType)
VREK_NODE_GETTER(NodeValue)
VREK_NODE_GETTER(InnerHTML)
VREK_NODE_SETTER(InnerHTML)
VREK_NODE_GETTER(TextContent)
VREK_NODE_SETTER(TextContent)
VREK_NODE_GETTER(OwnerDocument)
VREK_NODE_GETTER(Attributes)
#undef VREK_NODE_SETTER
#undef VREK_NODE_GETTER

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

// --- Static functions, each reached through the checked entry of its row
// in the table below: a `this` without a node does nothing, and so does a
// call with fewer arguments than the row's minimum.

JSValueRef AddEventListener(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                            const JSValueRef arguments[], JSValueRef* exception) {
  return JSNode::AddListenerToNode(ctx, node, argumentCount, arguments, exception, false);
}

JSValueRef AddEventListenerOnce(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef* exception) {
  return JSNode::AddListenerToNode(ctx, node, argumentCount, arguments, exception, true);
}

JSValueRef RemoveEventListener(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                               const JSValueRef arguments[], JSValueRef*) {
  return JSNode::RemoveListenerFromNode(ctx, node, argumentCount, arguments, false);
}

JSValueRef RemoveEventListenerOnce(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                                   const JSValueRef arguments[], JSValueRef*) {
  return JSNode::RemoveListenerFromNode(ctx, node, argumentCount, arguments, true);
}

JSValueRef NotifyEventListeners(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef* exception) {
  if (JSUtilities::NativeReentryExhausted()) {
    if (exception != nullptr) *exception = JSUtilities::MakeStackOverflowError(ctx);
    return nullptr;
  }
  node->dispatchEventWithArguments(JSUtilities::ValueToString(ctx, arguments[0]), argumentCount - 1,
                                   argumentCount > 1 ? arguments + 1 : nullptr);
  return nullptr;
}

const char* const HIERARCHY_REQUEST_ERROR = "HierarchyRequestError";

JSValueRef AppendChild(JSContextRef ctx, const SPWebKitNode& node, size_t, const JSValueRef arguments[],
                       JSValueRef* exception) {
  SPWebKitNode child = JSNode::getWebKitNode(ctx, arguments[0]);
  if (!child) {
    raise(ctx, exception, "DOM Exception 8. Calling appendChild with null value.");
    return nullptr;
  }
  if (!node->appendChild(child)) {
    raise(ctx, exception, HIERARCHY_REQUEST_ERROR);
    return nullptr;
  }
  return objectOf(ctx, child);
}

JSValueRef RemoveChild(JSContextRef ctx, const SPWebKitNode& node, size_t, const JSValueRef arguments[],
                       JSValueRef* exception) {
  SPWebKitNode child = JSNode::getWebKitNode(ctx, arguments[0]);
  if (!child) {
    raise(ctx, exception, "DOM Exception 8. Calling removeChild with null value.");
    return nullptr;
  }
  node->removeChild(child);
  return objectOf(ctx, child);
}

JSValueRef InsertBefore(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount, const JSValueRef arguments[],
                        JSValueRef* exception) {
  SPWebKitNode newChild = JSNode::getWebKitNode(ctx, arguments[0]);
  if (!newChild) {
    raise(ctx, exception, "DOM Exception 8. Calling InsertBefore with null value.");
    return nullptr;
  }
  SPWebKitNode refChild = argumentCount > 1 ? JSNode::getWebKitNode(ctx, arguments[1]) : SPWebKitNode();
  if (!node->insertBefore(newChild, refChild)) {
    raise(ctx, exception, HIERARCHY_REQUEST_ERROR);
    return nullptr;
  }
  return objectOf(ctx, newChild);
}

JSValueRef ReplaceChild(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount, const JSValueRef arguments[],
                        JSValueRef* exception) {
  SPWebKitNode newChild = JSNode::getWebKitNode(ctx, arguments[0]);
  if (!newChild) {
    raise(ctx, exception, "DOM Exception 8. Calling ReplaceChild with null value.");
    return nullptr;
  }
  SPWebKitNode oldChild = argumentCount > 1 ? JSNode::getWebKitNode(ctx, arguments[1]) : SPWebKitNode();
  if (!oldChild) return nullptr;
  if (!node->replaceChild(newChild, oldChild)) {
    raise(ctx, exception, HIERARCHY_REQUEST_ERROR);
    return nullptr;
  }
  return objectOf(ctx, oldChild);
}

JSValueRef GetElementsByTagName(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef*) {
  std::vector<SPWebKitNode> found;
  node->getElementsByTagName(JSUtilities::ArgToString(ctx, argumentCount, arguments, 0), found);
  return JSNode::makeCollection(ctx, found);
}

JSValueRef GetElementsByClassName(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                                  const JSValueRef arguments[], JSValueRef*) {
  std::vector<SPWebKitNode> found;
  node->getElementsByClassName(JSUtilities::ArgToString(ctx, argumentCount, arguments, 0), found);
  return JSNode::makeCollection(ctx, found);
}

JSValueRef GetElementsByName(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                             const JSValueRef arguments[], JSValueRef*) {
  std::vector<SPWebKitNode> found;
  node->getElementsByAttributeValue("name", JSUtilities::ArgToString(ctx, argumentCount, arguments, 0), found);
  return JSNode::makeCollection(ctx, found);
}

// Only a call with exactly the name and the value sets anything.
JSValueRef SetAttribute(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount, const JSValueRef arguments[],
                        JSValueRef*) {
  if (argumentCount != 2) return nullptr;
  node->setAttribute(JSUtilities::ValueToString(ctx, arguments[0]), JSUtilities::ValueToString(ctx, arguments[1]));
  return nullptr;
}

JSValueRef HasAttribute(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount, const JSValueRef arguments[],
                        JSValueRef*) {
  if (argumentCount != 1) return JSValueMakeBoolean(ctx, false);
  return JSValueMakeBoolean(ctx, node->hasAttribute(JSUtilities::ValueToString(ctx, arguments[0])));
}

JSValueRef GetAttribute(JSContextRef ctx, const SPWebKitNode& node, size_t, const JSValueRef arguments[], JSValueRef*) {
  bool found = false;
  const std::string value = node->getAttribute(JSUtilities::ValueToString(ctx, arguments[0]), &found);
  return found ? JSUtilities::StringToJSValue(ctx, value) : JSValueMakeNull(ctx);
}

JSValueRef RemoveAttribute(JSContextRef ctx, const SPWebKitNode& node, size_t, const JSValueRef arguments[],
                           JSValueRef*) {
  node->removeAttribute(JSUtilities::ValueToString(ctx, arguments[0]));
  return nullptr;
}

JSValueRef CloneNode(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount, const JSValueRef arguments[],
                     JSValueRef*) {
  const bool deep = argumentCount > 0 && JSValueToBoolean(ctx, arguments[0]);
  SPWebKitNode clone = node->cloneNode(ctx, deep);
  if (!clone) return JSValueMakeNull(ctx);
  // The copy comes back protected; from here the local keeps it until the
  // page has it.
  JSObjectRef object = clone->getJSObject();
  JSValueUnprotect(ctx, object);
  return object;
}

JSValueRef GetBoundingClientRect(JSContextRef ctx, const SPWebKitNode& node, size_t, const JSValueRef[], JSValueRef*) {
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

JSValueRef Focus(JSContextRef, const SPWebKitNode&, size_t, const JSValueRef[], JSValueRef*) { return nullptr; }

JSValueRef DispatchEvent(JSContextRef ctx, const SPWebKitNode& node, size_t, const JSValueRef arguments[],
                         JSValueRef* exception) {
  // A listener that dispatches again would nest native frames without end.
  if (JSUtilities::NativeReentryExhausted()) {
    if (exception != nullptr) *exception = JSUtilities::MakeStackOverflowError(ctx);
    return nullptr;
  }
  if (JSValueIsObject(ctx, arguments[0])) node->dispatchJSEvent(ctx, JSValueToObject(ctx, arguments[0], nullptr));
  return objectOf(ctx, node);
}

// The functions in the class table's order: the page's name, the native
// function and the argument count below which the call does nothing.
#define VREK_NODE_FUNCTIONS(X)                           \
  X(addEventListener, AddEventListener, 0)               \
  X(addEventListenerOnce, AddEventListenerOnce, 0)       \
  X(removeEventListener, RemoveEventListener, 0)         \
  X(removeEventListenerOnce, RemoveEventListenerOnce, 0) \
  X(notifyEventListeners, NotifyEventListeners, 1)       \
  X(appendChild, AppendChild, 1)                         \
  X(removeChild, RemoveChild, 1)                         \
  X(insertBefore, InsertBefore, 1)                       \
  X(replaceChild, ReplaceChild, 1)                       \
  X(getElementsByTagName, GetElementsByTagName, 0)       \
  X(getElementsByClassName, GetElementsByClassName, 0)   \
  X(getElementsByName, GetElementsByName, 0)             \
  X(setAttribute, SetAttribute, 0)                       \
  X(hasAttribute, HasAttribute, 0)                       \
  X(getAttribute, GetAttribute, 1)                       \
  X(removeAttribute, RemoveAttribute, 1)                 \
  X(cloneNode, CloneNode, 0)                             \
  X(getBoundingClientRect, GetBoundingClientRect, 0)     \
  X(focus, Focus, 0)                                     \
  X(dispatchEvent, DispatchEvent, 1)

// The node is held by the call as well: page code that a call runs
// (listeners, scripts that join the document) may drop every other owner.
#define VREK_NODE_ENTRY(name, Function, minimum)                                                                    \
  JSValueRef Function##Entry(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,                    \
                             const JSValueRef argv[], JSValueRef* exception) {                                      \
    return utils::invoke<SPWebKitNode>("Node." #name, minimum, utils::Arity::SILENT, nodeOf, ctx, thisObject, argc, \
                                       exception, [&](SPWebKitNode& holder) {                                       \
                                         const SPWebKitNode node = holder;                                          \
                                         return Function(ctx, node, argc, argv, exception);                         \
                                       });                                                                          \
  }
VREK_NODE_FUNCTIONS(VREK_NODE_ENTRY)
#undef VREK_NODE_ENTRY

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

const JSStaticValue kStaticValues[] = {
    {"id", GetIdEntry, SetIdEntry, kJSPropertyAttributeNone},
    {"parentNode", GetParentNodeEntry, nullptr, kJSPropertyAttributeNone},
    {"parentElement", GetParentNodeEntry, nullptr, kJSPropertyAttributeNone},
    {"offsetParent", GetOffsetParentEntry, nullptr, kJSPropertyAttributeNone},
    {"tagName", GetTagNameEntry, nullptr, kJSPropertyAttributeNone},
    {"nodeName", GetTagNameEntry, nullptr, kJSPropertyAttributeNone},
    {"firstChild", GetFirstChildEntry, nullptr, kJSPropertyAttributeNone},
    {"lastChild", GetLastChildEntry, nullptr, kJSPropertyAttributeNone},
    {"nextSibling", GetNextSiblingEntry, nullptr, kJSPropertyAttributeNone},
    {"prevSibling", GetPrevSiblingEntry, nullptr, kJSPropertyAttributeNone},
    {"childNodes", GetChildNodesEntry, nullptr, kJSPropertyAttributeNone},
    {"children", GetChildNodesEntry, nullptr, kJSPropertyAttributeNone},
    {"className", GetClassNameEntry, SetClassNameEntry, kJSPropertyAttributeNone},
    {"offsetWidth", GetWidthEntry, nullptr, kJSPropertyAttributeNone},
    {"clientWidth", GetWidthEntry, nullptr, kJSPropertyAttributeNone},
    {"offsetHeight", GetHeightEntry, nullptr, kJSPropertyAttributeNone},
    {"clientHeight", GetHeightEntry, nullptr, kJSPropertyAttributeNone},
    {"offsetLeft", GetOffsetLeftEntry, nullptr, kJSPropertyAttributeNone},
    {"offsetTop", GetOffsetTopEntry, nullptr, kJSPropertyAttributeNone},
    {"scrollLeft", GetZeroEntry, nullptr, kJSPropertyAttributeNone},
    {"scrollTop", GetZeroEntry, nullptr, kJSPropertyAttributeNone},
    {"clientLeft", GetZeroEntry, nullptr, kJSPropertyAttributeNone},
    {"clientTop", GetZeroEntry, nullptr, kJSPropertyAttributeNone},
    {"nodeType", GetNodeTypeEntry, nullptr, kJSPropertyAttributeNone},
    {"nodeValue", GetNodeValueEntry, nullptr, kJSPropertyAttributeNone},
    {"innerHTML", GetInnerHTMLEntry, SetInnerHTMLEntry, kJSPropertyAttributeNone},
    {"innerText", GetTextContentEntry, SetTextContentEntry, kJSPropertyAttributeNone},
    {"textContent", GetTextContentEntry, SetTextContentEntry, kJSPropertyAttributeNone},
    {"ownerDocument", GetOwnerDocumentEntry, nullptr, kJSPropertyAttributeNone},
    {"attributes", GetAttributesEntry, nullptr, kJSPropertyAttributeNone},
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

#define VREK_NODE_TABLE_ROW(name, Function, minimum) {#name, Function##Entry, kJSPropertyAttributeNone},
const JSStaticFunction kStaticFunctions[] = {VREK_NODE_FUNCTIONS(VREK_NODE_TABLE_ROW){nullptr, nullptr, 0}};
#undef VREK_NODE_TABLE_ROW

}  // namespace

JSValueRef JSNode::GetEventHandler(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName,
                                   JSValueRef* exception) {
  return utils::invokeGetter<SPWebKitNode>(
      "Node.on<event>", nodeOf, ctx, object, exception, [&](SPWebKitNode& node) -> JSValueRef {
        const std::string type = JSUtilities::JSStringToString(propertyName).substr(2);
        JSObjectRef handler = node->getEventHandler(type);
        if (handler == nullptr) return JSValueMakeNull(ctx);
        return handler;
      });
}

bool JSNode::SetEventHandler(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef value,
                             JSValueRef* exception) {
  return utils::invokeSetter<SPWebKitNode>("Node.on<event>", nodeOf, ctx, object, exception, [&](SPWebKitNode& node) {
    const std::string type = JSUtilities::JSStringToString(propertyName).substr(2);
    if (JSValueIsObject(ctx, value)) {
      JSObjectRef function = JSValueToObject(ctx, value, nullptr);
      if (function != nullptr && JSObjectIsFunction(ctx, function)) {
        node->setEventHandler(type, function, ctx);
        return;
      }
    }
    node->setEventHandler(type, nullptr, ctx);
    if (!JSValueIsNull(ctx, value) && !JSValueIsUndefined(ctx, value)) raise(ctx, exception, notAFunction(type));
  });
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
