// Costs of turning typical game paths into triangles: rebuilding a path and
// its fill or stroke each frame, as a canvas that redraws it does. Each
// benchmark reports paths per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "tarvo/path/Path.h"

namespace {

using tarvo::path::Path;

const uint32_t COLOR = 0x80402010;

// A wobbly 64-point polygon, as a game's terrain piece or blob.
void polygon64(Path& path) {
  path.beginPath();
  for (int i = 0; i < 64; ++i) {
    double a = 2 * M_PI * i / 64;
    double r = 100 + 20 * std::sin(5 * a);
    if (i == 0) {
      path.moveTo(static_cast<float>(200 + r * std::cos(a)), static_cast<float>(200 + r * std::sin(a)));
    } else {
      path.lineTo(static_cast<float>(200 + r * std::cos(a)), static_cast<float>(200 + r * std::sin(a)));
    }
  }
  path.closePath();
}

// A button: a 200 x 80 rectangle with corners of radius 12.
void roundedRect(Path& path) {
  path.beginPath();
  path.moveTo(62, 50);
  path.arcTo(250, 50, 250, 130, 12);
  path.arcTo(250, 130, 50, 130, 12);
  path.arcTo(50, 130, 50, 50, 12);
  path.arcTo(50, 50, 250, 50, 12);
  path.closePath();
}

// A trail or graph: 1000 segments.
void polyline1000(Path& path) {
  path.beginPath();
  path.moveTo(0, 300);
  for (int i = 1; i <= 1000; ++i) {
    path.lineTo(i * 0.8f, static_cast<float>(300 + 100 * std::sin(i * 0.05)));
  }
}

void reportRate(benchmark::State& state) {
  state.counters["paths/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

template <void (*build)(Path&)>
void BM_Fill(benchmark::State& state) {
  Path path;
  for (auto _ : state) {
    build(path);
    benchmark::DoNotOptimize(path.getFillTessellation(&COLOR)->getIndexCount());
  }
  reportRate(state);
}

template <void (*build)(Path&)>
void BM_Stroke(benchmark::State& state) {
  Path path;
  for (auto _ : state) {
    build(path);
    benchmark::DoNotOptimize(path.getStrokeTessellation(1, 0, &COLOR, 4)->getIndexCount());
  }
  reportRate(state);
}

// A circle alone takes the quick fan fill.
void circle(Path& path) {
  path.beginPath();
  path.arc(true, 200, 200, 100, 0, static_cast<float>(2 * M_PI));
}

// Circles of radii 4 to 40 whose centres move every time, as a game's balls
// or particles: no fill of the same points twice, so every fill flattens
// and cuts its circle anew.
void BM_FillMovingCircles(benchmark::State& state) {
  Path path;
  uint32_t step = 0;
  for (auto _ : state) {
    ++step;
    path.beginPath();
    const float radius = 4.0f + static_cast<float>(step % 37);
    path.arc(true, 100.0f + static_cast<float>(step % 761) * 0.37f, 80.0f + static_cast<float>(step % 409) * 0.29f,
             radius, 0, static_cast<float>(2 * M_PI));
    benchmark::DoNotOptimize(path.getFillTessellation(&COLOR)->getIndexCount());
  }
  reportRate(state);
}

// The general fill alone, again and again, on the polylines of path.
void tessellateFillLoop(benchmark::State& state, Path& path) {
  const tarvo::path::Polylines& polylines = *path.getPolylines();
  tarvo::path::TessellationData data;
  for (auto _ : state) {
    data.clear();
    tarvo::path::Tessellator::getInstance().tessellateFill(polylines, data, &COLOR);
    benchmark::DoNotOptimize(data.getIndexCount());
  }
  reportRate(state);
}

// The tessellator alone, on the polylines of a built path: what a path
// whose geometry is rebuilt elsewhere (or a shape) pays per fill or stroke.
template <void (*build)(Path&)>
void BM_TessellateFill(benchmark::State& state) {
  Path path;
  build(path);
  tessellateFillLoop(state, path);
}

template <void (*build)(Path&)>
void BM_TessellateStroke(benchmark::State& state) {
  Path path;
  build(path);
  const tarvo::path::Polylines& polylines = *path.getPolylines();
  tarvo::path::TessellationData data;
  for (auto _ : state) {
    data.clear();
    tarvo::path::Tessellator::getInstance().tessellateStroke(polylines, data, 1, 0, &COLOR, 4);
    benchmark::DoNotOptimize(data.getIndexCount());
  }
  reportRate(state);
}

// A scribble of state.range(0) points spread over a 400 x 400 square: each
// edge crosses many others, which is what makes the general fill slow. The
// same pseudo-random points every run.
void scribble(Path& path, int64_t points) {
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) * 400.0f;
  };
  path.beginPath();
  path.moveTo(next(), next());
  for (int64_t i = 1; i < points; ++i) path.lineTo(next(), next());
  path.closePath();
}

// The general fill alone on scribbles of growing size: where its cost
// leaves a frame's budget sets Path::MAX_TESSELLATED_FILL_POINTS, above
// which a fill is drawn through the stencil instead.
void BM_TessellateScribble(benchmark::State& state) {
  Path path;
  scribble(path, state.range(0));
  tessellateFillLoop(state, path);
}

// A simple (never crossing) wobbly outline of state.range(0) points, as a
// game's terrain or a flattened curve: the general fill stays fast however
// many points it has, so such fills keep it.
void BM_TessellateWobbly(benchmark::State& state) {
  Path path;
  const int64_t count = state.range(0);
  path.beginPath();
  for (int64_t i = 0; i < count; ++i) {
    const double a = 2 * M_PI * static_cast<double>(i) / static_cast<double>(count);
    const double r = 150 + 40 * std::sin(37 * a);
    const float x = static_cast<float>(200 + r * std::cos(a));
    const float y = static_cast<float>(200 + r * std::sin(a));
    if (i == 0) {
      path.moveTo(x, y);
    } else {
      path.lineTo(x, y);
    }
  }
  path.closePath();
  tessellateFillLoop(state, path);
}

// The budget test of a fill (Path::fillExceedsTessellationBudget), paid on
// every fill of a path beyond MAX_TESSELLATED_FILL_POINTS: the wobbly
// outline, which keeps the general fill, and a comb of long edges that
// overlap in x without crossing, its worst case.
void comb(Path& path, int64_t count) {
  path.beginPath();
  for (int64_t i = 0; i < count; ++i) {
    const float y = static_cast<float>(i) * 0.1f;
    path.lineTo(i % 2 == 0 ? 0.0f : 400.0f, y);
  }
  path.closePath();
}

void BM_BudgetComb(benchmark::State& state) {
  Path path;
  comb(path, state.range(0));
  path.getPolylines();
  for (auto _ : state) benchmark::DoNotOptimize(path.fillExceedsTessellationBudget());
  reportRate(state);
}

// The same path drawn again unchanged is only handed out.
void BM_FillCached(benchmark::State& state) {
  Path path;
  polygon64(path);
  for (auto _ : state) benchmark::DoNotOptimize(path.getFillTessellation(&COLOR)->getIndexCount());
  reportRate(state);
}

}  // namespace

BENCHMARK(BM_Fill<polygon64>)->Name("Fill/Polygon64");
BENCHMARK(BM_Fill<roundedRect>)->Name("Fill/RoundedRect");
BENCHMARK(BM_Fill<polyline1000>)->Name("Fill/Polyline1000");
BENCHMARK(BM_Fill<circle>)->Name("Fill/CircleQuickFan");
BENCHMARK(BM_FillMovingCircles)->Name("Fill/MovingCircles");
BENCHMARK(BM_Stroke<polygon64>)->Name("Stroke/Polygon64");
BENCHMARK(BM_Stroke<roundedRect>)->Name("Stroke/RoundedRect");
BENCHMARK(BM_Stroke<polyline1000>)->Name("Stroke/Polyline1000");
BENCHMARK(BM_FillCached)->Name("Fill/Polygon64Cached");
BENCHMARK(BM_TessellateFill<polygon64>)->Name("TessellateFill/Polygon64");
BENCHMARK(BM_TessellateFill<roundedRect>)->Name("TessellateFill/RoundedRect");
BENCHMARK(BM_TessellateFill<polyline1000>)->Name("TessellateFill/Polyline1000");
BENCHMARK(BM_TessellateStroke<polygon64>)->Name("TessellateStroke/Polygon64");
BENCHMARK(BM_TessellateStroke<roundedRect>)->Name("TessellateStroke/RoundedRect");
BENCHMARK(BM_TessellateStroke<polyline1000>)->Name("TessellateStroke/Polyline1000");
BENCHMARK(BM_TessellateScribble)->Name("TessellateFill/Scribble")->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TessellateWobbly)->Name("TessellateFill/Wobbly")->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BudgetComb)->Name("FillBudget/Comb")->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
