// The windowed text dialog: a GTK dialog over the game's window with the
// title, the message, a one-line text field (hidden text when secure) and
// the cancel and accept buttons. The return key in the field accepts.
// Accepting stores the field's text and tells the listeners that the dialog
// finished; the cancel button, closing the dialog or the window going tell
// them that it was cancelled; dismiss takes the dialog away and tells them
// nothing. Each show is answered once. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "tarvo/util/TextDialog.h"

namespace tarvo {
namespace window {

class GtkTextDialog : public util::TextDialog {
 public:
  // The window the dialog belongs to when it is shown; may answer null.
  typedef std::function<GtkWindow*()> ParentFinder;

  explicit GtkTextDialog(const ParentFinder& parent);
  ~GtkTextDialog() override;

  // The maker a windowed run hands to TextDialog::setMaker.
  static util::TextDialog::Maker maker(const ParentFinder& parent);

  // Nothing while the dialog is up.
  void show() override;
  void dismiss() override;

  // The dialog on screen; null when none.
  GtkWidget* getDialog() const { return dialog; }

  // The widget name of the text field.
  static const char* const kTextFieldName;
  // The response ids of the buttons.
  static const gint kCancelResponse = 0;
  static const gint kAcceptResponse = 1;

 private:
  static void onResponse(GtkDialog* widget, gint response, gpointer self);
  // Takes the dialog away (destroying it unless it is being destroyed) and
  // tells the listeners.
  void answer(bool accepted, bool destroyDialog);

  ParentFinder parent;
  GtkWidget* dialog = nullptr;
  GtkWidget* field = nullptr;
  // Keeps the dialog object alive while it is on screen.
  std::shared_ptr<util::TextDialog> self;
};

}  // namespace window
}  // namespace tarvo
