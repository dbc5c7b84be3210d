/*
 * Shows the state of a util::ProgressDialog as a modal GTK dialog. onShow builds the widgets and
 * fills them through onChanged, which afterwards copies each new status and either keeps a pulse
 * timer running or sets the bar's fraction. GTK's signals reach static handlers that get the
 * object through their data pointer and pass a cancel on to userCancelled. A null dialog means
 * nothing is on screen and a pulseSource of 0 means no timer runs; destroy and onDestroyed both
 * restore that state.
 */
#include "linux/window/GtkProgressDialog.h"

namespace tarvo {
namespace window {

namespace {

// How often an indeterminate bar moves, in milliseconds.
const guint PULSE_INTERVAL = 100;

}  // namespace

const char* const GtkProgressDialog::kStatusName = "progress-status";
const char* const GtkProgressDialog::kBarName = "progress-bar";

GtkProgressDialog::GtkProgressDialog(const ParentFinder& parent) : parent(parent) {}

GtkProgressDialog::~GtkProgressDialog() { destroy(); }

util::ProgressDialog::Maker GtkProgressDialog::maker(const ParentFinder& parent) {
  return [parent]() -> util::SPProgressDialog { return std::make_shared<GtkProgressDialog>(parent); };
}

void GtkProgressDialog::onShow() {
  GtkWindow* owner = parent ? parent() : nullptr;
  dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), "");
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  if (owner != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), owner);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(GTK_BOX(content), 12);
  status = gtk_label_new(nullptr);
  gtk_widget_set_name(status, kStatusName);
  gtk_label_set_line_wrap(GTK_LABEL(status), TRUE);
  bar = gtk_progress_bar_new();
  gtk_widget_set_name(bar, kBarName);
  gtk_widget_set_size_request(bar, 260, -1);
  gtk_box_pack_start(GTK_BOX(content), status, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), bar, FALSE, FALSE, 0);
  // Decided once per show: a change of isCancellable while the dialog is up neither adds nor
  // removes the button.
  if (isCancellable()) gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(&GtkProgressDialog::onResponse), this);
  g_signal_connect(dialog, "delete-event", G_CALLBACK(&GtkProgressDialog::onDelete), this);
  g_signal_connect(dialog, "destroy", G_CALLBACK(&GtkProgressDialog::onDestroyed), this);
  // Needs dialog, status and bar to be set already; it may also start the pulse timer.
  onChanged();
  gtk_widget_show_all(dialog);
}

void GtkProgressDialog::onHide() { destroy(); }

void GtkProgressDialog::onChanged() {
  // Changes made while hidden are not drawn; the next onShow reads the current values.
  if (dialog == nullptr) return;
  gtk_label_set_text(GTK_LABEL(status), getStatusMessage().c_str());
  if (isIndeterminate()) {
    // onChanged can run many times while indeterminate. A second timer would overwrite the id of
    // the first, which could then no longer be removed.
    if (pulseSource == 0) {
      gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
      pulseSource = g_timeout_add(PULSE_INTERVAL, &GtkProgressDialog::onPulse, this);
    }
  } else {
    // The timer stops before the fraction is set, because a later pulse would put the bar back
    // into its moving mode.
    if (pulseSource != 0) g_source_remove(pulseSource);
    pulseSource = 0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), getFraction());
  }
}

void GtkProgressDialog::destroy() {
  if (pulseSource != 0) g_source_remove(pulseSource);
  pulseSource = 0;
  if (dialog == nullptr) return;
  GtkWidget* shown = dialog;
  dialog = nullptr;
  status = nullptr;
  bar = nullptr;
  // Disconnected before the widget is destroyed: its "destroy" signal would otherwise run
  // onDestroyed, and a plain hide of a cancellable dialog would be reported as a cancel.
  g_signal_handlers_disconnect_by_data(shown, this);
  gtk_widget_destroy(shown);
}

void GtkProgressDialog::onResponse(GtkDialog*, gint response, gpointer self) {
  // The cancel button, Escape, or the dialog destroyed with its parent.
  if (response == GTK_RESPONSE_CANCEL || response == GTK_RESPONSE_DELETE_EVENT) {
    static_cast<GtkProgressDialog*>(self)->userCancelled();
  }
}

gboolean GtkProgressDialog::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  GtkProgressDialog* progress = static_cast<GtkProgressDialog*>(self);
  if (progress->isCancellable()) progress->userCancelled();
  // The dialog only goes through hide or a cancel.
  return TRUE;
}

void GtkProgressDialog::onDestroyed(GtkWidget*, gpointer self) {
  // Destroyed from outside (with its parent): forget the widgets; a
  // cancellable dialog tells its owner, as a close would.
  GtkProgressDialog* progress = static_cast<GtkProgressDialog*>(self);
  // The timeout is not tied to the widgets, so it would go on firing with this object as its data.
  if (progress->pulseSource != 0) g_source_remove(progress->pulseSource);
  progress->pulseSource = 0;
  progress->dialog = nullptr;
  progress->status = nullptr;
  progress->bar = nullptr;
  // Comes last, so that a hide made in response finds the fields cleared and nothing left to
  // destroy.
  if (progress->isCancellable()) progress->userCancelled();
}

gboolean GtkProgressDialog::onPulse(gpointer self) {
  GtkProgressDialog* progress = static_cast<GtkProgressDialog*>(self);
  if (progress->bar != nullptr) gtk_progress_bar_pulse(GTK_PROGRESS_BAR(progress->bar));
  return G_SOURCE_CONTINUE;
}

}  // namespace window
}  // namespace tarvo
