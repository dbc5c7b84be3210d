// Throughput of canvas drawing through the OpenGL ES 2 graphics context on a
// headless 256 x 256 canvas texture: draws per second for the operations a
// game repeats every frame. One iteration is one draw followed by a flush
// and glFinish, so the figure includes tessellation, batching and the CPU
// rasteriser.
// - FilledStar: a 20-point star built and filled as the current path.
// - StrokedPolyline: a 12-point polyline stroked 4 wide.
// - FilledScribble/N: an N-point self-intersecting scribble built and
//   filled; from 129 points on (its edges cross far more than 32 times) the
//   fill is counted in the stencil rather than tessellated (compare
//   TessellateFill/Scribble in bench/path).
// - CachedText: fillText of a short run whose texture is already cached.
// - LinearGradientRect, RadialGradientRect: fillRect with a gradient whose
//   texture is already cached.
// - NestedClipsRestored/N: N nested save and clip levels, a fill, and their
//   N restores; "per level" is the time of one level (flat in N).
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <functional>
#include <memory>

#include "linux/util/LinuxFontManager.h"
#include "linux/util/LinuxGLContext.h"
#include "tarvo/Font.h"
#include "tarvo/framework/Application.h"
#include "tarvo/graphics/Gradient.h"
#include "tarvo/graphics/GradientTextureCache.h"
#include "tarvo/graphics/TextTextureCache.h"
#include "tarvo/graphics/gles2/GraphicsContextGLES2.h"

namespace {

using tarvo::Color4;
using tarvo::Point2D;
using tarvo::graphics::Gradient;
using tarvo::graphics::GraphicsContext;

const int SCREEN = 256;
const int STAR_POINTS = 20;

class BenchApplication : public tarvo::framework::Application {
 public:
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}
  void setGLContext(const tarvo::util::SPGLContext& context) { glContext = context; }
  void setFontManager(const tarvo::util::SPFontManager& manager) { fontManager = manager; }
};

// A headless GL context, the application that serves it and the font
// manager, and a canvas texture without multisampling, for one run.
struct Scene {
  Scene()
      : context(tarvo::util::LinuxGLContext::newHeadless(SCREEN, SCREEN)),
        application(std::make_shared<BenchApplication>()) {
    application->setGLContext(context);
    application->setFontManager(std::make_shared<tarvo::util::LinuxFontManager>());
    tarvo::framework::Application::setInstance(application);
    canvas = GraphicsContext::createGraphicsContext();
    GraphicsContext::InitializationOptions options;
    options.antialias = 0;
    options.multisampling = 0;
    options.supersampling = 1.0f;
    canvas->initRenderToTexture(SCREEN, SCREEN, options);
  }

  ~Scene() {
    canvas.reset();
    tarvo::graphics::TextTextureCache::clearTextCache();
    tarvo::graphics::GradientTextureCache::clear();
    tarvo::framework::Application::setInstance(nullptr);
  }

  // Draws nothing more: the pending batches are drawn and the GPU work is
  // waited for.
  void finish() {
    canvas->flush();
    glFinish();
  }

  tarvo::util::SPLinuxGLContext context;
  std::shared_ptr<BenchApplication> application;
  tarvo::graphics::SPGraphicsContext canvas;
};

// Runs draw once untimed (the first draw compiles the GL programs and
// renders or uploads cached textures), then once per iteration.
void runDraws(benchmark::State& state, Scene& scene, const std::function<void()>& draw) {
  draw();
  scene.finish();
  for (auto _ : state) {
    draw();
    scene.finish();
  }
  state.counters["draws"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FilledStar(benchmark::State& state) {
  Scene scene;
  scene.canvas->setFillColor(Color4<uint8_t>(200, 120, 40, 255));
  runDraws(state, scene, [&scene]() {
    scene.canvas->beginPath();
    for (int i = 0; i < 2 * STAR_POINTS; ++i) {
      const double angle = M_PI * i / STAR_POINTS;
      const double radius = i % 2 == 0 ? 120 : 50;
      const float x = static_cast<float>(128 + radius * std::cos(angle));
      const float y = static_cast<float>(128 + radius * std::sin(angle));
      if (i == 0) {
        scene.canvas->moveTo(x, y);
      } else {
        scene.canvas->lineTo(x, y);
      }
    }
    scene.canvas->closePath();
    scene.canvas->fill();
  });
}
BENCHMARK(BM_FilledStar)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_FilledScribble(benchmark::State& state) {
  Scene scene;
  scene.canvas->setFillColor(Color4<uint8_t>(200, 120, 40, 255));
  const int64_t count = state.range(0);
  runDraws(state, scene, [&scene, count]() {
    uint32_t seed = 12345;
    auto next = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) * SCREEN;
    };
    scene.canvas->beginPath();
    scene.canvas->moveTo(next(), next());
    for (int64_t i = 1; i < count; ++i) scene.canvas->lineTo(next(), next());
    scene.canvas->closePath();
    scene.canvas->fill();
  });
}
BENCHMARK(BM_FilledScribble)->Arg(100)->Arg(129)->Arg(1000)->Arg(4000)->MinTime(0.3)->UseRealTime()->Unit(
    benchmark::kMillisecond);

void BM_StrokedPolyline(benchmark::State& state) {
  Scene scene;
  scene.canvas->setStrokeColor(Color4<uint8_t>(40, 120, 200, 255));
  scene.canvas->setLineWidth(4);
  runDraws(state, scene, [&scene]() {
    scene.canvas->beginPath();
    scene.canvas->moveTo(8, 128);
    for (int i = 1; i < 12; ++i) {
      scene.canvas->lineTo(static_cast<float>(8 + i * 21), i % 2 == 0 ? 40.0f : 216.0f);
    }
    scene.canvas->stroke();
  });
}
BENCHMARK(BM_StrokedPolyline)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CachedText(benchmark::State& state) {
  Scene scene;
  scene.canvas->setFont(std::make_shared<tarvo::Font>("DejaVu Sans", 0, 24));
  scene.canvas->setFillColor(Color4<uint8_t>(255, 255, 255, 255));
  runDraws(state, scene, [&scene]() { scene.canvas->fillText("Score: 12345", 16, 128); });
}
BENCHMARK(BM_CachedText)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);

void gradientRect(benchmark::State& state, const Gradient& gradient) {
  Scene scene;
  scene.canvas->setFillGradient(gradient);
  scene.canvas->setFillStyleType(GraphicsContext::FILL_STYLE_GRADIENT);
  runDraws(state, scene, [&scene]() { scene.canvas->fillRect(16, 16, 224, 224); });
}

void BM_LinearGradientRect(benchmark::State& state) {
  Gradient gradient(Point2D(16, 16), Point2D(240, 240));
  gradient.addColorStop(0, Color4<float>(1, 0, 0, 1));
  gradient.addColorStop(0.5f, Color4<float>(0, 1, 0, 1));
  gradient.addColorStop(1, Color4<float>(0, 0, 1, 1));
  gradientRect(state, gradient);
}
BENCHMARK(BM_LinearGradientRect)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RadialGradientRect(benchmark::State& state) {
  Gradient gradient(Point2D(128, 128), Point2D(128, 128), 8, 112);
  gradient.addColorStop(0, Color4<float>(1, 1, 1, 1));
  gradient.addColorStop(1, Color4<float>(0, 0, 0, 0));
  gradientRect(state, gradient);
}
BENCHMARK(BM_RadialGradientRect)->MinTime(0.3)->UseRealTime()->Unit(benchmark::kMicrosecond);

// N levels of save and a rectangle clip, a fill inside them all, and N
// restores: the cost of a level (its clip marked, its restore lowering the
// stencil) must not grow with the depth, so "per level" stays flat from 100
// to 10,000 levels.
void BM_NestedClipsRestored(benchmark::State& state) {
  Scene scene;
  const int64_t depth = state.range(0);
  for (auto _ : state) {
    for (int64_t level = 0; level < depth; ++level) {
      scene.canvas->save();
      scene.canvas->beginPath();
      scene.canvas->rect(static_cast<float>(level % 7), 0, 200, 200);
      scene.canvas->clip();
    }
    scene.canvas->fillRect(0, 0, SCREEN, SCREEN);
    for (int64_t level = 0; level < depth; ++level) scene.canvas->restore();
    scene.canvas->fillRect(0, 0, 8, 8);
    scene.finish();
  }
  state.counters["per level"] = benchmark::Counter(static_cast<double>(depth),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_NestedClipsRestored)->Arg(100)->Arg(1000)->Arg(10000)->MinTime(0.3)->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
