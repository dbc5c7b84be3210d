// The listener interfaces of the input service.
//
// Listeners are called on the main thread, inside the OpenGL ES context, in
// registration order. An exception thrown by a listener is not caught by the
// input service: it ends the broadcast and reaches the platform's callback,
// so listeners that must not disturb input (the JavaScript runtime) catch
// their own. The interfaces have no base, so that a service that is already
// a tarvo::Object can implement them and register itself.
#pragma once

#include <memory>

#include "tarvo/input/Touch.h"

namespace tarvo {
namespace input {

class TouchListener {
 public:
  virtual ~TouchListener() {}
  virtual void touchesBegan(const SPTouchEvent& event) = 0;
  virtual void touchesMoved(const SPTouchEvent& event) = 0;
  virtual void touchesEnded(const SPTouchEvent& event) = 0;
  virtual void touchesCancelled(const SPTouchEvent& event) = 0;
};

typedef std::shared_ptr<TouchListener> SPTouchListener;

class GestureListener {
 public:
  virtual ~GestureListener() {}
  virtual void onSingleTap(const GestureEvent& event) = 0;
  virtual void onDoubleTap(const GestureEvent& event) = 0;
};

typedef std::shared_ptr<GestureListener> SPGestureListener;

}  // namespace input
}  // namespace tarvo
