// The native node behind every DOM-like JavaScript object of the runtime.
//
// A node holds its place in the tree (a non-owning parent pointer and owned
// children in document order), its tag name and attributes, a reference to
// its JavaScript object, its event listeners and handlers, the touches it
// holds, and the geometry that touches and clicks are tested against. Nodes
// are always owned through SPWebKitNode: the JavaScript object's private
// data, the parent's child list and native owners.
//
// While a node is attached, its object and its parent's object hold each
// other in hidden slots, so a tree's objects live and die together, as one
// graph the collector sees: an attached node lives as long as its tree is
// reachable (the document's tree through the global object), a reference to
// any node of a detached tree keeps the whole tree, and a tree the page drops
// is collected in one collection, cycles through handlers and closures
// included. A node whose parent has no object is protected instead while
// attached. A node class may also protect the object for work of its own.
// appendChild and insertBefore refuse to put a node under itself or under
// one of its descendants, so every walk over the tree ends.
//
// Every walk that may run page code (listeners, attribute getters) goes over
// a snapshot of the children and holds the nodes it visits, so a listener
// may detach or drop any node, its own included, while it runs.
//
// Values that must live as long as the node's JavaScript object (the reused
// touch event, the per-touch events) are kept as hidden properties of that
// object, where the collector sees them; the node never holds a raw
// reference to them.
//
// Main thread only, except jsObjectFinalizing (see there).
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tarvo/Color4.h"
#include "tarvo/Geometry.h"
#include "tarvo/Object.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/input/Touch.h"
#include "tarvo/js/dom/JSStyleDelegate.h"
#include "tarvo/js/page/ContextDestroyListener.h"
#include "tarvo/js/page/JSProtectedObject.h"
#include "tarvo/js/page/NodeLayoutMode.h"
#include "tarvo/js/page/PageHandle.h"
#include "tarvo/util/MemoryBudget.h"

class TiXmlElement;

namespace tarvo {
namespace js {

class WebKitNode;
typedef std::shared_ptr<WebKitNode> SPWebKitNode;

class WebKitNode : public Object, public ContextDestroyListener, public core::JSStyleDelegate {
 public:
  // A listener or handler function. It is kept in a hidden slot of the
  // node's object, where the collector traces it only as long as that object
  // lives: a handler that refers to its own node (img.onload reading img) is
  // an ordinary cycle, collected once the page drops the node. A node that
  // has no object yet protects the function instead.
  struct EventFunction {
    std::string slot;
    SPJSProtectedObject kept;
  };
  typedef std::shared_ptr<EventFunction> SPEventFunction;
  typedef std::vector<SPEventFunction> Listeners;
  typedef std::function<void(WebKitNode*)> DestroyCallback;

  // The native memory a node is counted for when made: the node with its
  // lists, maps and style declarations, about a kilobyte.
  static constexpr int32_t NODE_MEMORY_BYTES = 1024;

  // A node of page: the page of the call that makes it (PageRuntime::of
  // its context) or of the record or node that owns it. It registers with
  // the page, so the end of the page's global context ends it, and counts
  // its memory to the page. A null page: a node of no page, which no
  // global context ends and nothing counts, until joinPage.
  WebKitNode(PageRuntime* page, const std::string& tagName);
  // A node of the page of ctx (PageRuntime::of): the page of the call
  // that makes it, whichever page is current.
  WebKitNode(JSContextRef ctx, const std::string& tagName);
  ~WebKitNode() override;

  WebKitNode(const WebKitNode&) = delete;
  WebKitNode& operator=(const WebKitNode&) = delete;

  // --- Identity, tag and type.

  // True for attributes a subclass keeps as properties of its JavaScript
  // object; property names the property (empty: the attribute's name).
  virtual bool isPropertyAttribute(const std::string& name, std::string& property);
  virtual std::string getId();
  virtual void setId(const std::string& id);
  virtual const std::string& getTagName() const { return tagName; }
  virtual void setTagName(const std::string& name) { tagName = name; }
  // 1 for elements; 3 for text, 9 for the document.
  virtual int32_t getNodeType() const { return 1; }
  // False for objects that only borrow the node's events and lifetime
  // (requests, sockets, paths): they are no part of a document's tree, and
  // the console prints them by their properties, not as elements.
  virtual bool isTreeNode() const { return true; }
  // Empty for elements; the text of a text node.
  virtual std::string getNodeValue() const { return std::string(); }

  // --- Tree. Null and foreign arguments do nothing.

  virtual WebKitNode* getParent() const { return parent; }
  virtual void removeFromParent();
  // Moves child to the end of the children, taking it from its old parent
  // first. False, with nothing changed, when child is this node or one of
  // its ancestors.
  virtual bool appendChild(const SPWebKitNode& child);
  virtual void removeChild(const SPWebKitNode& child);
  // Before refChild, or at the end when refChild is not a child. False, with
  // nothing changed, when newChild is this node or one of its ancestors.
  virtual bool insertBefore(const SPWebKitNode& newChild, const SPWebKitNode& refChild);
  // insertBefore(newChild, oldChild), then removeChild(oldChild). False when
  // the insertion is refused.
  virtual bool replaceChild(const SPWebKitNode& newChild, const SPWebKitNode& oldChild);
  virtual void removeAllChildren();
  // Whether node is this node or one of its ancestors: such a node cannot
  // become a child of this one.
  bool isSelfOrAncestor(const WebKitNode* node) const;

  const std::list<SPWebKitNode>& getChildren() const { return children; }
  // A copy of the children that stays valid while page code changes the tree.
  std::vector<SPWebKitNode> getChildrenSnapshot() const;
  SPWebKitNode getNextSibling() const;
  SPWebKitNode getPreviousSibling() const;
  // A shared pointer to this node; null when no shared pointer owns it.
  SPWebKitNode getSPNode();
  // The page the node was made in (given to the constructor, or the page of
  // the call that made its object: joinPage). A report that reaches the
  // node on a later turn of the main thread (a request's events, a
  // socket's messages, a sound's load) runs inside a CurrentPageScope of
  // it, and not at all once that page has ended.
  const PageHandle& getPage() const { return page; }
  // A node made for another page (or for none) belongs to the page of ctx
  // from now on, when ctx is a page's and the node is in no tree yet: its
  // object is made there (JSNode), so its page is that of the call. This is
  // the one way a node reaches another page: each page's objects live in
  // an engine of their own, so no page's call can take another page's node
  // into its document. What the node holds of a page's memory budget moves
  // with it (given back to the first page's, held in the new one's).
  virtual void joinPage(JSContextRef ctx);
  // The finalization queue of the node's page (FinalizationQueue::post).
  const FinalizationQueue::Target& getFinalizationTarget() const { return finalizationTarget; }

  // --- Lookups over the descendants, pre-order; exact, case-sensitive.

  virtual SPWebKitNode getElementById(const std::string& id);
  virtual void getElementsByTagName(const std::string& tag, std::vector<SPWebKitNode>& out);
  // The whole class attribute is compared; "*" matches every node.
  virtual void getElementsByClassName(const std::string& name, std::vector<SPWebKitNode>& out);
  virtual void getElementsByAttributeValue(const std::string& attribute, const std::string& value,
                                           std::vector<SPWebKitNode>& out);
  virtual SPWebKitNode getElementByTagName(const std::string& tag, bool deep);

  // --- Attributes.

  virtual std::string getAttribute(const std::string& name, bool* found = nullptr);
  virtual void setAttribute(const std::string& name, const std::string& value);
  virtual bool hasAttribute(const std::string& name);
  // setAttribute for every attribute of the element, in document order.
  virtual void setAttributesFromXML(const TiXmlElement* element);
  void removeAttribute(const std::string& name);
  // A new plain object with one string property per attribute, in name
  // order.
  virtual JSObjectRef getAttributesObject(JSContextRef ctx);
  const std::map<std::string, std::string>& getAttributes() const { return attributes; }

  // --- Content.

  // The markup of the children as the HTML serialisation writes it, with
  // nothing added: texts and attribute values escaped ("&", "<", ">", the
  // no-break space, and '"' in values), the text of script and style
  // elements as it is, comments as "<!--...-->", void elements (br, img,
  // input, meta...) without end tag. Walks with a stack of its own, so no
  // depth of tree deepens the C++ stack; a text node gives its text.
  virtual void appendInnerHTML(std::string& out);
  // The text of every descendant text node in document order (without
  // recursion).
  virtual void appendTextContent(std::string& out);
  // Removes every child, then appends one text node with text when it is not
  // empty.
  virtual void setInnerText(const std::string& text);
  // Replaces the children by the nodes of the markup fragment, its white
  // space kept. The fragment is read as XML, except that void elements may
  // stand without being closed (as appendInnerHTML writes them; their end
  // tags are dropped) and "&nbsp;" is the no-break space, so what
  // appendInnerHTML wrote reads back to the same tree. Markup that does not
  // parse is logged and leaves the node without children.
  virtual void setInnerHTML(const std::string& html);

  // A new node of the same tag with the same attributes (and, when deep,
  // clones of the children, copied without recursion), with its own
  // JavaScript object; null when the document context cannot make an
  // element of this tag. The copy's object comes back protected once, as
  // nothing else holds it yet: the caller reads it into a local and
  // unprotects it (the collector runs on its own thread and may decide at
  // any moment between engine calls; an object known only to a node is
  // unreachable to it).
  SPWebKitNode cloneNode(JSContextRef ctx, bool deep);

  // --- The JavaScript object.

  // The node's object; null before setJSObject and once the object was
  // finalized.
  JSObjectRef getJSObject() const { return jsObject.load(); }
  void setJSObject(JSObjectRef object);
  // Why the object is kept from the collector: for its place in the tree (a
  // node whose parent's object cannot hold it yet; let go when it is
  // removed) or for work under way (a load, a connection, a sound). It is
  // kept while either holds, so that leaving the tree does not let go of a
  // load still to come.
  enum class Hold : uint8_t { TREE = 1, WORK = 2 };
  // Keeps the object for why; nothing without an object or a live context.
  void protectJSObject(Hold why = Hold::WORK);
  // Lets go of why; the object is let go when nothing else holds it.
  void unprotectJSObject(Hold why = Hold::WORK);
  bool isJSObjectProtected() const { return protectedJSObject != nullptr; }
  // Whether the object is held by the parent's object (see above).
  bool isJSObjectHeldByParent() const { return heldByParent; }
  // Called by the finalizer of the wrapping class with the object being
  // finalized; may run during a collection. Forgets the object at once when
  // it is the node's own and answers whether it was; the finalizer then
  // queues jsObjectFinalized for the main thread.
  bool jsObjectFinalizing(JSObjectRef object);
  virtual void jsObjectFinalized();

  // --- Life.

  // Ends the node: protection, listeners, children and touches go, then the
  // destroy callbacks run in order (one that throws is logged and skipped).
  virtual void end();
  bool isEnded() const { return ended; }
  bool isFinalized() const { return finalized; }
  virtual void addDestroyCallback(const DestroyCallback& callback);
  // Forgets the object, which may be unreachable already, then ends the
  // node unless it ended already.
  void contextDestroyed() override;
  // When the node joins or leaves a parent: the objects start or stop
  // holding each other, and leaving drops any protection.
  virtual void nodeAdded(const SPWebKitNode& newParent);
  virtual void nodeRemoved(WebKitNode* oldParent);

  // --- Layout and drawing (WebKitNodeLayout.cpp). A node with layout
  // enabled places itself in its container (the parent's rectangle, for a
  // root the screen in CSS pixels) from its style: position, size,
  // visibility, transform, scale mode and background colour. Rectangles are
  // in CSS pixels; drawing multiplies them by the viewport scale.

  bool isLayoutEnabled() const { return layoutEnabled; }
  void enableLayout() { layoutEnabled = true; }
  NodeLayoutMode getLayoutMode() const { return layoutMode; }
  void setLayoutMode(NodeLayoutMode mode) { layoutMode = mode; }
  bool isScaled() const { return layoutMode < NODE_LAYOUT_ABSOLUTE; }
  // The laid-out rectangle as stored; getRect is what the node reports.
  const Rect& getLayoutRect() const { return rect; }
  void setLayoutRect(const Rect& value) { rect = value; }
  // The rectangle the style asks for, relative to the container.
  const Rect& getStyleRect() const { return styleRect; }
  // The stored rectangle when layout is enabled, else the container's.
  virtual Rect getRect();
  // The parent's rectangle; for a root the screen divided by the viewport
  // scale, at (0, 0).
  virtual Rect getContainerRect();
  // The size the layout scales and places: the style's size when it has a
  // width, else the container's. Texture nodes (images, canvases) answer
  // with their content's size.
  virtual Dimension2D getSize();
  virtual bool isVisible() const { return visible; }
  void setVisible(bool value) { visible = value; }
  // The point unchanged; nodes that scale their content map it.
  virtual Point2D convertPointToLocal(const Point2D& point);
  // Applies the style and places the node; nothing unless layout is
  // enabled. Never leaves a rectangle that is not finite.
  virtual void updateLayout();
  // updateLayout on the node, then on every descendant in pre-order (a walk
  // with a stack of its own), at once; what was waiting in the subtree is
  // done.
  void updateLayoutTree();
  // Layout waits: a node whose container or style changed (it was attached,
  // its style was set) is only marked, with its ancestors marked as having
  // a marked descendant. layoutIfNeeded lays out, from the top of the
  // node's tree, the subtree of every marked node and nothing else; the
  // scene renderer calls it every frame before drawing, and whatever reads
  // a laid-out rectangle for the page (sizes, offsets, the bounding
  // rectangle, touches and clicks) calls it first. Building N elements thus
  // costs O(N) layout, not a layout of the whole tree per append.
  void setNeedsLayout();
  void layoutIfNeeded();
  bool needsLayout() const { return layoutPending || descendantNeedsLayout; }
  const std::map<std::string, std::string>& getStyle() const { return style; }
  // The style object's declarations changed: they become the node's style
  // and the subtree waits to be laid out again.
  void styleChanged(const std::map<std::string, std::string>& declarations) override;
  // The declarations of the node's style object, shared with that object;
  // the "style" attribute reads and writes them.
  const core::SPStyleDeclarations& getStyleObject() const { return styleObject; }
  void setStyleObject(const core::SPStyleDeclarations& declarations) { styleObject = declarations; }
  const std::shared_ptr<Color4<unsigned char>>& getBackgroundColor() const { return backgroundColor; }
  bool getDrawsBackground() const { return drawsBackground; }
  void setDrawsBackground(bool value) { drawsBackground = value; }

  // Draws the node and then its children in order; an invisible node hides
  // its whole subtree. The scene renderer calls it on the root every frame.
  void renderTree(const graphics::SPGraphicsContext& context);
  // The node's own drawing: its background colour over its rectangle (a
  // clear of the whole target for a node that draws the background).
  // Texture nodes draw their content after the base's drawing.
  virtual void render(const graphics::SPGraphicsContext& context);
  // The walk used while WebGL owns the screen: every node draws itself
  // with drawToTarget, and the children of a displayed node are visited.
  void renderToTarget(const graphics::SPGraphicsContext& context);
  // The base draws nothing; texture nodes draw themselves.
  virtual void drawToTarget(const graphics::SPGraphicsContext& context);

  // --- Events (WebKitNodeEvents.cpp).

  virtual bool supportsEvent(const std::string& type);
  // A function already registered for the type is not added again.
  virtual void addEventListener(const std::string& type, JSContextRef ctx, JSObjectRef function);
  virtual void addEventListenerOnce(const std::string& type, JSContextRef ctx, JSObjectRef function);
  virtual void removeEventListener(const std::string& type, JSContextRef ctx, JSObjectRef function);
  virtual void removeEventListenerOnce(const std::string& type, JSContextRef ctx, JSObjectRef function);
  // Every listener and once-listener of the type; the handler stays.
  virtual void removeEventListeners(const std::string& type);
  virtual void removeAllEventListeners();
  // Listeners of the type, plus one for a handler; once-listeners do not
  // count.
  virtual uint32_t getEventListenerCount(const std::string& type);
  // A plain event of the type with this node as target.
  virtual void dispatchEvent(const std::string& type);
  // With event null, a plain event is made.
  virtual void dispatchEvent(const std::string& type, JSObjectRef event);
  // A plain event of the type with this node as target, given its fields by
  // fill (when set) before the listeners run; the node stays alive while
  // they run, whatever they drop. Nothing without a live context or object.
  void dispatchFilledEvent(const std::string& type, const std::function<void(JSContextRef, JSObjectRef)>& fill);
  // Calls the listeners, then the once-listeners (which are then dropped),
  // then the handler of the type, each with this node's object as `this`
  // and the arguments as given.
  virtual void dispatchEventWithArguments(const std::string& type, size_t argc, const JSValueRef argv[]);
  // A null function removes the handler.
  virtual void setEventHandler(const std::string& type, JSObjectRef function, JSContextRef ctx);
  // The handler's function; null without one. Valid for the current call.
  virtual JSObjectRef getEventHandler(const std::string& type);
  // A page's dispatchEvent: the plain listeners of the event's "type" with
  // `this` the global object; nothing propagates.
  void dispatchJSEvent(JSContextRef ctx, JSObjectRef event);

  bool isTouchEnabled() const { return touchEnabled; }
  void setTouchEnabled(bool value) { touchEnabled = value; }
  // Finds the nodes that the touches belong to under this node and delivers
  // to them; touches is consumed. A touchstart goes to the last-drawn,
  // deepest touch-enabled visible node whose rectangle holds it, every later
  // event of the touch to the node that captured it.
  void dispatchTouchesInTree(std::vector<input::SPTouch>& touches, const std::string& type);
  // Delivers to this node and then up through its ancestors; innerEvent is
  // null when this node is the target.
  void dispatchTouches(const std::vector<input::SPTouch>& touches, const std::string& type,
                       JSObjectRef innerEvent);
  // Sends "touchcancel" for every touch captured in this subtree and forgets
  // the touch state.
  void cancelAllTouches();
  // Copies of the touches in this node's coordinates; the previous position
  // is the position before the conversion.
  std::vector<input::SPTouch> convertTouchesToLocal(const std::vector<input::SPTouch>& touches);
  // The last-drawn node whose rectangle holds the point receives a click of
  // the type, which then travels up; false when no node was hit.
  bool dispatchClickInTree(const Point2D& point, const std::string& type);
  void dispatchClick(const Point2D& point, const std::string& type, JSObjectRef event);
  // Identifiers of the touches captured here and of those down in this
  // subtree, in order.
  std::vector<uint32_t> getCapturedTouchIds() const;
  std::vector<uint32_t> getCurrentTouchIds() const;

 protected:
  // A new node of the same tag with the same attributes and no children,
  // its object protected once (see cloneNode); null when no object can be
  // made for it.
  virtual SPWebKitNode cloneShallow(JSContextRef ctx);
  // The global context to call page code on; null once the node ended or
  // the context is gone.
  JSContextRef liveContext() const;
  // The listeners of the type and the handler, copied, for one dispatch.
  Listeners listenersAndHandler(const std::string& type);
  // Keeps function for this node (see EventFunction); the function it
  // keeps, null when it is no longer there; drops the kept function.
  SPEventFunction keepFunction(JSContextRef ctx, JSObjectRef function);
  JSObjectRef functionOf(const SPEventFunction& entry) const;
  void dropFunction(const SPEventFunction& entry);
  void dropFunctions(const Listeners& list);
  bool containsFunction(const Listeners& list, JSObjectRef function) const;
  void removeFunction(std::map<std::string, Listeners>& map, const std::string& type, JSObjectRef function);
  // Calls the functions of a copied list in order; a function removed by an
  // earlier listener of the same dispatch is not called.
  void callListeners(const Listeners& functions, JSContextRef ctx, JSObjectRef thisObject, size_t argc,
                     const JSValueRef argv[], const std::string& tag);
  void clearTouchState();
  // A detached child's touches are no longer down in the subtrees of its
  // former ancestors: they leave their current touches.
  void forgetTouchesOf(const WebKitNode& child);

  std::map<std::string, Listeners> listeners;
  std::map<std::string, Listeners> onceListeners;
  std::map<std::string, SPEventFunction> eventHandlers;
  uint64_t lastFunctionSlot = 0;
  JSContextRef context = nullptr;
  PageHandle page;
  // The node's own memory, counted in its page's budget (never refused).
  util::MemoryBudget::Charge nodeCharge;
  FinalizationQueue::Target finalizationTarget;
  std::atomic<JSObjectRef> jsObject{nullptr};
  SPJSProtectedObject protectedJSObject;
  // The Hold values that keep protectedJSObject.
  uint8_t protectionHolds = 0;
  WebKitNode* parent = nullptr;
  std::list<SPWebKitNode> children;
  std::string tagName;
  bool finalized = false;
  bool ended = false;
  std::map<std::string, std::string> attributes;
  bool touchEnabled = false;
  std::vector<DestroyCallback> destroyCallbacks;
  // Identifiers of the per-touch events this node keeps (captured) and of
  // the touch objects down on it or a descendant (current); the values are
  // hidden properties of the node's object.
  std::set<uint32_t> capturedTouches;
  std::set<uint32_t> currentTouches;
  bool layoutEnabled = false;
  Rect rect;
  bool visible = true;
  NodeLayoutMode layoutMode = NODE_LAYOUT_ABSOLUTE;
  Rect styleRect;
  std::map<std::string, std::string> style;
  std::shared_ptr<Color4<unsigned char>> backgroundColor;
  bool drawsBackground = false;
  core::SPStyleDeclarations styleObject;

  // Sets visibility, layout mode, styleRect and background from the style.
  void applyStyle();
  // Nodes whose layout has effects beyond their rectangle (a screen canvas
  // sets the scene's transform) are laid out at once when marked.
  virtual bool needsImmediateLayout() const { return false; }
  bool layoutPending = false;
  bool descendantNeedsLayout = false;

 private:
  // The objects of this node and its parent start holding each other; the
  // node is protected instead when that cannot be done.
  void holdInParent();
  void releaseFromParent(WebKitNode* oldParent);

  // The slot of the parent's object that holds this node's object.
  std::string childSlot;
  bool heldByParent = false;

  bool insertChild(const SPWebKitNode& newChild, const WebKitNode* refChild);
  void deliverTouches(const std::vector<input::SPTouch>& touches, const std::string& type, JSObjectRef innerEvent);
};

}  // namespace js
}  // namespace tarvo
