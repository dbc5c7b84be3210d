// The game window's soft keyboard under Xvfb: key presses given to the
// window as GDK key events reach the keyboard delegate through the entry
// that pops up over the view.
#include "linux/window/WindowKeyboard.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "linux/input/LinuxInput.h"
#include "linux/window/LinuxWindow.h"

namespace tarvo {
namespace window {
namespace {

// Drives the soft keyboard of a real GTK window with made-up key events and checks what its
// delegate is told. A test shows the keyboard through the shared input object, sends keys with
// press(), lets the main loop run with settle(), and then compares the strings that the recorder()
// delegate appended to calls. Every test gets its own window, keyboard and list.
class WindowKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A skip here leaves both pointers null; the test body does not run, and the resets in
    // TearDown do nothing.
    if (!LinuxWindow::openDisplay(error)) GTEST_SKIP() << "no X display: " << error;
    window = std::make_unique<LinuxWindow>("game", 200, 100);
    keyboard = std::make_unique<WindowKeyboard>(input, *window);
  }

  void TearDown() override {
    // The keyboard was built on a reference to the window, so it goes first.
    keyboard.reset();
    window.reset();
  }

  static void settle() {
    // In microseconds, so a tenth of a second. The iterations do not block and the full time is
    // always spent, which also gives an unwanted call the chance to show up before a test checks
    // that there was none.
    const int64_t end = g_get_monotonic_time() + 100000;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }

  // One key pressed and released in the game window, as the display would
  // deliver it.
  void press(guint keyval) {
    GdkDisplay* display = gtk_widget_get_display(window->getWindow());
    GdkDevice* device = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // Looks up a physical key that produces keyval. With no match count is 0, and the event
    // carries keycode 0 and group 0.
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      // The event owns a reference to its window, which gdk_event_free releases; without the extra
      // ref the window would lose one it still needs.
      event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window->getWindow())));
      event->key.send_event = FALSE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.keyval = keyval;
      event->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
      event->key.group = count > 0 ? static_cast<guint8>(keys[0].group) : 0;
      // The event was made by hand, so the keyboard device a real key event carries has to be set
      // as well.
      gdk_event_set_device(event, device);
      // Dispatches at once, without the event queue; work that the handlers postpone still needs
      // settle().
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    g_free(keys);
  }

  // A delegate that records its calls.
  input::Input::SPKeyBoardDelegate recorder() {
    auto delegate = std::make_shared<input::Input::KeyBoardDelegate>();
    // The prefix keeps typed text distinct from the other entries, such as "delete".
    delegate->textInserted = [this](const std::string& text) { calls.push_back("text:" + text); };
    delegate->backwardDeleted = [this]() { calls.push_back("delete"); };
    delegate->returnPressed = [this]() { calls.push_back("return"); };
    delegate->dismissed = [this]() { calls.push_back("gone"); };
    return delegate;
  }

  input::LinuxInput input;
  std::unique_ptr<LinuxWindow> window;
  std::unique_ptr<WindowKeyboard> keyboard;
  // Not cleared within a test, so a comparison covers all calls since its start.
  std::vector<std::string> calls;
};

TEST_F(WindowKeyboardTest, KeyPressesInTheWindowReachTheDelegate) {
  press(GDK_KEY_x);
  settle();
  EXPECT_TRUE(calls.empty()) << "typed while no keyboard was asked for";
  input.showKeyboard(input::KEYBOARD_EMAIL_ADDRESS, recorder());
  settle();
  // An assertion that ends the test, since the lines below use the entry.
  ASSERT_TRUE(keyboard->isShown());
  EXPECT_TRUE(gtk_widget_is_focus(keyboard->getEntry()));
  EXPECT_EQ(gtk_entry_get_input_purpose(GTK_ENTRY(keyboard->getEntry())), GTK_INPUT_PURPOSE_EMAIL);
  press(GDK_KEY_a);
  press(GDK_KEY_BackSpace);
  press(GDK_KEY_Return);
  settle();
  // The exact list shows that the earlier x was not delivered late, and that Return closes the
  // keyboard without a "gone".
  EXPECT_EQ(calls, (std::vector<std::string>{"text:a", "delete", "return"}));
  EXPECT_FALSE(input.isKeyboardShown());
  EXPECT_FALSE(keyboard->isShown());
}

TEST_F(WindowKeyboardTest, EscapeLosesTheKeyboardAndDismissCallsNothing) {
  input.showKeyboard(input::KEYBOARD_TEXT, recorder());
  settle();
  press(GDK_KEY_Escape);
  settle();
  EXPECT_EQ(calls, (std::vector<std::string>{"gone"}));
  EXPECT_FALSE(input.isKeyboardShown());
  // Shown again at once after it went, then dismissed by the page.
  input.showKeyboard(input::KEYBOARD_TEXT, recorder());
  settle();
  EXPECT_TRUE(keyboard->isShown());
  // Closing from this side must not call the delegate: the list compared at the end still holds
  // just the "gone" from Escape, and the b typed afterwards adds nothing.
  input.dismissKeyboard();
  settle();
  EXPECT_FALSE(keyboard->isShown());
  press(GDK_KEY_b);
  settle();
  EXPECT_EQ(calls, (std::vector<std::string>{"gone"}));
}

}  // namespace
}  // namespace window
}  // namespace tarvo
