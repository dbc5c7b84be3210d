// Calls into a page the way an engine callback reaches it, for tests that
// drive two pages at once.
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <string>

#include "tarvo/js/PageHost.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace testing {

// Calls the page's global function name with no arguments without making
// the page current; the result as text, an exception failing the test.
inline std::string callWithoutMakingCurrent(js::PageHost* page, const char* name) {
  JSGlobalContextRef pageCtx = page->getGlobalContext();
  JSObjectRef function = js::utils::JSUtilities::GetPropertyAsJSObject(pageCtx, page->getGlobalObject(), name);
  EXPECT_NE(function, nullptr) << name;
  if (function == nullptr) return std::string();
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectCallAsFunction(pageCtx, function, nullptr, 0, nullptr, &exception);
  EXPECT_EQ(exception, nullptr) << name << ": " << js::utils::JSUtilities::ValueToString(pageCtx, exception);
  return value != nullptr ? js::utils::JSUtilities::ValueToString(pageCtx, value) : std::string();
}

}  // namespace testing
}  // namespace tarvo
