// The 2D context against the canvas standard's rules: the suites under
// tests/conformance/canvas2d/, one script each, run in a real engine context
// on a 64 x 64 offscreen canvas of the headless GL, with the results read
// back through the context's own getImageData. Each suite uses the harness
// (harness.js) and reports every failed check by case and by what failed.
// The host plays the same suites as a page (index.html); this program runs
// them one by one and reports each failure on its own.
// Where the runtime departs from the standard by design, the suite says so
// and checks the runtime's form.
#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/gles2/CanvasGLTest.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/core/JSCanvasRenderingContext2D.h"
#include "tarvo/js/utils/JSUtilities.h"

// fontconfig keeps its objects through encoded offsets that the leak
// checker cannot follow, so the fonts that text drawing opens look leaked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace tarvo {
namespace testing {
namespace {

using graphics::gles2::CanvasGLTest;
using js::core::JSCanvasRenderingContext2D;
using js::utils::JSUtilities;

JSClassRef imageClass = nullptr;

const SPTextureFrame* resolveTestImage(JSContextRef ctx, JSValueRef value) {
  if (imageClass == nullptr || !JSValueIsObjectOfClass(ctx, value, imageClass)) return nullptr;
  return static_cast<const SPTextureFrame*>(JSObjectGetPrivate(const_cast<JSObjectRef>(value)));
}

void setGlobal(JSContextRef ctx, const char* name, JSValueRef value) {
  JSStringRef string = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), string, value, kJSPropertyAttributeNone, nullptr);
  JSStringRelease(string);
}

std::string readSuiteFile(const std::string& name) {
  std::ifstream in(std::string(MIRETHJS_CONFORMANCE_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CanvasConformanceTest : public CanvasGLTest, public ::testing::WithParamInterface<const char*> {
 protected:
  CanvasConformanceTest() : CanvasGLTest(64, 64, CanvasSetup::CANVAS_WITH_FONTS) {}

  void SetUp() override {
    CanvasGLTest::SetUp();
    if (HasFatalFailure()) return;
    context = js::WebKitContext::getInstance();
    context->initGlobalContext();
    ctx = context->getGlobalContext();
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "TestImage";
    imageClass = JSClassCreate(&definition);
    image = makeFrame(4, 4, [](int32_t u, int32_t v) {
      if (u == 0 && v == 0) return graphics::gles2::GREEN;
      return u < 2 ? graphics::gles2::RED : graphics::gles2::BLUE;
    });
    setGlobal(ctx, "img", JSObjectMake(ctx, imageClass, &image));
    JSCanvasRenderingContext2D::setImageSourceResolver(resolveTestImage);
    setGlobal(ctx, "c", JSCanvasRenderingContext2D::JSClass()->makeObject(ctx, canvas));
    setGlobal(ctx, "W", JSValueMakeNumber(ctx, 64));
    setGlobal(ctx, "H", JSValueMakeNumber(ctx, 64));
  }

  void TearDown() override {
    JSCanvasRenderingContext2D::setImageSourceResolver(nullptr);
    if (js::WebKitContext::getExistingInstance() != nullptr) {
      if (context->isInitialised()) context->endGlobalContext();
      js::WebKitContext::destroyInstance();
    }
    if (imageClass != nullptr) JSClassRelease(imageClass);
    imageClass = nullptr;
    image.reset();
    CanvasGLTest::TearDown();
  }

  // Evaluates a suite file; an exception outside the harness's cases fails.
  void run(const std::string& name) {
    const std::string text = readSuiteFile(name);
    ASSERT_FALSE(text.empty()) << "no suite file " << name;
    evaluate(text, name);
  }

  void evaluate(const std::string& text, const std::string& name) {
    JSStringRef source = JSStringCreateWithUTF8CString(text.c_str());
    JSStringRef url = JSStringCreateWithUTF8CString(name.c_str());
    JSValueRef exception = nullptr;
    JSEvaluateScript(ctx, source, nullptr, url, 1, &exception);
    JSStringRelease(url);
    JSStringRelease(source);
    if (exception != nullptr) ADD_FAILURE() << name << " threw " << JSUtilities::ValueToString(ctx, exception);
  }

  js::WebKitContext* context = nullptr;
  JSGlobalContextRef ctx = nullptr;
  SPTextureFrame image;
};

TEST_P(CanvasConformanceTest, SuitePasses) {
  run("harness.js");
  run(GetParam());
  evaluate("runTests();", "runTests");
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  JSObjectRef failures = JSUtilities::GetPropertyAsJSObject(ctx, global, "__failures");
  ASSERT_NE(failures, nullptr);
  std::vector<JSValueRef> values;
  JSUtilities::JSArrayToVector(ctx, failures, values);
  for (JSValueRef value : values) ADD_FAILURE() << GetParam() << ": " << JSUtilities::ValueToString(ctx, value);
}

INSTANTIATE_TEST_SUITE_P(Canvas2D, CanvasConformanceTest,
                         ::testing::Values("state.js", "transforms.js", "paths.js", "lines.js", "compositing.js",
                                           "paint.js", "images.js", "imagedata.js", "text.js"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace testing
}  // namespace tarvo
