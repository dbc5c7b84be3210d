// The soft keyboard of the game window: while the input service's keyboard
// is up, a text entry pops up over the game's view and takes the keyboard
// focus, with the desktop's input methods. What the user types there goes
// to the input service: each inserted text (typed keys and input-method
// commits) to insertText, the backspace key to deleteBackward, the return
// key to insertText("\n"), which ends the keyboard; the entry closing in any
// other way (Escape, a click elsewhere) ends it with keyboardFocusLost. When
// the keyboard ends by the page's dismissKeyboard, the entry just goes. The
// entry's purpose follows the keyboard kind (digits, phone, e-mail, URL).
//
// While this object lives it is the input service's keyboard view. Main
// thread only.
#pragma once

#include <gtk/gtk.h>

#include "linux/input/LinuxInput.h"

namespace tarvo {
namespace window {

class LinuxWindow;

class WindowKeyboard : public input::LinuxInput::KeyboardView {
 public:
  // The input service and the window outlive this object.
  WindowKeyboard(input::LinuxInput& input, LinuxWindow& window);
  ~WindowKeyboard() override;

  WindowKeyboard(const WindowKeyboard&) = delete;
  WindowKeyboard& operator=(const WindowKeyboard&) = delete;

  void keyboardShown(input::KeyBoardType type) override;
  void keyboardHidden() override;

  // The entry, shown while the keyboard is up.
  GtkWidget* getEntry() const { return entry; }
  bool isShown() const { return shown; }

 private:
  static void onInsertText(GtkEditable* editable, gchar* text, gint length, gint* position, gpointer self);
  static void onBackspace(GtkEntry* entry, gpointer self);
  static void onActivate(GtkEntry* entry, gpointer self);
  static void onClosed(GtkPopover* popover, gpointer self);

  input::LinuxInput& input;
  GtkWidget* popover = nullptr;
  GtkWidget* entry = nullptr;
  bool shown = false;
  bool ignoreNextClose = false;
};

}  // namespace window
}  // namespace tarvo
