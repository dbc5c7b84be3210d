/*
 * Lets page scripts read and change native nodes through engine objects of one class. A property
 * read or a call lands on a row of the two static tables, goes through a checked entry that finds
 * the node with nodeOf, and reaches a small native function that works on the node and turns the
 * result back into an engine value. Functions also pass through holding, which keeps the node
 * alive while page code runs. An object starts with a heap-held shared pointer as its private
 * data, gets its style and class list in Initialize, and gives the pointer up in Finalize, whose
 * cleanup runs later from a queue. Errors reach the page through the exception pointer, and the
 * function that sets it must still return by itself.
 */
#include "tarvo/js/core/JSNode.h"

#include <cmath>
#include <cstdint>

#include "tarvo/js/core/JSDOMTokenList.h"
#include "tarvo/js/core/JSStyle.h"
#include "tarvo/js/page/FinalizationQueue.h"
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

JSValueRef undefined(JSContextRef ctx) { return JSValueMakeUndefined(ctx); }

// The node's object, or null.
JSValueRef objectOf(JSContextRef ctx, WebKitNode* node) {
  // A node that has no object yet gives null just as a missing node does, so a script cannot tell
  // the two cases apart.
  JSObjectRef object = node != nullptr ? node->getJSObject() : nullptr;
  return object != nullptr ? static_cast<JSValueRef>(object) : JSValueMakeNull(ctx);
}

JSValueRef objectOf(JSContextRef ctx, const SPWebKitNode& node) { return objectOf(ctx, node.get()); }

// Throws the text as a plain string value, not as an Error object. This only fills the exception
// slot, and a caller that passes no slot loses the error, so the code after a call to raise has to
// leave the function itself.
void raise(JSContextRef ctx, JSValueRef* exception, const std::string& text) {
  if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, text);
}

// Shared by addEventListener and the on-event properties, so both report a bad listener in the
// same words: for the type "click" the text reads "The given value for click event is not a
// function."
std::string notAFunction(const std::string& type) {
  return "The given value for " + type + " event is not a function.";
}

// The node of `this` when it is an object of Node or of a class built on
// it (the engine's class check follows the parent classes); null for any
// other value and for an object that carries no node. The object holds the
// node for as long as a call on it runs.
SPWebKitNode* nodeOf(JSContextRef ctx, JSValueRef value) {
  // Returns a pointer into the object's private data and takes no share of the node. Use
  // getWebKitNode when the node has to outlive the object.
  if (value == nullptr) return nullptr;
  SPWebKitNode* holder = JSNode::privateOf<SPWebKitNode>(ctx, value);
  // A holder that exists but is empty counts as no node, so the natives behind the entries can
  // dereference the node without a check of their own.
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

// Also serves parentElement, so both names give the same parent, with no test of what kind of node
// it is.
JSValueRef GetParentNode(JSContextRef ctx, const SPWebKitNode& node) { return objectOf(ctx, node->getParent()); }

// Gives the direct parent, not the nearest positioned ancestor. A child of the node tagged
// "window" gets null here, while its parentNode is still looked up without that test.
JSValueRef GetOffsetParent(JSContextRef ctx, const SPWebKitNode& node) {
  WebKitNode* parent = node->getParent();
  if (parent == nullptr || parent->getTagName() == "window") return JSValueMakeNull(ctx);
  return objectOf(ctx, parent);
}

// Tag names are turned to upper case only on the way out: a node tagged "div" reads as "DIV"
// through both tagName and nodeName. Native comparisons, such as the one with "window" above, use
// the stored spelling.
JSValueRef GetTagName(JSContextRef ctx, const SPWebKitNode& node) {
  return JSUtilities::StringToJSValue(ctx, util::StringUtils::toUpperCase(node->getTagName()));
}

JSValueRef GetFirstChild(JSContextRef ctx, const SPWebKitNode& node) {
  const std::list<SPWebKitNode>& children = node->getChildren();
  // The emptiness test has to come first, because front() on an empty list is undefined behaviour;
  // the same holds for back() in GetLastChild.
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

// Builds a new array from a copy of the child list on each read, so a script that keeps the result
// does not see children added later, and two reads are never the same object. The children
// property uses this getter too and gets the same nodes.
JSValueRef GetChildNodes(JSContextRef ctx, const SPWebKitNode& node) {
  return JSNode::makeCollection(ctx, node->getChildrenSnapshot());
}

// The class lives in the node's attributes only, so className and getAttribute("class") work on
// one value. They differ when the attribute is missing: this getter ignores that case and returns
// whatever string the node gives, while getAttribute returns null.
JSValueRef GetClassName(JSContextRef ctx, const SPWebKitNode& node) {
  return JSUtilities::StringToJSValue(ctx, node->getAttribute("class"));
}

void SetClassName(JSContextRef ctx, const SPWebKitNode& node, JSValueRef value) {
  node->setAttribute("class", JSUtilities::ValueToString(ctx, value));
}

JSValueRef GetWidth(JSContextRef ctx, const SPWebKitNode& node) {
  // The rectangle is only as fresh as the last layout, so pending changes are laid out before it
  // is read. A script that alternates style changes with size reads can therefore cause a layout
  // on each read.
  node->layoutIfNeeded();
  // offsetWidth and clientWidth share this value; nothing is taken off for borders or padding.
  // GetHeight does the same for the heights.
  return JSValueMakeNumber(ctx, node->getRect().width);
}

JSValueRef GetHeight(JSContextRef ctx, const SPWebKitNode& node) {
  node->layoutIfNeeded();
  return JSValueMakeNumber(ctx, node->getRect().height);
}

JSValueRef GetOffsetLeft(JSContextRef ctx, const SPWebKitNode& node) {
  node->layoutIfNeeded();
  // A scaled node reports 0 for both offsets, whatever its rectangle says. The test stands after
  // the layout, so it sees the state that the layout leaves.
  if (node->isScaled()) return JSValueMakeNumber(ctx, 0);
  // The offset is the distance from the container's left edge, as both rectangles are in the same
  // coordinates: with the node at x 130 and its container at x 100, the result is 30. It can be
  // negative when the node starts before its container.
  return JSValueMakeNumber(ctx, node->getRect().x - node->getContainerRect().x);
}

JSValueRef GetOffsetTop(JSContextRef ctx, const SPWebKitNode& node) {
  node->layoutIfNeeded();
  if (node->isScaled()) return JSValueMakeNumber(ctx, 0);
  return JSValueMakeNumber(ctx, node->getRect().y - node->getContainerRect().y);
}

// Answers 0 for the scroll and client positions (scrollLeft, scrollTop, clientLeft and clientTop).
// Those rows have no setter.
JSValueRef GetZero(JSContextRef ctx, const SPWebKitNode&) { return JSValueMakeNumber(ctx, 0); }

JSValueRef GetNodeType(JSContextRef ctx, const SPWebKitNode& node) {
  return JSValueMakeNumber(ctx, node->getNodeType());
}

JSValueRef GetNodeValue(JSContextRef ctx, const SPWebKitNode& node) {
  // Texts and comments carry a value.
  if (node->getNodeType() != 3 && node->getNodeType() != 8) return JSValueMakeNull(ctx);
  // The other node types returned null above, so an element's nodeValue is null and not an empty
  // string.
  return JSUtilities::StringToJSValue(ctx, node->getNodeValue());
}

JSValueRef GetInnerHTML(JSContextRef ctx, const SPWebKitNode& node) {
  std::string html;
  // The reserve only saves early reallocations while the subtree is appended; longer markup grows
  // the string as usual.
  html.reserve(255);
  node->appendInnerHTML(html);
  return JSUtilities::StringToJSValue(ctx, html);
}

void SetInnerHTML(JSContextRef ctx, const SPWebKitNode& node, JSValueRef value) {
  node->setInnerHTML(JSUtilities::ValueToString(ctx, value));
}

// Collects the text by letting the node append to one string. Both innerText and textContent read
// through here and write through SetTextContent, so the two names behave the same.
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
  // A context without a runtime gives an empty node pointer, which objectOf turns into null, so
  // the script reads null in that case.
  PageRuntime* context = PageRuntime::of(ctx);
  return objectOf(ctx, context != nullptr ? context->getDocument().getDocumentNode() : SPWebKitNode());
}

JSValueRef GetAttributes(JSContextRef ctx, const SPWebKitNode& node) { return node->getAttributesObject(ctx); }

// The entries are named for the native getter and setter (Get<Name>,
// Set<Name>), so the properties that share one share its entry.
VREK_JS_GETTER(GetIdEntry, Node, nodeOf, Id, GetId)
VREK_JS_SETTER(SetIdEntry, Node, nodeOf, Id, SetId)
VREK_JS_GETTER(GetParentNodeEntry, Node, nodeOf, ParentNode, GetParentNode)
VREK_JS_GETTER(GetOffsetParentEntry, Node, nodeOf, OffsetParent, GetOffsetParent)
VREK_JS_GETTER(GetTagNameEntry, Node, nodeOf, TagName, GetTagName)
VREK_JS_GETTER(GetFirstChildEntry, Node, nodeOf, FirstChild, GetFirstChild)
VREK_JS_GETTER(GetLastChildEntry, Node, nodeOf, LastChild, GetLastChild)
VREK_JS_GETTER(GetNextSiblingEntry, Node, nodeOf, NextSibling, GetNextSibling)
VREK_JS_GETTER(GetPrevSiblingEntry, Node, nodeOf, PrevSibling, GetPrevSibling)
VREK_JS_GETTER(GetChildNodesEntry, Node, nodeOf, ChildNodes, GetChildNodes)
VREK_JS_GETTER(GetClassNameEntry, Node, nodeOf, ClassName, GetClassName)
VREK_JS_SETTER(SetClassNameEntry, Node, nodeOf, ClassName, SetClassName)
VREK_JS_GETTER(GetWidthEntry, Node, nodeOf, Width, GetWidth)
VREK_JS_GETTER(GetHeightEntry, Node, nodeOf, Height, GetHeight)
VREK_JS_GETTER(GetOffsetLeftEntry, Node, nodeOf, OffsetLeft, GetOffsetLeft)
VREK_JS_GETTER(GetOffsetTopEntry, Node, nodeOf, OffsetTop, GetOffsetTop)
VREK_JS_GETTER(GetZeroEntry, Node, nodeOf, Zero, GetZero)
VREK_JS_GETTER(GetNodeTypeEntry, Node, nodeOf, NodeType, GetNodeType)
VREK_JS_GETTER(GetNodeValueEntry, Node, nodeOf, NodeValue, GetNodeValue)
VREK_JS_GETTER(GetInnerHTMLEntry, Node, nodeOf, InnerHTML, GetInnerHTML)
VREK_JS_SETTER(SetInnerHTMLEntry, Node, nodeOf, InnerHTML, SetInnerHTML)
VREK_JS_GETTER(GetTextContentEntry, Node, nodeOf, TextContent, GetTextContent)
VREK_JS_SETTER(SetTextContentEntry, Node, nodeOf, TextContent, SetTextContent)
VREK_JS_GETTER(GetOwnerDocumentEntry, Node, nodeOf, OwnerDocument, GetOwnerDocument)
VREK_JS_GETTER(GetAttributesEntry, Node, nodeOf, Attributes, GetAttributes)

}  // namespace

// Checks the arguments in steps and registers a function only when each step passes. The result is
// undefined on every path, so a caller learns of a bad listener from the exception alone. Fewer
// than two arguments, or a null or undefined listener, are ignored without an error.
JSValueRef JSNode::AddListenerToNode(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                                     const JSValueRef arguments[], JSValueRef* exception, bool once) {
  if (!node || argumentCount < 2) return undefined(ctx);
  const std::string type = JSUtilities::ValueToString(ctx, arguments[0]);
  JSValueRef listener = arguments[1];
  if (JSValueIsNull(ctx, listener) || JSValueIsUndefined(ctx, listener)) return undefined(ctx);
  // Null and undefined have already left, so what fails here is a number, string, boolean or other
  // primitive, and that throws.
  if (!JSValueIsObject(ctx, listener)) {
    raise(ctx, exception, notAFunction(type));
    return undefined(ctx);
  }
  JSObjectRef function = JSValueToObject(ctx, listener, nullptr);
  if (function == nullptr) return undefined(ctx);
  if (!JSObjectIsFunction(ctx, function)) {
    // An object that is not itself callable is accepted for its handleEvent member. The member is
    // read once, now, and the function found is what gets registered, so assigning another
    // handleEvent to the object later does not change this registration.
    JSValueRef handleEvent = JSUtilities::GetPropertyAsJSValue(ctx, function, "handleEvent");
    if (handleEvent == nullptr || !JSValueIsObject(ctx, handleEvent)) {
      raise(ctx, exception, notAFunction(type));
      return undefined(ctx);
    }
    function = JSValueToObject(ctx, handleEvent, nullptr);
    // handleEvent may be an object that cannot be called, such as {handleEvent: {}}, so it passes
    // the object test above and needs this second check before it is registered.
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

// Mirrors AddListenerToNode but has no exception parameter: too few arguments or a listener that
// is not an object simply leave the node as it is.
JSValueRef JSNode::RemoveListenerFromNode(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                                          const JSValueRef arguments[], bool once) {
  if (!node || argumentCount < 2) return undefined(ctx);
  const std::string type = JSUtilities::ValueToString(ctx, arguments[0]);
  if (!JSValueIsObject(ctx, arguments[1])) return undefined(ctx);
  JSObjectRef function = JSValueToObject(ctx, arguments[1], nullptr);
  // The once flag picks the matching native call, so the caller has to pass the same flag that it
  // used when it added the listener.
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

// Calls the listeners of a type with the script's own arguments instead of an event object. For
// notifyEventListeners("tap", 1, 2) the type is "tap" and the listeners' arguments are 1 and 2.
JSValueRef NotifyEventListeners(JSContextRef ctx, const SPWebKitNode& node, size_t argumentCount,
                                const JSValueRef arguments[], JSValueRef* exception) {
  // A listener may call notifyEventListeners again, and each round adds native frames that the
  // engine's own script limit does not count for us. Once the budget is used up, the script gets a
  // stack overflow error and no listener runs.
  if (JSUtilities::NativeReentryExhausted()) {
    if (exception != nullptr) *exception = JSUtilities::MakeStackOverflowError(ctx);
    return nullptr;
  }
  // The entry's minimum of one argument makes arguments[0] readable and keeps argumentCount - 1
  // from wrapping around, since size_t has no negative values. With the type alone, the count is 0
  // and the pointer null.
  node->dispatchEventWithArguments(JSUtilities::ValueToString(ctx, arguments[0]), argumentCount - 1,
                                   argumentCount > 1 ? arguments + 1 : nullptr);
  return nullptr;
}

// Thrown as a string when the node refuses an insertion by returning false. AppendChild,
// InsertBefore and ReplaceChild share it.
const char* const HIERARCHY_REQUEST_ERROR = "HierarchyRequestError";

JSValueRef AppendChild(JSContextRef ctx, const SPWebKitNode& node, size_t, const JSValueRef arguments[],
                       JSValueRef* exception) {
  // The local shared pointer keeps the child alive through the insertion and until its object has
  // been fetched for the result. It is empty when the argument is not a node object, and that
  // throws before the tree is touched.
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
  // The native result is not looked at here: the argument's object is returned in any case, and
  // only an argument without a node throws.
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
  // A missing second argument and one that carries no node, such as null, both become an empty
  // pointer. Neither is an error here; the node receives the empty reference and decides what to
  // do with it.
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
  // The two arguments are treated differently: a missing new child throws, while a missing old
  // child ends the call quietly and leaves the tree unchanged.
  if (!oldChild) return nullptr;
  if (!node->replaceChild(newChild, oldChild)) {
    raise(ctx, exception, HIERARCHY_REQUEST_ERROR);
    return nullptr;
  }
  // The old child is returned, not the new one. The local pointer still owns it, so it is valid
  // here even if the tree held the last other share.
  return objectOf(ctx, oldChild);
}

// The node fills a local vector, which makeCollection turns into a plain array, so the result is a
// picture of the tree at the time of the call and does not follow later changes. The class and
// name lookups below work the same way.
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
  // Matches on the value of the "name" attribute through the general attribute search; there is no
  // separate index of names.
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
  // Takes exactly one argument. Any other count answers false instead of throwing, even if the
  // first argument names an attribute that exists.
  if (argumentCount != 1) return JSValueMakeBoolean(ctx, false);
  return JSValueMakeBoolean(ctx, node->hasAttribute(JSUtilities::ValueToString(ctx, arguments[0])));
}

JSValueRef GetAttribute(JSContextRef ctx, const SPWebKitNode& node, size_t, const JSValueRef arguments[], JSValueRef*) {
  // The flag tells an empty attribute from a missing one, which the returned string alone cannot
  // do: with disabled="" the script gets an empty string, and without the attribute it gets null.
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
  // The copy is shallow unless the first argument is truthy; a call without arguments therefore
  // leaves the descendants out.
  const bool deep = argumentCount > 0 && JSValueToBoolean(ctx, arguments[0]);
  SPWebKitNode clone = node->cloneNode(ctx, deep);
  if (!clone) return JSValueMakeNull(ctx);
  // The copy comes back protected; from here the local keeps it until the
  // page has it.
  JSObjectRef object = clone->getJSObject();
  // Balances the protection that the clone came with. Without this the engine could never collect
  // the object, and its holder would keep the cloned node alive too. It stands right before the
  // return so that no other engine call comes in between.
  JSValueUnprotect(ctx, object);
  return object;
}

// Returns a plain object with the numbers as they are after a layout. It is a copy, so later moves
// of the node do not change it.
JSValueRef GetBoundingClientRect(JSContextRef ctx, const SPWebKitNode& node, size_t, const JSValueRef[], JSValueRef*) {
  node->layoutIfNeeded();
  const Rect rect = node->getRect();
  JSObjectRef result = JSObjectMake(ctx, nullptr, nullptr);
  // The right and bottom edges are derived from the origin and the size: x 10 with width 100 gives
  // right 110, and y 20 with height 50 gives bottom 70.
  const std::pair<const char*, double> values[] = {
      {"left", rect.x},          {"top", rect.y},           {"right", rect.x + rect.width},
      {"bottom", rect.y + rect.height}, {"width", rect.width}, {"height", rect.height},
  };
  for (const auto& value : values) {
    JSUtilities::SetPropertyAsJSValue(ctx, result, value.first, JSValueMakeNumber(ctx, value.second), false);
  }
  return result;
}

// Accepts the call and does nothing, so a script that calls focus() runs on without an error, but
// no focus moves.
JSValueRef Focus(JSContextRef, const SPWebKitNode&, size_t, const JSValueRef[], JSValueRef*) { return nullptr; }

JSValueRef DispatchEvent(JSContextRef ctx, const SPWebKitNode& node, size_t, const JSValueRef arguments[],
                         JSValueRef* exception) {
  // A listener that dispatches again would nest native frames without end.
  if (JSUtilities::NativeReentryExhausted()) {
    if (exception != nullptr) *exception = JSUtilities::MakeStackOverflowError(ctx);
    return nullptr;
  }
  // A primitive argument is skipped without an error. The result is the node's own object in
  // either case, not a boolean that tells whether the event was cancelled.
  if (JSValueIsObject(ctx, arguments[0])) node->dispatchJSEvent(ctx, JSValueToObject(ctx, arguments[0], nullptr));
  return objectOf(ctx, node);
}

// The node is held by the call as well: page code that a call runs
// (listeners, scripts that join the document) may drop every other owner.
template <JSValueRef (*native)(JSContextRef, const SPWebKitNode&, size_t, const JSValueRef[], JSValueRef*)>
JSValueRef holding(JSContextRef ctx, SPWebKitNode& holder, size_t argc, const JSValueRef argv[],
                   JSValueRef* exception) {
  // This has to be a copy, not a reference: the holder belongs to the JavaScript object, and only
  // a share of its own keeps the node alive until the native function has returned. The natives
  // get a reference to this copy.
  const SPWebKitNode node = holder;
  return native(ctx, node, argc, argv, exception);
}

// Fewer arguments than a function's minimum do nothing.
VREK_JS_FUNCTION(AddEventListenerEntry, Node, nodeOf, addEventListener, holding<AddEventListener>, 0, SILENT)
VREK_JS_FUNCTION(AddEventListenerOnceEntry, Node, nodeOf, addEventListenerOnce, holding<AddEventListenerOnce>, 0,
                 SILENT)
VREK_JS_FUNCTION(RemoveEventListenerEntry, Node, nodeOf, removeEventListener, holding<RemoveEventListener>, 0, SILENT)
VREK_JS_FUNCTION(RemoveEventListenerOnceEntry, Node, nodeOf, removeEventListenerOnce, holding<RemoveEventListenerOnce>,
                 0, SILENT)
VREK_JS_FUNCTION(NotifyEventListenersEntry, Node, nodeOf, notifyEventListeners, holding<NotifyEventListeners>, 1,
                 SILENT)
VREK_JS_FUNCTION(AppendChildEntry, Node, nodeOf, appendChild, holding<AppendChild>, 1, SILENT)
VREK_JS_FUNCTION(RemoveChildEntry, Node, nodeOf, removeChild, holding<RemoveChild>, 1, SILENT)
VREK_JS_FUNCTION(InsertBeforeEntry, Node, nodeOf, insertBefore, holding<InsertBefore>, 1, SILENT)
VREK_JS_FUNCTION(ReplaceChildEntry, Node, nodeOf, replaceChild, holding<ReplaceChild>, 1, SILENT)
VREK_JS_FUNCTION(GetElementsByTagNameEntry, Node, nodeOf, getElementsByTagName, holding<GetElementsByTagName>, 0,
                 SILENT)
VREK_JS_FUNCTION(GetElementsByClassNameEntry, Node, nodeOf, getElementsByClassName, holding<GetElementsByClassName>, 0,
                 SILENT)
VREK_JS_FUNCTION(GetElementsByNameEntry, Node, nodeOf, getElementsByName, holding<GetElementsByName>, 0, SILENT)
VREK_JS_FUNCTION(SetAttributeEntry, Node, nodeOf, setAttribute, holding<SetAttribute>, 0, SILENT)
VREK_JS_FUNCTION(HasAttributeEntry, Node, nodeOf, hasAttribute, holding<HasAttribute>, 0, SILENT)
VREK_JS_FUNCTION(GetAttributeEntry, Node, nodeOf, getAttribute, holding<GetAttribute>, 1, SILENT)
VREK_JS_FUNCTION(RemoveAttributeEntry, Node, nodeOf, removeAttribute, holding<RemoveAttribute>, 1, SILENT)
VREK_JS_FUNCTION(CloneNodeEntry, Node, nodeOf, cloneNode, holding<CloneNode>, 0, SILENT)
VREK_JS_FUNCTION(GetBoundingClientRectEntry, Node, nodeOf, getBoundingClientRect, holding<GetBoundingClientRect>, 0,
                 SILENT)
VREK_JS_FUNCTION(FocusEntry, Node, nodeOf, focus, holding<Focus>, 0, SILENT)
VREK_JS_FUNCTION(DispatchEventEntry, Node, nodeOf, dispatchEvent, holding<DispatchEvent>, 1, SILENT)

// `item` of a collection: the element at the argument's index, truncated to
// an unsigned 32-bit index (negative and non-numbers give 0).
JSValueRef CollectionItem(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                          const JSValueRef arguments[], JSValueRef*) {
  // No argument gives null, while an index outside the collection gives undefined further down.
  if (argumentCount < 1) return JSValueMakeNull(ctx);
  if (thisObject == nullptr) return undefined(ctx);
  const double number = JSUtilities::ValueToNumber(ctx, arguments[0], 0);
  uint32_t index = 0;
  // The range is checked before the cast because converting a double that does not fit into
  // uint32_t is undefined behaviour. So 2.9 becomes 2, -1 and NaN become 0, infinity becomes 0 as
  // well, and 5000000000 is held at 4294967295.
  if (std::isfinite(number) && number > 0) index = number >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(number);
  // The length is read from whatever object the function is called on, so it follows changes that
  // the script makes to the array. An object without a usable length counts as empty.
  const double length = JSUtilities::GetPropertyAsDouble(ctx, thisObject, "length", 0);
  // Written as a negation so that a NaN length also ends here, as every comparison with NaN is
  // false. The index converts to double exactly, so the comparison loses nothing.
  if (!(index < length)) return undefined(ctx);
  JSValueRef value = JSObjectGetPropertyAtIndex(ctx, thisObject, index, nullptr);
  return value != nullptr ? value : undefined(ctx);
}

// Maps property names to the checked entries. Names that share an entry are aliases, such as
// parentNode and parentElement. The engine gets no row count and stops at the row with the null
// name, so new rows have to go before it.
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
    JSNode::eventHandler("ontouchstart"),
    JSNode::eventHandler("ontouchend"),
    JSNode::eventHandler("ontouchmove"),
    JSNode::eventHandler("ontouchcancel"),
    JSNode::eventHandler("onmousedown"),
    JSNode::eventHandler("onmousemove"),
    JSNode::eventHandler("onmouseup"),
    JSNode::eventHandler("onmousecancel"),
    {nullptr, nullptr, nullptr, 0},
};

// Maps function names to their entries and ends with a null row as well. The minimum argument
// count stands in the entry's declaration, not here: a native that reads arguments[0] without a
// check, such as AppendChild or GetAttribute, relies on a minimum of 1 there.
const JSStaticFunction kStaticFunctions[] = {
    {"addEventListener", AddEventListenerEntry, kJSPropertyAttributeNone},
    {"addEventListenerOnce", AddEventListenerOnceEntry, kJSPropertyAttributeNone},
    {"removeEventListener", RemoveEventListenerEntry, kJSPropertyAttributeNone},
    {"removeEventListenerOnce", RemoveEventListenerOnceEntry, kJSPropertyAttributeNone},
    {"notifyEventListeners", NotifyEventListenersEntry, kJSPropertyAttributeNone},
    {"appendChild", AppendChildEntry, kJSPropertyAttributeNone},
    {"removeChild", RemoveChildEntry, kJSPropertyAttributeNone},
    {"insertBefore", InsertBeforeEntry, kJSPropertyAttributeNone},
    {"replaceChild", ReplaceChildEntry, kJSPropertyAttributeNone},
    {"getElementsByTagName", GetElementsByTagNameEntry, kJSPropertyAttributeNone},
    {"getElementsByClassName", GetElementsByClassNameEntry, kJSPropertyAttributeNone},
    {"getElementsByName", GetElementsByNameEntry, kJSPropertyAttributeNone},
    {"setAttribute", SetAttributeEntry, kJSPropertyAttributeNone},
    {"hasAttribute", HasAttributeEntry, kJSPropertyAttributeNone},
    {"getAttribute", GetAttributeEntry, kJSPropertyAttributeNone},
    {"removeAttribute", RemoveAttributeEntry, kJSPropertyAttributeNone},
    {"cloneNode", CloneNodeEntry, kJSPropertyAttributeNone},
    {"getBoundingClientRect", GetBoundingClientRectEntry, kJSPropertyAttributeNone},
    {"focus", FocusEntry, kJSPropertyAttributeNone},
    {"dispatchEvent", DispatchEventEntry, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

// One getter serves all on-event rows, because the engine passes the property name along and the
// event type is cut from it.
JSValueRef JSNode::GetEventHandler(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName,
                                   JSValueRef* exception) {
  return utils::invokeGetter<SPWebKitNode>(
      "Node.on<event>", nodeOf, ctx, object, exception, [&](SPWebKitNode& node) -> JSValueRef {
        // Drops the leading "on", so "ontouchstart" asks for "touchstart". The name has to have at
        // least two characters, as substr throws beyond the end of the string; the rows built with
        // eventHandler meet this by starting with "on".
        const std::string type = JSUtilities::JSStringToString(propertyName).substr(2);
        JSObjectRef handler = node->getEventHandler(type);
        if (handler == nullptr) return JSValueMakeNull(ctx);
        return handler;
      });
}

// Only a function is stored. An object with a handleEvent member, which addEventListener accepts,
// is not accepted here.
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
    // Reached for any value that is not a function, and the old handler is removed before the
    // value is judged. So setting onmouseup to null just clears it, while setting it to 5 clears
    // it and then throws.
    node->setEventHandler(type, nullptr, ctx);
    if (!JSValueIsNull(ctx, value) && !JSValueIsUndefined(ctx, value)) raise(ctx, exception, notAFunction(type));
  });
}

// Returns a share of the node, so the result stays valid even if the object is collected
// afterwards. Null arguments and values of other classes give an empty pointer, which callers have
// to test.
SPWebKitNode JSNode::getWebKitNode(JSContextRef ctx, JSValueRef value) {
  if (ctx == nullptr || value == nullptr) return SPWebKitNode();
  SPWebKitNode* holder = privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? *holder : SPWebKitNode();
}

JSObjectRef JSNode::makeCollection(JSContextRef ctx, const std::vector<SPWebKitNode>& nodes) {
  std::vector<JSValueRef> values;
  values.reserve(nodes.size());
  // A node without an object puts null in the array instead of being left out, so positions and
  // length match the vector that was passed in.
  for (const SPWebKitNode& node : nodes) values.push_back(objectOf(ctx, node));
  JSObjectRef array = JSUtilities::CreateJSArrayFromVector(ctx, values);
  JSStringRef name = JSStringCreateWithUTF8CString("item");
  // A new function object is made for each collection and set on the array itself, so the arrays'
  // shared prototype stays untouched. With no attributes set the property is enumerable, and a
  // for-in loop over the array lists "item" next to the indexes.
  JSObjectRef item = JSObjectMakeFunctionWithCallback(ctx, name, CollectionItem);
  JSObjectSetProperty(ctx, array, name, item, kJSPropertyAttributeNone, nullptr);
  // The name was created here and has to be released here; the function and the property do not
  // depend on this reference.
  JSStringRelease(name);
  return array;
}

JSObjectRef JSNode::makeNodeObject(JSContextRef ctx, const std::string& tagName) {
  // The new node has no other owner at first: the temporary shared pointer is copied into the
  // holder by the overload below and then goes away, which leaves the object as the one that keeps
  // the node.
  return makeNodeObject(ctx, std::make_shared<WebKitNode>(ctx, tagName));
}

JSObjectRef JSNode::makeNodeObject(JSContextRef ctx, const SPWebKitNode& node) {
  // The holder is a separate heap copy of the pointer, so the object owns a share of the node and
  // not the node itself. It passes to the object here and is deleted in the task that Finalize
  // posts.
  return makeObject(ctx, new SPWebKitNode(node));
}

void JSNode::Initialize(JSContextRef ctx, JSObjectRef object) {
  SPWebKitNode* holder = static_cast<SPWebKitNode*>(JSObjectGetPrivate(object));
  // An object made without a node gets no style and no class list, and the node's state stays
  // untouched.
  if (holder == nullptr || !*holder) return;
  const SPWebKitNode& node = *holder;
  node->joinPage(ctx);
  // Links the node back to its object. From here on objectOf finds it, so the tree getters hand
  // out this same object for the node.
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
  // Runs while the engine is collecting, when calls that need a context are not allowed. Reading
  // the private pointer is permitted, and the remaining work goes into the posted task.
  SPWebKitNode* holder = static_cast<SPWebKitNode*>(JSObjectGetPrivate(object));
  if (holder == nullptr) return;
  // Whether this is the node's own object has to be asked now, because the object is gone once the
  // finalizer returns. Only the answer travels on as a boolean; the task never sees the object
  // pointer.
  const bool own = *holder && (*holder)->jsObjectFinalizing(object);
  // The node's page, which it keeps from the main thread's calls alone.
  const FinalizationQueue::Target page = *holder ? (*holder)->getFinalizationTarget() : FinalizationQueue::Target();
  // The task takes over the holder, so it has to run once for the memory to be freed. An empty
  // holder is posted too, with a default target, which leaves one single place that deletes.
  FinalizationQueue::post(page, [holder, own]() {
    // Has to come before the delete: the holder may be the node's last owner, and the node must
    // still exist for this call.
    if (own) (*holder)->jsObjectFinalized();
    delete holder;
  });
}

// Needs classRef, so the class must have been created by init before. The same constructor object
// is published twice, which makes Element and HTMLElement equal in a script and gives instanceof
// the same answer for both.
void JSNode::exposeConstructor(JSContextRef ctx) {
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, illegalConstructor);
  nameConstructor(ctx, constructor);
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "Element", constructor, false);
  JSUtilities::SetPropertyAsJSObject(ctx, global, "HTMLElement", constructor, false);
}

void JSNode::init() {
  // Starting from the empty definition leaves the callbacks that are not named below null, so the
  // engine applies its default behaviour for them.
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Node";
  definition.staticValues = kStaticValues;
  definition.staticFunctions = kStaticFunctions;
  // The engine calls initialize when an object is made and finalize when it is collected. For a
  // class built on this one it runs the parent's initialize before the child's, so the style and
  // class list are in place by then.
  definition.initialize = Initialize;
  definition.finalize = Finalize;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
