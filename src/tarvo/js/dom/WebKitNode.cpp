#include "tarvo/js/dom/WebKitNode.h"

#include <tinyxml.h>

#include <algorithm>
#include <exception>
#include <set>
#include <utility>
#include <vector>

#include "tarvo/Log.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/core/JSStyle.h"
#include "tarvo/js/dom/WebKitTextNode.h"
#include "tarvo/js/page/NativeMemory.h"
#include "tarvo/js/page/PageDocument.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSHiddenSlots.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/util/StringUtils.h"
#include "tarvo/util/XMLUtils.h"

namespace tarvo {
namespace js {

using utils::JSUtilities;

namespace {

// The slot names that parents' objects hold their children's objects under:
// one per node of the page, never reused. A node of no page has no object
// to hold it. Nodes are made on the main thread.
std::string nextChildSlot(PageRuntime* page) {
  return "child:" + std::to_string(page != nullptr ? page->getRealm().nextChildSlot() : 0);
}

// The slot of a child's object that holds its parent's object.
const char* const PARENT_SLOT = "parent";

}  // namespace

WebKitNode::WebKitNode(PageRuntime* documentContext, const std::string& tagName)
    : tagName(tagName), childSlot(nextChildSlot(documentContext)) {
  if (documentContext == nullptr) return;
  context = documentContext->getGlobalContext();
  page = documentContext->getHandle();
  finalizationTarget = documentContext->getRealm().getFinalizationTarget();
  documentContext->addContextDestroyListener(this);
  // The collector sees only the small object that wraps a node: a page that
  // makes and drops elements (or sets innerHTML) every frame would grow
  // without a collection. Each node counts what it holds natively.
  NativeMemory::reportExternalMemory(documentContext, NODE_MEMORY_BYTES);
  if (const util::SPMemoryBudget budget = NativeMemory::budgetOf(documentContext)) {
    budget->hold(nodeCharge, NODE_MEMORY_BYTES);
  }
}

WebKitNode::WebKitNode(JSContextRef ctx, const std::string& tagName) : WebKitNode(PageRuntime::of(ctx), tagName) {}

WebKitNode::~WebKitNode() {
  if (!ended) {
    try {
      WebKitNode::end();
    } catch (...) {
    }
  }
  // The node's own page, whichever page is current: it must not keep the
  // node among those it tells of its end.
  if (PageRuntime* documentContext = page.existing()) documentContext->removeContextDestroyListener(this);
  // The children outlive this node only through other owners.
  for (const SPWebKitNode& child : children) {
    if (child->parent == this) child->parent = nullptr;
  }
}

JSContextRef WebKitNode::liveContext() const {
  if (ended) return nullptr;
  PageRuntime* documentContext = page.get();
  return documentContext != nullptr ? documentContext->getGlobalContext() : nullptr;
}

void WebKitNode::joinPage(JSContextRef ctx) {
  PageRuntime* owner = PageRuntime::of(ctx);
  if (owner == nullptr || owner == page.get() || ended || parent != nullptr || !children.empty()) return;
  if (PageRuntime* previous = page.existing()) previous->removeContextDestroyListener(this);
  context = owner->getGlobalContext();
  page = owner->getHandle();
  finalizationTarget = owner->getRealm().getFinalizationTarget();
  childSlot = nextChildSlot(owner);
  owner->addContextDestroyListener(this);
  // The node's own memory moves with it: given back to the first page's
  // budget, held in the new one's.
  if (const util::SPMemoryBudget budget = NativeMemory::budgetOf(owner)) {
    budget->hold(nodeCharge, NODE_MEMORY_BYTES);
  } else {
    nodeCharge.release();
  }
}

namespace {

// Nodes whose last owner lets them go are destroyed here one after another:
// a node destroyed while the queue drains hands its own children to the
// queue instead of destroying them inside its destructor, so a tree of any
// depth is destroyed without deepening the C++ stack. Main thread.
thread_local std::vector<SPWebKitNode>* releaseQueue = nullptr;

void releaseNodes(std::vector<SPWebKitNode>& nodes) {
  if (releaseQueue != nullptr) {
    for (SPWebKitNode& node : nodes) releaseQueue->push_back(std::move(node));
    nodes.clear();
    return;
  }
  std::vector<SPWebKitNode> queue;
  queue.swap(nodes);
  releaseQueue = &queue;
  while (!queue.empty()) {
    SPWebKitNode node = std::move(queue.back());
    queue.pop_back();
    // May destroy the node, which queues its children.
    node.reset();
  }
  releaseQueue = nullptr;
}

}  // namespace

// --- Identity, tag and type.

bool WebKitNode::isPropertyAttribute(const std::string&, std::string&) { return false; }

std::string WebKitNode::getId() { return getAttribute("id"); }

void WebKitNode::setId(const std::string& id) { setAttribute("id", id); }

// --- Tree.

SPWebKitNode WebKitNode::getSPNode() { return std::static_pointer_cast<WebKitNode>(weak_from_this().lock()); }

bool WebKitNode::isSelfOrAncestor(const WebKitNode* node) const {
  for (const WebKitNode* walk = this; walk != nullptr; walk = walk->parent) {
    if (walk == node) return true;
  }
  return false;
}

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

bool WebKitNode::insertChild(const SPWebKitNode& newChild, const WebKitNode* refChild) {
  // A node without children can only be this node's ancestor by being this
  // node: building a tree downwards then costs no walk to its root.
  if (newChild.get() == this || (!newChild->children.empty() && isSelfOrAncestor(newChild.get()))) return false;
  // The caller's pointer keeps the child alive while it leaves its parent.
  SPWebKitNode child = newChild;
  child->removeFromParent();
  // Appending needs no search.
  auto position = refChild == nullptr ? children.end()
                                      : std::find_if(children.begin(), children.end(),
                                                     [refChild](const SPWebKitNode& c) { return c.get() == refChild; });
  children.insert(position, child);
  child->parent = this;
  SPWebKitNode self = getSPNode();
  child->nodeAdded(self);
  return true;
}

bool WebKitNode::appendChild(const SPWebKitNode& child) {
  if (!child) return true;
  return insertChild(child, nullptr);
}

bool WebKitNode::insertBefore(const SPWebKitNode& newChild, const SPWebKitNode& refChild) {
  if (!newChild) return true;
  return insertChild(newChild, refChild.get());
}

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
  SPWebKitNode held = child;
  children.erase(position);
  held->parent = nullptr;
  forgetTouchesOf(*held);
  held->nodeRemoved(this);
  std::vector<SPWebKitNode> released{std::move(held)};
  releaseNodes(released);
}


void WebKitNode::removeAllChildren() {
  std::list<SPWebKitNode> former;
  former.swap(children);
  std::vector<SPWebKitNode> released;
  released.reserve(former.size());
  for (SPWebKitNode& child : former) {
    child->parent = nullptr;
    forgetTouchesOf(*child);
    child->nodeRemoved(this);
    released.push_back(std::move(child));
  }
  former.clear();
  releaseNodes(released);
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

void WebKitNode::nodeAdded(const SPWebKitNode&) {
  holdInParent();
  // Its container changed: the node and its subtree are laid out again
  // before the next frame or the next read of layout.
  setNeedsLayout();
}

void WebKitNode::nodeRemoved(WebKitNode* oldParent) {
  releaseFromParent(oldParent);
  unprotectJSObject(Hold::TREE);
}

void WebKitNode::holdInParent() {
  if (parent == nullptr || heldByParent) return;
  JSObjectRef object = getJSObject();
  JSObjectRef parentObject = parent->getJSObject();
  JSContextRef ctx = liveContext();
  if (object == nullptr || parentObject == nullptr || ctx == nullptr || parent->liveContext() == nullptr) {
    protectJSObject(Hold::TREE);
    return;
  }
  // Setting a slot may allocate and so collect: a node made natively (a
  // clone, a parsed child) may have an object nothing else holds yet, and
  // its parent's may be held only by the node itself. Both stay protected
  // until each holds the other.
  JSValueProtect(ctx, object);
  JSValueProtect(ctx, parentObject);
  utils::JSHiddenSlots::Set(ctx, parentObject, childSlot, object);
  utils::JSHiddenSlots::Set(ctx, object, PARENT_SLOT, parentObject);
  JSValueUnprotect(ctx, parentObject);
  JSValueUnprotect(ctx, object);
  heldByParent = true;
}

void WebKitNode::releaseFromParent(WebKitNode* oldParent) {
  if (!heldByParent) return;
  heldByParent = false;
  // A parent whose object was finalized ends and lets its children go: their
  // objects, which held it, are then unreachable too (perhaps not yet
  // finalized) and must not be touched; nor does a parent that ended, which
  // the context's end does, need its slots cleared.
  JSObjectRef parentObject = oldParent != nullptr ? oldParent->getJSObject() : nullptr;
  JSContextRef ctx = oldParent != nullptr ? oldParent->liveContext() : nullptr;
  if (parentObject == nullptr || ctx == nullptr) return;
  utils::JSHiddenSlots::Remove(ctx, parentObject, childSlot);
  JSObjectRef object = getJSObject();
  if (object != nullptr) utils::JSHiddenSlots::Remove(ctx, object, PARENT_SLOT);
}

// --- Lookups.

namespace {

// The lookups' walk over the descendants of root, without recursion: at
// each node, first its children are looked at together (pick answers the
// one among them that matches, or null), then the subtree of each child in
// order. Children are snapshots and the stack holds the nodes it visits:
// attribute getters may run page code.
template <class Pick>
SPWebKitNode findInTree(const WebKitNode& root, Pick pick) {
  struct Level {
    std::vector<SPWebKitNode> children;
    size_t next;
  };
  std::vector<Level> levels;
  levels.push_back(Level{root.getChildrenSnapshot(), 0});
  if (SPWebKitNode found = pick(levels.back().children)) return found;
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next >= level.children.size()) {
      levels.pop_back();
      continue;
    }
    const SPWebKitNode child = level.children[level.next++];
    std::vector<SPWebKitNode> grandchildren = child->getChildrenSnapshot();
    if (SPWebKitNode found = pick(grandchildren)) return found;
    levels.push_back(Level{std::move(grandchildren), 0});
  }
  return SPWebKitNode();
}

// Calls visit on every descendant of root in pre-order, without recursion.
template <class Visit>
void forEachDescendant(const WebKitNode& root, Visit visit) {
  std::vector<SPWebKitNode> stack;
  std::vector<SPWebKitNode> children = root.getChildrenSnapshot();
  stack.insert(stack.end(), children.rbegin(), children.rend());
  while (!stack.empty()) {
    const SPWebKitNode node = std::move(stack.back());
    stack.pop_back();
    visit(node);
    children = node->getChildrenSnapshot();
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

}  // namespace

SPWebKitNode WebKitNode::getElementById(const std::string& id) {
  // Among siblings the last with the id answers.
  return findInTree(*this, [&id](const std::vector<SPWebKitNode>& children) {
    SPWebKitNode match;
    for (const SPWebKitNode& child : children) {
      if (child->getId() == id) match = child;
    }
    return match;
  });
}

void WebKitNode::getElementsByTagName(const std::string& tag, std::vector<SPWebKitNode>& out) {
  forEachDescendant(*this, [&](const SPWebKitNode& node) {
    if (tag == "*" || node->getTagName() == tag) out.push_back(node);
  });
}

void WebKitNode::getElementsByClassName(const std::string& name, std::vector<SPWebKitNode>& out) {
  forEachDescendant(*this, [&](const SPWebKitNode& node) {
    if (name == "*" || node->getAttribute("class") == name) out.push_back(node);
  });
}

void WebKitNode::getElementsByAttributeValue(const std::string& attribute, const std::string& value,
                                             std::vector<SPWebKitNode>& out) {
  forEachDescendant(*this, [&](const SPWebKitNode& node) {
    if (node->getAttribute(attribute) == value) out.push_back(node);
  });
}

SPWebKitNode WebKitNode::getElementByTagName(const std::string& tag, bool deep) {
  auto firstOfTag = [&tag](const std::vector<SPWebKitNode>& children) {
    for (const SPWebKitNode& child : children) {
      if (tag == "*" || child->getTagName() == tag) return child;
    }
    return SPWebKitNode();
  };
  if (!deep) return firstOfTag(getChildrenSnapshot());
  return findInTree(*this, firstOfTag);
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

// Markup text as the HTML serialisation writes it: "&", "<", ">" and the
// no-break space as entities, and in attribute values the double quote too.
void appendEscaped(std::string& out, const std::string& text, bool attribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      out += "&nbsp;";
      ++i;
      continue;
    }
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

namespace {

// Elements written without content or end tag.
bool isVoidElement(const std::string& tag) {
  static const std::set<std::string> tags{"area", "base", "basefont", "bgsound", "br",    "col",
                                          "embed", "frame", "hr",     "img",     "input", "keygen",
                                          "link", "meta",  "param",   "source",  "track", "wbr"};
  return tags.count(tag) != 0;
}

// Elements whose text is written as it is.
bool isRawTextElement(const std::string& tag) {
  static const std::set<std::string> tags{"style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext"};
  return tags.count(tag) != 0;
}

}  // namespace

void WebKitNode::appendInnerHTML(std::string& out) {
  // A stack of the elements whose children are being written, each with its
  // children (a snapshot: attribute getters may run page code) and the next
  // one to write; no depth of tree deepens the C++ stack.
  struct Level {
    SPWebKitNode element;
    std::vector<SPWebKitNode> children;
    size_t next;
  };
  std::vector<Level> levels;
  levels.push_back(Level{getSPNode(), getChildrenSnapshot(), 0});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next >= level.children.size()) {
      // The start level is this node, whose own tags are not written.
      if (levels.size() > 1) {
        out += "</";
        out += level.element->getTagName();
        out += '>';
      }
      levels.pop_back();
      continue;
    }
    const SPWebKitNode child = level.children[level.next++];
    const int32_t type = child->getNodeType();
    if (type == 3) {
      const std::string& parentTag = levels.size() > 1 ? level.element->getTagName() : tagName;
      if (isRawTextElement(parentTag)) {
        out += child->getNodeValue();
      } else {
        appendEscaped(out, child->getNodeValue(), false);
      }
      continue;
    }
    if (type == 8) {
      out += "<!--";
      out += child->getNodeValue();
      out += "-->";
      continue;
    }
    out += '<';
    out += child->getTagName();
    for (const auto& attribute : child->getAttributes()) {
      out += ' ';
      out += attribute.first;
      out += "=\"";
      appendEscaped(out, attribute.second, true);
      out += '"';
    }
    out += '>';
    if (isVoidElement(child->getTagName())) continue;
    levels.push_back(Level{child, child->getChildrenSnapshot(), 0});
  }
}

void WebKitNode::appendTextContent(std::string& out) {
  forEachDescendant(*this, [&out](const SPWebKitNode& node) {
    if (node->getNodeType() == 3) out += node->getNodeValue();
  });
}

void WebKitNode::setInnerText(const std::string& text) {
  removeAllChildren();
  if (text.empty()) return;
  std::shared_ptr<WebKitTextNode> textNode = std::make_shared<WebKitTextNode>(page.get(), text);
  JSContextRef ctx = liveContext();
  SPJSProtectedObject guard;
  if (ctx != nullptr) {
    guard = std::make_shared<JSProtectedObject>(ctx, core::JSNode::JSClass()->makeNodeObject(ctx, textNode));
  }
  appendChild(textNode);
}

namespace {

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The HTML serialisation of a fragment as XML the parser takes: void
// elements' start tags are closed in themselves and their end tags dropped,
// and "&nbsp;" becomes its character reference. Everything else is left to
// the XML parser.
std::string fragmentAsXML(const std::string& html) {
  std::string out;
  out.reserve(html.size() + 16);
  const size_t n = html.size();
  size_t i = 0;
  while (i < n) {
    const char c = html[i];
    if (c == '&' && html.compare(i, 6, "&nbsp;") == 0) {
      out += "&#160;";
      i += 6;
      continue;
    }
    if (c == '<') {
      const bool endTag = i + 1 < n && html[i + 1] == '/';
      const size_t nameStart = i + (endTag ? 2 : 1);
      size_t nameEnd = nameStart;
      while (nameEnd < n && isNameCharacter(html[nameEnd])) ++nameEnd;
      const std::string name = util::StringUtils::toLowerCase(html.substr(nameStart, nameEnd - nameStart));
      const bool tagEnds = nameEnd < n && (html[nameEnd] == '>' || html[nameEnd] == '/' || isSpace(html[nameEnd]));
      if (!name.empty() && tagEnds && isVoidElement(name)) {
        size_t close = nameEnd;
        char quote = 0;
        for (; close < n; ++close) {
          const char d = html[close];
          if (quote != 0) {
            if (d == quote) quote = 0;
          } else if (d == '"' || d == '\'') {
            quote = d;
          } else if (d == '>') {
            break;
          }
        }
        if (close < n) {
          if (!endTag) {
            size_t last = close;
            while (last > nameEnd && isSpace(html[last - 1])) --last;
            out.append(html, i, last - i);
            if (html[last - 1] != '/') out += " /";
            out += '>';
          }
          i = close + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

void WebKitNode::setInnerHTML(const std::string& html) {
  removeAllChildren();
  if (html.empty()) return;
  const std::string text = "<?xml version=\"1.0\" ?> \n<mirethjs>" + fragmentAsXML(html) + "</mirethjs>";
  TiXmlDocument document;
  // White space is part of the texts, as the markup gave them.
  const std::string error = util::XMLUtils::parse(document, text, false);
  if (!error.empty()) {
    VREK_LOG_ERROR_TAG("JS", "Error parsing xhtml in setInnerHTML method. Error: %s", error.c_str());
    return;
  }
  PageRuntime* documentContext = page.get();
  const TiXmlElement* root = document.FirstChildElement("mirethjs");
  SPWebKitNode self = getSPNode();
  if (documentContext != nullptr && root != nullptr && self) documentContext->getDocument().buildNodesFromXML(root, self);
}

SPWebKitNode WebKitNode::cloneShallow(JSContextRef ctx) {
  PageRuntime* documentContext = PageRuntime::of(ctx);
  JSObjectRef object = documentContext != nullptr ? documentContext->getDocument().createElement(ctx, tagName) : nullptr;
  SPWebKitNode clone = object != nullptr ? core::JSNode::getWebKitNode(ctx, object) : SPWebKitNode();
  if (!clone) {
    VREK_LOG_ERROR_TAG("JS", "Error in cloneNode method. This object tag = '%s'", tagName.c_str());
    return SPWebKitNode();
  }
  // Protected while the object is still in a local, before anything else
  // runs.
  JSValueProtect(ctx, object);
  const std::map<std::string, std::string> copy = attributes;
  for (const auto& attribute : copy) clone->setAttribute(attribute.first, attribute.second);
  return clone;
}

SPWebKitNode WebKitNode::cloneNode(JSContextRef ctx, bool deep) {
  SPWebKitNode clone = cloneShallow(ctx);
  if (!clone || !deep) return clone;
  // The subtree is copied level by level with a stack of (original, copy)
  // pairs, each child copied shallow and appended to its parent's copy.
  // Each copy's object stays protected until the copy is held by its
  // parent's object.
  std::vector<std::pair<SPWebKitNode, SPWebKitNode>> pending{{getSPNode(), clone}};
  while (!pending.empty()) {
    const std::pair<SPWebKitNode, SPWebKitNode> pair = std::move(pending.back());
    pending.pop_back();
    if (!pair.first) continue;
    for (const SPWebKitNode& original : pair.first->getChildrenSnapshot()) {
      SPWebKitNode childClone = original->cloneShallow(ctx);
      if (!childClone) continue;
      pair.second->appendChild(childClone);
      JSValueUnprotect(ctx, childClone->getJSObject());
      pending.emplace_back(original, childClone);
    }
  }
  return clone;
}

// --- The JavaScript object.

void WebKitNode::setJSObject(JSObjectRef object) {
  const bool wasProtected = protectedJSObject != nullptr;
  protectedJSObject.reset();
  jsObject.store(object);
  // The new object is kept for what kept the old one.
  if (wasProtected) {
    JSContextRef ctx = liveContext();
    if (object != nullptr && ctx != nullptr) {
      protectedJSObject = std::make_shared<JSProtectedObject>(ctx, object);
    } else {
      protectionHolds = 0;
    }
  }
  // An attached node that gets its first object is held by its parent from
  // now on.
  if (parent != nullptr && !heldByParent && object != nullptr) holdInParent();
}

void WebKitNode::protectJSObject(Hold why) {
  JSObjectRef object = getJSObject();
  JSContextRef ctx = liveContext();
  if (object == nullptr || ctx == nullptr) return;
  protectionHolds |= static_cast<uint8_t>(why);
  if (protectedJSObject == nullptr) protectedJSObject = std::make_shared<JSProtectedObject>(ctx, object);
}

void WebKitNode::unprotectJSObject(Hold why) {
  protectionHolds &= static_cast<uint8_t>(~static_cast<uint8_t>(why));
  if (protectionHolds == 0) protectedJSObject.reset();
}

bool WebKitNode::jsObjectFinalizing(JSObjectRef object) {
  JSObjectRef expected = object;
  return jsObject.compare_exchange_strong(expected, nullptr);
}

void WebKitNode::jsObjectFinalized() {
  if (!ended) end();
  if (PageRuntime* documentContext = page.existing()) documentContext->removeContextDestroyListener(this);
  jsObject.store(nullptr);
  // Protection of a finalized object is impossible; drop the wrapper only.
  protectedJSObject.reset();
  protectionHolds = 0;
  finalized = true;
}

// --- Life.

void WebKitNode::end() {
  ended = true;
  protectionHolds = 0;
  protectedJSObject.reset();
  removeAllEventListeners();
  removeAllChildren();
  clearTouchState();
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
  // The collector may have found the object unreachable without having run
  // its finalizer yet (it finalizes lazily): from the context's end on, the
  // node no longer touches it, and ending does only native work.
  jsObject.store(nullptr);
  if (!ended) end();
}

}  // namespace js
}  // namespace tarvo
