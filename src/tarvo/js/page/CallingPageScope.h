// Makes the page of a call's context current for a scope when another page
// is current.
//
// The font manager resolves text in the fonts of the page being drawn,
// which it reads as the current page, as graphics code reads the GL device.
// A binding whose call reaches it (text drawn or measured) enters the page
// of its call here first, so a call into a page while another is current
// draws in the called page's fonts. Nothing when that page is current
// already or the context is of no page. Main thread only.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <optional>

#include "tarvo/js/page/PageHandle.h"

namespace tarvo {
namespace js {

class CallingPageScope {
 public:
  explicit CallingPageScope(JSContextRef ctx);
  CallingPageScope(const CallingPageScope&) = delete;
  CallingPageScope& operator=(const CallingPageScope&) = delete;

 private:
  std::optional<CurrentPageScope> scope;
};

}  // namespace js
}  // namespace tarvo
