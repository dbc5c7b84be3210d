// The scenes of the canvas benchmark as plain data: what each workload draws
// in a frame, made from a fixed seed. canvas-bench.mjs makes the same data
// with the same generator in the same order, so both canvases draw the same
// pictures; a change here needs the same change there.
//
// Workloads (N is the number of draw calls a frame):
// - sprites, sprites-4tex: N 32 x 32 drawImage calls of one texture, or of
//   four textures in random order;
// - rotated: N sprites, each under its own translation and rotation;
// - images-large: N drawImage calls of random 32 to 256 pixel parts of a
//   1024 x 1024 image, drawn 16 to 64 pixels large;
// - fills: N filled paths, in turn a random polygon of 3 to 8 corners, a
//   closed shape of four cubic Bezier curves and a circle;
// - strokes: N stroked open paths of lines and a quadratic curve, 1 to 8
//   wide, every join and cap;
// - text, text-changing: N fillText calls in 3 families at 3 sizes, of 8
//   fixed strings, or of strings with a number that changes every frame;
// - pixels-full: one getImageData and putImageData of the whole canvas (N
//   does not apply);
// - pixels-partial: N / 10 getImageData of 32 to 96 pixel squares, each put
//   back elsewhere.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo {
namespace bench {
namespace canvas {

constexpr int WIDTH = 960;
constexpr int HEIGHT = 540;
constexpr uint32_t SEED = 20261213u;

inline std::vector<std::string> workloadNames() {
  return {"sprites", "sprites-4tex",  "rotated",     "images-large",  "fills",
          "strokes", "text",          "text-changing", "pixels-full", "pixels-partial"};
}

// mulberry32: small, and exact in JavaScript's 32-bit integer arithmetic.
class Random {
 public:
  explicit Random(uint32_t seed) : state(seed) {}
  uint32_t nextUint() {
    state += 0x6D2B79F5u;
    uint32_t t = state;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return t ^ (t >> 14);
  }
  // In [0, 1).
  double next() { return nextUint() / 4294967296.0; }
  double range(double low, double high) { return low + (high - low) * next(); }
  // In [low, high).
  int integer(int low, int high) { return low + static_cast<int>(std::floor(next() * (high - low))); }
  // An RGBA colour, alpha from 128 to 255.
  uint32_t color() {
    const uint32_t r = static_cast<uint32_t>(integer(0, 256));
    const uint32_t g = static_cast<uint32_t>(integer(0, 256));
    const uint32_t b = static_cast<uint32_t>(integer(0, 256));
    const uint32_t a = static_cast<uint32_t>(integer(128, 256));
    return r << 24 | g << 16 | b << 8 | a;
  }

 private:
  uint32_t state;
};

// Straight-alpha RGBA pixels, rows top first.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

struct Sprite {
  int texture = 0;
  float x = 0, y = 0, w = 0, h = 0;
  float angle = 0;
  float sx = 0, sy = 0, sw = 0, sh = 0;
};

struct PathOp {
  enum Kind { MOVE, LINE, QUAD, CUBIC, ARC, CLOSE };
  Kind kind;
  // MOVE, LINE: x y; QUAD: cpx cpy x y; CUBIC: cp1 cp2 end; ARC: x y radius
  // start end (clockwise).
  float args[6];
};

struct Shape {
  std::vector<PathOp> ops;
  uint32_t color = 0;
  float lineWidth = 1;
  int join = 0;  // miter, round, bevel
  int cap = 0;   // butt, round, square
};

struct FontSpec {
  std::string family;
  int size;
};

struct TextRun {
  int font = 0;
  int text = 0;
  uint32_t color = 0;
  float x = 0, y = 0;
};

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0, dx = 0, dy = 0;
};

inline Bitmap spriteBitmap(int index) {
  static const uint8_t palette[4][3] = {{230, 80, 60}, {60, 180, 90}, {70, 110, 230}, {240, 200, 50}};
  Bitmap bitmap;
  bitmap.width = bitmap.height = 32;
  bitmap.rgba.assign(32 * 32 * 4, 0);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const double dx = x + 0.5 - 16, dy = y + 0.5 - 16;
      const double distance = std::sqrt(dx * dx + dy * dy);
      if (distance > 15.5) continue;
      uint8_t* p = &bitmap.rgba[(y * 32 + x) * 4];
      p[0] = palette[index][0];
      p[1] = palette[index][1];
      p[2] = palette[index][2];
      p[3] = distance > 12 ? 128 : 255;
    }
  }
  return bitmap;
}

inline Bitmap largeBitmap() {
  Bitmap bitmap;
  bitmap.width = bitmap.height = 1024;
  bitmap.rgba.resize(1024 * 1024 * 4);
  for (int y = 0; y < 1024; ++y) {
    for (int x = 0; x < 1024; ++x) {
      uint8_t* p = &bitmap.rgba[(y * 1024 + x) * 4];
      p[0] = static_cast<uint8_t>(x & 255);
      p[1] = static_cast<uint8_t>(y & 255);
      p[2] = (((x >> 5) ^ (y >> 5)) & 1) != 0 ? 200 : 40;
      p[3] = 255;
    }
  }
  return bitmap;
}

inline const std::vector<std::string>& fixedStrings() {
  static const std::vector<std::string> strings = {
      "Score: 12345", "Level 7",        "Game Over",       "Press start",
      "HP 100/100",   "Coins x 42",     "Best: 987654",    "The quick brown fox jumps",
  };
  return strings;
}

struct Scene {
  enum Kind { SPRITES, ROTATED, LARGE_IMAGE, FILLS, STROKES, TEXT, PIXELS };

  Scene(const std::string& name, int n) : random(SEED) {
    count = n;
    if (name == "sprites" || name == "sprites-4tex" || name == "rotated") {
      kind = name == "rotated" ? ROTATED : SPRITES;
      const int textureCount = name == "sprites-4tex" ? 4 : 1;
      for (int i = 0; i < textureCount; ++i) bitmaps.push_back(spriteBitmap(i));
      for (int i = 0; i < n; ++i) {
        Sprite s;
        s.texture = textureCount == 1 ? 0 : random.integer(0, textureCount);
        s.x = static_cast<float>(random.range(0, WIDTH - 32));
        s.y = static_cast<float>(random.range(0, HEIGHT - 32));
        s.w = s.h = 32;
        s.angle = static_cast<float>(random.range(0, 2 * M_PI));
        sprites.push_back(s);
      }
    } else if (name == "images-large") {
      kind = LARGE_IMAGE;
      bitmaps.push_back(largeBitmap());
      for (int i = 0; i < n; ++i) {
        Sprite s;
        s.sw = s.sh = static_cast<float>(random.integer(32, 257));
        s.sx = static_cast<float>(random.integer(0, 1024 - static_cast<int>(s.sw) + 1));
        s.sy = static_cast<float>(random.integer(0, 1024 - static_cast<int>(s.sh) + 1));
        s.w = s.h = static_cast<float>(random.integer(16, 65));
        s.x = static_cast<float>(random.range(0, WIDTH - s.w));
        s.y = static_cast<float>(random.range(0, HEIGHT - s.h));
        sprites.push_back(s);
      }
    } else if (name == "fills") {
      kind = FILLS;
      for (int i = 0; i < n; ++i) shapes.push_back(fillShape(i % 3));
    } else if (name == "strokes") {
      kind = STROKES;
      for (int i = 0; i < n; ++i) shapes.push_back(strokeShape(i));
    } else if (name == "text" || name == "text-changing") {
      kind = TEXT;
      changing = name == "text-changing";
      for (const char* family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}) {
        for (int size : {12, 16, 24}) fonts.push_back(FontSpec{family, size});
      }
      for (int i = 0; i < n; ++i) {
        TextRun run;
        run.font = random.integer(0, static_cast<int>(fonts.size()));
        run.text = random.integer(0, static_cast<int>(fixedStrings().size()));
        run.color = random.color();
        run.x = static_cast<float>(random.range(0, WIDTH - 200));
        run.y = static_cast<float>(random.range(24, HEIGHT));
        texts.push_back(run);
      }
    } else if (name == "pixels-full") {
      kind = PIXELS;
      count = 1;
      pixelRects.push_back(PixelRect{0, 0, WIDTH, HEIGHT, 0, 0});
    } else if (name == "pixels-partial") {
      kind = PIXELS;
      count = n / 10 > 0 ? n / 10 : 1;
      for (int i = 0; i < count; ++i) {
        PixelRect r;
        r.w = r.h = random.integer(32, 97);
        r.x = random.integer(0, WIDTH - r.w);
        r.y = random.integer(0, HEIGHT - r.h);
        r.dx = random.integer(0, WIDTH - r.w);
        r.dy = random.integer(0, HEIGHT - r.h);
        pixelRects.push_back(r);
      }
    } else {
      throw std::invalid_argument("unknown workload " + name);
    }
  }

  // The string a text run draws in a frame.
  std::string textOf(const TextRun& run, int frame) const {
    const std::string& text = fixedStrings()[run.text];
    if (!changing) return text;
    const int runIndex = static_cast<int>(&run - texts.data());
    return text.substr(0, 6) + std::to_string((frame * 7919 + runIndex * 31) % 100000);
  }

  Kind kind = SPRITES;
  int count = 0;
  bool changing = false;
  std::vector<Bitmap> bitmaps;
  std::vector<Sprite> sprites;
  std::vector<Shape> shapes;
  std::vector<FontSpec> fonts;
  std::vector<TextRun> texts;
  std::vector<PixelRect> pixelRects;

 private:
  static PathOp op(PathOp::Kind kind, double a0 = 0, double a1 = 0, double a2 = 0, double a3 = 0, double a4 = 0,
                   double a5 = 0) {
    return PathOp{kind,
                  {static_cast<float>(a0), static_cast<float>(a1), static_cast<float>(a2), static_cast<float>(a3),
                   static_cast<float>(a4), static_cast<float>(a5)}};
  }

  Shape fillShape(int type) {
    Shape shape;
    shape.color = random.color();
    const double cx = random.range(40, WIDTH - 40);
    const double cy = random.range(40, HEIGHT - 40);
    const double radius = random.range(4, 40);
    if (type == 0) {
      const int corners = random.integer(3, 9);
      for (int k = 0; k < corners; ++k) {
        const double angle = 2 * M_PI * k / corners + random.range(0, 0.5);
        const double r = radius * random.range(0.5, 1.0);
        shape.ops.push_back(op(k == 0 ? PathOp::MOVE : PathOp::LINE, cx + r * std::cos(angle),
                               cy + r * std::sin(angle)));
      }
      shape.ops.push_back(op(PathOp::CLOSE));
    } else if (type == 1) {
      shape.ops.push_back(op(PathOp::MOVE, cx + radius, cy));
      for (int k = 1; k <= 4; ++k) {
        const double angle = M_PI / 2 * k;
        const double c1 = random.range(0.6, 1.4) * radius;
        const double c2 = random.range(0.6, 1.4) * radius;
        shape.ops.push_back(op(PathOp::CUBIC, cx + c1 * std::cos(angle - M_PI / 3),
                               cy + c1 * std::sin(angle - M_PI / 3), cx + c2 * std::cos(angle - M_PI / 6),
                               cy + c2 * std::sin(angle - M_PI / 6), cx + radius * std::cos(angle),
                               cy + radius * std::sin(angle)));
      }
      shape.ops.push_back(op(PathOp::CLOSE));
    } else {
      shape.ops.push_back(op(PathOp::ARC, cx, cy, radius, 0, 2 * M_PI));
      shape.ops.push_back(op(PathOp::CLOSE));
    }
    return shape;
  }

  Shape strokeShape(int index) {
    Shape shape;
    shape.color = random.color();
    shape.lineWidth = static_cast<float>(random.range(1, 8));
    shape.join = index % 3;
    shape.cap = (index / 3) % 3;
    double x = random.range(40, WIDTH - 40);
    double y = random.range(40, HEIGHT - 40);
    shape.ops.push_back(op(PathOp::MOVE, x, y));
    const int lines = random.integer(2, 5);
    for (int k = 0; k < lines; ++k) {
      x += random.range(-40, 40);
      y += random.range(-40, 40);
      shape.ops.push_back(op(PathOp::LINE, x, y));
    }
    const double cpx = x + random.range(-40, 40);
    const double cpy = y + random.range(-40, 40);
    const double endX = x + random.range(-40, 40);
    const double endY = y + random.range(-40, 40);
    shape.ops.push_back(op(PathOp::QUAD, cpx, cpy, endX, endY));
    return shape;
  }

  Random random;
};

}  // namespace canvas
}  // namespace bench
}  // namespace tarvo
