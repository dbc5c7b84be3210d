// The progress dialogs of a windowed run: a GTK dialog over the game's
// window with the status message, a progress bar (pulsing while
// indeterminate) and, for a cancellable dialog, a "Cancel" button.
//
// Closing a cancellable dialog (its close button, Escape) cancels it like
// the button; a dialog that cannot be cancelled stays until hidden. The
// dialog is modal over the game's window while shown, and goes with hide,
// with the user's cancel, with this object, or with the game's window (a
// cancellable one then reports a cancel).
//
// Main thread only; the caller has opened the display (LinuxWindow::
// openDisplay).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "tarvo/util/MessageBox.h"

namespace tarvo {
namespace window {

class GtkProgressDialog : public util::ProgressDialog {
 public:
  // The window the dialog belongs to when it is shown; may answer null.
  typedef std::function<GtkWindow*()> ParentFinder;

  explicit GtkProgressDialog(const ParentFinder& parent);
  ~GtkProgressDialog() override;

  GtkProgressDialog(const GtkProgressDialog&) = delete;
  GtkProgressDialog& operator=(const GtkProgressDialog&) = delete;

  // The maker a windowed run hands to ProgressDialog::setMaker.
  static util::ProgressDialog::Maker maker(const ParentFinder& parent);

  // The dialog on screen; null while hidden.
  GtkWidget* getDialog() const { return dialog; }

  // Widget names of the status label and the progress bar.
  static const char* const kStatusName;
  static const char* const kBarName;

 protected:
  void onShow() override;
  void onHide() override;
  void onChanged() override;

 private:
  static void onResponse(GtkDialog* dialog, gint response, gpointer self);
  static gboolean onDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void onDestroyed(GtkWidget* widget, gpointer self);
  static gboolean onPulse(gpointer self);
  void destroy();

  ParentFinder parent;
  GtkWidget* dialog = nullptr;
  GtkWidget* status = nullptr;
  GtkWidget* bar = nullptr;
  guint pulseSource = 0;
};

}  // namespace window
}  // namespace tarvo
