// Opening and sharing through the opener the platform layer hands over.
#include "tarvo/net/WebUtils.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <string>

#include "tarvo/Exception.h"

namespace tarvo {
namespace util {

namespace {

// Process-wide registry: the platform layer installs its opener when it
// loads; any thread.
std::atomic<WebUtils::Opener> platformOpener{nullptr};

WebUtils::Opener opener() {
  const WebUtils::Opener open = platformOpener.load();
  if (open == nullptr) VREK_THROW(IllegalStateException, "No platform layer is loaded to open addresses");
  return open;
}

}  // namespace

void WebUtils::setOpener(Opener open) { platformOpener.store(open); }

void WebUtils::openURL(const std::string& url) { opener()(url); }

void WebUtils::share(const std::string& text) {
  std::string body;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      body += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      body += escaped;
    }
  }
  opener()("mailto:?body=" + body);
}

}  // namespace util
}  // namespace tarvo
