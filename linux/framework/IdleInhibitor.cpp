/*
 * Holds at most one screen-saver inhibition through synchronous D-Bus calls. inhibit connects on
 * first need and keeps the cookie the service answers with; release hands that cookie back, and
 * the destructor releases before it drops the connection. A failure to connect or to be accepted
 * is logged and leaves nothing held, so a later inhibit tries again.
 */
#include "linux/framework/IdleInhibitor.h"

#include <gio/gio.h>

#include <utility>

#include "tarvo/Log.h"

namespace tarvo {
namespace framework {

namespace {

const char* const SERVICE = "org.freedesktop.ScreenSaver";
const char* const PATH = "/org/freedesktop/ScreenSaver";
const char* const INTERFACE = "org.freedesktop.ScreenSaver";
// A desktop answers at once; a bus that does not must not hold the frame.
const int CALL_TIMEOUT_MS = 1000;

}  // namespace

IdleInhibitor::IdleInhibitor(std::string applicationName, std::string busAddress)
    : applicationName(std::move(applicationName)), busAddress(std::move(busAddress)) {}

IdleInhibitor::~IdleInhibitor() {
  release();
  if (connection != nullptr) g_object_unref(connection);
}

GDBusConnection* IdleInhibitor::connect() {
  if (connection != nullptr) return connection;
  GError* error = nullptr;
  if (busAddress.empty()) {
    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  } else {
    // A connection opened by address authenticates as a client and registers with the message bus
    // only because these flags ask for it.
    connection = g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  }
  if (connection == nullptr) {
    VREK_LOG_INFO("The screen may still lock: there is no session bus (%s)", error ? error->message : "unknown");
  }
  if (error != nullptr) g_error_free(error);
  return connection;
}

bool IdleInhibitor::inhibit(const std::string& reason) {
  // There is room for one cookie, so a repeated request keeps the first one and its reason.
  if (held) return true;
  GDBusConnection* bus = connect();
  if (bus == nullptr) return false;
  GError* error = nullptr;
  // The expected type "(u)" turns an answer of another shape into an error, so the unpacking below
  // meets only a single uint32.
  GVariant* answer = g_dbus_connection_call_sync(
      bus, SERVICE, PATH, INTERFACE, "Inhibit", g_variant_new("(ss)", applicationName.c_str(), reason.c_str()),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, nullptr, &error);
  if (answer == nullptr) {
    VREK_LOG_INFO("The screen may still lock: the desktop's screen saver did not take the request (%s)",
                  error ? error->message : "unknown");
    if (error != nullptr) g_error_free(error);
    return false;
  }
  guint32 given = 0;
  g_variant_get(answer, "(u)", &given);
  g_variant_unref(answer);
  cookie = given;
  // This flag, not a nonzero cookie, marks the inhibition, so a cookie of 0 works too.
  held = true;
  return true;
}

void IdleInhibitor::release() {
  if (!held) return;
  // Cleared before the call, so a cookie is sent back once even when the service refuses it.
  held = false;
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(connection, SERVICE, PATH, INTERFACE, "UnInhibit",
                                                 g_variant_new("(u)", cookie), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                 CALL_TIMEOUT_MS, nullptr, &error);
  if (answer == nullptr) {
    VREK_LOG_WARNING("The desktop's screen saver did not take back its inhibition: %s",
                     error ? error->message : "unknown");
  } else {
    g_variant_unref(answer);
  }
  if (error != nullptr) g_error_free(error);
}

}  // namespace framework
}  // namespace tarvo
