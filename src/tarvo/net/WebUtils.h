// URL operations: opening a URL in the desktop and sharing text go through
// the opener the platform layer hands over (the Linux layer does so when it
// is loaded); resolving and escaping are portable.
#pragma once

#include <string>

namespace tarvo {
namespace util {

class WebUtils {
 public:
  WebUtils() = delete;

  // Hands the URL to the desktop's default handler for its scheme (never
  // through a shell) without waiting for it. Text that is not an absolute
  // URL is logged as an error and not opened; without a display (headless)
  // the URL is not opened but logged, and the platform records it.
  static void openURL(const std::string& url);
  // Offers the text to the desktop as a new mail's body (a mailto: URL
  // opened as openURL does, so headless it is logged and recorded).
  static void share(const std::string& text);
  // What opens an address for openURL and share; the platform layer hands
  // it over from a static initialiser. Until then both raise
  // IllegalStateException: nothing can be opened.
  typedef void (*Opener)(const std::string& url);
  static void setOpener(Opener opener);
  // relative resolved against base (RFC 3986, section 5); when either does
  // not parse, base followed directly by relative.
  static std::string resolveRelativeURL(const std::string& base, const std::string& relative);
  // Every character that may not stand in a URL (blanks, quotation marks,
  // angle and curly brackets, backslash, caret, grave accent, vertical bar,
  // control characters and every byte of a non-ASCII character taken as
  // UTF-8) as "%" and two upper-case hexadecimal digits. "%" stays as it is,
  // so escapes already present survive.
  static std::string addPercentEscapes(const std::string& url);
};

}  // namespace util
}  // namespace tarvo
