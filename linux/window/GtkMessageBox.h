// The message boxes of a windowed run: GTK dialogs over the game's window.
//
// The title is the dialog's main text, the message its secondary text. The
// cancel button answers index 0 and the other buttons 1, 2, ... in order;
// closing the dialog (its close button, Escape) counts as cancel. A box
// without any button text still gets a cancel button labelled "OK", so the
// user always has a way to answer. Each show opens its own dialog, answered
// once: the callback runs once, from the main loop, and the dialog goes away.
//
// Main thread only; the caller has opened the display (LinuxWindow::
// openDisplay).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/util/MessageBox.h"

namespace tarvo {
namespace window {

class GtkMessageBox : public util::MessageBox, public std::enable_shared_from_this<GtkMessageBox> {
 public:
  // The window the dialogs belong to at the time they are shown; may answer
  // null (the dialog then stands alone).
  typedef std::function<GtkWindow*()> ParentFinder;

  GtkMessageBox(const ParentFinder& parent, const std::string& title, const std::string& message,
                const std::string& cancelButton, const std::vector<std::string>& otherButtons);

  // The maker a windowed run hands to MessageBox::setMaker.
  static util::MessageBox::Maker maker(const ParentFinder& parent);

  void show(const Callback& callback) override;
  Reply showAndWait(bool withTextField, const std::string& defaultText) override;
  // Destroys the dialogs of show that are still up; their callbacks are not
  // called.
  void dismiss() override;
  // An answered dialog of show is no longer this box's to dismiss.
  void forget(GtkWidget* dialog);

  // The widget name of the text field of showAndWait's dialog.
  static const char* const kTextFieldName;

 private:
  GtkWidget* build(GtkWidget** textField, bool withTextField, const std::string& defaultText) const;

  ParentFinder parent;
  // The dialogs of show not yet answered.
  std::vector<GtkWidget*> shown;
};

}  // namespace window
}  // namespace tarvo
