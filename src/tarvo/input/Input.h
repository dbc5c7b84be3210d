// The input service: the platform's touches turned into numbered Touch
// records, and touch and tap events handed to their listeners.
//
// What a port owes: the five operations below (touch layers and the soft
// keyboard), and the delivery of the platform's input through the
// non-virtual operations, on the main thread inside the OpenGL ES context.
// For each touch callback of the platform, the port converts every platform
// touch of the callback: getTouchForOriginalTouch, copy position into
// previousPosition, set position (in points, in the view) and tapCount,
// append the touch to the changed list, and for the ended and cancelled
// callbacks releaseTouchForOriginalTouch at once; then it calls the one
// notification of the callback's kind with the changed list. For each
// recognised tap it calls notifySingleTap or notifyDoubleTap with the tap's
// location.
//
// Broadcasts run over a copy of the listener list, so a listener may add or
// remove listeners (itself included) during a notification; the change takes
// effect with the next event. Main thread only; no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Geometry.h"
#include "tarvo/ListenerList.h"
#include "tarvo/Object.h"
#include "tarvo/input/Touch.h"
#include "tarvo/input/TouchListener.h"

namespace tarvo {
namespace input {

// The soft-keyboard kind. Values 0 to 9 are keyboard kinds; a port shows the
// default keyboard for any other value.
enum KeyBoardType : int32_t {
  KEYBOARD_DEFAULT = 0,
  KEYBOARD_TEXT = 1,
  KEYBOARD_URL = 3,
  KEYBOARD_NUMBER_PAD = 4,
  KEYBOARD_PHONE_PAD = 5,
  KEYBOARD_EMAIL_ADDRESS = 7,
};

class Input;
typedef std::shared_ptr<Input> SPInput;

class Input : public Object {
 public:
  // Where the soft keyboard's input goes while the keyboard is up. Any
  // callback may be empty. The port calls textInserted for every typed text
  // other than a line feed; returnPressed for a line feed, after which the
  // keyboard goes; backwardDeleted for the delete key; and dismissed when
  // the keyboard goes in any other way while the delegate is still set.
  // dismissKeyboard drops the delegate first and so calls none of them.
  struct KeyBoardDelegate {
    std::function<void(const std::string& text)> textInserted;
    std::function<void()> backwardDeleted;
    std::function<void()> returnPressed;
    std::function<void()> dismissed;
  };
  typedef std::shared_ptr<KeyBoardDelegate> SPKeyBoardDelegate;

  Input();
  ~Input() override;

  // The names of the touch layers: the views to which the platform's window
  // can pass touches, the accelerated view among them.
  virtual std::vector<std::string> getTouchLayerNames() = 0;
  // Lets the named layer take touch events.
  virtual void enableTouchLayer(const std::string& name) = 0;
  // Stops the named layer from taking touch events.
  virtual void disableTouchLayer(const std::string& name) = 0;
  // Shows the soft keyboard of the given kind and routes its input to
  // delegate.
  virtual void showKeyboard(KeyBoardType type, const SPKeyBoardDelegate& delegate) = 0;
  // Closes the keyboard without calling the delegate.
  virtual void dismissKeyboard() = 0;

  // The Touch of a platform touch: the existing one, or a new one with the
  // next identifier, both positions (0, 0) and tap count 0, appended to the
  // live touches. The platform touch is only an identity; it is never
  // dereferenced.
  SPTouch getTouchForOriginalTouch(void* originalTouch);
  // Forgets the platform touch and removes its Touch from the live touches
  // (the Touch objects already handed out stay valid).
  // IllegalArgumentException when the platform touch has no Touch.
  void releaseTouchForOriginalTouch(void* originalTouch);

  // Each sends one event of its type (began 0, moved 1, ended 2, cancelled
  // 3) with a copy of the live touches and of changedTouches; every listener
  // receives the same event object.
  void notifyTouchesBegan(const std::vector<SPTouch>& changedTouches);
  void notifyTouchesMoved(const std::vector<SPTouch>& changedTouches);
  void notifyTouchesEnded(const std::vector<SPTouch>& changedTouches);
  void notifyTouchesCancelled(const std::vector<SPTouch>& changedTouches);
  void notifySingleTap(const Point2D& position);
  void notifyDoubleTap(const Point2D& position);

  // Adding keeps one entry per listener object, in order of addition; a null
  // listener is ignored. Removing an absent listener does nothing.
  void addTouchListener(const SPTouchListener& listener);
  void removeTouchListener(const SPTouchListener& listener);
  void addGestureListener(const SPGestureListener& listener);
  void removeGestureListener(const SPGestureListener& listener);

 private:
  void notifyTouches(int32_t type, const std::vector<SPTouch>& changedTouches);
  void notifyGesture(int32_t type, const Point2D& position);

  ListenerList<TouchListener> touchListeners;
  ListenerList<GestureListener> gestureListeners;
  std::map<void*, SPTouch> platformTouches;
  // The live touches, in creation order.
  std::vector<SPTouch> touches;
  int32_t nextTouchId = 0;
};

}  // namespace input
}  // namespace tarvo
