// The windowed text dialog under Xvfb: the dialog shows the texts and the
// field, and accepting (with a button or the return key in the field),
// cancelling, closing or dismissing reach the listeners once per show.
#include "linux/window/GtkTextDialog.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linux/window/LinuxWindow.h"

namespace tarvo {
namespace window {
namespace {

// Logs what a text dialog tells its listener, so that each way of answering can be compared with
// an expected list. A maker builds the dialog, the setters fill it, show() puts up the widgets,
// and the answer comes through GTK, dismiss() or the loss of the window. The log is read after
// settle(), and one comparison then catches a missing call, a repeated one and one of the wrong
// kind. The finished entry asks the dialog for its text during the call, so the typed text must
// have reached it by then.
class Answers : public util::TextDialogListener {
 public:
  void onTextDialogFinished(const util::SPTextDialog& dialog) override {
    answers.push_back("finished:" + dialog->getText());
  }
  void onTextDialogCancelled(const util::SPTextDialog&) override { answers.push_back("cancelled"); }
  std::vector<std::string> answers;
};

class GtkTextDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!LinuxWindow::openDisplay(error)) GTEST_SKIP() << "no X display: " << error;
  }

  // Waits out a fixed 100 ms, so a late or repeated call to the listener is in the log before it
  // is compared.
  static void settle() {
    const int64_t end = g_get_monotonic_time() + 100000;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }

  // Passes itself to gtk_container_forall for each container and leaves the match in the caller's
  // pointer; the name check keeps other entries out.
  static void findField(GtkWidget* widget, gpointer found) {
    if (GTK_IS_ENTRY(widget) && g_strcmp0(gtk_widget_get_name(widget), GtkTextDialog::kTextFieldName) == 0) {
      *static_cast<GtkWidget**>(found) = widget;
    } else if (GTK_IS_CONTAINER(widget)) {
      gtk_container_forall(GTK_CONTAINER(widget), findField, found);
    }
  }

  // Null both when the dialog is not up and when it has no field of that name.
  static GtkEntry* field(const std::shared_ptr<GtkTextDialog>& dialog) {
    GtkWidget* found = nullptr;
    if (dialog->getDialog() != nullptr) findField(dialog->getDialog(), &found);
    return found != nullptr ? GTK_ENTRY(found) : nullptr;
  }
};

TEST_F(GtkTextDialogTest, EachWayOfAnsweringReachesTheListenersOnce) {
  LinuxWindow window("game", 200, 100);
  const util::TextDialog::Maker maker = GtkTextDialog::maker([&window] { return GTK_WINDOW(window.getWindow()); });
  struct Row {
    const char* label;
    // Gets the field as well as the dialog because the return key is played on the entry, not on
    // the dialog.
    std::function<void(GtkTextDialog&, GtkEntry*)> answer;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"accept button",
       [](GtkTextDialog& dialog, GtkEntry* entry) {
         // Replaces the "Player" set before show, so "finished:Ada" proves that the text is taken
         // from the field when the dialog is accepted.
         gtk_entry_set_text(entry, "Ada");
         gtk_dialog_response(GTK_DIALOG(dialog.getDialog()), GtkTextDialog::kAcceptResponse);
       },
       {"finished:Ada"}},
      {"return key in the field",
       [](GtkTextDialog&, GtkEntry* entry) {
         // An entry emits "activate" when return is pressed in it; emitting the signal spares the
         // test a key event.
         gtk_entry_set_text(entry, "Grace");
         g_signal_emit_by_name(entry, "activate");
       },
       {"finished:Grace"}},
      {"cancel button",
       [](GtkTextDialog& dialog, GtkEntry* entry) {
         // The typed text must not come out: the log holds "cancelled" alone.
         gtk_entry_set_text(entry, "ignored");
         gtk_dialog_response(GTK_DIALOG(dialog.getDialog()), GtkTextDialog::kCancelResponse);
       },
       {"cancelled"}},
      {"closed", [](GtkTextDialog& dialog, GtkEntry*) { gtk_window_close(GTK_WINDOW(dialog.getDialog())); },
       {"cancelled"}},
      {"dismissed", [](GtkTextDialog& dialog, GtkEntry*) { dialog.dismiss(); }, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A new listener and a new dialog for each row, so every log starts empty.
    auto listener = std::make_shared<Answers>();
    // The maker returns the base type, and getDialog() needs the GTK one; the cast holds because
    // GtkTextDialog's own maker built the object.
    auto dialog = std::static_pointer_cast<GtkTextDialog>(maker());
    dialog->setTitle("Name");
    dialog->setMessage("Who plays?");
    dialog->setText("Player");
    dialog->setAcceptButtonText("Play");
    dialog->addTextDialogListener(listener);
    dialog->show();
    GtkEntry* entry = field(dialog);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(entry), "Player");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog->getDialog())), "Name");
    // A second show while up changes nothing.
    GtkWidget* shown = dialog->getDialog();
    dialog->show();
    EXPECT_EQ(dialog->getDialog(), shown);
    row.answer(*dialog, entry);
    settle();
    EXPECT_EQ(listener->answers, row.expected);
    // The test still holds the dialog object here, so it is the answer that took the widget away,
    // not the destructor.
    EXPECT_EQ(dialog->getDialog(), nullptr);
  }
}

TEST_F(GtkTextDialogTest, ASecureFieldHidesItsTextAndTheWindowGoingCancels) {
  auto window = std::make_unique<LinuxWindow>("game", 200, 100);
  auto listener = std::make_shared<Answers>();
  // Checks for null because the window is reset while the dialog is up; a null parent is then the
  // answer.
  util::SPTextDialog dialog =
      GtkTextDialog::maker([&window] { return window ? GTK_WINDOW(window->getWindow()) : nullptr; })();
  dialog->setSecure(true);
  dialog->addTextDialogListener(listener);
  dialog->show();
  GtkEntry* entry = field(std::static_pointer_cast<GtkTextDialog>(dialog));
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(gtk_entry_get_visibility(entry));
  // The purpose tells input methods that this is a password; hiding the characters is the separate
  // setting checked above.
  EXPECT_EQ(gtk_entry_get_input_purpose(entry), GTK_INPUT_PURPOSE_PASSWORD);
  // Nobody else holds the dialog while it is up.
  dialog.reset();
  // The test has given up its own reference, so the shown dialog must stay alive by itself until
  // the window's end has been reported to the listener.
  window.reset();
  settle();
  EXPECT_EQ(listener->answers, (std::vector<std::string>{"cancelled"}));
}

}  // namespace
}  // namespace window
}  // namespace tarvo
