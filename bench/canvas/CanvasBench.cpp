// Frame times of the canvas workloads of a game on a headless 960 x 540
// screen canvas, drawn through the 2D graphics context's C++ API. The same
// scenes, with the same random numbers, are in canvas-bench.mjs for Node's
// Skia canvas; compare.sh runs both side by side.
//
// A frame clears the canvas, issues the workload's N draw calls (the
// "record" time) and reads one pixel back, which waits until the frame is
// drawn (the frame time). Each workload runs its warm-up frames untimed, then
// its measured frames, and prints one line:
//   <workload> <N> <median frame ms> <95th percentile frame ms> <median record ms>
//
// Usage: tarvo_canvas_bench [--frames F] [--warmup W] [--samples S] [workload[:N] ...]
// Without workloads every workload runs at N = 1000 and N = 5000;
// --list names the workloads. --samples multisamples the screen with S
// samples (0, the default: none); the read-back then resolves it, as
// presenting a frame does.
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CanvasScenes.h"
#include "linux/util/AllocatorSettings.h"
#include "linux/util/LinuxFontManager.h"
#include "linux/util/LinuxGLContext.h"
#include "tarvo/Font.h"
#include "tarvo/Image.h"
#include "tarvo/Log.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/framework/Application.h"
#include "tarvo/graphics/GradientTextureCache.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/ImageData.h"
#include "tarvo/graphics/TextTextureCache.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"

namespace {

using tarvo::Color4;
using tarvo::graphics::GraphicsContext;
using tarvo::SPTextureFrame;
namespace scenes = tarvo::bench::canvas;

class BenchApplication : public tarvo::framework::Application {
 public:
  explicit BenchApplication(const tarvo::util::SPGLContext& context) {
    glContext = context;
    fontManager = std::make_shared<tarvo::util::LinuxFontManager>();
  }
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}
};

// A texture of the image's size, through the path a page's decoded image
// takes (premultiplied on upload).
SPTextureFrame makeTexture(const scenes::Bitmap& bitmap) {
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[bitmap.rgba.size()]);
  std::memcpy(pixels.get(), bitmap.rgba.data(), bitmap.rgba.size());
  auto image = std::make_shared<tarvo::Image>();
  image->setRawData(std::move(pixels), bitmap.width, bitmap.height, true, false);
  auto texture = std::make_shared<tarvo::Texture2D>();
  if (!texture->initWithImage(image)) {
    fprintf(stderr, "a benchmark texture could not be made\n");
    exit(1);
  }
  return std::make_shared<tarvo::TextureFrame>(texture);
}

void setFill(GraphicsContext& g, uint32_t rgba) {
  g.setFillColor(Color4<uint8_t>(rgba >> 24, (rgba >> 16) & 255, (rgba >> 8) & 255, rgba & 255));
}

void setStroke(GraphicsContext& g, uint32_t rgba) {
  g.setStrokeColor(Color4<uint8_t>(rgba >> 24, (rgba >> 16) & 255, (rgba >> 8) & 255, rgba & 255));
}

void tracePath(GraphicsContext& g, const scenes::Shape& shape) {
  g.beginPath();
  for (const scenes::PathOp& op : shape.ops) {
    const float* a = op.args;
    switch (op.kind) {
      case scenes::PathOp::MOVE: g.moveTo(a[0], a[1]); break;
      case scenes::PathOp::LINE: g.lineTo(a[0], a[1]); break;
      case scenes::PathOp::QUAD: g.quadraticCurveTo(a[0], a[1], a[2], a[3]); break;
      case scenes::PathOp::CUBIC: g.bezierCurveTo(a[0], a[1], a[2], a[3], a[4], a[5]); break;
      case scenes::PathOp::ARC: g.arc(true, a[0], a[1], a[2], a[3], a[4]); break;
      case scenes::PathOp::CLOSE: g.closePath(); break;
    }
  }
}

// One workload ready to draw frames on g.
class Workload {
 public:
  Workload(GraphicsContext& g, const std::string& name, int n) : g(g), name(name), n(n), scene(name, n) {
    for (const scenes::Bitmap& bitmap : scene.bitmaps) textures.push_back(makeTexture(bitmap));
    for (const scenes::FontSpec& spec : scene.fonts) {
      fonts.push_back(std::make_shared<tarvo::Font>(spec.family, 0, static_cast<float>(spec.size)));
    }
  }

  void drawFrame(int frame) {
    g.clearRect(0, 0, scenes::WIDTH, scenes::HEIGHT);
    const float shift = static_cast<float>(frame % 8);
    switch (scene.kind) {
      case scenes::Scene::SPRITES:
        for (const scenes::Sprite& s : scene.sprites) {
          g.drawImage(textures[s.texture], s.x + shift, s.y, s.w, s.h);
        }
        break;
      case scenes::Scene::ROTATED:
        for (const scenes::Sprite& s : scene.sprites) {
          g.save();
          g.translate(s.x + shift, s.y);
          g.rotate(s.angle + 0.01f * frame);
          g.drawImage(textures[s.texture], -s.w / 2, -s.h / 2, s.w, s.h);
          g.restore();
        }
        break;
      case scenes::Scene::LARGE_IMAGE:
        for (const scenes::Sprite& s : scene.sprites) {
          g.drawImage(textures[s.texture], false, s.sx, s.sy, s.sw, s.sh, s.x + shift, s.y, s.w, s.h);
        }
        break;
      case scenes::Scene::FILLS:
        for (const scenes::Shape& shape : scene.shapes) {
          setFill(g, shape.color);
          tracePath(g, shape);
          g.fill();
        }
        break;
      case scenes::Scene::STROKES:
        for (const scenes::Shape& shape : scene.shapes) {
          setStroke(g, shape.color);
          g.setLineWidth(shape.lineWidth);
          g.setLineJoin(static_cast<GraphicsContext::LineJoin>(shape.join));
          g.setLineCap(static_cast<GraphicsContext::LineCap>(shape.cap));
          tracePath(g, shape);
          g.stroke();
        }
        break;
      case scenes::Scene::TEXT:
        for (const scenes::TextRun& run : scene.texts) {
          g.setFont(fonts[run.font]);
          setFill(g, run.color);
          g.fillText(scene.textOf(run, frame), run.x + shift, run.y);
        }
        break;
      case scenes::Scene::PIXELS:
        setFill(g, 0x3060a0ff);
        g.fillRect(0, 0, scenes::WIDTH, scenes::HEIGHT / 2);
        for (const scenes::PixelRect& r : scene.pixelRects) {
          tarvo::graphics::SPImageData data = g.getImageData(r.x, r.y, r.w, r.h, false, nullptr);
          g.putImageData(r.dx, r.dy, data);
        }
        break;
    }
  }

  // The frame is drawn: one pixel read back.
  void finishFrame() { g.getImageData(0, 0, 1, 1, false, nullptr); }

  GraphicsContext& g;
  std::string name;
  int n;
  scenes::Scene scene;
  std::vector<SPTextureFrame> textures;
  std::vector<tarvo::SPFont> fonts;
};

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(std::ceil(fraction * values.size())) - 1);
  return values[index];
}

void run(GraphicsContext& g, const std::string& name, int n, int warmup, int frames) {
  Workload workload(g, name, n);
  std::vector<double> frameTimes;
  std::vector<double> recordTimes;
  for (int frame = 0; frame < warmup + frames; ++frame) {
    const auto start = std::chrono::steady_clock::now();
    workload.drawFrame(frame);
    const double record = millisecondsSince(start);
    workload.finishFrame();
    const double total = millisecondsSince(start);
    if (frame >= warmup) {
      frameTimes.push_back(total);
      recordTimes.push_back(record);
    }
  }
  printf("%-16s %5d %9.3f %9.3f %9.3f\n", name.c_str(), workload.scene.count, percentile(frameTimes, 0.5),
         percentile(frameTimes, 0.95), percentile(recordTimes, 0.5));
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 30;
  int warmup = 5;
  int samples = 0;
  std::vector<std::pair<std::string, int>> jobs;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--frames" && i + 1 < argc) {
      frames = std::max(1, atoi(argv[++i]));
    } else if (argument == "--warmup" && i + 1 < argc) {
      warmup = std::max(0, atoi(argv[++i]));
    } else if (argument == "--samples" && i + 1 < argc) {
      samples = std::max(0, atoi(argv[++i]));
    } else if (argument == "--list") {
      for (const std::string& name : scenes::workloadNames()) printf("%s\n", name.c_str());
      return 0;
    } else {
      const size_t colon = argument.find(':');
      const std::string name = argument.substr(0, colon);
      const int n = colon == std::string::npos ? 1000 : atoi(argument.c_str() + colon + 1);
      const std::vector<std::string> names = scenes::workloadNames();
      if (std::find(names.begin(), names.end(), name) == names.end() || n <= 0) {
        fprintf(stderr, "unknown workload '%s' (--list names them)\n", argument.c_str());
        return 2;
      }
      jobs.emplace_back(name, n);
    }
  }
  if (jobs.empty()) {
    for (int n : {1000, 5000}) {
      for (const std::string& name : scenes::workloadNames()) jobs.emplace_back(name, n);
    }
  }

  tarvo::Log::setMinimumLevel(VREK_LOG_LEVEL_WARNING);
  // As the host does at start.
  tarvo::util::applyAllocatorSettings();
  tarvo::util::SPLinuxGLContext context;
  try {
    tarvo::util::LinuxGLContext::Options options;
    options.samples = samples;
    context = tarvo::util::LinuxGLContext::newHeadless(scenes::WIDTH, scenes::HEIGHT, options);
  } catch (const std::exception& e) {
    fprintf(stderr, "no headless OpenGL ES context: %s\n", e.what());
    return 1;
  }
  tarvo::framework::Application::setInstance(std::make_shared<BenchApplication>(context));
  {
    tarvo::graphics::SPGraphicsContext g = GraphicsContext::createGraphicsContext();
    g->initRenderToScreen(scenes::WIDTH, scenes::HEIGHT, GraphicsContext::DEFAULT_FRAMEBUFFER,
                          GraphicsContext::InitializationOptions());
    // The screen's rows count up from the bottom; the canvas's go down.
    tarvo::TransformationMatrix flip;
    flip.translate(0, scenes::HEIGHT);
    flip.scale(1, -1);
    g->setBaseTransform(flip);
    for (const auto& job : jobs) run(*g, job.first, job.second, warmup, frames);
  }
  tarvo::graphics::TextTextureCache::clearTextCache();
  tarvo::graphics::GradientTextureCache::clear();
  tarvo::framework::Application::setInstance(nullptr);
  return 0;
}
