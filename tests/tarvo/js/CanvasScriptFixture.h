// A 2D context object in a real engine context over the canvas of
// CanvasGLTest. Scripts reach it as the global `c`, run with
// `assert(condition, message)` whose failures check() reports, and see a
// 4 x 4 test image as `img`: an object of the tests' own image class that
// the 2D context resolves, through a resolver of this fixture, to a frame
// whose texels the test class gives.
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/gles2/CanvasGLTest.h"
#include "tarvo/js/PageHost.h"

namespace tarvo {
namespace testing {

class CanvasScriptTest : public graphics::gles2::CanvasGLTest {
 protected:
  // The colour of the test image at texel (u, v).
  using Texel = std::function<RGBA(int32_t, int32_t)>;

  CanvasScriptTest(int32_t width, int32_t height, CanvasSetup setup, Texel imageTexel);

  void SetUp() override;
  void TearDown() override;

  // The script's value; an exception fails the test and gives null.
  JSValueRef eval(const std::string& script);
  // The script's value, or null with the exception it threw.
  JSValueRef evalCatching(const std::string& script, JSValueRef& exception);
  std::string evalText(const std::string& script);
  // Runs script and fails the test for every failed assert, naming it.
  void check(const std::string& script);
  // An offscreen graphics context of width x height without antialiasing
  // or multisampling, at the given supersampling factor.
  static graphics::SPGraphicsContext offscreenCanvas(uint32_t width, uint32_t height, float supersampling = 1.0f);
  // Sets a property of the global object.
  static void setGlobal(JSContextRef ctx, const char* name, JSValueRef value);

  js::PageHost* context = nullptr;
  JSGlobalContextRef ctx = nullptr;
  // The context object `c` over the fixture's canvas.
  JSObjectRef object = nullptr;
  SPTextureFrame image;
  std::vector<std::string> assertFailures;

 private:
  const Texel imageTexel;
};

}  // namespace testing
}  // namespace tarvo
