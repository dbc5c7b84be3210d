// A page's HTML cleaned into the XHTML the document context reads.
//
// HTML Tidy cleans the markup (UTF-8 in and out, numeric entities, output
// forced past errors, no generator mark) and each script's text is kept
// whole: the cleaner wraps it in one CDATA section, and every "]]>" inside
// is split across two sections so the XML reader gives the script back
// unchanged. Any thread; no state.
#pragma once

#include <string>

namespace tarvo {
namespace js {

class PageMarkup {
 public:
  // The cleaned page; the input unchanged when the cleaner fails.
  static std::string toXHTML(const std::string& html);

 private:
  static std::string protectScriptText(const std::string& xhtml);
};

}  // namespace js
}  // namespace tarvo
