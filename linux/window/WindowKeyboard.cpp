/*
 * Keeps a text entry inside a popover and translates its signals into calls on the input service,
 * while the service calls back to show or hide it. The shown flag gates the text signals, so edits
 * made while the keyboard is down are not reported. A second flag, ignoreNextClose, tells a close
 * requested by the service from one made by the user, as both arrive as the same signal.
 */
#include "linux/window/WindowKeyboard.h"

#include <string>

#include "linux/window/LinuxWindow.h"

namespace tarvo {
namespace window {

WindowKeyboard::WindowKeyboard(input::LinuxInput& input, LinuxWindow& window) : input(input) {
  popover = gtk_popover_new(window.getView());
  // Turns the floating reference into one owned here, which keeps the pointer valid through
  // gtk_widget_destroy until the destructor's unref.
  g_object_ref_sink(popover);
  gtk_popover_set_modal(GTK_POPOVER(popover), TRUE);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(popover), entry);
  gtk_widget_show(entry);
  g_signal_connect(entry, "insert-text", G_CALLBACK(onInsertText), this);
  g_signal_connect(entry, "backspace", G_CALLBACK(onBackspace), this);
  g_signal_connect(entry, "activate", G_CALLBACK(onActivate), this);
  g_signal_connect(popover, "closed", G_CALLBACK(onClosed), this);
  // Registered last, since keyboardShown uses the popover and the entry.
  input.setKeyboardView(this);
}

WindowKeyboard::~WindowKeyboard() {
  input.setKeyboardView(nullptr);
  // Disconnected before the destroy, so that no signal raised while the widgets go down calls into
  // this object.
  g_signal_handlers_disconnect_by_data(entry, this);
  g_signal_handlers_disconnect_by_data(popover, this);
  gtk_widget_destroy(popover);
  g_object_unref(popover);
}

void WindowKeyboard::keyboardShown(input::KeyBoardType type) {
  // Kinds without a case below keep this free-form purpose.
  GtkInputPurpose purpose = GTK_INPUT_PURPOSE_FREE_FORM;
  switch (type) {
    case input::KEYBOARD_NUMBER_PAD:
      purpose = GTK_INPUT_PURPOSE_DIGITS;
      break;
    case input::KEYBOARD_PHONE_PAD:
      purpose = GTK_INPUT_PURPOSE_PHONE;
      break;
    case input::KEYBOARD_EMAIL_ADDRESS:
      purpose = GTK_INPUT_PURPOSE_EMAIL;
      break;
    case input::KEYBOARD_URL:
      purpose = GTK_INPUT_PURPOSE_URL;
      break;
    default:
      break;
  }
  gtk_entry_set_input_purpose(GTK_ENTRY(entry), purpose);
  // Clearing the old text is not typing. The shown test alone would not hold it back when the
  // keyboard is shown again while already up, so the handler is blocked meanwhile.
  g_signal_handlers_block_by_func(entry, reinterpret_cast<gpointer>(onInsertText), this);
  gtk_entry_set_text(GTK_ENTRY(entry), "");
  g_signal_handlers_unblock_by_func(entry, reinterpret_cast<gpointer>(onInsertText), this);
  shown = true;
  gtk_popover_popup(GTK_POPOVER(popover));
  gtk_widget_grab_focus(entry);
}

void WindowKeyboard::keyboardHidden() {
  if (!shown) return;
  shown = false;
  // The close this asks for is not the user's.
  ignoreNextClose = true;
  gtk_popover_popdown(GTK_POPOVER(popover));
}

void WindowKeyboard::onInsertText(GtkEditable*, gchar* text, gint length, gint*, gpointer self) {
  WindowKeyboard* keyboard = static_cast<WindowKeyboard*>(self);
  if (!keyboard->shown || text == nullptr) return;
  // A negative length means the text ends at its null byte; otherwise length counts bytes, not
  // characters: a typed "é" comes as 2 bytes of UTF-8.
  keyboard->input.insertText(length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length)));
}

void WindowKeyboard::onBackspace(GtkEntry*, gpointer self) {
  WindowKeyboard* keyboard = static_cast<WindowKeyboard*>(self);
  if (keyboard->shown) keyboard->input.deleteBackward();
}

void WindowKeyboard::onActivate(GtkEntry*, gpointer self) {
  WindowKeyboard* keyboard = static_cast<WindowKeyboard*>(self);
  if (keyboard->shown) keyboard->input.insertText("\n");
}

// Closed by the user (Escape, a click outside): the keyboard lost its focus.
// A close asked by keyboardHidden finds it no longer shown.
void WindowKeyboard::onClosed(GtkPopover*, gpointer self) {
  WindowKeyboard* keyboard = static_cast<WindowKeyboard*>(self);
  // Tested before shown: if the keyboard was shown again before this signal came, shown is true
  // once more and the old close would be taken for the user's.
  if (keyboard->ignoreNextClose) {
    keyboard->ignoreNextClose = false;
    return;
  }
  if (!keyboard->shown) return;
  // Cleared before the call, so a keyboardHidden made in answer returns early and does not set
  // ignoreNextClose, which would swallow the next real close.
  keyboard->shown = false;
  keyboard->input.keyboardFocusLost();
}

}  // namespace window
}  // namespace tarvo
