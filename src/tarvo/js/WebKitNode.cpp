/*
 * Keeps a page's element tree in native objects and ties each node to the script object that
 * stands for it. A parent owns its children through shared pointers, while a child points back
 * with a raw pointer, so tree changes must keep both sides in step. insertChild and removeChild
 * carry out the single moves, and nodeAdded and nodeRemoved protect or release the script object
 * along the way. Lookups, markup and cloning walk snapshots of the child list. end shuts a node
 * down; its callers here check ended, so the destructor, the finalizer and the loss of the context
 * can come in either order.
 */
#include "tarvo/js/WebKitNode.h"

#include <tinyxml.h>

#include <algorithm>
#include <exception>

#include "tarvo/Log.h"
#include "tarvo/js/NativeMemory.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/WebKitTextNode.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/core/JSStyle.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/XMLUtils.h"

namespace tarvo {
namespace js {

using utils::JSUtilities;

// Registers the bare this pointer with the document context, so the destructor and
// jsObjectFinalized take it off again before the memory goes. No shared pointer to the node exists
// yet, so getSPNode cannot be used here.
WebKitNode::WebKitNode(const std::string& tagName) : tagName(tagName) {
  WebKitContext* documentContext = WebKitContext::getInstance();
  context = documentContext->getGlobalContext();
  documentContext->addContextDestroyListener(this);
  // The collector sees only the small object that wraps a node: a page that
  // makes and drops elements (or sets innerHTML) every frame would grow
  // without a collection. Each node counts what it holds natively.
  NativeMemory::reportExternalMemory(NODE_MEMORY_BYTES);
}

WebKitNode::~WebKitNode() {
  if (!ended) {
    try {
      WebKitNode::end();
    } catch (...) {
    }
  }
  if (WebKitContext* documentContext = WebKitContext::getExistingInstance()) {
    documentContext->removeContextDestroyListener(this);
  }
  // The children outlive this node only through other owners.
  for (const SPWebKitNode& child : children) {
    if (child->parent == this) child->parent = nullptr;
  }
}

// Asks for the current global context each time instead of using the stored one. The answer is
// null once the node has ended or the document context is gone, so callers check it before
// touching script objects.
JSContextRef WebKitNode::liveContext() const {
  if (ended) return nullptr;
  WebKitContext* documentContext = WebKitContext::getExistingInstance();
  return documentContext != nullptr ? documentContext->getGlobalContext() : nullptr;
}

// --- Identity, tag and type.

bool WebKitNode::isPropertyAttribute(const std::string&, std::string&) { return false; }

std::string WebKitNode::getId() { return getAttribute("id"); }

void WebKitNode::setId(const std::string& id) { setAttribute("id", id); }

// --- Tree.

SPWebKitNode WebKitNode::getSPNode() { return std::static_pointer_cast<WebKitNode>(weak_from_this().lock()); }

// Climbs the parent pointers from this node, itself included; insertChild uses it to refuse a
// cycle. With A holding B, appending A to B walks B, then A, and finds it.
bool WebKitNode::isSelfOrAncestor(const WebKitNode* node) const {
  for (const WebKitNode* walk = this; walk != nullptr; walk = walk->parent) {
    if (walk == node) return true;
  }
  return false;
}

// The copied shared pointers keep the children alive and the loop valid when a step of a walk
// changes the child list, as page code behind a property attribute can.
std::vector<SPWebKitNode> WebKitNode::getChildrenSnapshot() const {
  return std::vector<SPWebKitNode>(children.begin(), children.end());
}

void WebKitNode::removeFromParent() {
  if (parent == nullptr) return;
  // A node in a child list is owned by a shared pointer.
  SPWebKitNode self = getSPNode();
  if (self) parent->removeChild(self);
  parent = nullptr;
}

// Returns false just when the insertion would make a cycle. With children A, B, C, putting C
// before A first takes C out, leaving A, B, then finds A and gives C, A, B. A refChild that is
// null or no child of this node means the end of the list.
bool WebKitNode::insertChild(const SPWebKitNode& newChild, const WebKitNode* refChild) {
  if (isSelfOrAncestor(newChild.get())) return false;
  // The caller's pointer keeps the child alive while it leaves its parent.
  SPWebKitNode child = newChild;
  child->removeFromParent();
  auto position = std::find_if(children.begin(), children.end(), [refChild](const SPWebKitNode& c) {
    return refChild != nullptr && c.get() == refChild;
  });
  children.insert(position, child);
  child->parent = this;
  SPWebKitNode self = getSPNode();
  child->nodeAdded(self);
  return true;
}

bool WebKitNode::appendChild(const SPWebKitNode& child) {
  // A null child counts as nothing to do, so it returns true; false is kept for a refused cycle.
  if (!child) return true;
  return insertChild(child, nullptr);
}

bool WebKitNode::insertBefore(const SPWebKitNode& newChild, const SPWebKitNode& refChild) {
  if (!newChild) return true;
  return insertChild(newChild, refChild.get());
}

// Inserts first and removes after, so oldChild still marks the place: A, B with X for B becomes A,
// X, B and then A, X. A refused insertion leaves oldChild where it is.
bool WebKitNode::replaceChild(const SPWebKitNode& newChild, const SPWebKitNode& oldChild) {
  if (!newChild || !oldChild) return true;
  if (!insertBefore(newChild, oldChild)) return false;
  removeChild(oldChild);
  return true;
}

void WebKitNode::removeChild(const SPWebKitNode& child) {
  if (!child) return;
  auto position = std::find(children.begin(), children.end(), child);
  if (position == children.end()) return;
  // child may refer to the very list element that erase destroys, so this copy keeps the pointer
  // and the node alive until nodeRemoved is done.
  SPWebKitNode held = child;
  children.erase(position);
  held->parent = nullptr;
  forgetTouchesOf(*held);
  held->nodeRemoved(this);
}

void WebKitNode::removeAllChildren() {
  std::list<SPWebKitNode> former;
  // The swap empties the list before a hook runs, so a nodeRemoved that changes this node's
  // children cannot disturb the loop. former keeps the children alive until the end of the method.
  former.swap(children);
  for (const SPWebKitNode& child : former) {
    child->parent = nullptr;
    forgetTouchesOf(*child);
    child->nodeRemoved(this);
  }
}

SPWebKitNode WebKitNode::getNextSibling() const {
  if (parent == nullptr) return SPWebKitNode();
  const std::list<SPWebKitNode>& siblings = parent->children;
  for (auto it = siblings.begin(); it != siblings.end(); ++it) {
    if (it->get() == this) {
      ++it;
      return it != siblings.end() ? *it : SPWebKitNode();
    }
  }
  return SPWebKitNode();
}

SPWebKitNode WebKitNode::getPreviousSibling() const {
  if (parent == nullptr) return SPWebKitNode();
  SPWebKitNode previous;
  for (const SPWebKitNode& sibling : parent->children) {
    if (sibling.get() == this) return previous;
    previous = sibling;
  }
  return SPWebKitNode();
}

// Protects the script object for the time in the tree, so a page may drop its own reference
// without losing it. newParent is null when no shared pointer owns the parent; then the layout is
// not updated.
void WebKitNode::nodeAdded(const SPWebKitNode& newParent) {
  protectJSObject();
  if (newParent) newParent->updateLayoutTree();
}

void WebKitNode::nodeRemoved(WebKitNode*) { unprotectJSObject(); }

// --- Lookups.

SPWebKitNode WebKitNode::getElementById(const std::string& id) {
  // Direct children are tried before deeper ones. The loop runs to the end and overwrites match,
  // so of two direct children with the same id the later one is returned.
  const std::vector<SPWebKitNode> snapshot = getChildrenSnapshot();
  SPWebKitNode match;
  for (const SPWebKitNode& child : snapshot) {
    if (child->getId() == id) match = child;
  }
  if (match) return match;
  for (const SPWebKitNode& child : snapshot) {
    SPWebKitNode found = child->getElementById(id);
    if (found) return found;
  }
  return SPWebKitNode();
}

void WebKitNode::getElementsByTagName(const std::string& tag, std::vector<SPWebKitNode>& out) {
  for (const SPWebKitNode& child : getChildrenSnapshot()) {
    if (tag == "*" || child->getTagName() == tag) out.push_back(child);
    child->getElementsByTagName(tag, out);
  }
}

void WebKitNode::getElementsByClassName(const std::string& name, std::vector<SPWebKitNode>& out) {
  for (const SPWebKitNode& child : getChildrenSnapshot()) {
    if (name == "*" || child->getAttribute("class") == name) out.push_back(child);
    child->getElementsByClassName(name, out);
  }
}

void WebKitNode::getElementsByAttributeValue(const std::string& attribute, const std::string& value,
                                             std::vector<SPWebKitNode>& out) {
  for (const SPWebKitNode& child : getChildrenSnapshot()) {
    if (child->getAttribute(attribute) == value) out.push_back(child);
    child->getElementsByAttributeValue(attribute, value, out);
  }
}

// Looks at the direct children first and enters their subtrees only with deep set, so a direct
// child wins over an earlier match nested deeper.
SPWebKitNode WebKitNode::getElementByTagName(const std::string& tag, bool deep) {
  const std::vector<SPWebKitNode> snapshot = getChildrenSnapshot();
  for (const SPWebKitNode& child : snapshot) {
    if (tag == "*" || child->getTagName() == tag) return child;
  }
  if (!deep) return SPWebKitNode();
  for (const SPWebKitNode& child : snapshot) {
    SPWebKitNode found = child->getElementByTagName(tag, true);
    if (found) return found;
  }
  return SPWebKitNode();
}

// --- Attributes. "style" is the text of the node's style object, which it
// also sets; it is stored as an attribute too.

std::string WebKitNode::getAttribute(const std::string& name, bool* found) {
  if (name == "style" && styleObject) {
    const std::string text = core::JSStyle::getCssText(*styleObject);
    if (found != nullptr) *found = !text.empty() || attributes.count(name) != 0;
    return text;
  }
  std::string property;
  if (isPropertyAttribute(name, property)) {
    if (found != nullptr) *found = true;
    JSContextRef ctx = liveContext();
    JSObjectRef object = getJSObject();
    if (ctx == nullptr || object == nullptr) return std::string();
    return JSUtilities::GetPropertyAsString(ctx, object, property.empty() ? name : property);
  }
  auto entry = attributes.find(name);
  if (found != nullptr) *found = entry != attributes.end();
  return entry != attributes.end() ? entry->second : std::string();
}

void WebKitNode::setAttribute(const std::string& name, const std::string& value) {
  if (name == "style" && styleObject) {
    // The style object may be shared with a script that lays this node out
    // again: the declarations are set first, the attribute after.
    core::SPStyleDeclarations held = styleObject;
    core::JSStyle::setCssText(*held, value);
  }
  // A property attribute is written to the script object and not to the map, so hasAttribute,
  // cloneNode and getAttributesObject, which use the map, do not see it.
  std::string property;
  if (isPropertyAttribute(name, property)) {
    JSContextRef ctx = liveContext();
    JSObjectRef object = getJSObject();
    if (ctx != nullptr && object != nullptr) {
      JSUtilities::SetPropertyAsString(ctx, object, property.empty() ? name : property, value, false);
    }
    return;
  }
  attributes[name] = value;
}

bool WebKitNode::hasAttribute(const std::string& name) { return attributes.count(name) != 0; }

void WebKitNode::setAttributesFromXML(const TiXmlElement* element) {
  if (element == nullptr) return;
  for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    setAttribute(attribute->Name(), attribute->Value());
  }
}

void WebKitNode::removeAttribute(const std::string& name) {
  // Writing the empty text first also reaches the style object or the script property; erasing the
  // map entry alone would leave them as they were.
  setAttribute(name, std::string());
  attributes.erase(name);
}

JSObjectRef WebKitNode::getAttributesObject(JSContextRef ctx) {
  JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
  // A copy: a page setter reached through the new object cannot change the
  // map under the loop.
  const std::map<std::string, std::string> copy = attributes;
  for (const auto& attribute : copy) {
    JSUtilities::SetPropertyAsJSValue(ctx, object, attribute.first, JSUtilities::StringToJSValue(ctx, attribute.second),
                                      false);
  }
  return object;
}

// --- Content.

namespace {

// Markup text: the characters that would end a text or an attribute value
// are written as entities.
void appendEscaped(std::string& out, const std::string& text, bool attribute) {
  // Each character is replaced once as it passes, so the ampersand of a new entity is not escaped
  // again. A double quote needs an entity only inside an attribute value, which it would end.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (attribute) {
          out += "&quot;";
          break;
        }
        out += c;
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

void WebKitNode::appendInnerHTML(std::string& out, int depth) {
  const std::string indent(static_cast<size_t>(std::max(depth, 0)), '\t');
  for (const SPWebKitNode& child : getChildrenSnapshot()) {
    // Type 3 is a text node in the DOM: it gets the indent but no tags and no line break, so a
    // closing tag after it stays on the same line.
    if (child->getNodeType() == 3) {
      out += indent;
      appendEscaped(out, child->getNodeValue(), false);
      continue;
    }
    out += indent;
    out += '<';
    out += child->getTagName();
    for (const auto& attribute : child->getAttributes()) {
      out += ' ';
      out += attribute.first;
      out += "=\"";
      appendEscaped(out, attribute.second, true);
      out += '"';
    }
    out += ">\n";
    child->appendInnerHTML(out, depth + 1);
    out += indent;
    out += "</";
    out += child->getTagName();
    out += ">\n";
  }
}

void WebKitNode::appendTextContent(std::string& out) {
  for (const SPWebKitNode& child : getChildrenSnapshot()) child->appendTextContent(out);
}

void WebKitNode::setInnerText(const std::string& text) {
  removeAllChildren();
  if (text.empty()) return;
  std::shared_ptr<WebKitTextNode> textNode = std::make_shared<WebKitTextNode>(text);
  JSContextRef ctx = liveContext();
  // Holds the new script object until appendChild, through nodeAdded, protects it; a collection in
  // between could take it.
  SPJSProtectedObject guard;
  if (ctx != nullptr) {
    guard = std::make_shared<JSProtectedObject>(ctx, core::JSNode::JSClass()->makeNodeObject(ctx, textNode));
  }
  appendChild(textNode);
}

void WebKitNode::setInnerHTML(const std::string& html) {
  // The old children go before the parse, so a parse error leaves the node empty.
  removeAllChildren();
  if (html.empty()) return;
  std::string text = "<?xml version=\"1.0\" ?> \n<mirethjs>" + html + "</mirethjs>";
  // An unclosed br is not well-formed XML. The search resumes 6 characters on, the length of the
  // replacement, so it does not read the new text again.
  for (size_t at = text.find("<br>"); at != std::string::npos; at = text.find("<br>", at + 6)) {
    text.replace(at, 4, "<br />");
  }
  TiXmlDocument document;
  const std::string error = util::XMLUtils::parse(document, text, true);
  if (!error.empty()) {
    VREK_LOG_ERROR_TAG("JS", "Error parsing xhtml in setInnerHTML method. Error: %s", error.c_str());
    return;
  }
  WebKitContext* documentContext = WebKitContext::getExistingInstance();
  const TiXmlElement* root = document.FirstChildElement("mirethjs");
  SPWebKitNode self = getSPNode();
  if (documentContext != nullptr && root != nullptr && self) documentContext->buildNodesFromXML(root, self);
}

// Goes through createElement so that the clone comes with a script object. Listeners and destroy
// callbacks are not copied, and a child whose clone fails is left out.
SPWebKitNode WebKitNode::cloneNode(JSContextRef ctx, bool deep) {
  WebKitContext* documentContext = WebKitContext::getExistingInstance();
  JSObjectRef object = documentContext != nullptr ? documentContext->createElement(ctx, tagName) : nullptr;
  SPWebKitNode clone = object != nullptr ? core::JSNode::getWebKitNode(ctx, object) : SPWebKitNode();
  if (!clone) {
    VREK_LOG_ERROR_TAG("JS", "Error in cloneNode method. This object tag = '%s'", tagName.c_str());
    return SPWebKitNode();
  }
  // The clone's object is held by nothing else until the caller has it.
  JSProtectedObject guard(ctx, object);
  const std::map<std::string, std::string> copy = attributes;
  for (const auto& attribute : copy) clone->setAttribute(attribute.first, attribute.second);
  if (deep) {
    for (const SPWebKitNode& child : getChildrenSnapshot()) {
      SPWebKitNode childClone = child->cloneNode(ctx, true);
      if (childClone) clone->appendChild(childClone);
    }
  }
  return clone;
}

// --- The JavaScript object.

void WebKitNode::setJSObject(JSObjectRef object) {
  // protectJSObject does nothing while a protection exists, so the old one is dropped first; then
  // the new object is protected just when the old one was.
  const bool wasProtected = protectedJSObject != nullptr;
  protectedJSObject.reset();
  jsObject.store(object);
  if (wasProtected) protectJSObject();
}

void WebKitNode::protectJSObject() {
  if (protectedJSObject != nullptr) return;
  JSObjectRef object = getJSObject();
  JSContextRef ctx = liveContext();
  if (object == nullptr || ctx == nullptr) return;
  protectedJSObject = std::make_shared<JSProtectedObject>(ctx, object);
}

void WebKitNode::unprotectJSObject() { protectedJSObject.reset(); }

// Clears the pointer only if it still names object, in one atomic step. When setJSObject has put
// in another object meanwhile, the result is false and the new pointer stays.
bool WebKitNode::jsObjectFinalizing(JSObjectRef object) {
  JSObjectRef expected = object;
  return jsObject.compare_exchange_strong(expected, nullptr);
}

void WebKitNode::jsObjectFinalized() {
  if (!ended) end();
  if (WebKitContext* documentContext = WebKitContext::getExistingInstance()) {
    documentContext->removeContextDestroyListener(this);
  }
  jsObject.store(nullptr);
  // Protection of a finalized object is impossible; drop the wrapper only.
  protectedJSObject.reset();
  finalized = true;
}

// --- Life.

void WebKitNode::end() {
  // Set first: from here liveContext gives null, so protectJSObject cannot protect the object
  // again while the steps below run.
  ended = true;
  unprotectJSObject();
  removeAllEventListeners();
  removeAllChildren();
  clearTouchState();
  // A callback may add another callback, which could move the vector's storage, so the loop runs
  // over a copy. A std::exception from one is logged and the rest still run; anything else reaches
  // the caller, and the destructor catches it.
  const std::vector<DestroyCallback> callbacks = destroyCallbacks;
  for (const DestroyCallback& callback : callbacks) {
    try {
      callback(this);
    } catch (const std::exception&) {
      VREK_LOG_ERROR_TAG("JS", "Native error in '%s' destructor callback", tagName.c_str());
    }
  }
}

void WebKitNode::addDestroyCallback(const DestroyCallback& callback) { destroyCallbacks.push_back(callback); }

void WebKitNode::contextDestroyed() {
  if (!ended) end();
}

}  // namespace js
}  // namespace tarvo
