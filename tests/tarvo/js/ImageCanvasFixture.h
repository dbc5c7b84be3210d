// A page of the JavaScript service inside a Linux application with a real
// headless OpenGL ES screen, for the image and canvas elements: the test
// images of tests/fixtures/images are in the page's folder, frames are run
// through the application's tick and the main loop, and scripts reach
// `createElement(tag)` (the document context's element maker) and
// `assert(condition, message)`.
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PageApplicationFixture.h"
#include "tarvo/js/PageHost.h"

namespace tarvo {
namespace testing {

class ImageCanvasTest : public PageApplicationTest {
 protected:
  ImageCanvasTest();
  void SetUp() override;
  void TearDown() override;

  // The script's value; an exception fails the test and gives null.
  JSValueRef eval(const std::string& script);
  std::string evalText(const std::string& script);
  double evalNumber(const std::string& script);
  // Runs script and fails the test for every failed assert, naming it.
  void check(const std::string& script);
  // count frames: each a tick of the application, then the main loop until
  // nothing is pending (asynchronous loads report there).
  void frames(int count);
  // One tick of the application, without turning the main loop.
  void tick();
  // Forces the engine's collector and releases what finalizers queued.
  void collect();
  // Collects, with garbage and frames in between, until done answers true;
  // false when it never did.
  bool collectUntil(const std::function<bool()>& done);
  js::PageHost* context() { return js::PageHost::getExistingInstance(); }
  // The absolute path of a file of the storage.
  std::string storagePath(io::FileSystem::StorageType type, const std::string& name);

  JSGlobalContextRef ctx = nullptr;
  std::vector<std::string> assertFailures;
};

}  // namespace testing
}  // namespace tarvo
