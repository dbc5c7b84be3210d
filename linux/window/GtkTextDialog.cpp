/*
 * Asks for one line of text in a modal GTK dialog and reports the outcome to the listeners once.
 * show builds the widgets; the buttons, the return key and the destruction of the widget all lead
 * to answer, which stores an accepted text, takes the dialog down and then notifies. dismiss takes
 * it down without notifying. While a dialog is up the object holds a reference to itself in self,
 * so both of these must release it.
 */
#include "linux/window/GtkTextDialog.h"

namespace tarvo {
namespace window {

const char* const GtkTextDialog::kTextFieldName = "text-dialog-field";

GtkTextDialog::GtkTextDialog(const ParentFinder& parent) : parent(parent) {}

GtkTextDialog::~GtkTextDialog() {
  if (dialog == nullptr) return;
  // The handlers go first: destroying the widget emits "destroy", and answer would then notify
  // listeners from an object that is itself being destroyed.
  g_signal_handlers_disconnect_by_data(dialog, this);
  gtk_widget_destroy(dialog);
}

util::TextDialog::Maker GtkTextDialog::maker(const ParentFinder& parent) {
  return [parent]() -> util::SPTextDialog { return std::make_shared<GtkTextDialog>(parent); };
}

void GtkTextDialog::show() {
  if (dialog != nullptr) return;
  GtkWindow* owner = parent ? parent() : nullptr;
  dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), getTitle().c_str());
  if (owner != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), owner);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_add_button(GTK_DIALOG(dialog), getCancelButtonText().empty() ? "Cancel" : getCancelButtonText().c_str(),
                        kCancelResponse);
  gtk_dialog_add_button(GTK_DIALOG(dialog), getAcceptButtonText().empty() ? "OK" : getAcceptButtonText().c_str(),
                        kAcceptResponse);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kAcceptResponse);
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  if (!getMessage().empty()) {
    GtkWidget* label = gtk_label_new(getMessage().c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 6);
  }
  field = gtk_entry_new();
  gtk_widget_set_name(field, kTextFieldName);
  gtk_entry_set_text(GTK_ENTRY(field), getText().c_str());
  gtk_entry_set_visibility(GTK_ENTRY(field), isSecure() ? FALSE : TRUE);
  // The return key in the field accepts.
  g_signal_connect(field, "activate", G_CALLBACK(+[](GtkEntry*, gpointer data) {
                     static_cast<GtkTextDialog*>(data)->answer(true, true);
                   }),
                   this);
  // The keyboard kind becomes the field's purpose, which input methods read.
  static const GtkInputPurpose purposes[] = {GTK_INPUT_PURPOSE_FREE_FORM, GTK_INPUT_PURPOSE_FREE_FORM,
                                             GTK_INPUT_PURPOSE_NUMBER,    GTK_INPUT_PURPOSE_URL,
                                             GTK_INPUT_PURPOSE_DIGITS,    GTK_INPUT_PURPOSE_PHONE,
                                             GTK_INPUT_PURPOSE_PHONE,     GTK_INPUT_PURPOSE_EMAIL,
                                             GTK_INPUT_PURPOSE_NUMBER,    GTK_INPUT_PURPOSE_FREE_FORM};
  // A secure field is a password whatever its keyboard kind. Otherwise the kind is an unchecked
  // index into the table of ten, so it must lie in 0 to 9 and the order must match the kinds: 3
  // gives the URL purpose, 7 the email one.
  gtk_entry_set_input_purpose(GTK_ENTRY(field),
                              isSecure() ? GTK_INPUT_PURPOSE_PASSWORD : purposes[getKeyboardType()]);
  gtk_box_pack_start(GTK_BOX(content), field, FALSE, FALSE, 6);
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), this);
  // Destroyed with its window before an answer: cancelled.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<GtkTextDialog*>(data)->answer(false, false);
                   }),
                   this);
  // Lets the caller drop its pointer while the dialog is up. The object must be owned by a
  // shared_ptr, as those from maker are.
  self = shared_from_this();
  gtk_widget_show_all(dialog);
  gtk_widget_grab_focus(field);
}

void GtkTextDialog::dismiss() {
  if (dialog == nullptr) return;
  GtkWidget* shown = dialog;
  dialog = nullptr;
  field = nullptr;
  g_signal_handlers_disconnect_by_data(shown, this);
  gtk_widget_destroy(shown);
  // May release the last reference and delete this object, so no member may be touched after it.
  self.reset();
}

// GTK answers the buttons with their ids; closing the dialog and Escape with
// negative ids, which cancel.
void GtkTextDialog::onResponse(GtkDialog*, gint response, gpointer data) {
  static_cast<GtkTextDialog*>(data)->answer(response == kAcceptResponse, true);
}

void GtkTextDialog::answer(bool accepted, bool destroyDialog) {
  if (dialog == nullptr) return;
  // Held across the answer: the listeners may drop the dialog.
  const std::shared_ptr<util::TextDialog> keep = self;
  // Read while the entry still exists. The "destroy" handler passes accepted as false, so a field
  // that is going away with its window is not read.
  if (accepted) setText(gtk_entry_get_text(GTK_ENTRY(field)));
  GtkWidget* shown = dialog;
  dialog = nullptr;
  field = nullptr;
  g_signal_handlers_disconnect_by_data(shown, this);
  if (destroyDialog) gtk_widget_destroy(shown);
  // Released before the listeners run: one that calls show again sets self anew, and a reset after
  // that would drop the new dialog's reference.
  self.reset();
  if (accepted) {
    notifyTextDialogFinished();
  } else {
    notifyTextDialogCancelled();
  }
}

}  // namespace window
}  // namespace tarvo
