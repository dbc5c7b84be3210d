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
// Taps: every finger, the mouse's included, also goes through a tap
// recognizer (TapRecognizer: the desktop's double-click time is the double
// tap's interval); each recognised tap reaches the input service's
// singleTap or doubleTap on a later turn of the main loop, never inside the
// event that completed it.
//
// Touch layers: the window has two, "MirethJSView" (the game's view) and
// "WebView" (a web view over it). While this object lives it is the input
// service's touch-layer window. Switching "MirethJSView" off disables the
// input service, so no touch or tap reaches its listeners; "WebView" keeps
// its switch for a web view to follow (isPassingTouchEvents). Both are on
// at first.
//
// connect hooks these to the window's view; the methods are public so that
// tests and scripted input feed them directly (times are the events' times
// in milliseconds). connect and connectView are the window module's
// (tarvo_linux_window, which links GTK); the rest is the platform layer's.
// Main thread only.
#pragma once

#include <glib.h>

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "linux/input/LinuxInput.h"
#include "linux/window/TapRecognizer.h"

typedef struct _GtkWidget GtkWidget;

namespace tarvo {
namespace window {

class LinuxWindow;

class WindowInput : public input::LinuxInput::TouchLayerWindow {
 public:
  enum TouchPhase { TOUCH_BEGIN, TOUCH_UPDATE, TOUCH_END, TOUCH_CANCEL };

  static const char* const kGameLayer;
  static const char* const kWebViewLayer;

  // The input service outlives this object.
  explicit WindowInput(input::LinuxInput& input,
                       const TapRecognizer::Settings& taps = TapRecognizer::Settings());
  ~WindowInput() override;

  WindowInput(const WindowInput&) = delete;
  WindowInput& operator=(const WindowInput&) = delete;

  // Also takes the desktop's double-click time for double taps.
  void connect(LinuxWindow& window);
  // The same for any widget that shows the game (an embedded view).
  void connectView(GtkWidget* view);

  // button 1 is the primary button; clicks counts the presses of a multiple
  // click (2 for a double click).
  void buttonPressed(uint32_t button, double x, double y, int32_t clicks, uint32_t time);
  void pointerMoved(double x, double y);
  void buttonReleased(uint32_t button, double x, double y, uint32_t time);
  // sequence identifies the finger for its whole life.
  void touch(TouchPhase phase, uintptr_t sequence, double x, double y, uint32_t time);

  std::vector<std::string> getTouchLayerNames() const override;
  void setPassTouchEvents(const std::string& name, bool pass) override;
  // Whether the named layer takes touches; false for unknown names.
  bool isPassingTouchEvents(const std::string& name) const;

 private:
  static gboolean deliverTaps(gpointer self);
  void recognised(const std::vector<TapRecognizer::Tap>& taps);

  input::LinuxInput& input;
  TapRecognizer recognizer;
  std::deque<TapRecognizer::Tap> pendingTaps;
  guint tapSource = 0;
  bool webViewPasses = true;
  bool mouseDown = false;
  int32_t mouseClicks = 0;
  std::set<uintptr_t> fingers;
  void* connectedView = nullptr;
  unsigned long handlers[4] = {0, 0, 0, 0};
};

}  // namespace window
}  // namespace tarvo
