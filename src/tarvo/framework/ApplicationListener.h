// The application's events and the interface of their listeners.
//
// Listeners are told on the thread that calls the notification: the main
// thread, inside the OpenGL ES context when the platform's frame driver or
// lifecycle calls it.
#pragma once

#include <cstdint>
#include <memory>

#include "tarvo/Object.h"

namespace tarvo {
namespace framework {

enum ApplicationEventType : int32_t {
  APPLICATION_LAUNCHED = 1,
  APPLICATION_FINISHED = 3,
  APPLICATION_SUSPENDING = 4,
  APPLICATION_SUSPENDED = 5,
  APPLICATION_RESUMING = 6,
  APPLICATION_ACTIVATED = 7,
  APPLICATION_TICK = 8,
  ORIENTATION_WILL_CHANGE = 9,
  ORIENTATION_CHANGED = 10,
  SIZE_CHANGED = 11,
  MEMORY_WARNING = 17,
  TOUCH_FOCUS_LOST = 18,
};

// Orientation bits; masks combine them.
enum Orientation : uint32_t {
  ORIENTATION_PORTRAIT = 1,
  ORIENTATION_PORTRAIT_UPSIDE_DOWN = 2,
  ORIENTATION_LANDSCAPE_LEFT = 4,
  ORIENTATION_LANDSCAPE_RIGHT = 8,
};

struct ApplicationEvent {
  ApplicationEvent(int32_t type, const SPObject& data) : type(type), data(data) {}
  int32_t type;
  SPObject data;
};

class ApplicationListener {
 public:
  virtual ~ApplicationListener() {}
  virtual void applicationLaunched(const ApplicationEvent& event) = 0;
  virtual void applicationFinished(const ApplicationEvent& event) = 0;
  virtual void applicationSuspending(const ApplicationEvent& event) = 0;
  virtual void applicationSuspended(const ApplicationEvent& event) = 0;
  virtual void applicationResuming(const ApplicationEvent& event) = 0;
  virtual void applicationActivated(const ApplicationEvent& event) = 0;
  virtual void applicationTick(const ApplicationEvent& event) = 0;
  virtual void applicationEvent(const ApplicationEvent& event) = 0;
};

typedef std::shared_ptr<ApplicationListener> SPApplicationListener;

// Every listener operation as an empty body, so that a class overrides only
// what it needs.
class ApplicationAdapter : public Object, public ApplicationListener {
 public:
  void applicationLaunched(const ApplicationEvent&) override {}
  void applicationFinished(const ApplicationEvent&) override {}
  void applicationSuspending(const ApplicationEvent&) override {}
  void applicationSuspended(const ApplicationEvent&) override {}
  void applicationResuming(const ApplicationEvent&) override {}
  void applicationActivated(const ApplicationEvent&) override {}
  void applicationTick(const ApplicationEvent&) override {}
  void applicationEvent(const ApplicationEvent&) override {}
};

}  // namespace framework
}  // namespace tarvo
