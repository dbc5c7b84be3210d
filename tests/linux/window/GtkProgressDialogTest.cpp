// The windowed progress dialog under Xvfb: it shows the status and the bar,
// follows their changes, and reports the user's cancel once per show.
#include "linux/window/GtkProgressDialog.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "linux/window/LinuxWindow.h"

namespace tarvo {
namespace window {
namespace {

// Sets values through GtkProgressDialog and reads them back from the GTK widgets, which are found
// by name under getDialog(). The first test leaves the dialog without a cancel, so closing it must
// change nothing. The other two make it cancellable and count the callbacks when the user cancels,
// the owner hides it or the game window goes. Closing is delivered through the main loop, so the
// checks after it come after settle().
class GtkProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!LinuxWindow::openDisplay(error)) GTEST_SKIP() << "no X display: " << error;
  }

  // Lets pending events run (a cancel reported twice would show here).
  static void settle() {
    const int64_t end = g_get_monotonic_time() + 100000;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }

  // A GtkCallback has a single data pointer, so the pair carries the wanted name in and the widget
  // found out. The search does not go below a match.
  static void findNamed(GtkWidget* widget, gpointer data) {
    auto* wanted = static_cast<std::pair<const char*, GtkWidget*>*>(data);
    if (g_strcmp0(gtk_widget_get_name(widget), wanted->first) == 0) {
      wanted->second = widget;
    } else if (GTK_IS_CONTAINER(widget)) {
      gtk_container_forall(GTK_CONTAINER(widget), findNamed, data);
    }
  }

  // Accepts a null dialog, as getDialog() gives once the dialog has gone.
  static GtkWidget* named(GtkWidget* dialog, const char* name) {
    std::pair<const char*, GtkWidget*> wanted(name, nullptr);
    if (dialog != nullptr) findNamed(dialog, &wanted);
    return wanted.second;
  }

  static std::string statusOf(const GtkProgressDialog& progress) {
    GtkWidget* label = named(progress.getDialog(), GtkProgressDialog::kStatusName);
    return label != nullptr ? gtk_label_get_text(GTK_LABEL(label)) : "<no label>";
  }

  // A fraction lies between 0 and 1, so -1 for a missing bar can match no expected value.
  static double fractionOf(const GtkProgressDialog& progress) {
    GtkWidget* bar = named(progress.getDialog(), GtkProgressDialog::kBarName);
    return bar != nullptr ? gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)) : -1;
  }
};

TEST_F(GtkProgressDialogTest, TheDialogFollowsTheStatusAndTheProgress) {
  LinuxWindow window("progress", 64, 48);
  GtkProgressDialog progress([&] { return GTK_WINDOW(window.getWindow()); });
  // The setters run before show here and on the shown dialog in the rows below, so both orders
  // have to work.
  progress.setStatusMessage("Loading level 1");
  progress.setProgress(1, 4);
  progress.show();
  ASSERT_NE(nullptr, progress.getDialog());
  EXPECT_TRUE(gtk_widget_get_visible(progress.getDialog()));
  EXPECT_EQ(GTK_WINDOW(window.getWindow()), gtk_window_get_transient_for(GTK_WINDOW(progress.getDialog())));
  EXPECT_EQ(nullptr, gtk_dialog_get_widget_for_response(GTK_DIALOG(progress.getDialog()), GTK_RESPONSE_CANCEL))
      << "a cancel button on a dialog that cannot be cancelled";

  struct Row {
    const char* label;
    const char* status;
    uint32_t value, maximum;
    double fraction;
  };
  // The fraction is value over maximum, held to at most 1: 2 of 4 gives 0.5, and 9 of 4 would be
  // 2.25 but gives 1.0. A maximum of 0 gives 0.0 and no division by zero.
  const Row rows[] = {
      {"half way", "Loading level 2", 2, 4, 0.5},
      {"past the end", "Almost", 9, 4, 1.0},
      {"no maximum", "Waiting", 3, 0, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    progress.setStatusMessage(row.status);
    progress.setProgress(row.value, row.maximum);
    EXPECT_EQ(row.status, statusOf(progress));
    EXPECT_DOUBLE_EQ(row.fraction, fractionOf(progress));
  }
  // Indeterminate, then a bar again at its value.
  progress.setIndeterminate(true);
  settle();
  // Set while the bar is indeterminate: the value must be kept and appear when that mode ends, 3
  // of 4 giving 0.75.
  progress.setProgress(3, 4);
  progress.setIndeterminate(false);
  EXPECT_DOUBLE_EQ(0.75, fractionOf(progress));

  // A dialog that cannot be cancelled stays when closed.
  gtk_window_close(GTK_WINDOW(progress.getDialog()));
  // gtk_window_close only queues the close; without turning the loop the checks below would pass
  // before it was handled.
  settle();
  ASSERT_NE(nullptr, progress.getDialog());
  EXPECT_TRUE(progress.isShown());
  // hide works at once: getDialog() is null with no turn of the loop in between.
  progress.hide();
  EXPECT_EQ(nullptr, progress.getDialog());
}

TEST_F(GtkProgressDialogTest, TheUsersCancelHidesAndCallsBackOncePerShow) {
  LinuxWindow window("progress", 64, 48);
  GtkProgressDialog progress([&] { return GTK_WINDOW(window.getWindow()); });
  int cancels = 0;
  progress.setCancellable(true);
  progress.setCancelCallback([&] {
    // Fixes the order: the dialog is hidden first, then the callback runs.
    EXPECT_FALSE(progress.isShown()) << "called back before the dialog went";
    ++cancels;
  });
  struct Row {
    const char* label;
    std::function<void(GtkWidget*)> answer;
    // The running total after the row, not the row's own count: 1, then 2, and still 2 because
    // hiding by the owner is no cancel.
    int cancels;
  };
  const Row rows[] = {
      {"the cancel button",
       [](GtkWidget* dialog) {
         gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL)));
       },
       1},
      {"closing the dialog", [](GtkWidget* dialog) { gtk_window_close(GTK_WINDOW(dialog)); }, 2},
      {"hidden by its owner", nullptr, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    progress.show();
    // The second show must neither put up another dialog nor lead to a second callback.
    progress.show();
    ASSERT_NE(nullptr, progress.getDialog());
    ASSERT_NE(nullptr, gtk_dialog_get_widget_for_response(GTK_DIALOG(progress.getDialog()), GTK_RESPONSE_CANCEL));
    // The row with nullptr holds an empty function, which tests false and stands for the owner's
    // own hide.
    if (row.answer) {
      row.answer(progress.getDialog());
    } else {
      progress.hide();
    }
    settle();
    EXPECT_EQ(row.cancels, cancels);
    EXPECT_EQ(nullptr, progress.getDialog());
    EXPECT_FALSE(progress.isShown());
  }
}

TEST_F(GtkProgressDialogTest, TheGameWindowGoingTakesTheDialogWithIt) {
  // Held by pointer so that the window can be destroyed while the progress dialog lives on.
  auto window = std::unique_ptr<LinuxWindow>(new LinuxWindow("progress", 64, 48));
  // Dereferences the pointer, so the parent must not be asked for after the reset below.
  GtkProgressDialog progress([&] { return GTK_WINDOW(window->getWindow()); });
  int cancels = 0;
  progress.setCancellable(true);
  progress.setCancelCallback([&] { ++cancels; });
  progress.setIndeterminate(true);
  progress.show();
  window.reset();
  settle();
  EXPECT_EQ(nullptr, progress.getDialog());
  // Losing the window counts as a cancel by the user; the hide that follows finds no dialog and
  // adds none.
  EXPECT_EQ(1, cancels);
  progress.hide();
  EXPECT_EQ(1, cancels);
}

}  // namespace
}  // namespace window
}  // namespace tarvo
