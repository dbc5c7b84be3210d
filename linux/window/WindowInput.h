// Turns the game window's pointer and touch-screen input into the input
// service's touches.
//
// The mouse is one finger: the primary button pressed begins a touch with
// one identity, moves with the button held move it, the release ends it;
// GTK's double-click press gives a tap count of 2. Motion without the
// button and releases without a press are not touches. A touch screen
// gives real multi-touch: each GTK touch sequence is one finger. Moves,
// ends and cancels of sequences that never began here (a touch that began
// outside the view, or one already ended) are ignored. Positions are in the
// view's coordinates, which are the page's points.
//
// connect hooks these to the window's view; the methods are public so that
// tests feed them directly. Main thread only.
#pragma once

#include <cstdint>
#include <set>

#include "linux/input/LinuxInput.h"

namespace tarvo {
namespace window {

class LinuxWindow;

class WindowInput {
 public:
  enum TouchPhase { TOUCH_BEGIN, TOUCH_UPDATE, TOUCH_END, TOUCH_CANCEL };

  // The input service outlives this object.
  explicit WindowInput(input::LinuxInput& input);
  ~WindowInput();

  WindowInput(const WindowInput&) = delete;
  WindowInput& operator=(const WindowInput&) = delete;

  void connect(LinuxWindow& window);

  // button 1 is the primary button; clicks counts the presses of a multiple
  // click (2 for a double click).
  void buttonPressed(uint32_t button, double x, double y, int32_t clicks);
  void pointerMoved(double x, double y);
  void buttonReleased(uint32_t button, double x, double y);
  // sequence identifies the finger for its whole life.
  void touch(TouchPhase phase, uintptr_t sequence, double x, double y);

 private:
  input::LinuxInput& input;
  bool mouseDown = false;
  int32_t mouseClicks = 0;
  std::set<uintptr_t> fingers;
  void* connectedView = nullptr;
  unsigned long handlers[4] = {0, 0, 0, 0};
};

}  // namespace window
}  // namespace tarvo
