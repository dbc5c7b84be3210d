// The event half of WebKitNode: listeners and handlers, dispatch by type,
// touches finding their target and travelling up, clicks.
//
// Every dispatch calls copies of the listener lists and holds the node (and
// the parent it travels to) while page code runs, so listeners that add or
// remove listeners, or detach nodes, change nothing under the running loop.
#include <algorithm>

#include "tarvo/Log.h"
#include "tarvo/js/core/JSEvent.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSHiddenSlots.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {

using core::EventData;
using core::JSEvent;
using utils::JSHiddenSlots;
using utils::JSUtilities;

namespace {

// Slot names share one object per node, so the prefixes keep them apart: "touchEvent",
// "function:1", "captured:3" and "current:3" cannot collide.
const char* const TOUCH_EVENT_SLOT = "touchEvent";

// On the node that captured touch 3, the "captured:3" and "current:3" slots hold the same pointer
// event. An ancestor the touchstart reached holds it under "current:3" alone, which is how the
// target and the nodes above it are told apart.
std::string capturedSlot(uint32_t identifier) { return "captured:" + std::to_string(identifier); }

std::string currentSlot(uint32_t identifier) { return "current:" + std::to_string(identifier); }

// All four edges count as inside: with x 10 and width 20, both 10 and 30 are held and 31 is not.
// Two rectangles that share an edge both hold a point on it, and the order of the tree walk
// decides between them.
bool holds(const Rect& rect, float x, float y) {
  return rect.x <= x && x <= rect.x + rect.width && rect.y <= y && y <= rect.y + rect.height;
}

// Engine values gathered in a native list, protected while the list lives:
// the hidden slots they come from are reachable by the page, whose code
// (a getter on a slot) may run while the list is built.
class ProtectedValues {
 public:
  explicit ProtectedValues(JSContextRef ctx) : ctx(ctx) {}
  ~ProtectedValues() {
    // The engine counts protections, so this must undo exactly one per push: a value pushed twice
    // was protected twice and stands twice in the list.
    for (JSValueRef value : values) JSValueUnprotect(ctx, value);
  }
  // A copy would unprotect the same values a second time when it is destroyed.
  ProtectedValues(const ProtectedValues&) = delete;
  ProtectedValues& operator=(const ProtectedValues&) = delete;

  void push(JSValueRef value) {
    JSValueProtect(ctx, value);
    values.push_back(value);
  }
  void assign(const std::vector<JSValueRef>& from) {
    for (JSValueRef value : from) push(value);
  }
  const std::vector<JSValueRef>& get() const { return values; }

 private:
  JSContextRef ctx;
  std::vector<JSValueRef> values;
};

// The global context of the node's page while it lives, whether or not the
// node ended.
JSContextRef documentGlobalContext(const PageHandle& page) {
  // liveContext is null once the node ended, while this still answers as long as the page does.
  // clearTouchState and forgetTouchesOf need that to remove slots from an object that outlives its
  // node.
  PageRuntime* context = page.get();
  return context != nullptr ? context->getGlobalContext() : nullptr;
}

}  // namespace

// Matches the exact, lower-case name. Registration does not consult this list: addEventListener
// accepts a type that is not in it.
bool WebKitNode::supportsEvent(const std::string& type) {
  static const std::set<std::string> types{"mousedown",  "mousemove", "mouseup",  "mousecancel", "touchstart",
                                           "touchmove",  "touchend",  "touchcancel", "click",     "dblclick"};
  return types.count(type) != 0;
}

// Chooses between the two ways of keeping a function. With an object and a live context it goes
// into a numbered slot of the object; otherwise it is protected and the entry's slot name stays
// empty, which is what functionOf later goes by.
WebKitNode::SPEventFunction WebKitNode::keepFunction(JSContextRef ctx, JSObjectRef function) {
  const SPEventFunction entry = std::make_shared<EventFunction>();
  JSObjectRef owner = getJSObject();
  if (owner != nullptr && ctx != nullptr && liveContext() != nullptr) {
    // The counter only grows and is shared by listeners, once-listeners and handlers, since all
    // their slots lie on one object. After "function:1" is dropped the next function gets
    // "function:2", so a new function cannot overwrite one still in use.
    entry->slot = "function:" + std::to_string(++lastFunctionSlot);
    JSHiddenSlots::Set(ctx, owner, entry->slot, function);
  } else {
    entry->kept = std::make_shared<JSProtectedObject>(ctx, function);
  }
  return entry;
}

// Resolves an entry at the moment of use. A dropped entry has neither a slot name nor a kept
// function and gives null, and so does a slot entry once the node has no live context or object;
// callers take null as nothing to call.
JSObjectRef WebKitNode::functionOf(const SPEventFunction& entry) const {
  if (!entry) return nullptr;
  if (entry->slot.empty()) return entry->kept ? entry->kept->getObject() : nullptr;
  JSContextRef ctx = liveContext();
  JSObjectRef owner = getJSObject();
  if (ctx == nullptr || owner == nullptr) return nullptr;
  // The page can reach the slots: whatever is there is checked.
  JSObjectRef function = JSHiddenSlots::GetObject(ctx, owner, entry->slot);
  return function != nullptr && JSObjectIsFunction(ctx, function) ? function : nullptr;
}

// Empties the shared entry itself, not just one list's pointer to it. That is how a removal
// reaches the copies of the lists that running dispatches hold. Without a live context the slot is
// left alone, but the entry is emptied all the same.
void WebKitNode::dropFunction(const SPEventFunction& entry) {
  if (!entry) return;
  JSContextRef ctx = liveContext();
  JSObjectRef owner = getJSObject();
  if (!entry->slot.empty() && ctx != nullptr && owner != nullptr) JSHiddenSlots::Remove(ctx, owner, entry->slot);
  // A copy of the list held by a running dispatch no longer finds it.
  entry->slot.clear();
  entry->kept.reset();
}

void WebKitNode::dropFunctions(const Listeners& list) {
  for (const SPEventFunction& entry : list) dropFunction(entry);
}

// Compares object identity: two function expressions with the same source text are different
// listeners. A dropped entry resolves to null and so does not match a real function.
bool WebKitNode::containsFunction(const Listeners& list, JSObjectRef function) const {
  return std::any_of(list.begin(), list.end(),
                     [this, function](const SPEventFunction& entry) { return functionOf(entry) == function; });
}

void WebKitNode::removeFunction(std::map<std::string, Listeners>& map, const std::string& type,
                                JSObjectRef function) {
  auto found = map.find(type);
  if (found == map.end()) return;
  Listeners& list = found->second;
  for (auto entry = list.begin(); entry != list.end();) {
    if (functionOf(*entry) == function) {
      // Dropping must come before erasing, as the entry is the one place that knows the slot's
      // name. The list stays in the map even when it becomes empty; getEventListenerCount then
      // reads a size of 0.
      dropFunction(*entry);
      entry = list.erase(entry);
    } else {
      ++entry;
    }
  }
}

// Listeners run in the order they were added. Adding a function again neither moves it nor gives
// it a second slot.
void WebKitNode::addEventListener(const std::string& type, JSContextRef ctx, JSObjectRef function) {
  if (function == nullptr) return;
  Listeners& list = listeners[type];
  if (!containsFunction(list, function)) list.push_back(keepFunction(ctx, function));
}

// Duplicates are looked for among the once-listeners alone. A function registered both ways has
// two entries, and dispatchEventWithArguments calls it once from each list.
void WebKitNode::addEventListenerOnce(const std::string& type, JSContextRef ctx, JSObjectRef function) {
  if (function == nullptr) return;
  Listeners& list = onceListeners[type];
  if (!containsFunction(list, function)) list.push_back(keepFunction(ctx, function));
}

void WebKitNode::removeEventListener(const std::string& type, JSContextRef, JSObjectRef function) {
  removeFunction(listeners, type, function);
}

void WebKitNode::removeEventListenerOnce(const std::string& type, JSContextRef, JSObjectRef function) {
  removeFunction(onceListeners, type, function);
}

void WebKitNode::removeEventListeners(const std::string& type) {
  for (auto* map : {&listeners, &onceListeners}) {
    auto found = map->find(type);
    if (found == map->end()) continue;
    dropFunctions(found->second);
    map->erase(found);
  }
}

void WebKitNode::removeAllEventListeners() {
  for (auto* map : {&listeners, &onceListeners}) {
    // The slots go first, while the entries still name them; clearing the maps alone would leave
    // the functions held by the node's object.
    for (const auto& entry : *map) dropFunctions(entry.second);
    map->clear();
  }
  for (const auto& entry : eventHandlers) dropFunction(entry.second);
  eventHandlers.clear();
}

// Two listeners and a handler give 3. Touch and click delivery ask this first and skip the call,
// and for touches the building of the full touch list, when it is 0.
uint32_t WebKitNode::getEventListenerCount(const std::string& type) {
  auto entry = listeners.find(type);
  uint32_t count = entry != listeners.end() ? static_cast<uint32_t>(entry->second.size()) : 0u;
  if (eventHandlers.count(type) != 0) ++count;
  return count;
}

void WebKitNode::setEventHandler(const std::string& type, JSObjectRef function, JSContextRef ctx) {
  auto found = eventHandlers.find(type);
  if (found != eventHandlers.end()) {
    // The old entry is emptied even when the same function is set again, so a running dispatch
    // that copied it no longer calls it. The new function gets an entry and slot of its own.
    dropFunction(found->second);
    eventHandlers.erase(found);
  }
  if (function != nullptr) eventHandlers[type] = keepFunction(ctx, function);
}

JSObjectRef WebKitNode::getEventHandler(const std::string& type) {
  auto entry = eventHandlers.find(type);
  return entry != eventHandlers.end() ? functionOf(entry->second) : nullptr;
}

// The handler is put last, so it runs after the listeners. The list copies shared entries, not
// functions, so a later dropFunction still takes effect in it.
WebKitNode::Listeners WebKitNode::listenersAndHandler(const std::string& type) {
  Listeners functions;
  auto entry = listeners.find(type);
  if (entry != listeners.end()) functions = entry->second;
  auto handler = eventHandlers.find(type);
  if (handler != eventHandlers.end()) functions.push_back(handler->second);
  return functions;
}

void WebKitNode::callListeners(const Listeners& functions, JSContextRef ctx, JSObjectRef thisObject, size_t argc,
                               const JSValueRef argv[], const std::string& tag) {
  for (const SPEventFunction& function : functions) {
    // A listener may have ended the context.
    if (documentGlobalContext(page) == nullptr) return;
    // Looked up just before its call, not when the list was copied, because an earlier listener
    // may have removed this one.
    JSObjectRef callee = functionOf(function);
    if (callee != nullptr) JSUtilities::CallJSFunction(ctx, callee, thisObject, argc, argv, tag);
  }
}

void WebKitNode::dispatchEvent(const std::string& type) { dispatchEvent(type, nullptr); }

// The listeners are chosen by the type argument. The "type" of an event passed in is neither read
// nor changed.
void WebKitNode::dispatchEvent(const std::string& type, JSObjectRef event) {
  if (event == nullptr) {
    JSContextRef ctx = liveContext();
    if (ctx == nullptr) return;
    event = JSEvent::makeEvent(ctx, getJSObject(), type);
  }
  JSValueRef argument = event;
  dispatchEventWithArguments(type, 1, &argument);
}

void WebKitNode::dispatchFilledEvent(const std::string& type,
                                     const std::function<void(JSContextRef, JSObjectRef)>& fill) {
  JSContextRef ctx = liveContext();
  JSObjectRef target = getJSObject();
  if (ctx == nullptr || target == nullptr) return;
  // Taken before fill runs: fill and the listeners may drop the last other owner, and the node is
  // still used afterwards.
  const SPWebKitNode keep = getSPNode();
  JSObjectRef event = JSEvent::makeEvent(ctx, target, type);
  if (fill) fill(ctx, event);
  dispatchEvent(type, event);
}

void WebKitNode::dispatchEventWithArguments(const std::string& type, size_t argc, const JSValueRef argv[]) {
  JSContextRef ctx = liveContext();
  if (ctx == nullptr) return;
  // Holds the node until the last phase is over, as the maps below are its members and are read
  // again after page code has run.
  SPWebKitNode self = getSPNode();
  JSObjectRef thisObject = getJSObject();
  auto plain = listeners.find(type);
  if (plain != listeners.end()) {
    // A listener that adds another would grow the vector being walked. With the copy, the new one
    // is first called at the next dispatch.
    const Listeners copy = plain->second;
    callListeners(copy, ctx, thisObject, argc, argv, type);
  }
  // Looked up only after the plain listeners ran, as is the handler further down. A once-listener
  // or handler of the same type that a plain listener sets is therefore called in this same
  // dispatch.
  auto once = onceListeners.find(type);
  if (once != onceListeners.end()) {
    const Listeners copy = once->second;
    callListeners(copy, ctx, thisObject, argc, argv, type);
    // Also those added during the calls.
    auto after = onceListeners.find(type);
    // A listener that dispatched the same type again has already had this list dropped by the
    // inner dispatch, and the earlier iterator would then be invalid.
    if (after != onceListeners.end()) {
      dropFunctions(after->second);
      onceListeners.erase(after);
    }
  }
  auto handler = eventHandlers.find(type);
  // The temporary list shares ownership of the entry, so the handler may replace or remove itself
  // while it runs.
  if (handler != eventHandlers.end()) callListeners({handler->second}, ctx, thisObject, argc, argv, type);
}

void WebKitNode::dispatchJSEvent(JSContextRef ctx, JSObjectRef event) {
  if (event == nullptr || liveContext() == nullptr) return;
  SPWebKitNode self = getSPNode();
  // Reading the property can run a getter of the page, so the node is held before it and the
  // listeners are looked up after it.
  const std::string type = JSUtilities::GetPropertyAsString(ctx, event, "type");
  auto plain = listeners.find(type);
  if (plain == listeners.end()) return;
  const Listeners copy = plain->second;
  JSValueRef argument = event;
  callListeners(copy, ctx, nullptr, 1, &argument, "dispatchEvent()");
}

// --- Touches.

std::vector<input::SPTouch> WebKitNode::convertTouchesToLocal(const std::vector<input::SPTouch>& touches) {
  // Fresh touches are made because the originals are shared with the caller. The identifier is
  // carried over unchanged, as it ties the touch to its slots and to the captured set.
  std::vector<input::SPTouch> local;
  local.reserve(touches.size());
  for (const input::SPTouch& touch : touches) {
    input::SPTouch copy = std::make_shared<input::Touch>();
    copy->identifier = touch->identifier;
    copy->position = convertPointToLocal(touch->position);
    copy->previousPosition = touch->position;
    copy->tapCount = 0;
    local.push_back(copy);
  }
  return local;
}

void WebKitNode::dispatchTouchesInTree(std::vector<input::SPTouch>& touches, const std::string& type) {
  if (touches.empty()) return;
  SPWebKitNode self = getSPNode();
  const std::vector<SPWebKitNode> snapshot = getChildrenSnapshot();
  // Later children are drawn over earlier ones, so they are asked first. The recursion shares one
  // touches list, and a claimed touch is erased from it: with touches 1 and 2, if the last child
  // claims 1, its earlier siblings see only 2.
  for (auto child = snapshot.rbegin(); child != snapshot.rend(); ++child) {
    if ((*child)->isVisible()) (*child)->dispatchTouchesInTree(touches, type);
  }
  // Checked after the children, so a node that takes no touches itself still passes them down to
  // its descendants.
  if (!touchEnabled) return;
  const bool start = type == "touchstart";
  std::vector<input::SPTouch> claimed;
  for (auto touch = touches.begin(); touch != touches.end();) {
    // The sets and slot names use the unsigned form, so -1 would become 4294967295;
    // cancelAllTouches casts back.
    const uint32_t identifier = static_cast<uint32_t>((*touch)->identifier);
    // Only a touchstart is tested against the rectangle. Later events go by capture, so a finger
    // that slides off the node still reports to it.
    const bool claim = start ? isVisible() && holds(rect, (*touch)->position.x, (*touch)->position.y)
                             : capturedTouches.count(identifier) != 0;
    if (claim) {
      claimed.push_back(*touch);
      touch = touches.erase(touch);
    } else {
      ++touch;
    }
  }
  // All touches claimed here travel in one event, sent after the loop. Positions are converted for
  // this node alone; ancestors get the same pointer events, in the target's coordinates.
  if (!claimed.empty()) dispatchTouches(convertTouchesToLocal(claimed), type, nullptr);
}

// Each step up the tree comes through here, so an ancestor that has ended stops the travel, and
// each node on the way is held while its listeners run.
void WebKitNode::dispatchTouches(const std::vector<input::SPTouch>& touches, const std::string& type,
                                 JSObjectRef innerEvent) {
  if (liveContext() == nullptr) return;
  SPWebKitNode self = getSPNode();
  deliverTouches(touches, type, innerEvent);
}

// Without innerEvent this node is the target: it fills its reused event from touches and updates
// its captured and current touches. With innerEvent it is an ancestor: it reads the changed
// touches from the event, not from touches, and updates its current ones. Both paths then call the
// listeners and pass the event to the parent.
void WebKitNode::deliverTouches(const std::vector<input::SPTouch>& touches, const std::string& type,
                                JSObjectRef innerEvent) {
  JSContextRef ctx = liveContext();
  JSObjectRef object = getJSObject();
  const bool start = type == "touchstart";
  const bool end = type == "touchend" || type == "touchcancel";
  JSObjectRef event = innerEvent;
  if (event == nullptr) {
    // The target keeps its touch state on its object; without one there is
    // nobody to deliver to.
    if (object == nullptr) return;
    event = JSHiddenSlots::GetObject(ctx, object, TOUCH_EVENT_SLOT);
    // True on the first touch, after clearTouchState, or when the slot no longer holds an event; a
    // new one is then made and kept.
    if (JSEvent::getEventData(ctx, event) == nullptr) {
      event = JSEvent::JSClass()->makeObject(ctx);
      JSHiddenSlots::Set(ctx, object, TOUCH_EVENT_SLOT, event);
    }
    EventData* data = JSEvent::getEventData(ctx, event);
    if (data == nullptr) return;
    JSEvent::updateTimeStamp(*data);
    data->scaled = isScaled();
    data->type = type;
    JSEvent::setTarget(ctx, event, object);
    JSEvent::setCurrentTarget(ctx, event, object);
    ProtectedValues changed(ctx);
    std::vector<uint32_t> ended;
    for (const input::SPTouch& touch : touches) {
      const uint32_t identifier = static_cast<uint32_t>(touch->identifier);
      if (start) {
        // One pointer event stands for the touch from start to end. Later events change its fields
        // in place, so every node that holds it in a slot sees the new position.
        JSObjectRef pointer = JSEvent::makePointerEvent(ctx, object, identifier, type, isScaled(),
                                                        touch->position.x, touch->position.y);
        JSHiddenSlots::Set(ctx, object, capturedSlot(identifier), pointer);
        JSHiddenSlots::Set(ctx, object, currentSlot(identifier), pointer);
        capturedTouches.insert(identifier);
        currentTouches.insert(identifier);
        changed.push(pointer);
        continue;
      }
      // A touch that did not start on this node, or was cancelled since, is left out of the
      // changed list.
      if (capturedTouches.count(identifier) == 0) continue;
      JSObjectRef pointer = JSHiddenSlots::GetObject(ctx, object, capturedSlot(identifier));
      EventData* pointerData = JSEvent::getEventData(ctx, pointer);
      if (pointerData == nullptr) continue;
      pointerData->x = touch->position.x;
      pointerData->y = touch->position.y;
      pointerData->type = type;
      changed.push(pointer);
      if (end) ended.push_back(identifier);
    }
    JSEvent::setTouchList(ctx, event, JSEvent::CHANGED_TOUCHES, changed.get());
    // The ended touches live on in the event's changed list until it is
    // dispatched; here they leave the node.
    for (uint32_t identifier : ended) {
      capturedTouches.erase(identifier);
      JSHiddenSlots::Remove(ctx, object, capturedSlot(identifier));
      if (currentTouches.erase(identifier) == 0) {
        VREK_LOG_ERROR_TAG("JS", "Non-propagated touch-end event was received before touch began");
      }
      JSHiddenSlots::Remove(ctx, object, currentSlot(identifier));
    }
    ProtectedValues current(ctx);
    // Read after the ended touches left: with touches 1 and 2 down, a touchend of 2 gives changed
    // touches [2] and target touches [1]. On a touchstart the new touch is already included. The
    // set yields ascending identifiers.
    for (uint32_t identifier : currentTouches) {
      JSValueRef value = JSHiddenSlots::Get(ctx, object, currentSlot(identifier));
      if (value != nullptr) current.push(value);
    }
    JSEvent::setTouchList(ctx, event, JSEvent::TARGET_TOUCHES, current.get());
  } else {
    if (JSEvent::getEventData(ctx, event) == nullptr) return;
    // The same event object climbs the tree. The current target changes at each node, while the
    // target stays the one that captured the touch.
    JSEvent::setCurrentTarget(ctx, event, object);
    // A touchmove changes no set here, and the slots already hold the pointer events that the
    // target updated.
    if (start || end) {
      std::vector<JSValueRef> list;
      JSEvent::getTouchList(ctx, event, JSEvent::CHANGED_TOUCHES, list);
      ProtectedValues changed(ctx);
      changed.assign(list);
      for (JSValueRef value : changed.get()) {
        EventData* pointerData = JSEvent::getEventData(ctx, value);
        if (pointerData == nullptr) {
          if (end) VREK_LOG_ERROR_TAG("JS", "Touch end event had no innerEvent object");
          continue;
        }
        const uint32_t identifier = pointerData->identifier;
        if (start) {
          // An ancestor without an object cannot keep the touch.
          if (object == nullptr) continue;
          // The target's own pointer event is stored, not a copy. No captured slot is set, so an
          // ancestor does not claim the later events of this touch in dispatchTouchesInTree.
          JSHiddenSlots::Set(ctx, object, currentSlot(identifier), value);
          currentTouches.insert(identifier);
        } else if (currentTouches.erase(identifier) != 0) {
          JSHiddenSlots::Remove(ctx, object, currentSlot(identifier));
        } else {
          VREK_LOG_ERROR_TAG("JS", "Touch end event had no related touch begin event");
        }
      }
    }
  }
  EventData* data = JSEvent::getEventData(ctx, event);
  if (data == nullptr) return;
  // The event is reused, so a stop left by an earlier dispatch would otherwise end this one at its
  // first node.
  data->propagationStopped = false;
  if (getEventListenerCount(type) > 0) {
    // Built for each node that has listeners: it lists the touches down in that node's own
    // subtree, so it can grow as the event climbs.
    ProtectedValues current(ctx);
    for (uint32_t identifier : currentTouches) {
      JSValueRef value = object != nullptr ? JSHiddenSlots::Get(ctx, object, currentSlot(identifier)) : nullptr;
      if (value != nullptr) current.push(value);
    }
    JSEvent::setTouchList(ctx, event, JSEvent::TOUCHES, current.get());
    const Listeners functions = listenersAndHandler(type);
    JSValueRef argument = event;
    callListeners(functions, ctx, JSEvent::getTarget(ctx, event), 1, &argument, type);
  }
  // The record stays valid: the event is on this frame's stack.
  data = JSEvent::getEventData(ctx, event);
  if (data == nullptr || data->propagationStopped || parent == nullptr) return;
  // The parent is read after the listeners ran: a node they detached ends the travel here, and one
  // they moved passes the event to its new parent.
  SPWebKitNode next = parent->getSPNode();
  if (next) next->dispatchTouches(touches, type, event);
}

void WebKitNode::cancelAllTouches() {
  SPWebKitNode self = getSPNode();
  // Children come first, from a snapshot, because their "touchcancel" runs page code and also
  // travels up through this node.
  for (const SPWebKitNode& child : getChildrenSnapshot()) child->cancelAllTouches();
  JSContextRef ctx = liveContext();
  JSObjectRef object = getJSObject();
  if (!capturedTouches.empty() && ctx != nullptr && object != nullptr) {
    std::vector<input::SPTouch> touches;
    for (uint32_t identifier : capturedTouches) {
      input::SPTouch touch = std::make_shared<input::Touch>();
      touch->identifier = static_cast<int32_t>(identifier);
      JSObjectRef pointer = JSHiddenSlots::GetObject(ctx, object, capturedSlot(identifier));
      EventData* pointerData = JSEvent::getEventData(ctx, pointer);
      // The last position delivered, already in this node's coordinates. dispatchTouches is
      // therefore called directly, without a second conversion.
      if (pointerData != nullptr) touch->position = Point2D(pointerData->x, pointerData->y);
      touches.push_back(touch);
    }
    dispatchTouches(touches, "touchcancel", nullptr);
  }
  // The dispatch removes the touches it delivered. This drops whatever is left: the reused event,
  // current touches that came from descendants, and everything when there was no context or object
  // to deliver with.
  clearTouchState();
}

void WebKitNode::clearTouchState() {
  JSContextRef ctx = documentGlobalContext(page);
  JSObjectRef object = getJSObject();
  if (ctx != nullptr && object != nullptr) {
    JSHiddenSlots::Remove(ctx, object, TOUCH_EVENT_SLOT);
    // Slots are removed before the sets are cleared, as their names are built from the identifiers
    // in them.
    for (uint32_t identifier : capturedTouches) JSHiddenSlots::Remove(ctx, object, capturedSlot(identifier));
    for (uint32_t identifier : currentTouches) JSHiddenSlots::Remove(ctx, object, currentSlot(identifier));
  }
  capturedTouches.clear();
  currentTouches.clear();
}

void WebKitNode::forgetTouchesOf(const WebKitNode& child) {
  if (child.currentTouches.empty()) return;
  JSContextRef ctx = documentGlobalContext(page);
  // Starts at the former parent, and the child keeps its own set. If touch 4 began on a
  // grandchild, the child has it as current too, and it is taken from the parent and on up to the
  // root. Where a touchstart was stopped lower down, erase finds nothing and the slot is not
  // touched.
  for (WebKitNode* ancestor = this; ancestor != nullptr; ancestor = ancestor->parent) {
    JSObjectRef object = ancestor->getJSObject();
    for (uint32_t identifier : child.currentTouches) {
      if (ancestor->currentTouches.erase(identifier) != 0 && ctx != nullptr && object != nullptr) {
        JSHiddenSlots::Remove(ctx, object, currentSlot(identifier));
      }
    }
  }
}

std::vector<uint32_t> WebKitNode::getCapturedTouchIds() const {
  return std::vector<uint32_t>(capturedTouches.begin(), capturedTouches.end());
}

std::vector<uint32_t> WebKitNode::getCurrentTouchIds() const {
  return std::vector<uint32_t>(currentTouches.begin(), currentTouches.end());
}

// --- Clicks.

bool WebKitNode::dispatchClickInTree(const Point2D& point, const std::string& type) {
  SPWebKitNode self = getSPNode();
  const std::vector<SPWebKitNode> snapshot = getChildrenSnapshot();
  for (auto child = snapshot.rbegin(); child != snapshot.rend(); ++child) {
    // The first hit ends the walk, so one click has one target. Going from the last child to the
    // first finds the node drawn on top.
    if ((*child)->dispatchClickInTree(point, type)) return true;
  }
  if (!isVisible()) return false;
  if (!holds(rect, point.x, point.y)) return false;
  dispatchClick(convertPointToLocal(point), type, nullptr);
  return true;
}

void WebKitNode::dispatchClick(const Point2D& point, const std::string& type, JSObjectRef event) {
  JSContextRef ctx = liveContext();
  if (ctx == nullptr) return;
  SPWebKitNode self = getSPNode();
  JSObjectRef object = getJSObject();
  if (event == nullptr) {
    // The point is used only here, at the target. Ancestors receive this same event, so its
    // coordinates stay the target's. Clicks have no touch behind them and carry identifier 0.
    event = JSEvent::makePointerEvent(ctx, object, 0, type, isScaled(), point.x, point.y);
  } else {
    JSEvent::setCurrentTarget(ctx, event, object);
  }
  if (JSEvent::getEventData(ctx, event) == nullptr) return;
  if (getEventListenerCount(type) > 0) {
    const Listeners functions = listenersAndHandler(type);
    JSValueRef argument = event;
    callListeners(functions, ctx, JSEvent::getTarget(ctx, event), 1, &argument, type);
  }
  // Fetched again after the listeners, since one of them may have stopped the propagation. As with
  // touches, a node detached by its listener has no parent and ends the travel.
  EventData* data = JSEvent::getEventData(ctx, event);
  if (data == nullptr || data->propagationStopped || parent == nullptr) return;
  SPWebKitNode next = parent->getSPNode();
  if (next) next->dispatchClick(point, type, event);
}

}  // namespace js
}  // namespace tarvo
