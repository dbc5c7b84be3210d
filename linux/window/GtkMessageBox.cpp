#include "linux/window/GtkMessageBox.h"

#include <algorithm>

#include "tarvo/Log.h"

namespace tarvo {
namespace window {

namespace {

// What a shown dialog needs until it is answered: the callback and the box
// itself, kept alive by the dialog rather than by whoever showed it.
struct Pending {
  std::shared_ptr<GtkMessageBox> box;
  util::MessageBox::Callback callback;
  bool answered = false;
};

// GTK's own responses (close, Escape, destroyed) are negative; the buttons
// answer their index.
void answer(const util::MessageBox::Callback& callback, gint response) {
  if (!callback) return;
  if (response <= 0) {
    callback(0, true);
  } else {
    callback(static_cast<int32_t>(response), false);
  }
}

void onResponse(GtkDialog* dialog, gint response, gpointer data) {
  Pending* pending = static_cast<Pending*>(data);
  if (pending->answered) return;
  pending->answered = true;
  // The callback may show another box or end the run; the dialog goes
  // first so it never outlives its answer.
  const util::MessageBox::Callback callback = pending->callback;
  pending->box->forget(GTK_WIDGET(dialog));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  answer(callback, response);
}

void freePending(gpointer data, GClosure*) { delete static_cast<Pending*>(data); }

}  // namespace

const char* const GtkMessageBox::kTextFieldName = "message-box-text";

GtkMessageBox::GtkMessageBox(const ParentFinder& parent, const std::string& title, const std::string& message,
                             const std::string& cancelButton, const std::vector<std::string>& otherButtons)
    : MessageBox(title, message, cancelButton, otherButtons), parent(parent) {}

util::MessageBox::Maker GtkMessageBox::maker(const ParentFinder& parent) {
  return [parent](const std::string& title, const std::string& message, const std::string& cancelButton,
                  const std::vector<std::string>& otherButtons) -> util::SPMessageBox {
    return std::make_shared<GtkMessageBox>(parent, title, message, cancelButton, otherButtons);
  };
}

GtkWidget* GtkMessageBox::build(GtkWidget** textField, bool withTextField, const std::string& defaultText) const {
  GtkWindow* owner = parent ? parent() : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(owner, owner != nullptr ? GTK_DIALOG_DESTROY_WITH_PARENT : GtkDialogFlags(0),
                                             GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", getTitle().c_str());
  if (!getMessage().empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", getMessage().c_str());
  }
  gtk_window_set_title(GTK_WINDOW(dialog), getTitle().c_str());
  const std::vector<std::string>& others = getOtherButtons();
  if (!getCancelButton().empty() || others.empty()) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), getCancelButton().empty() ? "OK" : getCancelButton().c_str(), 0);
  }
  for (size_t i = 0; i < others.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), others[i].c_str(), static_cast<gint>(i + 1));
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), others.empty() ? 0 : static_cast<gint>(others.size()));
  *textField = nullptr;
  if (withTextField) {
    GtkWidget* entry = gtk_entry_new();
    gtk_widget_set_name(entry, kTextFieldName);
    gtk_entry_set_text(GTK_ENTRY(entry), defaultText.c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), entry, FALSE, FALSE, 0);
    gtk_widget_show(entry);
    *textField = entry;
  }
  return dialog;
}

void GtkMessageBox::show(const Callback& callback) {
  GtkWidget* textField = nullptr;
  GtkWidget* dialog = build(&textField, false, std::string());
  Pending* pending = new Pending();
  pending->box = shared_from_this();
  pending->callback = callback;
  g_signal_connect_data(dialog, "response", G_CALLBACK(onResponse), pending, freePending, GConnectFlags(0));
  g_object_set_data(G_OBJECT(dialog), "pending-answer", pending);
  shown.push_back(dialog);
  gtk_widget_show(dialog);
}

void GtkMessageBox::forget(GtkWidget* dialog) { shown.erase(std::remove(shown.begin(), shown.end(), dialog), shown.end()); }

void GtkMessageBox::dismiss() {
  // The box may go with its last dialog: it is kept until the loop ends.
  const std::shared_ptr<GtkMessageBox> self = shared_from_this();
  const std::vector<GtkWidget*> dialogs = shown;
  shown.clear();
  for (GtkWidget* dialog : dialogs) {
    if (Pending* pending = static_cast<Pending*>(g_object_get_data(G_OBJECT(dialog), "pending-answer"))) {
      pending->answered = true;
    }
    gtk_widget_destroy(dialog);
  }
}

util::MessageBox::Reply GtkMessageBox::showAndWait(bool withTextField, const std::string& defaultText) {
  GtkWidget* textField = nullptr;
  GtkWidget* dialog = build(&textField, withTextField, defaultText);
  // Held so that the text field can be read even when the dialog was
  // destroyed while it ran (its parent closed: the answer is then cancel).
  g_object_ref(dialog);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  Reply reply;
  if (response > 0) {
    reply.cancelled = false;
    reply.buttonIndex = static_cast<int32_t>(response);
    if (textField != nullptr) reply.text = gtk_entry_get_text(GTK_ENTRY(textField));
  }
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  return reply;
}

}  // namespace window
}  // namespace tarvo
