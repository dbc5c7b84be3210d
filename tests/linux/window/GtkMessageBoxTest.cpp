// The windowed message boxes under Xvfb: the dialog shows the box's texts
// and buttons, and the answer given in the dialog (a button, closing it, a
// text typed) reaches the caller once per show.
#include "linux/window/GtkMessageBox.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "linux/window/LinuxWindow.h"

namespace tarvo {
namespace window {
namespace {

// Plays the user against real GTK dialogs from the test's own thread. A test shows a box, turns
// the main context by hand until a dialog appears, answers it through GTK calls and then checks
// what the callback or the reply carried. Dialogs are looked up in GTK's process-wide window list,
// not through the box, so one left over from an earlier case would disturb the next. The show
// tests turn the loop themselves; showAndWait blocks, so there the user's part runs from a timer
// that its nested loop dispatches.
class GtkMessageBoxTest : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so no widget is made without a display.
  void SetUp() override {
    std::string error;
    if (!LinuxWindow::openDisplay(error)) GTEST_SKIP() << "no X display: " << error;
  }

  static void iterateUntil(const std::function<bool()>& done) {
    // Monotonic time is in microseconds, so this is two seconds. The iterations do not block,
    // which lets the deadline end the wait even when no event comes. Nothing is returned, so
    // callers must check the condition again.
    const int64_t end = g_get_monotonic_time() + 2000000;
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }

  // Lets pending events run (an answer given twice would show here).
  static void settle() {
    // The full 100 ms are always spent: that something does not happen can only be seen by
    // waiting.
    const int64_t end = g_get_monotonic_time() + 100000;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }

  // The shown dialogs, newest last.
  static std::vector<GtkDialog*> shownDialogs() {
    std::vector<GtkDialog*> dialogs;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      GtkWidget* widget = GTK_WIDGET(item->data);
      // Hidden toplevels stay in GTK's list, so visibility decides whether a dialog counts as
      // shown.
      if (GTK_IS_DIALOG(widget) && gtk_widget_get_visible(widget)) dialogs.push_back(GTK_DIALOG(widget));
    }
    // Only the list belongs to the caller; the widgets in it are borrowed and must not be
    // unreferenced.
    g_list_free(toplevels);
    return dialogs;
  }

  // Null means either that no dialog came within two seconds or that more than one is up, so a box
  // shown twice by mistake fails here too.
  static GtkDialog* onlyDialog() {
    iterateUntil([] { return !shownDialogs().empty(); });
    const std::vector<GtkDialog*> dialogs = shownDialogs();
    return dialogs.size() == 1 ? dialogs[0] : nullptr;
  }

  // A missing button gives a marker text, so the comparison fails with a readable message instead
  // of a null dereference.
  static std::string buttonLabel(GtkDialog* dialog, gint response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    return button != nullptr ? gtk_button_get_label(GTK_BUTTON(button)) : std::string("<none>");
  }

  // Has the signature of a GtkCallback so that it can hand itself to gtk_container_forall, which
  // also visits a container's internal children. The result goes out through the pointer, as the
  // callback returns nothing.
  static void findEntry(GtkWidget* widget, gpointer found) {
    if (GTK_IS_ENTRY(widget) && g_strcmp0(gtk_widget_get_name(widget), GtkMessageBox::kTextFieldName) == 0) {
      *static_cast<GtkWidget**>(found) = widget;
    } else if (GTK_IS_CONTAINER(widget)) {
      gtk_container_forall(GTK_CONTAINER(widget), findEntry, found);
    }
  }

  // Null when the dialog has no text field, which is what the case without one expects.
  static GtkWidget* textField(GtkDialog* dialog) {
    GtkWidget* found = nullptr;
    findEntry(GTK_WIDGET(dialog), &found);
    return found;
  }
};

struct ShowCase {
  const char* name;
  // How the user answers: a response id of a button, or closing the dialog.
  bool close;
  // Not read when close is set.
  gint response;
  int32_t expectedIndex;
  bool expectedCancelled;
};

TEST_F(GtkMessageBoxTest, ShowAnswersTheCallbackOncePerShow) {
  // The response id is also the reported index: the cancel button is 0 and the others count from
  // 1, so with {"Save", "Discard"} a response of 2 is "Discard". Closing the dialog reports the
  // same as the cancel button.
  const ShowCase cases[] = {
      {"cancel button", false, 0, 0, true},
      {"first other button", false, 1, 1, false},
      {"second other button", false, 2, 2, false},
      {"closing the dialog", true, 0, 0, true},
  };
  // Must outlive the makers below, whose function refers to it.
  LinuxWindow window("dialogs", 200, 150);
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const util::MessageBox::Maker maker =
        GtkMessageBox::maker([&window] { return GTK_WINDOW(window.getWindow()); });
    util::SPMessageBox box = maker("Save?", "The level is not saved.", "Cancel", {"Save", "Discard"});
    int calls = 0;
    // No case expects -1, so a callback that never ran fails the index check as well as the count.
    int32_t index = -1;
    bool cancelled = false;
    box->show([&](int32_t buttonIndex, bool wasCancelled) {
      ++calls;
      index = buttonIndex;
      cancelled = wasCancelled;
    });
    // The box answers later, never inside show; the caller may let go of it.
    EXPECT_EQ(0, calls);
    box.reset();
    GtkDialog* dialog = onlyDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(GTK_WINDOW(window.getWindow()), gtk_window_get_transient_for(GTK_WINDOW(dialog)));
    EXPECT_STREQ("Save?", gtk_window_get_title(GTK_WINDOW(dialog)));
    EXPECT_EQ("Cancel", buttonLabel(dialog, 0));
    EXPECT_EQ("Save", buttonLabel(dialog, 1));
    EXPECT_EQ("Discard", buttonLabel(dialog, 2));
    if (c.close) {
      GdkEvent* event = gdk_event_new(GDK_DELETE);
      // gdk_event_free drops a reference on the event's window, so the event needs one of its own.
      event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(dialog))));
      gtk_main_do_event(event);
      gdk_event_free(event);
    } else {
      gtk_dialog_response(dialog, c.response);
    }
    // Waiting before the count is read makes the check for 1 catch a second call as well as a
    // missing one.
    settle();
    EXPECT_EQ(1, calls);
    EXPECT_EQ(c.expectedIndex, index);
    EXPECT_EQ(c.expectedCancelled, cancelled);
    EXPECT_TRUE(shownDialogs().empty());
  }
}

TEST_F(GtkMessageBoxTest, ABoxWithoutButtonTextsStillHasAButtonToAnswer) {
  util::SPMessageBox box = GtkMessageBox::maker(nullptr)("Hello", "", "", {});
  int calls = 0;
  box->show([&](int32_t, bool cancelled) {
    ++calls;
    EXPECT_TRUE(cancelled);
  });
  GtkDialog* dialog = onlyDialog();
  ASSERT_NE(nullptr, dialog);
  // With no texts given, the one button is "OK" but sits on response 0, the cancel index, so
  // pressing it is reported as cancelled.
  EXPECT_EQ("OK", buttonLabel(dialog, 0));
  // Clicks the button itself instead of emitting a response, so the link from button to response
  // is covered too.
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, 0)));
  settle();
  EXPECT_EQ(1, calls);
}

struct WaitCase {
  const char* name;
  bool withTextField;
  const char* typed;  // null: the text field is left as it is
  gint response;
  int32_t expectedIndex;
  bool expectedCancelled;
  // Empty whenever the answer is a cancel, whatever was typed: "Bob" followed by response 0 comes
  // back as "".
  const char* expectedText;
};

TEST_F(GtkMessageBoxTest, ShowAndWaitReturnsTheAnswerAndTheText) {
  const WaitCase cases[] = {
      {"button without a text field", false, nullptr, 1, 1, false, ""},
      {"text typed, then OK", true, "Alice", 1, 1, false, "Alice"},
      {"default text kept", true, nullptr, 1, 1, false, "Player"},
      {"text typed, then cancel", true, "Bob", 0, 0, true, ""},
      {"closed by the system", true, "Carol", GTK_RESPONSE_DELETE_EVENT, 0, true, ""},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    util::SPMessageBox box = GtkMessageBox::maker(nullptr)("Your name", "For the high scores", "Cancel", {"OK"});
    // The nested loop of showAndWait runs this: the user's part.
    struct User {
      const WaitCase* c;
      bool sawDefault = false;
      bool hadField = false;
    } user{&c};
    // Has to be set up before showAndWait, which returns only once the dialog is answered. It gets
    // a pointer to a local, which works because the timer removes itself when it answers.
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          User* u = static_cast<User*>(data);
          const std::vector<GtkDialog*> dialogs = shownDialogs();
          // The dialog may not be up yet; the timer then tries again 20 ms later.
          if (dialogs.size() != 1) return G_SOURCE_CONTINUE;
          GtkWidget* field = textField(dialogs[0]);
          u->hadField = field != nullptr;
          if (field != nullptr) {
            // Read before the typed text replaces it.
            u->sawDefault = g_strcmp0(gtk_entry_get_text(GTK_ENTRY(field)), "Player") == 0;
            if (u->c->typed != nullptr) gtk_entry_set_text(GTK_ENTRY(field), u->c->typed);
          }
          gtk_dialog_response(dialogs[0], u->c->response);
          return G_SOURCE_REMOVE;
        },
        &user);
    const util::MessageBox::Reply reply = box->showAndWait(c.withTextField, "Player");
    EXPECT_EQ(c.withTextField, user.hadField);
    if (c.withTextField) {
      EXPECT_TRUE(user.sawDefault);
    }
    EXPECT_EQ(c.expectedIndex, reply.buttonIndex);
    EXPECT_EQ(c.expectedCancelled, reply.cancelled);
    EXPECT_EQ(c.expectedText, reply.text);
    settle();
    EXPECT_TRUE(shownDialogs().empty());
  }
}

// dismiss takes the shown dialogs away without answering them; a later
// show is answered as usual.
TEST_F(GtkMessageBoxTest, DismissTakesTheDialogAwayWithoutAnAnswer) {
  LinuxWindow window("game", 200, 100);
  const util::MessageBox::Maker maker =
      GtkMessageBox::maker([&window] { return GTK_WINDOW(window.getWindow()); });
  util::SPMessageBox box = maker("Wait", "Loading.", "Cancel", {"OK"});
  int answers = 0;
  // Shown twice on the same box, with one counter for both shows: 0 after the dismiss, 1 after the
  // answer.
  box->show([&answers](int32_t, bool) { ++answers; });
  ASSERT_NE(onlyDialog(), nullptr);
  box->dismiss();
  settle();
  EXPECT_TRUE(shownDialogs().empty());
  EXPECT_EQ(answers, 0);
  box->show([&answers](int32_t, bool) { ++answers; });
  GtkDialog* dialog = onlyDialog();
  ASSERT_NE(dialog, nullptr);
  gtk_dialog_response(dialog, 1);
  settle();
  EXPECT_EQ(answers, 1);
  // Nothing is up any more, so this dismiss must add no answer.
  box->dismiss();
  settle();
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace window
}  // namespace tarvo
