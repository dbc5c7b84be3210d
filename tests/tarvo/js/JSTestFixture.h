// A real JavaScriptCore context for the runtime's tests.
//
// Each test gets the document context with a fresh global context; scripts
// run with a small `assert(condition, message)` whose failures the test
// reads back in C++. frame() does what the application's frame does for the
// runtime: lets GLib run the engine's timers and releases what finalizers
// queued.
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvo/js/PageHost.h"

namespace tarvo {
namespace testing {

class JSContextTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The script's value; an exception fails the test and gives null.
  JSValueRef eval(const std::string& script);
  // The script's value as text.
  std::string evalText(const std::string& script);
  // Runs script and fails the test for every failed assert, naming it.
  void check(const std::string& script);
  // One frame of about 16 ms.
  static void frame();

  js::PageHost* context = nullptr;
  JSGlobalContextRef ctx = nullptr;
  std::vector<std::string> assertFailures;

  // Sets `assert` on the global object (again after a reload).
  void installAssert();
};

}  // namespace testing
}  // namespace tarvo
