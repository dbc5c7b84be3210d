// The debug console in a GTK window under Xvfb: rows newest first and tabs
// with badges, the reminder dialog and its answer, the trash, and the
// service opening, reloading and closing its window.
#include "linux/debug/DebugConsoleWindow.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "debug/RecordingDebugService.h"
#include "linux/debug/LinuxDebugService.h"
#include "linux/window/LinuxWindow.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Log.h"
#include "tarvo/String.h"
#include "tarvo/framework/ServiceContext.h"

// GTK opens a session bus connection and keeps process-wide GLib and
// fontconfig state that it never frees; the leak checker would report those
// blocks of the libraries as this program's.
extern "C" const char* __lsan_default_suppressions() {
  // The leak checker calls this function by its fixed name and reads one pattern per line. A
  // pattern matches any frame of an allocation's stack, so blocks that the console itself
  // allocates through GLib are left out of the report too.
  return "leak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libfontconfig.so\n";
}

namespace tarvo {
namespace debug {
namespace {

using tarvo::testing::RecordingDebugService;

class DebugConsoleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!window::LinuxWindow::openDisplay(error)) GTEST_SKIP() << "no X display: " << error;
    Log::holdLevel(4);
  }
  // gtest calls this after a skipped SetUp as well, so it can run without the holdLevel(4) before
  // it.
  void TearDown() override { Log::holdLevel(-1); }

  static void log(int level, const char* text) {
    // The text goes through "%s" so that a percent sign in it is not read as a format. "JS" is
    // also the tag that the models and the service below are given.
    Log::logWithTag(level, "TEST", "JS", __PRETTY_FUNCTION__, __LINE__, "%s", text);
  }

  static void settle() {
    // The clock counts microseconds, so this is 50 ms. The iterations do not block, so the loop
    // ends on time even when no event arrives.
    const int64_t end = g_get_monotonic_time() + 50000;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }
};

// The levels choose the tabs: 1 goes to Console, 2 to Warnings and 3 to Errors, and All counts the
// three together.
TEST_F(DebugConsoleWindowTest, RowsAreNewestFirstAndTabsCarryTheirBadges) {
  auto service = std::make_shared<RecordingDebugService>();
  log(1, "first");
  log(3, "second");
  log(2, "third");
  DebugConsoleModel model(*service, "JS", util::SPPreferences());
  // Declared after the model it refers to, so it is destroyed first.
  DebugConsoleWindow console(model, [] {});
  settle();
  EXPECT_EQ(console.getRowTexts(), (std::vector<std::string>{"third", "second", "first"}));
  EXPECT_EQ(console.getTabLabel(DebugConsoleModel::ALL), "All (3)");
  EXPECT_EQ(console.getTabLabel(DebugConsoleModel::CONSOLE), "Console (1)");
  EXPECT_EQ(console.getTabLabel(DebugConsoleModel::WARNINGS), "Warnings (1)");
  EXPECT_EQ(console.getTabLabel(DebugConsoleModel::ERRORS), "Errors (1)");

  console.selectTab(DebugConsoleModel::ERRORS);
  EXPECT_EQ(console.getRowTexts(), (std::vector<std::string>{"second"}));
  EXPECT_EQ(console.getReminder(), nullptr) << "no warning message, no reminder";

  // A message cut inside a character still shows.
  log(1, std::string(511, 'a').append("\xC3\xA9").c_str());
  // Selecting a tab reads its rows afresh, so the new message shows without a refresh.
  console.selectTab(DebugConsoleModel::CONSOLE);
  ASSERT_EQ(console.getRowTexts().size(), 2u);
  // The message is 511 one-byte letters and a two-byte character, 513 bytes in all, so a cut after
  // byte 512 splits the character. Only the letters are compared, which leaves open what is shown
  // for the broken rest.
  EXPECT_EQ(console.getRowTexts()[0].substr(0, 511), std::string(511, 'a'));
}

TEST_F(DebugConsoleWindowTest, TheReminderIsADialogWhoseAnswerIsKept) {
  auto service = std::make_shared<RecordingDebugService>();
  // The reminder depends on this text: the test above selects the same tab without one and gets no
  // dialog.
  service->setWarningMessage("Only canvas elements are drawn.");
  log(3, "an error");
  DebugConsoleModel model(*service, "JS", util::SPPreferences());
  DebugConsoleWindow console(model, [] {});
  console.selectTab(DebugConsoleModel::ERRORS);
  ASSERT_NE(console.getReminder(), nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(console.getReminder()));
  // Emits the response signal as a click on the answer would, and the handlers run before the call
  // returns, so the dialog can be checked at once.
  gtk_dialog_response(GTK_DIALOG(console.getReminder()), DebugConsoleModel::REMINDER_ANSWER_DO_NOT_REMIND);
  EXPECT_EQ(console.getReminder(), nullptr);
  EXPECT_TRUE(model.isReminderSuppressed());
  // Leaving the tab and coming back repeats the step that opened the reminder the first time.
  console.selectTab(DebugConsoleModel::ALL);
  console.selectTab(DebugConsoleModel::ERRORS);
  EXPECT_EQ(console.getReminder(), nullptr);
}

TEST_F(DebugConsoleWindowTest, AHostsOwnButtonsPressTheDebugButtonOfTheirLabelAndRefresh) {
  auto service = std::make_shared<RecordingDebugService>();
  std::vector<std::string> pressed;
  service->addButton("Reload", [&pressed] { pressed.push_back("Reload"); });
  log(1, "before");
  DebugConsoleModel model(*service, "JS", util::SPPreferences());
  DebugConsoleWindow console(model, [] {});
  // A new widget has a floating reference, and these buttons are put in no container that would
  // take it. Sinking it makes the test the owner, which must release each button at the end.
  GtkWidget* reload = GTK_WIDGET(g_object_ref_sink(gtk_button_new_with_label("Reload")));
  GtkWidget* unknown = GTK_WIDGET(g_object_ref_sink(gtk_button_new_with_label("Nothing by this name")));
  GtkWidget* refresh = GTK_WIDGET(g_object_ref_sink(gtk_button_new_with_label("Refresh")));
  // The console is passed as bare user data, so it must outlive the connected buttons.
  g_signal_connect(reload, "clicked", G_CALLBACK(DebugConsoleWindow::onCustomClicked), &console);
  g_signal_connect(unknown, "clicked", G_CALLBACK(DebugConsoleWindow::onCustomClicked), &console);
  g_signal_connect(refresh, "clicked", G_CALLBACK(DebugConsoleWindow::onRefreshClicked), &console);
  gtk_button_clicked(GTK_BUTTON(reload));
  gtk_button_clicked(GTK_BUTTON(unknown));
  EXPECT_EQ(pressed, (std::vector<std::string>{"Reload"}));

  log(3, "after");
  // A message logged after the console was built does not appear by itself. The rows and the
  // badges change with the refresh below.
  EXPECT_EQ(console.getRowTexts(), (std::vector<std::string>{"before"}));
  gtk_button_clicked(GTK_BUTTON(refresh));
  EXPECT_EQ(console.getRowTexts(), (std::vector<std::string>{"after", "before"}));
  EXPECT_EQ(console.getTabLabel(DebugConsoleModel::ERRORS), "Errors (1)");
  for (GtkWidget* button : {reload, unknown, refresh}) {
    // Destroying the button ends its use as a widget, and the unref then gives back the reference
    // taken by g_object_ref_sink.
    gtk_widget_destroy(button);
    g_object_unref(button);
  }
}

TEST_F(DebugConsoleWindowTest, TheServiceOpensReloadsAndClosesItsWindow) {
  auto service = std::make_shared<LinuxDebugService>();
  SPDictionary values = Dictionary::New();
  values->setValue("tag", String::New("JS"));
  auto context = std::make_shared<framework::ServiceContext>();
  context->init(std::make_shared<framework::ModuleContext>(), values);
  service->init(context);
  std::string written;
  // Collects what the service would write as text, so an empty string after showConsole() shows
  // that a window was used instead.
  service->setConsoleOutput([&written](const std::string& text) { written += text; });
  service->show();
  log(1, "shown");

  service->showConsole();
  ASSERT_TRUE(service->isConsoleOpen());
  EXPECT_TRUE(written.empty()) << "a window, not text";
  service->showConsole();  // one console only
  log(2, "later");
  service->refresh();
  service->clear();
  // An empty completion is accepted, and the console counts as closed as soon as the call returns.
  service->dismissConsole(true, DebugService::Action());
  EXPECT_FALSE(service->isConsoleOpen());

  bool completed = false;
  service->showConsole();
  // The completion has to run within this call, since the main loop is not turned before the
  // check.
  service->dismissConsole(false, [&completed] { completed = true; });
  EXPECT_TRUE(completed) << "an open console runs the completion as it closes";
  EXPECT_FALSE(service->isConsoleOpen());
  service->end();
}

}  // namespace
}  // namespace debug
}  // namespace tarvo
