#include "tarvo/graphics/TextAtlas.h"

#include <cstring>
#include <memory>

#include "tarvo/Geometry.h"

namespace tarvo {
namespace graphics {

bool TextAtlas::startPage() {
  // A page held only here has no frame over it: it is taken again, and
  // spare pages beyond the limit are let go.
  SPTexture2D fresh;
  size_t spare = 0;
  for (auto it = pages.begin(); it != pages.end();) {
    if (*it == page || it->use_count() > 1) {
      ++it;
    } else if (!fresh) {
      fresh = *it++;
    } else if (spare < MAX_SPARE_PAGES) {
      ++spare;
      ++it;
    } else {
      it = pages.erase(it);
    }
  }
  if (!fresh) {
    fresh = std::make_shared<Texture2D>();
    // The texels outside the runs are never sampled: the storage stays as GL
    // allocates it.
    if (!fresh->initWithData(nullptr, Texture2D::RGBA8888, PAGE_SIZE, PAGE_SIZE,
                             Dimension2D(static_cast<float>(PAGE_SIZE), static_cast<float>(PAGE_SIZE)))) {
      return false;
    }
    pages.push_back(fresh);
  }
  page = fresh;
  packer.reset();
  return true;
}

SPTextureFrame TextAtlas::add(const uint8_t* pixels, uint32_t width, uint32_t height) {
  if (pixels == nullptr || width == 0 || height == 0) return SPTextureFrame();
  if (height > MAX_RUN_HEIGHT || width > PAGE_SIZE - 2 * BORDER) return SPTextureFrame();
  const uint32_t wide = width + 2 * BORDER;
  const uint32_t high = height + 2 * BORDER;

  // The first shelf that takes the run without wasting more than a quarter
  // of its height; else a new shelf; else a new page.
  uint32_t x = 0;
  uint32_t y = 0;
  if (!page || !packer.place(wide, high, x, y)) {
    if (!startPage() || !packer.place(wide, high, x, y)) return SPTextureFrame();
  }

  // The run with its outermost texels repeated once around it.
  const size_t rowBytes = static_cast<size_t>(width) * 4u;
  const size_t stagedRowBytes = static_cast<size_t>(wide) * 4u;
  staging.resize(stagedRowBytes * high);
  for (uint32_t row = 0; row < high; ++row) {
    const uint32_t sourceRow = row == 0 ? 0 : (row - BORDER >= height ? height - 1 : row - BORDER);
    const uint8_t* source = pixels + sourceRow * rowBytes;
    uint8_t* target = staging.data() + row * stagedRowBytes;
    std::memcpy(target, source, 4);
    std::memcpy(target + 4 * BORDER, source, rowBytes);
    std::memcpy(target + 4 * (BORDER + width), source + rowBytes - 4, 4);
  }
  if (!page->updateRegion(staging.data(), x, y, wide, high)) return SPTextureFrame();

  return std::make_shared<TextureFrame>(page, Rect(static_cast<float>(x + BORDER), static_cast<float>(y + BORDER),
                                                   static_cast<float>(width), static_cast<float>(height)));
}

void TextAtlas::clear() {
  page.reset();
  pages.clear();
  packer.reset();
}

void TextAtlas::abandonPages() {
  for (const SPTexture2D& held : pages) held->abandon();
  clear();
}

}  // namespace graphics
}  // namespace tarvo
