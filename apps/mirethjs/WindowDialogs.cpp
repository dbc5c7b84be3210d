/*
 * Makes the given window the owner of the runtime's message boxes, progress dialogs and text
 * dialogs, and its overlay the place for web views.
 */
#include "WindowDialogs.h"

#include "linux/webview/LinuxWebView.h"
#include "linux/window/GtkMessageBox.h"
#include "linux/window/GtkProgressDialog.h"
#include "linux/window/GtkTextDialog.h"
#include "linux/window/LinuxWindow.h"

void showDialogsOver(tarvo::window::LinuxWindow& window) {
  // The makers keep this bare pointer and ask it for the GTK window when called, so the window
  // must outlive their use.
  tarvo::window::LinuxWindow* owner = &window;
  tarvo::util::MessageBox::setMaker(
      tarvo::window::GtkMessageBox::maker([owner] { return GTK_WINDOW(owner->getWindow()); }));
  tarvo::util::ProgressDialog::setMaker(
      tarvo::window::GtkProgressDialog::maker([owner] { return GTK_WINDOW(owner->getWindow()); }));
  tarvo::util::TextDialog::setMaker(
      tarvo::window::GtkTextDialog::maker([owner] { return GTK_WINDOW(owner->getWindow()); }));
  tarvo::gui::LinuxWebView::setHostOverlay(window.getOverlay());
}
