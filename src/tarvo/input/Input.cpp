/*
 * Turns the platform's touch pointers into Touch objects with their own identifiers, and
 * broadcasts touch and gesture events. A map finds the Touch for a platform pointer, while a list
 * holds the live touches in order of creation; both must change together. Every touch event
 * carries that list, so a touch released before its end is notified would be missing from the
 * event's touches.
 */
#include "tarvo/input/Input.h"

#include <algorithm>

#include "tarvo/Exception.h"

namespace tarvo {
namespace input {

Input::Input() = default;

Input::~Input() = default;

// Returns the same Touch for a pointer until it is released. Identifiers are not reused: if
// pointers A and B get n and n + 1, and A is released and then seen again, it gets n + 2.
SPTouch Input::getTouchForOriginalTouch(void* originalTouch) {
  auto it = platformTouches.find(originalTouch);
  if (it != platformTouches.end()) return it->second;
  SPTouch touch = std::make_shared<Touch>();
  touch->identifier = nextTouchId++;
  platformTouches[originalTouch] = touch;
  touches.push_back(touch);
  return touch;
}

void Input::releaseTouchForOriginalTouch(void* originalTouch) {
  auto entry = platformTouches.find(originalTouch);
  if (entry == platformTouches.end()) {
    VREK_THROW(IllegalArgumentException, "The given original touch could not be found inside the created touches");
  }
  // Both lookups come before either erase, so a throw leaves the map and the list as they were.
  auto live = std::find(touches.begin(), touches.end(), entry->second);
  if (live == touches.end()) {
    VREK_THROW(IllegalArgumentException,
               "The given original touch could be found but the touch could not be found inside all the touches "
               "container.");
  }
  touches.erase(live);
  platformTouches.erase(entry);
}

void Input::notifyTouchesBegan(const std::vector<SPTouch>& changedTouches) {
  notifyTouches(TOUCH_BEGAN, changedTouches);
}

void Input::notifyTouchesMoved(const std::vector<SPTouch>& changedTouches) {
  notifyTouches(TOUCH_MOVED, changedTouches);
}

void Input::notifyTouchesEnded(const std::vector<SPTouch>& changedTouches) {
  notifyTouches(TOUCH_ENDED, changedTouches);
}

void Input::notifyTouchesCancelled(const std::vector<SPTouch>& changedTouches) {
  notifyTouches(TOUCH_CANCELLED, changedTouches);
}

void Input::notifySingleTap(const Point2D& position) { notifyGesture(GESTURE_SINGLE_TAP, position); }

void Input::notifyDoubleTap(const Point2D& position) { notifyGesture(GESTURE_DOUBLE_TAP, position); }

void Input::notifyTouches(int32_t type, const std::vector<SPTouch>& changedTouches) {
  // All listeners share this one event, and its touches are shared pointers, so later changes to a
  // Touch show through an event that was kept.
  SPTouchEvent event = std::make_shared<TouchEvent>();
  event->type = type;
  event->touches = touches;
  event->changedTouches = changedTouches;
  switch (type) {
    case TOUCH_BEGAN:
      touchListeners.notify(&TouchListener::touchesBegan, event);
      break;
    case TOUCH_MOVED:
      touchListeners.notify(&TouchListener::touchesMoved, event);
      break;
    case TOUCH_ENDED:
      touchListeners.notify(&TouchListener::touchesEnded, event);
      break;
    default:
      touchListeners.notify(&TouchListener::touchesCancelled, event);
      break;
  }
}

// Any type other than GESTURE_SINGLE_TAP goes to onDoubleTap.
void Input::notifyGesture(int32_t type, const Point2D& position) {
  const GestureEvent event(type, position);
  gestureListeners.notify(type == GESTURE_SINGLE_TAP ? &GestureListener::onSingleTap : &GestureListener::onDoubleTap,
                          event);
}

void Input::addTouchListener(const SPTouchListener& listener) {
  touchListeners.add(listener);
}

void Input::removeTouchListener(const SPTouchListener& listener) { touchListeners.remove(listener); }

void Input::addGestureListener(const SPGestureListener& listener) {
  gestureListeners.add(listener);
}

void Input::removeGestureListener(const SPGestureListener& listener) {
  gestureListeners.remove(listener);
}

}  // namespace input
}  // namespace tarvo
