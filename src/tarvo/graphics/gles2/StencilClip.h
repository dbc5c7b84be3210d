// The stencil buffer of a 2D graphics context: the clip region and the
// passes that mark shapes in it.
//
// The stencil holds the clip: a pixel inside every active clip has a value
// of at least the stencil level, which counts the clip paths of all save
// levels (each clip() adds one, intersecting with the clips before it).
// A pixel's value is the number of clips, oldest first, that hold it, less
// the clips folded into the base: when the levels would reach the bits
// above them, the pixels inside every clip go to level 1 and the rest to 0
// (a collapse), so any depth of nested clips keeps a valid stencil. A
// restore that only drops clips lowers the values above the new level to
// it in one pass over the target (the pixels' counts say which clips held
// them); only a restore below a collapse, or past a clip marked by winding
// numbers (which zeroes the pixels outside it), needs the kept clip paths
// drawn again, and that waits for the next drawing (isStale).
// Shapes that must restrict what follows (gradients, the unbounded
// composite operations) are marked one level higher; a coat that must blend
// each pixel once is marked with the coverage bit above the levels. Every
// stencil setting goes to the batch renderer as a stencil mode, so batches
// pending under another mode are drawn first.
//
// The context owns it and tells it whether any clip is active (the clip
// paths of the canvas states) and how to get a stencil buffer.
//
// Main thread only, with the OpenGL ES context current.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tarvo/graphics/gles2/BatchRenderer.h"
#include "tarvo/path/Path.h"

namespace tarvo {
namespace graphics {
namespace gles2 {

class StencilClip {
 public:
  // ensureStencilBuffer gives the target its stencil buffer when it has
  // none (it may throw IllegalStateException); drawSurface draws a rectangle
  // covering the whole target in the current stencil mode.
  StencilClip(BatchRenderer& renderer, std::function<void()> ensureStencilBuffer, std::function<void()> drawSurface);
  StencilClip(const StencilClip&) = delete;
  StencilClip& operator=(const StencilClip&) = delete;

  uint32_t getLevel() const { return level; }

  // Intersects the clip with clipPath, kept for the save depth depth;
  // hasClip says whether a clip was active before.
  void addClip(uint32_t depth, const path::SPPath& clipPath, bool hasClip);
  // Forgets the clip paths of save depths above depth (after a restore)
  // and takes them out of the stencil: at once when the stencil's counts
  // allow it, else the stencil becomes stale.
  void dropClipsAbove(uint32_t depth);
  // Whether the stencil must be rebuilt before it is used again.
  bool isStale() const { return stale; }
  // Forgets every clip path (a reset context).
  void dropAllClips() {
    clips.clear();
    stale = false;
  }
  // With a clip, the stencil test keeps drawing inside it; without, the
  // stencil test is off.
  void apply(bool hasClip);
  // Clears the stencil and redraws every kept clip path into it; the
  // stencil test is off without one.
  void rebuild();

  // Pixels inside the clip that the shape then drawn covers reach the next
  // level; with colorWritesOff only the stencil is written.
  void beginShape(bool colorWritesOff, bool hasClip);
  // What follows draws only where the shape was.
  void endShape(bool colorWritesWereOff);
  // What follows draws only on the pixels inside the clip that the shape
  // did not cover.
  void selectOutsideShape();
  // Draws the shape twice, first marking its pixels inside the clip and then
  // blending each marked pixel exactly once.
  void drawBlendingOnce(bool hasClip, const std::function<void()>& drawShape);
  // The three stencil modes of drawBlendingOnce, for geometry the renderer
  // draws that way later (BatchRenderer::addColoredTrianglesBlendingOnce):
  // mark sets the coverage bit inside the clip, paint blends where it is set
  // and clears it, and end is the mode drawBlendingOnce leaves behind. Gives
  // the target its stencil buffer first.
  void prepareBlendingOnce(bool hasClip, StencilMode& mark, StencilMode& paint, StencilMode& end);

  // The nonzero fill of a shape too large for the tessellator, counted in
  // the stencil. drawTriangles(true) draws the triangles that add 1 to the
  // winding number of the pixels they cover and drawTriangles(false) those
  // that take 1 away; drawCover draws a rectangle holding the shape. The
  // counts (modulo 256) become the coverage bit, the clip levels are marked
  // again beside it, and what follows draws only on the shape's pixels
  // inside the clip.
  void markWinding(const std::function<void(bool)>& drawTriangles, const std::function<void()>& drawCover);
  // After markWinding: what follows draws only on the pixels inside the
  // clip that the shape did not cover.
  void selectOutsideWinding();
  // Clears the coverage bit that markWinding set (drawSurface covers the
  // whole target) and applies the clip again.
  void endWinding(bool hasClip, const std::function<void()>& drawSurface);

 private:
  // A clip path and the save depth it was set at.
  struct ClipEntry {
    uint32_t depth;
    path::SPPath path;
  };

  // The whole stencil buffer to 0, whatever the scissor rectangle.
  void clear();
  // Raises the pixels inside every clip so far and inside clipPath by one
  // level, reading and writing the bits of mask.
  void mark(path::Path& clipPath, GLuint mask = 0xFF);
  // mark for a path past the tessellator's budget: its winding numbers are
  // counted in the stencil, below the highest bit of mask, which flags
  // the pixels inside the earlier clips meanwhile. The level must stay
  // below that bit.
  void markByWinding(path::Path& clipPath, GLuint mask);
  // Before clipPath is marked with mask: when the next level would reach
  // the highest bit of mask, the pixels inside every clip go to level 1 and
  // the others to 0.
  void collapseIfFull(GLuint mask);
  // The pixels inside every clip go to level 1, the others to 0.
  void collapse();
  // Draws with mode, writing the stencil only, then leaves mode writing
  // colour and every stencil bit, keeping the values.
  void writeStencil(StencilMode mode, const std::function<void()>& draw);
  // Lets draws through only where the stencil is at least the current level,
  // that is inside every clip, leaving the stencil as it is.
  void testInsideClips();

  BatchRenderer& renderer;
  std::function<void()> ensureStencilBuffer;
  std::function<void()> drawSurface;
  uint32_t level;
  // The clips folded into level 0 by collapses: a pixel held by the first
  // base + v clips has the value v.
  size_t base = 0;
  // The lowest value that still counts clips exactly: below it a pixel's
  // value says only that it is outside the clip at that level (0 after a
  // collapse or a clip marked by winding numbers, which zero what they
  // leave out).
  uint32_t exactFloor = 0;
  // Clips were dropped that the stencil still holds.
  bool stale = false;
  // The clip paths of every save level, oldest first.
  std::vector<ClipEntry> clips;
};

}  // namespace gles2
}  // namespace graphics
}  // namespace tarvo
