// The GTK half of WindowInput (the window module): the view's pointer and
// touch events, handed to the portable half in WindowInput.cpp.
#include <gtk/gtk.h>

#include "linux/window/LinuxWindow.h"
#include "linux/window/WindowInput.h"

namespace tarvo {
namespace window {

namespace {

gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  // GTK sends the second press of a double click as a plain press followed
  // by GDK_2BUTTON_PRESS: the plain one begins the touch, the double one
  // raises its tap count.
  if (event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS) {
    static_cast<WindowInput*>(self)->buttonPressed(event->button, event->x, event->y,
                                                   event->type == GDK_2BUTTON_PRESS ? 2 : 1, event->time);
  }
  return TRUE;
}

gboolean onButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
  static_cast<WindowInput*>(self)->buttonReleased(event->button, event->x, event->y, event->time);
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
  static_cast<WindowInput*>(self)->touch(phase, reinterpret_cast<uintptr_t>(event->sequence), event->x, event->y,
                                         event->time);
  return TRUE;
}

}  // namespace

void WindowInput::connect(LinuxWindow& window) { connectView(window.getView()); }

void WindowInput::connectView(GtkWidget* view) {
  gint doubleClickTime = 0;
  g_object_get(gtk_widget_get_settings(view), "gtk-double-click-time", &doubleClickTime, nullptr);
  if (doubleClickTime > 0) {
    TapRecognizer::Settings settings = recognizer.getSettings();
    settings.doubleTapInterval = static_cast<uint32_t>(doubleClickTime);
    recognizer = TapRecognizer(settings);
  }
  gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                  GDK_TOUCH_MASK);
  connectedView = view;
  handlers[0] = g_signal_connect(view, "button-press-event", G_CALLBACK(onButtonPress), this);
  handlers[1] = g_signal_connect(view, "button-release-event", G_CALLBACK(onButtonRelease), this);
  handlers[2] = g_signal_connect(view, "motion-notify-event", G_CALLBACK(onMotion), this);
  handlers[3] = g_signal_connect(view, "touch-event", G_CALLBACK(onTouch), this);
}

}  // namespace window
}  // namespace tarvo
