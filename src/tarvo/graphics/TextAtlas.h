// Shared pages that hold rendered text runs side by side, so that the runs
// of a frame are drawn from one texture in one batch instead of one texture
// (and one draw call) each.
//
// A page is a PAGE_SIZE x PAGE_SIZE RGBA texture filled in shelves: rows of
// runs of about the same height, each run where the last one on its shelf
// ended. Every run is stored with a border of one texel that repeats its
// outermost texels, so that linear filtering at the run's edges reads what
// clamping to the edge of a texture of its own would read, never a
// neighbour. A run that no longer fits the page starts a new page; the full
// page lives on while frames over it do. Space is never reused inside a page
// while a frame over it lives, so a frame's texels never change while it
// lives; a page that no frame holds any more is taken again for a new page
// (its storage is kept rather than allocated and cleared anew), and up to
// MAX_SPARE_PAGES such pages wait for that.
//
// Runs taller than MAX_RUN_HEIGHT or wider than a page are refused; their
// caller gives them a texture of their own.
//
// Main thread only, with the OpenGL ES context current while runs are added
// and while pages are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarvo/graphics/ShelfPacker.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"

namespace tarvo {
namespace graphics {

class TextAtlas {
 public:
  static constexpr uint32_t PAGE_SIZE = 1024;
  // The tallest run (without its border) a page takes.
  static constexpr uint32_t MAX_RUN_HEIGHT = 256;
  // The texels a run takes on a page besides its own on each side.
  static constexpr uint32_t BORDER = 1;
  static_assert(BORDER == 1, "the border copy repeats one texel");
  // The pages no frame holds that are kept to be taken again.
  static constexpr size_t MAX_SPARE_PAGES = 2;

  // Copies a run of width x height premultiplied RGBA pixels (rows top
  // first) onto the current page, or onto a new one when it does not fit,
  // and returns the frame over the run's own texels (the border excluded).
  // Null, with nothing changed, for an empty run, one above the size
  // limits, and when GL refuses the page. The upload binds the page behind
  // the batch renderer's back: callers notify texture dirt.
  SPTextureFrame add(const uint8_t* pixels, uint32_t width, uint32_t height);

  // Lets go of the current page and the spare ones (frames over a page keep
  // it); the next run starts a new one.
  void clear();
  // clear for pages whose GL context is gone: every page still held, by a
  // frame or here, forgets its GL texture without deleting it
  // (Texture2D::abandon).
  void abandonPages();

  // The page runs are added to now; null before the first run.
  const SPTexture2D& getCurrentPage() const { return page; }

 private:
  bool startPage();

  SPTexture2D page;
  // Every page made that is still held (the current one included), by
  // frames or as a spare.
  std::vector<SPTexture2D> pages;
  // The space of the current page.
  ShelfPacker packer{PAGE_SIZE};
  // The bordered run as uploaded, kept across runs.
  std::vector<uint8_t> staging;
};

}  // namespace graphics
}  // namespace tarvo
