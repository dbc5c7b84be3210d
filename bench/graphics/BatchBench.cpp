// Throughput of the batch renderer: N textured quads a frame (sprites of one
// texture, as a game draws them) on a headless screen. Each benchmark reports
// quads per second.
// - Drawn: the quads are batched, flushed and rendered (glFinish), so the
//   figure includes the CPU rasteriser.
// - Batched: the quads are batched and then dropped, the cost of the batching
//   alone; only counts below one full batch (10,001 quads), since a full batch
//   is drawn on the way.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "linux/util/LinuxGLContext.h"
#include "tarvo/TransformationMatrix.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/graphics/gles2/BatchRenderer.h"

namespace {

using tarvo::SPTexture2D;
using tarvo::SPTextureFrame;
using tarvo::Texture2D;
using tarvo::TextureFrame;
using tarvo::TransformationMatrix;
using tarvo::graphics::gles2::BatchRenderer;

const int SCREEN = 256;
const int SPRITE = 8;

// A headless screen, the renderer and an 8 x 8 sprite texture, for one run.
struct Scene {
  Scene() : context(tarvo::util::LinuxGLContext::newHeadless(SCREEN, SCREEN)) {
    glViewport(0, 0, SCREEN, SCREEN);
    renderer = BatchRenderer::getInstance();
    projection.setOrthographic(0, SCREEN, SCREEN, 0, -1, 1);
    renderer->setProjection(&projection);
    std::vector<uint8_t> texels(SPRITE * SPRITE * 4, 200);
    SPTexture2D texture = std::make_shared<Texture2D>();
    texture->initWithData(texels.data(), Texture2D::RGBA8888, SPRITE, SPRITE, tarvo::Dimension2D(SPRITE, SPRITE));
    renderer->onTextureDirty();
    frame = std::make_shared<TextureFrame>(texture);
  }

  ~Scene() {
    renderer->discardPending();
    renderer->setTextureFrame(nullptr);
    frame.reset();
    BatchRenderer::releaseInstance();
  }

  void addQuads(int64_t count) {
    const uint32_t color = 0xFFFFFFFFu;
    for (int64_t i = 0; i < count; ++i) {
      const float x = static_cast<float>((i * 7) % (SCREEN - SPRITE));
      const float y = static_cast<float>((i * 13) % (SCREEN - SPRITE));
      renderer->addTexturedQuad(frame, TransformationMatrix::identity, &color, false, 0, 0, SPRITE, SPRITE, x, y,
                                SPRITE, SPRITE);
    }
  }

  tarvo::util::SPLinuxGLContext context;
  BatchRenderer* renderer;
  TransformationMatrix projection;
  SPTextureFrame frame;
};

void BM_TexturedQuadsDrawn(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.addQuads(state.range(0));
    scene.renderer->flush();
    glFinish();
  }
  state.counters["quads"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TexturedQuadsDrawn)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TexturedQuadsBatched(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.addQuads(state.range(0));
    scene.renderer->discardPending();
  }
  state.counters["quads"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TexturedQuadsBatched)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
