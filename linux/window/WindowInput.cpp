#include "linux/window/WindowInput.h"

#include <gtk/gtk.h>

#include "linux/window/LinuxWindow.h"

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

gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  // GTK sends the second press of a double click as a plain press followed
  // by GDK_2BUTTON_PRESS: the plain one begins the touch, the double one
  // raises its tap count.
  if (event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS) {
    static_cast<WindowInput*>(self)->buttonPressed(event->button, event->x, event->y,
                                                   event->type == GDK_2BUTTON_PRESS ? 2 : 1);
  }
  return TRUE;
}

gboolean onButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
  static_cast<WindowInput*>(self)->buttonReleased(event->button, event->x, event->y);
  return TRUE;
}

gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  static_cast<WindowInput*>(self)->pointerMoved(event->x, event->y);
  return TRUE;
}

gboolean onTouch(GtkWidget*, GdkEventTouch* event, gpointer self) {
  WindowInput::TouchPhase phase;
  switch (event->type) {
    case GDK_TOUCH_BEGIN:
      phase = WindowInput::TOUCH_BEGIN;
      break;
    case GDK_TOUCH_UPDATE:
      phase = WindowInput::TOUCH_UPDATE;
      break;
    case GDK_TOUCH_END:
      phase = WindowInput::TOUCH_END;
      break;
    case GDK_TOUCH_CANCEL:
      phase = WindowInput::TOUCH_CANCEL;
      break;
    default:
      return FALSE;
  }
  static_cast<WindowInput*>(self)->touch(phase, reinterpret_cast<uintptr_t>(event->sequence), event->x, event->y);
  return TRUE;
}

}  // namespace

WindowInput::WindowInput(input::LinuxInput& input) : input(input) {}

WindowInput::~WindowInput() {
  if (connectedView == nullptr) return;
  for (unsigned long handler : handlers) g_signal_handler_disconnect(connectedView, handler);
}

void WindowInput::connect(LinuxWindow& window) {
  GtkWidget* view = window.getView();
  gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                  GDK_TOUCH_MASK);
  connectedView = view;
  handlers[0] = g_signal_connect(view, "button-press-event", G_CALLBACK(onButtonPress), this);
  handlers[1] = g_signal_connect(view, "button-release-event", G_CALLBACK(onButtonRelease), this);
  handlers[2] = g_signal_connect(view, "motion-notify-event", G_CALLBACK(onMotion), this);
  handlers[3] = g_signal_connect(view, "touch-event", G_CALLBACK(onTouch), this);
}

void WindowInput::buttonPressed(uint32_t button, double x, double y, int32_t clicks) {
  if (button != 1) return;
  if (mouseDown) {
    if (clicks > mouseClicks) mouseClicks = clicks;
    return;
  }
  mouseDown = true;
  mouseClicks = clicks;
  input.touchesBegan({platformTouch(MOUSE, x, y, mouseClicks)});
}

void WindowInput::pointerMoved(double x, double y) {
  if (!mouseDown) return;
  input.touchesMoved({platformTouch(MOUSE, x, y, mouseClicks)});
}

void WindowInput::buttonReleased(uint32_t button, double x, double y) {
  if (button != 1 || !mouseDown) return;
  mouseDown = false;
  input.touchesEnded({platformTouch(MOUSE, x, y, mouseClicks)});
}

void WindowInput::touch(TouchPhase phase, uintptr_t sequence, double x, double y) {
  // The mouse's identity is taken; a sequence that collides with it (none
  // does: it is an address) would be ignored rather than mixed with it.
  if (sequence == MOUSE) return;
  const bool known = fingers.count(sequence) != 0;
  switch (phase) {
    case TOUCH_BEGIN:
      if (known) return;
      fingers.insert(sequence);
      input.touchesBegan({platformTouch(sequence, x, y, 1)});
      break;
    case TOUCH_UPDATE:
      if (known) input.touchesMoved({platformTouch(sequence, x, y, 1)});
      break;
    case TOUCH_END:
    case TOUCH_CANCEL:
      if (!known) return;
      fingers.erase(sequence);
      if (phase == TOUCH_END) {
        input.touchesEnded({platformTouch(sequence, x, y, 1)});
      } else {
        input.touchesCancelled({platformTouch(sequence, x, y, 1)});
      }
      break;
  }
}

}  // namespace window
}  // namespace tarvo
