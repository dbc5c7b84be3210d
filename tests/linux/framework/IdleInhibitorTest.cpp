// Holding the desktop's idle lock off through the screen-saver service of a
// private session bus (a bus daemon of the test's own), served by a stand-in
// on a thread of its own so that the inhibitor's blocking calls are answered.
#include "linux/framework/IdleInhibitor.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo {
namespace framework {
namespace {

// GDBus checks each incoming call against this description before passing it on, so onCall can
// unpack the arguments without checking their types and can take whatever is not Inhibit for
// UnInhibit. The signatures here and the format strings in onCall have to change together.
const char* const INTROSPECTION =
    "<node><interface name='org.freedesktop.ScreenSaver'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
    "</interface></node>";

// The screen saver: answers Inhibit with cookies 7, 8, ... and records every
// call as "Inhibit <name> <reason>" or "UnInhibit <cookie>".
class ScreenSaverStandIn {
 public:
  // Blocks until serve has finished its attempt to take the name. The wait is for ready and not
  // for owned, so a bus that cannot be reached ends it too; a test therefore asks isServing before
  // it relies on the answers.
  explicit ScreenSaverStandIn(const std::string& address) : context(g_main_context_new()) {
    loop = g_main_loop_new(context, FALSE);
    // Started in the body, when the mutex, condition and flags declared after the thread member
    // are already constructed; from the initialiser list the new thread could use them too early.
    thread = std::thread([this, address] { serve(address); });
    std::unique_lock<std::mutex> lock(mutex);
    readyChanged.wait(lock, [this] { return ready; });
  }
  ~ScreenSaverStandIn() {
    g_main_loop_quit(loop);
    // serve uses the loop and the context until it returns, so both are let go only after the
    // join.
    thread.join();
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }
  std::vector<std::string> getCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  // Needs no lock: owned is written before ready is set under the mutex, the constructor has seen
  // ready, and nothing writes owned afterwards.
  bool isServing() const { return owned; }

 private:
  void serve(const std::string& address) {
    // GDBus delivers an object's method calls in the context that was the thread's default at
    // registration. Without this push they would go to the global default context, which nobody
    // runs while the test thread is blocked in inhibit.
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
    static const GDBusInterfaceVTable table = {&ScreenSaverStandIn::onCall, nullptr, nullptr, {nullptr}};
    guint registration = 0;
    if (bus != nullptr && node != nullptr) {
      // Registered before the name is requested, so that whoever sees the name owned also finds
      // the object.
      registration = g_dbus_connection_register_object(bus, "/org/freedesktop/ScreenSaver", node->interfaces[0],
                                                       &table, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.ScreenSaver", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, nullptr);
      if (reply != nullptr) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        owned = result == 1;  // the primary owner
        g_variant_unref(reply);
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      ready = true;
    }
    readyChanged.notify_all();
    g_main_loop_run(loop);
    if (registration != 0) g_dbus_connection_unregister_object(bus, registration);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context);
  }

  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    ScreenSaverStandIn* standIn = static_cast<ScreenSaverStandIn*>(self);
    std::lock_guard<std::mutex> lock(standIn->mutex);
    if (g_strcmp0(method, "Inhibit") == 0) {
      const gchar* name = nullptr;
      const gchar* reason = nullptr;
      g_variant_get(parameters, "(&s&s)", &name, &reason);
      standIn->calls.push_back(std::string("Inhibit ") + name + " " + reason);
      // Both branches answer their invocation, since the caller blocks for the reply. The first
      // Inhibit gets 7 and leaves 8 for the next.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", standIn->nextCookie++));
    } else {
      guint32 cookie = 0;
      g_variant_get(parameters, "(u)", &cookie);
      standIn->calls.push_back("UnInhibit " + std::to_string(cookie));
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  GMainContext* context;
  GMainLoop* loop;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable readyChanged;
  bool ready = false;
  bool owned = false;
  guint32 nextCookie = 7;
  std::vector<std::string> calls;
};

class IdleInhibitorTest : public ::testing::Test {
 protected:
  // A skip returns from here with bus still null, and GoogleTest runs TearDown all the same, hence
  // the null check there.
  void SetUp() override {
    gchar* daemon = g_find_program_in_path("dbus-daemon");
    const bool installed = daemon != nullptr;
    g_free(daemon);
    if (!installed) GTEST_SKIP() << "dbus-daemon is not installed";
    bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    address = g_test_dbus_get_bus_address(bus);
  }
  void TearDown() override {
    if (bus != nullptr) {
      g_test_dbus_down(bus);
      g_object_unref(bus);
    }
  }
  GTestDBus* bus = nullptr;
  std::string address;
};

TEST_F(IdleInhibitorTest, HoldsTheIdleLockOffUntilReleasedOrGone) {
  ScreenSaverStandIn screenSaver(address);
  ASSERT_TRUE(screenSaver.isServing());
  {
    IdleInhibitor inhibitor("MirethJS game", address);
    EXPECT_TRUE(inhibitor.inhibit("playing"));
    EXPECT_TRUE(inhibitor.inhibit("playing")) << "held already: asked once";
    EXPECT_TRUE(inhibitor.isHeld());
    inhibitor.release();
    inhibitor.release();
    EXPECT_FALSE(inhibitor.isHeld());
    EXPECT_TRUE(inhibitor.inhibit("again"));
    // Going away lets the lock act again.
  }
  EXPECT_EQ(screenSaver.getCalls(), (std::vector<std::string>{"Inhibit MirethJS game playing", "UnInhibit 7",
                                                               "Inhibit MirethJS game again", "UnInhibit 8"}));
}

TEST_F(IdleInhibitorTest, WithoutTheServiceOrABusNothingIsHeldAndNothingFails) {
  IdleInhibitor noService("MirethJS game", address);
  EXPECT_FALSE(noService.inhibit("playing"));
  EXPECT_FALSE(noService.isHeld());
  noService.release();
  IdleInhibitor noBus("MirethJS game", "unix:path=/nonexistent/bus");
  EXPECT_FALSE(noBus.inhibit("playing"));
  EXPECT_FALSE(noBus.isHeld());
}

}  // namespace
}  // namespace framework
}  // namespace tarvo
