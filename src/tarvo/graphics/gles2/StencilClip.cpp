#include "tarvo/graphics/gles2/StencilClip.h"

#include <utility>

#include "tarvo/graphics/gles2/BatchRenderer.h"
#include "tarvo/graphics/gles2/WindingFan.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

namespace {

// The stencil bit that marks the pixels of a shape drawn so that each pixel
// blends once; clip levels live in the bits below it.
constexpr GLuint COVERAGE_BIT = 0x80;
constexpr GLuint LEVEL_MASK = 0x7F;
// The clips a rebuild marks above its last collapse.
constexpr size_t ROOM_AFTER_REBUILD = 60;

const uint32_t WHITE = 0xFFFFFFFFu;

const uint16_t QUAD_INDICES[6] = {0, 1, 2, 2, 1, 3};

GLuint highestBit(GLuint mask) {
  GLuint bit = 0x80;
  while (bit != 0 && (mask & bit) == 0) bit >>= 1;
  return bit;
}

}  // namespace

StencilClip::StencilClip(BatchRenderer& renderer, std::function<void()> ensureStencilBuffer,
                         std::function<void()> drawSurface)
    : renderer(renderer),
      ensureStencilBuffer(std::move(ensureStencilBuffer)),
      drawSurface(std::move(drawSurface)),
      level(0) {}

void StencilClip::clear() {
  // The whole buffer: a stale level outside the scissor rectangle would let
  // pixels through once the rectangle changes.
  renderer.clearTarget(GL_STENCIL_BUFFER_BIT, Color4<float>(), true);
  StencilMode mode = renderer.getStencilMode();
  mode.writeMask = 0xFF;
  renderer.setStencilMode(mode);
}

void StencilClip::addClip(uint32_t depth, const path::SPPath& clipPath, bool hasClip) {
  ensureStencilBuffer();
  if (stale) rebuild();
  if (!hasClip) {
    clear();
    level = 0;
    base = 0;
    exactFloor = 0;
  }
  clips.push_back(ClipEntry{depth, clipPath});
  StencilMode mode = renderer.getStencilMode();
  mode.test = true;
  mode.writeMask = 0xFF;
  renderer.setStencilMode(mode);
  mark(*clipPath);
  testInsideClips();
}

void StencilClip::dropClipsAbove(uint32_t depth) {
  const size_t before = clips.size();
  while (!clips.empty() && clips.back().depth > depth) clips.pop_back();
  if (clips.size() == before || stale) return;
  StencilMode mode = renderer.getStencilMode();
  if (clips.empty()) {
    // Nothing clips: the stencil is cleared when a clip comes again.
    level = 0;
    base = 0;
    exactFloor = 0;
    mode.test = false;
    renderer.setStencilMode(mode);
    return;
  }
  // The stencil holds exactly the clips that were kept, and the values
  // count them from the new level up: those above it come down to it.
  if (level != before - base || clips.size() < base + exactFloor || clips.size() == base) {
    stale = true;
    return;
  }
  const uint32_t kept = static_cast<uint32_t>(clips.size() - base);
  mode.test = true;
  mode.function = GL_LESS;
  mode.reference = static_cast<GLint>(kept);
  mode.valueMask = LEVEL_MASK;
  mode.writeMask = LEVEL_MASK;
  mode.fail = mode.depthFail = GL_KEEP;
  mode.pass = GL_REPLACE;
  writeStencil(mode, drawSurface);
  level = kept;
  testInsideClips();
}

void StencilClip::writeStencil(StencilMode mode, const std::function<void()>& draw) {
  mode.colorWrites = false;
  renderer.setStencilMode(mode);
  draw();
  mode.writeMask = 0xFF;
  mode.pass = GL_KEEP;
  mode.colorWrites = true;
  renderer.setStencilMode(mode);
}

void StencilClip::collapseIfFull(GLuint mask) {
  // The next mark and a shape above it must stay below the highest bit.
  if (level + 2 >= highestBit(mask)) collapse();
}

void StencilClip::collapse() {
  StencilMode mode = renderer.getStencilMode();
  mode.test = true;
  mode.valueMask = LEVEL_MASK;
  mode.writeMask = LEVEL_MASK;
  mode.fail = mode.depthFail = GL_KEEP;
  // Outside the innermost clip: 0.
  mode.function = GL_NOTEQUAL;
  mode.reference = static_cast<GLint>(level);
  mode.pass = GL_ZERO;
  writeStencil(mode, drawSurface);
  // Inside every clip: 1.
  mode.writeMask = LEVEL_MASK;
  mode.function = GL_LESS;
  mode.reference = 1;
  mode.pass = GL_REPLACE;
  writeStencil(mode, drawSurface);
  base += level - 1;
  level = 1;
  exactFloor = 1;
}

void StencilClip::apply(bool hasClip) {
  StencilMode mode = renderer.getStencilMode();
  if (hasClip) {
    mode.test = true;
    mode.function = GL_LEQUAL;
    mode.reference = static_cast<GLint>(level);
    mode.valueMask = 0xFF;
  } else {
    mode.test = false;
  }
  renderer.setStencilMode(mode);
}

void StencilClip::testInsideClips() {
  StencilMode mode = renderer.getStencilMode();
  mode.fail = mode.depthFail = mode.pass = GL_KEEP;
  mode.function = GL_LEQUAL;
  mode.reference = static_cast<GLint>(level);
  mode.valueMask = 0xFF;
  renderer.setStencilMode(mode);
}

void StencilClip::mark(path::Path& clipPath, GLuint mask) {
  collapseIfFull(mask);
  // Only pixels inside every earlier clip reach the next level, so a nested
  // clip never lets a pixel outside an outer clip through.
  StencilMode mode = renderer.getStencilMode();
  mode.function = GL_LEQUAL;
  mode.reference = static_cast<GLint>(level);
  mode.valueMask = mask;
  mode.writeMask = mask;
  mode.fail = mode.depthFail = GL_KEEP;
  mode.pass = GL_INCR;
  mode.colorWrites = false;
  if (clipPath.fillExceedsTessellationBudget()) {
    markByWinding(clipPath, mask);
    return;
  }
  renderer.setStencilMode(mode);
  const path::SPTessellationData& tessellation = clipPath.getFillTessellation(&WHITE);
  if (tessellation) renderer.drawTessellation(*tessellation);
  mode.colorWrites = true;
  mode.writeMask = 0xFF;
  renderer.setStencilMode(mode);
  ++level;
}

void StencilClip::markByWinding(path::Path& clipPath, GLuint mask) {
  // The highest bit of mask flags the pixels inside every earlier clip
  // while the bits below it count winding numbers (modulo their range);
  // bits outside mask are never written. Only pixels within the fan's box
  // change: those outside stay at most at the old level, outside the new
  // one.
  const GLuint flag = highestBit(mask);
  const GLuint count = mask & ~flag;
  const GLint inside = static_cast<GLint>(flag | level);
  const WindingFan fan(*clipPath.getPolylines());
  StencilMode mode = renderer.getStencilMode();
  mode.test = true;
  mode.colorWrites = false;
  mode.writeMask = mask;
  mode.depthFail = GL_KEEP;
  // A pass over the fan's box: the test and the operation where it passes
  // (where it fails, mode.fail as set).
  const auto coverPass = [this, &fan, &mode](GLenum function, GLint reference, GLuint valueMask, GLenum pass) {
    mode.function = function;
    mode.reference = reference;
    mode.valueMask = valueMask;
    mode.pass = pass;
    renderer.setStencilMode(mode);
    renderer.drawSolidTriangles(fan.cover(), QUAD_INDICES, 6, nullptr);
  };
  if (!fan.empty()) {
    // Inside every earlier clip: the flag and the level; elsewhere 0.
    mode.fail = GL_ZERO;
    coverPass(GL_LEQUAL, inside, count, GL_REPLACE);
    // The winding numbers added to the level.
    mode.function = GL_ALWAYS;
    mode.writeMask = count;
    mode.fail = GL_KEEP;
    mode.pass = GL_INCR_WRAP;
    renderer.setStencilMode(mode);
    fan.draw(renderer, true);
    mode.pass = GL_DECR_WRAP;
    renderer.setStencilMode(mode);
    fan.draw(renderer, false);
    // A winding number of 0 leaves the level as it was: outside the path.
    mode.writeMask = mask;
    coverPass(GL_EQUAL, inside, mask, GL_ZERO);
    // The flag still set: inside the path and every earlier clip, the next
    // level; anything else 0.
    mode.fail = GL_ZERO;
    coverPass(GL_NOTEQUAL, static_cast<GLint>(level + 1), flag, GL_REPLACE);
  }
  mode.colorWrites = true;
  mode.writeMask = 0xFF;
  mode.fail = mode.depthFail = mode.pass = GL_KEEP;
  renderer.setStencilMode(mode);
  ++level;
  // Pixels outside this clip went to 0 whatever they counted.
  exactFloor = level;
}

void StencilClip::markWinding(const std::function<void(bool)>& drawTriangles, const std::function<void()>& drawCover) {
  ensureStencilBuffer();
  // The clip levels go while the counts use every bit; they come back below.
  StencilMode mode = renderer.getStencilMode();
  mode.test = true;
  mode.writeMask = 0xFF;
  renderer.setStencilMode(mode);
  clear();
  mode = renderer.getStencilMode();
  mode.test = true;
  mode.writeMask = 0xFF;
  mode.function = GL_ALWAYS;
  mode.reference = 0;
  mode.valueMask = 0xFF;
  mode.fail = mode.depthFail = GL_KEEP;
  mode.colorWrites = false;
  mode.pass = GL_INCR_WRAP;
  renderer.setStencilMode(mode);
  drawTriangles(true);
  mode.pass = GL_DECR_WRAP;
  renderer.setStencilMode(mode);
  drawTriangles(false);
  // A count other than 0 becomes the coverage bit alone: counts whose level
  // bits are set are replaced, and the count of 128 is the bit already.
  mode.function = GL_NOTEQUAL;
  mode.reference = static_cast<GLint>(COVERAGE_BIT);
  mode.valueMask = LEVEL_MASK;
  mode.pass = GL_REPLACE;
  renderer.setStencilMode(mode);
  drawCover();
  level = 0;
  base = 0;
  exactFloor = 0;
  stale = false;
  for (const ClipEntry& entry : clips) mark(*entry.path, LEVEL_MASK);
  mode = renderer.getStencilMode();
  mode.test = true;
  mode.writeMask = 0xFF;
  mode.function = GL_EQUAL;
  mode.reference = static_cast<GLint>(COVERAGE_BIT | level);
  mode.valueMask = 0xFF;
  mode.fail = mode.depthFail = mode.pass = GL_KEEP;
  mode.colorWrites = true;
  renderer.setStencilMode(mode);
}

void StencilClip::selectOutsideWinding() {
  StencilMode mode = renderer.getStencilMode();
  mode.function = GL_EQUAL;
  mode.reference = static_cast<GLint>(level);
  mode.valueMask = 0xFF;
  renderer.setStencilMode(mode);
}

void StencilClip::endWinding(bool hasClip, const std::function<void()>& drawSurface) {
  StencilMode mode = renderer.getStencilMode();
  mode.test = true;
  mode.function = GL_ALWAYS;
  mode.writeMask = COVERAGE_BIT;
  mode.fail = mode.depthFail = GL_KEEP;
  mode.pass = GL_ZERO;
  writeStencil(mode, drawSurface);
  if (hasClip) {
    testInsideClips();
    apply(true);
  } else {
    apply(false);
  }
}

void StencilClip::rebuild() {
  StencilMode mode = renderer.getStencilMode();
  mode.writeMask = 0xFF;
  mode.fail = mode.depthFail = mode.pass = GL_KEEP;
  level = 0;
  base = 0;
  exactFloor = 0;
  stale = false;
  if (clips.empty()) {
    mode.test = false;
    renderer.setStencilMode(mode);
    return;
  }
  renderer.setStencilMode(mode);
  ensureStencilBuffer();
  clear();
  mode = renderer.getStencilMode();
  mode.test = true;
  renderer.setStencilMode(mode);
  // The last clips are marked above a collapse, leaving room for as many
  // restores below them as for clips above before the stencil goes stale
  // or folds again.
  const size_t foldBefore = clips.size() > ROOM_AFTER_REBUILD ? clips.size() - ROOM_AFTER_REBUILD : 0;
  for (size_t i = 0; i < clips.size(); ++i) {
    if (i == foldBefore && level > 1) collapse();
    mark(*clips[i].path);
  }
  testInsideClips();
}

void StencilClip::beginShape(bool colorWritesOff, bool hasClip) {
  ensureStencilBuffer();
  if (hasClip) {
    ++level;
  } else {
    clear();
    level = 1;
  }
  StencilMode mode = renderer.getStencilMode();
  mode.test = true;
  mode.writeMask = 0xFF;
  mode.function = GL_LEQUAL;
  mode.reference = static_cast<GLint>(level - 1);
  mode.valueMask = 0xFF;
  mode.fail = mode.depthFail = GL_KEEP;
  mode.pass = GL_INCR;
  if (colorWritesOff) mode.colorWrites = false;
  renderer.setStencilMode(mode);
}

void StencilClip::endShape(bool colorWritesWereOff) {
  StencilMode mode = renderer.getStencilMode();
  if (colorWritesWereOff) mode.colorWrites = true;
  mode.fail = mode.depthFail = mode.pass = GL_KEEP;
  mode.function = GL_LEQUAL;
  mode.reference = static_cast<GLint>(level);
  mode.valueMask = 0xFF;
  renderer.setStencilMode(mode);
}

void StencilClip::selectOutsideShape() {
  StencilMode mode = renderer.getStencilMode();
  mode.function = GL_EQUAL;
  mode.reference = static_cast<GLint>(level - 1);
  mode.valueMask = 0xFF;
  renderer.setStencilMode(mode);
}

void StencilClip::prepareBlendingOnce(bool hasClip, StencilMode& mark, StencilMode& paint, StencilMode& end) {
  ensureStencilBuffer();
  // Mark the covered pixels inside the clip with the coverage bit...
  const GLint clipLevel = hasClip ? static_cast<GLint>(level) : 0;
  mark = renderer.getStencilMode();
  mark.test = true;
  mark.writeMask = COVERAGE_BIT;
  mark.function = GL_LEQUAL;
  mark.reference = static_cast<GLint>(COVERAGE_BIT) | clipLevel;
  mark.valueMask = LEVEL_MASK;
  mark.fail = mark.depthFail = GL_KEEP;
  mark.pass = GL_REPLACE;
  mark.colorWrites = false;
  // ...then draw where the bit is set, clearing it as each pixel blends, so
  // the buffer ends as it was and the clip levels stay valid.
  paint = mark;
  paint.colorWrites = true;
  paint.function = GL_EQUAL;
  paint.reference = static_cast<GLint>(COVERAGE_BIT);
  paint.valueMask = COVERAGE_BIT;
  paint.pass = GL_ZERO;
  // What apply leaves after the paint pass.
  end = paint;
  end.writeMask = 0xFF;
  end.pass = GL_KEEP;
  if (hasClip) {
    end.test = true;
    end.function = GL_LEQUAL;
    end.reference = static_cast<GLint>(level);
    end.valueMask = 0xFF;
  } else {
    end.test = false;
  }
}

void StencilClip::drawBlendingOnce(bool hasClip, const std::function<void()>& drawShape) {
  StencilMode mark;
  StencilMode paint;
  StencilMode end;
  prepareBlendingOnce(hasClip, mark, paint, end);
  renderer.setStencilMode(mark);
  drawShape();
  renderer.setStencilMode(paint);
  drawShape();
  StencilMode cleared = paint;
  cleared.writeMask = 0xFF;
  cleared.pass = GL_KEEP;
  renderer.setStencilMode(cleared);
  renderer.setStencilMode(end);
}

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
