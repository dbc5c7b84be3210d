// The records that the input service hands to its listeners: touches, touch
// events and tap (gesture) events.
//
// A Touch is one finger on the view, numbered by the input service when it
// first sees the platform's touch; the platform layer writes its position,
// previous position and tap count on every update. Events share the Touch
// objects themselves: a listener that keeps an event sees its touches change
// with later updates until they are released. Positions are in points, in the
// coordinate space of the view the touches belong to.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tarvo/Geometry.h"

namespace tarvo {
namespace input {

struct Touch {
  // Unique for the life of the input service; never reused.
  int32_t identifier = 0;
  // The latest location.
  Point2D position;
  // The location before the latest update; (0, 0) at the first.
  Point2D previousPosition;
  // The platform's tap count for the touch.
  int32_t tapCount = 0;
};

typedef std::shared_ptr<Touch> SPTouch;

enum TouchEventType : int32_t {
  TOUCH_BEGAN = 0,
  TOUCH_MOVED = 1,
  TOUCH_ENDED = 2,
  TOUCH_CANCELLED = 3,
};

struct TouchEvent {
  int32_t type = TOUCH_BEGAN;
  // Every touch the input service holds when the event is sent, in creation
  // order. An ended or cancelled event no longer holds the touches it ends.
  std::vector<SPTouch> touches;
  // The touches this event is about, in the order the platform reported
  // them.
  std::vector<SPTouch> changedTouches;
};

typedef std::shared_ptr<TouchEvent> SPTouchEvent;

enum GestureEventType : int32_t {
  GESTURE_SINGLE_TAP = 0,
  GESTURE_DOUBLE_TAP = 1,
};

struct GestureEvent {
  GestureEvent(int32_t type, const Point2D& position) : type(type), position(position) {}
  int32_t type;
  // Where the tap happened.
  Point2D position;
};

}  // namespace input
}  // namespace tarvo
