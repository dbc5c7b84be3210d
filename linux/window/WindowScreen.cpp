/*
 * Passes sizes both ways between the window's view and the application's screen. A view resize
 * goes through the size handler to resizeScreen; a rotation shortcut goes the other way, first to
 * the application and then, if it accepts, to the view as a new size request. Key presses that are
 * no shortcut are left to GTK.
 */
#include "linux/window/WindowScreen.h"

#include <gtk/gtk.h>

#include <exception>

#include "linux/window/LinuxWindow.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace window {

namespace {

// TRUE ends GTK's handling of the key, so a shortcut's arrow does not also move the widget focus.
gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  return static_cast<WindowScreen*>(self)->keyPressed(event->keyval, static_cast<GdkModifierType>(event->state))
             ? TRUE
             : FALSE;
}

}  // namespace

WindowScreen::WindowScreen(framework::LinuxApplication& application) : application(application) {}

WindowScreen::~WindowScreen() {
  if (window == nullptr) return;
  // The size handler captures this object, so it must be taken off the window, which lives on.
  // With no connect there is nothing to undo.
  window->setSizeHandler(nullptr);
  if (keyHandler != 0) g_signal_handler_disconnect(window->getWindow(), keyHandler);
}

void WindowScreen::connect(LinuxWindow& shown) {
  window = &shown;
  window->setSizeHandler([this](int32_t width, int32_t height) {
    application.resizeScreen(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  });
  // The window manager may have given the view another size than asked.
  const int32_t width = window->getViewWidth();
  const int32_t height = window->getViewHeight();
  // A GTK widget not yet laid out reports 1 by 1, which is no real size; the handler set above
  // brings the true one later.
  if (width > 1 && height > 1) application.resizeScreen(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  keyHandler = g_signal_connect(window->getWindow(), "key-press-event", G_CALLBACK(onKeyPress), this);
}

uint32_t WindowScreen::orientationForKey(guint keyval, GdkModifierType state) {
  // The mask drops lock states such as Caps Lock and Num Lock: Ctrl+Left with Num Lock on still
  // matches, while Ctrl+Shift+Left does not.
  const guint modifiers = state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != GDK_CONTROL_MASK) return 0;
  switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return framework::ORIENTATION_PORTRAIT;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return framework::ORIENTATION_PORTRAIT_UPSIDE_DOWN;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return framework::ORIENTATION_LANDSCAPE_LEFT;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return framework::ORIENTATION_LANDSCAPE_RIGHT;
    default:
      return 0;
  }
}

bool WindowScreen::keyPressed(guint keyval, GdkModifierType state) {
  const uint32_t orientation = orientationForKey(keyval, state);
  if (orientation == 0) {
    // A modifier alone may start a shortcut; any other key is one the
    // player meant for the game, which never hears it.
    const bool modifier = keyval >= GDK_KEY_Shift_L && keyval <= GDK_KEY_Hyper_R;
    if (!modifier && !warnedOfKeys) {
      warnedOfKeys = true;
      VREK_LOG_WARNING("Key presses do not reach the page: the runtime gives pages no keyboard events "
                       "(only Ctrl and the arrow keys, which turn the game, are used).");
    }
    return false;
  }
  // Stays false when rotate throws, so the window keeps its size; the key still counts as a
  // shortcut and is consumed.
  bool rotated = false;
  try {
    rotated = application.rotate(orientation);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("The rotation failed: %s", e.what());
  }
  // window is null when keys are fed without connect; the application then turns alone. The scaled
  // size is read after the rotation, so it is already that of the new orientation.
  if (rotated && window != nullptr) {
    window->setViewSize(static_cast<int32_t>(application.getScaledWidth()),
                        static_cast<int32_t>(application.getScaledHeight()));
  }
  return true;
}

}  // namespace window
}  // namespace tarvo
