// GoogleTest fixture for the WebGL binding: a headless GL context, an
// application whose GL context service it is, the document context with a
// fresh global context, and one WebGL context object (the global `gl`)
// drawing into a render texture of the fixture's size.
//
// Scripts run with `assert(condition, message)` and the helpers of the
// prelude (WebGLTestFixture.cpp): buildProgram, readPixel, expectPixel and
// fullQuad. Pixels are addressed in GL window coordinates (y up), as WebGL
// pages read them.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <memory>
#include <string>
#include <vector>

#include "gl/GLTest.h"
#include "tarvo/framework/Application.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/js/PageHost.h"

namespace tarvo {
namespace testing {

class WebGLApplication : public framework::Application {
 public:
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}
  void setGLContext(const util::SPGLContext& context) { glContext = context; }
};

class WebGLTest : public GLTest {
 protected:
  static constexpr int32_t SIZE = 32;

  WebGLTest() : GLTest(SIZE, SIZE) {}

  void SetUp() override;
  void TearDown() override;

  // A render-texture graphics context without antialiasing, multisampling
  // or supersampling, so that pixels are exact.
  graphics::SPGraphicsContext makeCanvas(uint32_t width, uint32_t height, bool depth, bool stencil,
                                         bool preserveDrawingBuffer);
  // A WebGL context object over canvas, stored as the global name.
  JSObjectRef makeContext(const graphics::SPGraphicsContext& canvas, const std::string& name);

  // The script's value; an exception fails the test and gives null.
  JSValueRef eval(const std::string& script);
  std::string evalText(const std::string& script);
  double evalNumber(const std::string& script);
  // Runs script and fails the test for every failed assert, naming it.
  void check(const std::string& script);
  // What the engine's exception text is when script throws; empty when it
  // does not.
  std::string thrown(const std::string& script);
  // Lets GLib run the engine's timers, then releases what finalizers
  // queued.
  void frame();
  // Ends the global context (the wrappers release their GL objects).
  void endGlobalContext();

  std::shared_ptr<WebGLApplication> application;
  JSGlobalContextRef ctx = nullptr;
  graphics::SPGraphicsContext canvas;
  std::vector<std::string> assertFailures;
};

}  // namespace testing
}  // namespace tarvo
