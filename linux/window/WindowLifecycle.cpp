#include "linux/window/WindowLifecycle.h"

#include <GLES2/gl2.h>
#include <gtk/gtk.h>

#include "linux/window/LinuxWindow.h"
#include "tarvo/Number.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/Log.h"
#include "linux/framework/PlatformAccess.h"

namespace tarvo {
namespace window {

namespace {

gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  WindowLifecycle* lifecycle = static_cast<WindowLifecycle*>(self);
  if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0) {
    if ((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0) {
      lifecycle->minimised();
    } else {
      lifecycle->restored();
    }
  }
  return FALSE;
}

// The window stays until the application has ended; the host destroys it.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WindowLifecycle*>(self)->closeRequested();
  return TRUE;
}

gboolean onFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
  static_cast<WindowLifecycle*>(self)->focusLost();
  return FALSE;
}

}  // namespace

WindowLifecycle::WindowLifecycle(framework::Application& application, framework::FrameDriver& driver,
                                 GMainLoop* loop)
    : application(application), driver(driver), loop(loop) {}

WindowLifecycle::~WindowLifecycle() {
  if (connectedWindow != nullptr) {
    g_signal_handler_disconnect(connectedWindow, stateHandler);
    g_signal_handler_disconnect(connectedWindow, deleteHandler);
    g_signal_handler_disconnect(connectedWindow, focusHandler);
  }
  if (focusLostSource != 0) g_source_remove(focusLostSource);
}

void WindowLifecycle::connect(LinuxWindow& window) {
  GtkWidget* widget = window.getWindow();
  connectedWindow = widget;
  stateHandler = g_signal_connect(widget, "window-state-event", G_CALLBACK(onWindowState), this);
  deleteHandler = g_signal_connect(widget, "delete-event", G_CALLBACK(onDelete), this);
  focusHandler = g_signal_connect(widget, "focus-out-event", G_CALLBACK(onFocusOut), this);
}

void WindowLifecycle::focusLost() {
  if (closedNow || focusLostSource != 0) return;
  // On the next turn of the main loop, after the input events already due
  // (they come at the default priority) and before the window's frame clock
  // runs the next frame: at the default idle priority the page heard of the
  // loss only once a turn had no paint due, which never comes while frames
  // take longer than a display refresh (a loaded machine, a sanitizer
  // build), and it kept the touches it held meanwhile.
  focusLostSource = g_idle_add_full(
      GDK_PRIORITY_REDRAW - 1,
      [](gpointer self) -> gboolean {
        WindowLifecycle* lifecycle = static_cast<WindowLifecycle*>(self);
        lifecycle->focusLostSource = 0;
        if (lifecycle->closedNow) return G_SOURCE_REMOVE;
        framework::Application& application = lifecycle->application;
        auto notify = [&application] {
          application.notifyApplicationEvent(framework::TOUCH_FOCUS_LOST, SPObject());
        };
        try {
          if (application.getGLContext()) {
            framework::runInGLContext(notify);
          } else {
            notify();
          }
        } catch (const std::exception& e) {
          VREK_LOG_ERROR("Exception while telling the application that touch focus was lost: %s", e.what());
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void WindowLifecycle::minimised() {
  if (minimisedNow || closedNow) return;
  minimisedNow = true;
  application.onSuspending(SPObject());
  application.onSuspended(SPObject());
  if (application.getGLContext()) framework::runInGLContext([] { glFinish(); });
  driver.stop();
}

void WindowLifecycle::restored() {
  if (!minimisedNow || closedNow) return;
  minimisedNow = false;
  application.onResuming(SPObject());
  driver.start(application.getUpdateInterval());
  application.onActivated(SPObject());
}

void WindowLifecycle::closeRequested() {
  if (closedNow) return;
  framework::SPApplicationDecisionMakerResponse answer;
  try {
    answer = application.makeADecision(
        std::make_shared<framework::ApplicationDecisionMakerData>(framework::FINISH_APPLICATION, SPObject()));
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("Exception while asking whether the application may finish: %s", e.what());
  }
  if (answer && answer->isDecided()) {
    const SPNumber value = std::dynamic_pointer_cast<Number>(answer->getValue());
    if (value && !value->boolValue()) {
      VREK_LOG_INFO("The window's close was declined by the application");
      return;
    }
  }
  closed();
}

void WindowLifecycle::closed() {
  if (closedNow) return;
  closedNow = true;
  VREK_LOG_INFO("The window was closed; ending the application");
  driver.stop();
  try {
    application.notifyApplicationFinished(SPObject());
    if (application.isInitialized()) application.end();
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("Exception while ending the application: %s", e.what());
  }
  if (loop != nullptr) g_main_loop_quit(loop);
}

}  // namespace window
}  // namespace tarvo
