#include "linux/util/LinuxImage.h"

#include <cairo.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <new>

#include "tarvo/Log.h"

namespace tarvo {
namespace util {

namespace {

// cairo's functions, found in the cairo the caller's surface comes from.
// The platform library does not link cairo: a caller with a surface has
// cairo loaded already, and a process that never hands one over (a
// headless page) does not load cairo and the X11 libraries it links, which
// are milliseconds of every start.
struct CairoCalls {
  decltype(&cairo_surface_status) surfaceStatus = nullptr;
  decltype(&cairo_status_to_string) statusToString = nullptr;
  decltype(&cairo_surface_get_type) surfaceGetType = nullptr;
  decltype(&cairo_surface_create_similar_image) createSimilarImage = nullptr;
  decltype(&cairo_surface_destroy) surfaceDestroy = nullptr;
  decltype(&cairo_surface_flush) surfaceFlush = nullptr;
  decltype(&cairo_image_surface_get_data) imageGetData = nullptr;
  decltype(&cairo_image_surface_get_format) imageGetFormat = nullptr;
  decltype(&cairo_image_surface_get_width) imageGetWidth = nullptr;
  decltype(&cairo_image_surface_get_height) imageGetHeight = nullptr;
  decltype(&cairo_image_surface_get_stride) imageGetStride = nullptr;
  bool found = false;
};

template <typename Function>
bool bindFunction(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// The process's cairo (the instance already loaded, found by its library
// name; loaded now otherwise), bound once; found is false when there is
// none.
const CairoCalls& cairoCalls() {
  static CairoCalls calls;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* reason = dlerror();
      VREK_LOG_WARNING("cairo cannot be loaded: %s", reason != nullptr ? reason : "unknown reason");
      return;
    }
    calls.found = bindFunction(library, "cairo_surface_status", calls.surfaceStatus) &&
                  bindFunction(library, "cairo_status_to_string", calls.statusToString) &&
                  bindFunction(library, "cairo_surface_get_type", calls.surfaceGetType) &&
                  bindFunction(library, "cairo_surface_create_similar_image", calls.createSimilarImage) &&
                  bindFunction(library, "cairo_surface_destroy", calls.surfaceDestroy) &&
                  bindFunction(library, "cairo_surface_flush", calls.surfaceFlush) &&
                  bindFunction(library, "cairo_image_surface_get_data", calls.imageGetData) &&
                  bindFunction(library, "cairo_image_surface_get_format", calls.imageGetFormat) &&
                  bindFunction(library, "cairo_image_surface_get_width", calls.imageGetWidth) &&
                  bindFunction(library, "cairo_image_surface_get_height", calls.imageGetHeight) &&
                  bindFunction(library, "cairo_image_surface_get_stride", calls.imageGetStride);
    if (!calls.found) VREK_LOG_WARNING("The loaded cairo lacks a function that reading its surfaces needs");
  });
  return calls;
}

// cairo keeps the data pointer of a finished image surface although the
// pixels behind it are freed, and has no query for the finished state; it
// does refuse to make a similar image for a finished surface, which leaves
// the surface itself untouched.
bool isUsable(const CairoCalls& cairo, cairo_surface_t* surface) {
  cairo_surface_t* probe = cairo.createSimilarImage(surface, CAIRO_FORMAT_A8, 0, 0);
  const bool usable = cairo.surfaceStatus(probe) == CAIRO_STATUS_SUCCESS;
  cairo.surfaceDestroy(probe);
  return usable;
}

// Fills bitmap from the surface as LinuxImage.h describes; false, with
// bitmap untouched, when the surface gives no pixels.
bool readSurface(cairo_surface_t* surface, ImageBitmap& bitmap) {
  if (surface == nullptr) return false;
  const CairoCalls& cairo = cairoCalls();
  if (!cairo.found) {
    VREK_LOG_WARNING("Cannot read a cairo surface without cairo's functions.");
    return false;
  }
  if (cairo.surfaceStatus(surface) != CAIRO_STATUS_SUCCESS) {
    VREK_LOG_WARNING("Cannot read a cairo surface in error: %s",
                     cairo.statusToString(cairo.surfaceStatus(surface)));
    return false;
  }
  if (cairo.surfaceGetType(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
    VREK_LOG_WARNING("Cannot read a cairo surface of type %d: only image surfaces hold pixels.",
                     static_cast<int>(cairo.surfaceGetType(surface)));
    return false;
  }
  if (!isUsable(cairo, surface)) {
    VREK_LOG_WARNING("Cannot read a finished cairo surface.");
    return false;
  }
  cairo.surfaceFlush(surface);
  const unsigned char* data = cairo.imageGetData(surface);
  const cairo_format_t format = cairo.imageGetFormat(surface);
  const int width = cairo.imageGetWidth(surface);
  const int height = cairo.imageGetHeight(surface);
  const int stride = cairo.imageGetStride(surface);
  if (data == nullptr || width <= 0 || height <= 0) {
    VREK_LOG_WARNING("Cannot read a cairo image surface of %dx%d without pixel data.", width, height);
    return false;
  }
  if (width > Image::MAX_DIMENSION || height > Image::MAX_DIMENSION) {
    VREK_LOG_WARNING("Refused a cairo image surface of %dx%d: a side is above %d.", width, height,
                     Image::MAX_DIMENSION);
    return false;
  }
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_A8) {
    VREK_LOG_WARNING("Cannot read a cairo image surface of pixel format %d.", static_cast<int>(format));
    return false;
  }
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 4]);
  if (!pixels) {
    VREK_LOG_WARNING("No memory for the pixels of a cairo image surface of %dx%d.", width, height);
    return false;
  }
  uint8_t* to = pixels.get();
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = data + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x, to += 4) {
      if (format == CAIRO_FORMAT_A8) {
        to[0] = to[1] = to[2] = to[3] = row[x];
        continue;
      }
      uint32_t word;
      memcpy(&word, row + static_cast<size_t>(x) * 4, sizeof(word));
      to[0] = static_cast<uint8_t>(word >> 16);
      to[1] = static_cast<uint8_t>(word >> 8);
      to[2] = static_cast<uint8_t>(word);
      to[3] = format == CAIRO_FORMAT_ARGB32 ? static_cast<uint8_t>(word >> 24) : 255;
    }
  }
  bitmap.pixels = std::move(pixels);
  bitmap.width = width;
  bitmap.height = height;
  return true;
}

}  // namespace

LinuxImage::LinuxImage() {}

LinuxImage::~LinuxImage() {}

}  // namespace util

SPImage Image::fromPlatformImage(cairo_surface_t* surface) {
  SPImage image = std::make_shared<util::LinuxImage>();
  ImageBitmap bitmap;
  if (util::readSurface(surface, bitmap)) image->takeBitmap(bitmap);
  return image;
}

}  // namespace tarvo
