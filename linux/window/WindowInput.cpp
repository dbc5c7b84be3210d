/*
 * Feeds each accepted pointer or touch event to two receivers: the tap recognizer, which judges
 * taps, and the input service, which gets the raw touch at once. The mouse is tracked by mouseDown
 * and touch-screen sequences by the fingers set, and events that fit neither state are dropped
 * before reaching either receiver. Taps the recognizer returns at a release wait in pendingTaps
 * until a main-loop timeout delivers them, so a tap follows the touch end that made it. A nonzero
 * tapSource means that such a timeout is pending.
 */
#include "linux/window/WindowInput.h"

#include <glib-object.h>

namespace tarvo {
namespace window {

namespace {

// The mouse's finger identity; touch-screen sequences are GTK's addresses,
// never 1.
const uintptr_t MOUSE = 1;

input::LinuxInput::PlatformTouch platformTouch(uintptr_t identity, double x, double y, int32_t tapCount) {
  input::LinuxInput::PlatformTouch touch;
  touch.identity = identity;
  touch.location = Point2D(static_cast<float>(x), static_cast<float>(y));
  touch.tapCount = tapCount;
  return touch;
}

}  // namespace

const char* const WindowInput::kGameLayer = "MirethJSView";
const char* const WindowInput::kWebViewLayer = "WebView";

WindowInput::WindowInput(input::LinuxInput& input, const TapRecognizer::Settings& taps)
    : input(input), recognizer(taps) {
  input.setTouchLayerWindow(this);
}

// The pending timeout and the signal handlers hold a bare pointer to this object, so both must go
// before it does. connectedView is null when the object was only fed directly; otherwise the view
// must still exist here.
WindowInput::~WindowInput() {
  input.setTouchLayerWindow(nullptr);
  if (tapSource != 0) g_source_remove(tapSource);
  if (connectedView == nullptr) return;
  for (unsigned long handler : handlers) g_signal_handler_disconnect(connectedView, handler);
}

void WindowInput::buttonPressed(uint32_t button, double x, double y, int32_t clicks, uint32_t time) {
  if (button != 1) return;
  // A press while the button is held begins no second touch, it only raises the count. A double
  // click arrives as press 1, release, press 1, press 2, release: the second touch begins with a
  // tap count of 1 and ends with 2.
  if (mouseDown) {
    if (clicks > mouseClicks) mouseClicks = clicks;
    return;
  }
  mouseDown = true;
  mouseClicks = clicks;
  recognizer.began(MOUSE, Point2D(static_cast<float>(x), static_cast<float>(y)), time);
  input.touchesBegan({platformTouch(MOUSE, x, y, mouseClicks)});
}

void WindowInput::pointerMoved(double x, double y) {
  if (!mouseDown) return;
  recognizer.moved(MOUSE, Point2D(static_cast<float>(x), static_cast<float>(y)));
  input.touchesMoved({platformTouch(MOUSE, x, y, mouseClicks)});
}

void WindowInput::buttonReleased(uint32_t button, double x, double y, uint32_t time) {
  // mouseClicks is left as it is, because the touch sent below still needs it; the next press
  // overwrites it.
  if (button != 1 || !mouseDown) return;
  mouseDown = false;
  const std::vector<TapRecognizer::Tap> taps =
      recognizer.ended(MOUSE, Point2D(static_cast<float>(x), static_cast<float>(y)), time);
  input.touchesEnded({platformTouch(MOUSE, x, y, mouseClicks)});
  recognised(taps);
}

void WindowInput::touch(TouchPhase phase, uintptr_t sequence, double x, double y, uint32_t time) {
  const Point2D location(static_cast<float>(x), static_cast<float>(y));
  // The mouse's identity is taken; a sequence that collides with it (none
  // does: it is an address) would be ignored rather than mixed with it.
  if (sequence == MOUSE) return;
  const bool known = fingers.count(sequence) != 0;
  switch (phase) {
    case TOUCH_BEGIN:
      // A repeated begin for a live sequence is dropped, so listeners see one begin for each end
      // or cancel. Fingers carry a tap count of 1 throughout; their double taps come from the
      // recognizer alone.
      if (known) return;
      fingers.insert(sequence);
      recognizer.began(sequence, location, time);
      input.touchesBegan({platformTouch(sequence, x, y, 1)});
      break;
    case TOUCH_UPDATE:
      if (!known) return;
      recognizer.moved(sequence, location);
      input.touchesMoved({platformTouch(sequence, x, y, 1)});
      break;
    case TOUCH_END:
    case TOUCH_CANCEL:
      if (!known) return;
      // Forgotten before anyone is told, so a second end or cancel of the same sequence finds it
      // unknown and returns.
      fingers.erase(sequence);
      if (phase == TOUCH_END) {
        const std::vector<TapRecognizer::Tap> taps = recognizer.ended(sequence, location, time);
        input.touchesEnded({platformTouch(sequence, x, y, 1)});
        recognised(taps);
      } else {
        // A cancelled finger yields no taps, so nothing is queued on this path.
        recognizer.cancelled(sequence);
        input.touchesCancelled({platformTouch(sequence, x, y, 1)});
      }
      break;
  }
}

void WindowInput::recognised(const std::vector<TapRecognizer::Tap>& taps) {
  if (taps.empty()) return;
  pendingTaps.insert(pendingTaps.end(), taps.begin(), taps.end());
  // One timeout serves the whole queue: taps completed while it is pending join its batch in
  // order.
  if (tapSource == 0) tapSource = g_timeout_add(0, &WindowInput::deliverTaps, this);
}

gboolean WindowInput::deliverTaps(gpointer self) {
  WindowInput* owner = static_cast<WindowInput*>(self);
  // Cleared before the listeners run: returning G_SOURCE_REMOVE ends this source, and a stale id
  // would keep recognised from scheduling another and have the destructor remove a source already
  // gone.
  owner->tapSource = 0;
  // Taken first: a listener may run the main loop, and taps completed
  // meanwhile then go out on their own later turn. The input service
  // outlives this object, which a listener may end.
  std::deque<TapRecognizer::Tap> taps;
  taps.swap(owner->pendingTaps);
  input::LinuxInput& input = owner->input;
  for (const TapRecognizer::Tap& tap : taps) {
    if (tap.isDouble) {
      input.doubleTap(tap.location);
    } else {
      input.singleTap(tap.location);
    }
  }
  return G_SOURCE_REMOVE;
}

std::vector<std::string> WindowInput::getTouchLayerNames() const { return {kGameLayer, kWebViewLayer}; }

// The game layer has no switch of its own here, its state is the input service's enabled flag.
// Unknown names change nothing.
void WindowInput::setPassTouchEvents(const std::string& name, bool pass) {
  if (name == kGameLayer) {
    input.setEnabled(pass);
  } else if (name == kWebViewLayer) {
    webViewPasses = pass;
  }
}

bool WindowInput::isPassingTouchEvents(const std::string& name) const {
  if (name == kGameLayer) return input.isEnabled();
  if (name == kWebViewLayer) return webViewPasses;
  return false;
}

}  // namespace window
}  // namespace tarvo
