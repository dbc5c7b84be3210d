// The Linux bodies of WebUtils: URLs are checked by the URL splitter of
// tarvo_net and GLib's parser, and the desktop's default handler for each
// address (GIO) opens them.
#include <gio/gio.h>
#include <glib.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Log.h"
#include "linux/net/LinuxWebUtils.h"
#include "tarvo/net/URL.h"
#include "tarvo/net/WebUtils.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace util {

namespace {

// Text that is an absolute URL of any scheme. The splitter takes URLs with
// an authority ("scheme://"), so addresses without one (mailto:) are checked
// by GLib's parser instead; blanks and control characters are refused by
// both.
bool isAbsoluteURL(const std::string& text) {
  if (net::URLParts().parse(text)) return true;
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr);
}

// Without a display there is no desktop to open anything in.
bool isHeadless() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0');
}

// Process-wide, as the desktop it stands in for: the addresses not opened
// for want of a display, in order, until clearUnopenedURLs. Main thread only.
std::vector<std::string>& unopened() {
  static std::vector<std::string> addresses;
  return addresses;
}

// Hands the address to the handler the desktop has for its scheme; the
// address never passes through a shell.
void startOpener(const std::string& url) {
  if (isHeadless()) {
    VREK_LOG_INFO("The URL '%s' is not opened: there is no display to open it in.", url.c_str());
    // The newest MAX_UNOPENED_URLS only, each cut to MAX_UNOPENED_URL_BYTES:
    // a page that asks again and again cannot grow the list without end.
    std::vector<std::string>& addresses = unopened();
    if (addresses.size() >= LinuxWebUtils::MAX_UNOPENED_URLS) addresses.erase(addresses.begin());
    addresses.push_back(url.substr(0, LinuxWebUtils::MAX_UNOPENED_URL_BYTES));
    return;
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    VREK_LOG_ERROR("The URL '%s' could not be opened: %s", url.c_str(), error ? error->message : "unknown error");
  }
  if (error) g_error_free(error);
}

// What openURL and share hand their address to.
void openChecked(const std::string& url) {
  if (!isAbsoluteURL(url)) {
    VREK_LOG_ERROR("The given url '%s' does not seem to be a valid URL.", url.c_str());
    return;
  }
  startOpener(url);
}

// The desktop opens addresses as soon as this library is loaded.
[[maybe_unused]] const bool openerHandedOver = (WebUtils::setOpener(&openChecked), true);

}  // namespace

std::vector<std::string> LinuxWebUtils::getUnopenedURLs() { return unopened(); }

void LinuxWebUtils::clearUnopenedURLs() { unopened().clear(); }

}  // namespace util
}  // namespace tarvo
