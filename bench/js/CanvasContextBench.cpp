// fillRect and drawImage calls per second from a script, through the 2D
// context's methods and through the Math functions of the same bodies
// (called on the context), into an offscreen OpenGL ES graphics context of
// 960x540 on the headless GL; and path building (beginPath, moveTo, lineTo,
// quadraticCurveTo, arc, rect, closePath: seven calls, nothing drawn)
// through the context's methods (the page's path command buffer), the Math
// functions and a Path object.
//
// Record: the calls only. The batch renderer still draws by itself when its
// buffer fills; the last flush and the wait for the GL happen outside the
// timing. Flush: the same calls, then the flush and a one-pixel read-back
// that waits for the drawing, all timed.
//
// Each iteration runs 10,000 calls (of path building, 10,000 runs of the
// seven) from one script loop: 16x16 rectangles in a solid colour, a 32x32
// image at its own size and the path, at positions that walk the canvas.
#include <GLES2/gl2.h>
#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "linux/util/LinuxGLContext.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/js/PageHost.h"
#include "tarvo/js/core/JSCanvasRenderingContext2D.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace {

using tarvo::graphics::GraphicsContext;
using tarvo::js::PageHost;
using tarvo::js::core::JSCanvasRenderingContext2D;

const int WIDTH = 960;
const int HEIGHT = 540;
const int CALLS = 10000;

class BenchApplication : public tarvo::framework::Application {
 public:
  explicit BenchApplication(const tarvo::util::SPGLContext& context) { glContext = context; }
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}
};

// The benchmark's own image objects: a class whose private data is the
// frame to draw.
JSClassRef imageClass = nullptr;

const tarvo::SPTextureFrame* resolveImage(JSContextRef ctx, JSValueRef value) {
  if (!JSValueIsObjectOfClass(ctx, value, imageClass)) return nullptr;
  return static_cast<const tarvo::SPTextureFrame*>(JSObjectGetPrivate(const_cast<JSObjectRef>(value)));
}

struct Setup {
  tarvo::util::SPLinuxGLContext gl;
  tarvo::graphics::SPGraphicsContext canvas;
  tarvo::SPTextureFrame image;
  JSGlobalContextRef ctx = nullptr;
  bool ready = false;
};

// Kept to the end of the process: nothing is torn down behind the GL.
Setup& setup() {
  static Setup& s = *new Setup();
  if (s.ready) return s;
  tarvo::Log::setMinimumLevel(VREK_LOG_LEVEL_WARNING);
  s.gl = tarvo::util::LinuxGLContext::newHeadless(WIDTH, HEIGHT);
  tarvo::framework::Application::setInstance(std::make_shared<BenchApplication>(s.gl));
  s.canvas = GraphicsContext::createGraphicsContext();
  GraphicsContext::InitializationOptions options;
  options.antialias = 0;
  options.multisampling = 0;
  options.supersampling = 1.0f;
  s.canvas->initRenderToTexture(WIDTH, HEIGHT, options);

  std::vector<uint8_t> texels(32 * 32 * 4);
  for (size_t i = 0; i < texels.size(); i += 4) {
    texels[i] = static_cast<uint8_t>(i);
    texels[i + 1] = 128;
    texels[i + 2] = 255;
    texels[i + 3] = 255;
  }
  auto texture = std::make_shared<tarvo::Texture2D>();
  texture->initWithData(texels.data(), tarvo::Texture2D::RGBA8888, 32, 32, tarvo::Dimension2D(32, 32));
  s.image = std::make_shared<tarvo::TextureFrame>(texture);

  PageHost* context = PageHost::getInstance();
  context->initGlobalContext();
  s.ctx = context->getGlobalContext();
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "BenchImage";
  imageClass = JSClassCreate(&definition);
  JSCanvasRenderingContext2D::setImageSourceResolver(resolveImage);
  JSObjectRef global = JSContextGetGlobalObject(s.ctx);
  using tarvo::js::utils::JSUtilities;
  JSUtilities::SetPropertyAsJSObject(s.ctx, global, "img", JSObjectMake(s.ctx, imageClass, &s.image), false);
  // The context as a page gets it.
  JSCanvasRenderingContext2D* contextClass = JSCanvasRenderingContext2D::JSClass();
  JSUtilities::SetPropertyAsJSObject(s.ctx, global, "context", contextClass->makeObject(s.ctx, s.canvas), false);
  JSStringRef script = JSStringCreateWithUTF8CString(
      "context.fillStyle = '#3080ff';"
      "if (context.fillRect === Math.vrekfillrect || typeof Math.vrekfillrect !== 'function') throw 'setup';");
  JSValueRef exception = nullptr;
  JSEvaluateScript(s.ctx, script, nullptr, nullptr, 0, &exception);
  JSStringRelease(script);
  if (exception != nullptr) {
    fprintf(stderr, "benchmark set-up failed\n");
    exit(1);
  }
  s.ready = true;
  return s;
}

void finish(Setup& s) {
  s.canvas->flush();
  uint8_t pixel[4];
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  benchmark::DoNotOptimize(pixel[0]);
}

void runCalls(benchmark::State& state, const std::string& target, const std::string& call, bool flush) {
  Setup& s = setup();
  const std::string source = "(function(){ var c = " + target + "; for (var i = 0; i < " + std::to_string(CALLS) +
                             "; ++i) { var x = (i * 7) % 928, y = (i * 13) % 508; " + call + "; } })()";
  JSStringRef script = JSStringCreateWithUTF8CString(source.c_str());
  JSEvaluateScript(s.ctx, script, nullptr, nullptr, 0, nullptr);
  finish(s);
  for (auto _ : state) {
    JSEvaluateScript(s.ctx, script, nullptr, nullptr, 0, nullptr);
    if (flush) {
      finish(s);
    } else {
      state.PauseTiming();
      finish(s);
      state.ResumeTiming();
    }
  }
  JSStringRelease(script);
  state.SetItemsProcessed(state.iterations() * CALLS);
}

const char* const FILL_RECT = "c.fillRect(x, y, 16, 16)";
const char* const DRAW_IMAGE = "c.drawImage(img, x, y)";
const char* const FILL_RECT_MATH = "Math.vrekfillrect.call(c, x, y, 16, 16)";
const char* const DRAW_IMAGE_MATH = "Math.vrekdrawimage.call(c, img, x, y)";
const char* const PATH =
    "c.beginPath(); c.moveTo(x, y); c.lineTo(x + 16, y); c.quadraticCurveTo(x + 16, y + 16, x, y + 16);"
    "c.arc(x + 8, y + 8, 4, 0, 6.28); c.rect(x, y, 4, 4); c.closePath()";
const char* const PATH_MATH =
    "Math.vrekbeginpath.call(c); Math.vrekmoveto.call(c, x, y); Math.vreklineto.call(c, x + 16, y);"
    "Math.vrekquadraticcurveto.call(c, x + 16, y + 16, x, y + 16); Math.vrekarc.call(c, x + 8, y + 8, 4, 0, 6.28);"
    "Math.vrekrect.call(c, x, y, 4, 4); Math.vrekclosepath.call(c)";

void BM_FillRectMethodRecord(benchmark::State& state) { runCalls(state, "context", FILL_RECT, false); }
void BM_FillRectMathRecord(benchmark::State& state) { runCalls(state, "context", FILL_RECT_MATH, false); }
void BM_FillRectMethodFlush(benchmark::State& state) { runCalls(state, "context", FILL_RECT, true); }
void BM_FillRectMathFlush(benchmark::State& state) { runCalls(state, "context", FILL_RECT_MATH, true); }
void BM_DrawImageMethodRecord(benchmark::State& state) { runCalls(state, "context", DRAW_IMAGE, false); }
void BM_DrawImageMathRecord(benchmark::State& state) { runCalls(state, "context", DRAW_IMAGE_MATH, false); }
void BM_DrawImageMethodFlush(benchmark::State& state) { runCalls(state, "context", DRAW_IMAGE, true); }
void BM_DrawImageMathFlush(benchmark::State& state) { runCalls(state, "context", DRAW_IMAGE_MATH, true); }
void BM_PathMethodRecord(benchmark::State& state) { runCalls(state, "context", PATH, false); }
void BM_PathMathRecord(benchmark::State& state) { runCalls(state, "context", PATH_MATH, false); }
void BM_PathObjectRecord(benchmark::State& state) { runCalls(state, "new Path()", PATH, false); }

BENCHMARK(BM_FillRectMethodRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRectMathRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRectMethodFlush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRectMathFlush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawImageMethodRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawImageMathRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawImageMethodFlush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawImageMathFlush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathMethodRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathMathRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathObjectRecord)->Unit(benchmark::kMillisecond);

}  // namespace
